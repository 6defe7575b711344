// input.cpp: keyboard input for windows: a key at a time (cbreak mode) or a line at a time
// with simple editing (cooked mode), echoed into the window when echo mode is on.
// The window serves only for the echo; keys come from DOS console input (pc::dos_getch).
#include <cstdint>
#include <cstdio>

#include "pc/pc.h"
#include "screen/screen.h"

namespace scr {

// Capacity of the cooked line: characters, the terminator and the nul. A full line takes
// no more characters (they ring the bell) until Enter or a backspace makes room.
static constexpr int K_LINE_BYTES = 128;
static constexpr int K_BELL = 7;

// Keyboard modes and the cooked line.
static struct {
    bool echo = true;              // echo each character read into the window
    bool cbreak = false;           // a key at a time; off: cooked, a line at a time
    unsigned char line[K_LINE_BYTES];  // the line, its terminator and a nul (empty at start)
    int pos;                       // next character of the line to hand out
} ks;

// Echo mode on: keys read are shown in the window.
void echo() { ks.echo = true; }
// Echo mode off: the caller shows what it wants.
void noecho() { ks.echo = false; }
// Cbreak mode: wgetch hands out each key as it is typed.
void cbreak() { ks.cbreak = true; }
// Cooked mode: wgetch reads a whole line, then hands it out a character at a time.
void nocbreak() { ks.cbreak = false; }

// One key from DOS: Ctrl-Z as -1, an extended key as FF00h | scan code, others echoed.
static int getch_cbreak(WINDOW *win) {
    int c = pc::dos_getch() & 0xFF;
    if (c == pc::K_CTRL_Z) return -1;  // end of input
    if (c == pc::K_EXTENDED) return static_cast<int16_t>(0xFF00 | (pc::dos_getch() & 0xFF));
    if (c == pc::K_ENTER && nl_mode()) c = pc::K_LINE_FEED;
    if (ks.echo) waddch(win, c);
    return c;
}

// Rings the bell on standard output, now rather than at the next flush.
static void ring_bell() {
    std::fputc(K_BELL, stdout);
    std::fflush(stdout);
}

// Reads one line with backspace editing into ks.line, ended by its terminator and a nul.
static void edit_line(WINDOW *win) {
    int len = 0;
    cbreak();
    for (;;) {
        int c = wgetch(win);
        if (c == pc::K_LINE_FEED || c == pc::K_ENTER) {
            ks.line[len++] = static_cast<unsigned char>(c);
            ks.line[len] = 0;
            nocbreak();
            return;
        }
        if (c == pc::K_BACKSPACE) {
            if (len > 0) {
                --len;
                wprintw(win, " \b");
            } else {
                wprintw(win, " ");
                ring_bell();
            }
        } else if (len < K_LINE_BYTES - 2) {
            ks.line[len++] = static_cast<unsigned char>(c);
        } else {
            // No room: take back what the echo showed, if it showed anything.
            if (ks.echo && c >= 0 && c <= 255) wprintw(win, "\b \b");
            ring_bell();
        }
    }
}

// One key (cbreak) or the next character of the line read (cooked; the terminator included).
int wgetch(WINDOW *win) {
    if (ks.cbreak) return getch_cbreak(win);
    if (ks.line[ks.pos] == 0) {
        edit_line(win);
        ks.pos = 0;
    }
    int c = ks.line[ks.pos++];
    if (c == pc::K_ENTER && nl_mode()) return pc::K_LINE_FEED;
    return c;
}

}  // namespace scr
