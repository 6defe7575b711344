// screen.h: text windows over an 80x25 PC text screen, two video back ends and keyboard input.
// Owns stdscr, the window modes, the back-end flag and the keyboard's line buffer.
// Everything lives in namespace scr, so the curses names never meet ncurses' own.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace scr {

// ---------------------------------------------------------------------------------------------
// Video back ends (v_ operations, dv_ direct screen memory, vb_ video BIOS).
// Rectangles are passed as left, right, top, bottom: inclusive screen coordinates.
// ---------------------------------------------------------------------------------------------

// A saved screen rectangle: cells row by row, character byte then attribute byte.
struct SBUF {
    int16_t top;            // first screen row
    int16_t bottom;         // last screen row (inclusive)
    int16_t left;           // first screen column
    int16_t right;          // last screen column (inclusive)
    unsigned char *image;   // (bottom-top+1) * (right-left+1) cells of 2 bytes
};

// Chooses the back end (how < 0: from VIDEO, 0 BIOS, > 0 direct); returns the back-end flag.
int v_init(int how);
void v_gotoyx(int row, int col);               // moves the screen cursor
void v_getyx(int *row, int *col);              // reports the screen cursor
void v_putc(int c, int attrib);                // writes at the cursor, teletype fashion
void v_replace(int c);                         // changes the character only; cursor stays
int v_inchar();                                // the character at the cursor
void v_clear(int left, int right, int top, int bottom, int attrib);  // blanks a rectangle
// Scrolls a rectangle up n lines (n > 0) or down -n lines; uncovered lines are blanked.
void v_scroll(int left, int right, int top, int bottom, int n, int attrib);
SBUF *v_save(int left, int right, int top, int bottom);  // copies a rectangle
SBUF *v_restore(SBUF *sbuf);                   // writes it back; the SBUF is kept
void v_freesbuf(SBUF *sbuf);                   // releases it

// The two back ends behind the v_ operations, named for tests and for callers that want one
// back end whatever the flag says. dv_ works on video memory, vb_ through vb_call only.
int dv_init();                                  // 0 on a text mode (2, 3 or 7), 1 otherwise
void dv_gotoyx(int row, int col);               // the direct cursor, and the visible one
void dv_getyx(int *row, int *col);              // the direct cursor as kept
void dv_putc(int c, int attrib);                // CR, BS, LF and FF act; others are written
void dv_replace(int c);                         // the character only; cursor stays
int dv_incell();                                // character low byte, attribute high byte
void dv_clear(int left, int right, int top, int bottom, int attrib);  // blanks a rectangle
void dv_clrs(int attrib);                       // blanks the whole screen
// Scrolls a rectangle up n lines (n > 0) or down -n, as n dv_scroll_one steps would.
void dv_scroll(int left, int right, int top, int bottom, int n, int attrib);
// One step of a rectangle: direction 'u', 'd', 'l' or (any other letter) right.
void dv_scroll_one(int left, int right, int top, int bottom, int direction, int attrib);
SBUF *dv_save(int left, int right, int top, int bottom);  // copies a rectangle
SBUF *dv_restore(SBUF *sbuf);                   // writes it back; the SBUF is kept
void dv_freesbuf(SBUF *sbuf);                   // releases the cells, then the record
int vb_adapter();                               // the display mode (function 0Fh)
void vb_gotoyx(int row, int col);               // functions 0Fh and 02h: the active page
void vb_getyx(int *row, int *col);              // function 03h
void vb_putc(int c, int attrib);                // 09h then the teletype, 0Eh (alone for BEL, BS, LF, CR)
SBUF *vb_save(int left, int right, int top, int bottom);  // cell by cell, functions 02h and 08h
SBUF *vb_restore(SBUF *sbuf);                   // cell by cell, functions 02h and 09h
void vb_freesbuf(SBUF *sbuf);                   // as dv_freesbuf

// The one way to interrupt 10h: AH, AL from the low bytes, BX, CX, DX; returns AX ("a..."),
// BH ("b...") or DX (anything else).
int vb_call(int ah, int al, int bx, int cx, int dx, const char *regname);

// ---------------------------------------------------------------------------------------------
// Windows. Coordinates in a WINDOW are relative to its top-left corner; nothing is buffered.
// ---------------------------------------------------------------------------------------------

struct WINDOW {
    int16_t x_org;            // screen column of the left edge
    int16_t y_org;            // screen row of the top edge
    int16_t x_size;           // width in columns
    int16_t y_size;           // height in rows
    int16_t row;              // cursor row, 0 = top
    int16_t col;              // cursor column, 0 = left
    SBUF *image;              // area covered at creation (save mode), or null
    unsigned wrap_ok : 1;     // writing the last column moves on to the next line
    unsigned scroll_ok : 1;   // going past the last row scrolls the window up
    unsigned hidden : 1;      // waddch writes nothing
    unsigned boxed : 1;       // newwin drew a frame (box mode)
    unsigned attrib : 8;      // attribute of every cell written or blanked
};

extern WINDOW *stdscr;  // the whole screen, made by initscr

// A sink in the shape of fputc: character (0..255) first, the sink's argument second.
using sink_fn = int (*)(int c, void *arg);
// fputc as a sink: arg is a FILE *.
int sink_fputc(int c, void *stream);

void initscr();                                  // starts screen use; registers endwin
void endwin();                                   // cursor to the start of the bottom row
WINDOW *newwin(int rows, int cols, int top, int left);  // clamped onto the screen
void box(WINDOW *win, int vert, int horiz);      // frame on the outermost cells
void wmove(WINDOW *win, int y, int x);           // clamped into the window
// Copies the window cursor into y and x.
template <class T> inline void getyx(const WINDOW *win, T &y, T &x) { y = win->row; x = win->col; }
void scrollok(WINDOW *win, int flag);            // lets the window scroll, or not
int waddch(WINDOW *win, int c);                  // 1, or 0 when hidden or it could not scroll
int wprintw(WINDOW *win, const char *format, ...);  // printf-style through waddch
int printw(const char *format, ...);             // wprintw on stdscr
// Formats into at most 255 characters, then hands each character to sink(c, arg).
void sink_printf(sink_fn sink, void *arg, const char *format, va_list args);
constexpr int SINK_TEXT = 256;  // sink_printf's buffer: 255 characters and a nul
// The formatting of sink_printf alone: the text in buf, nul-terminated; returns its length.
int sink_format(char (&buf)[SINK_TEXT], const char *format, va_list args);
void wclrtoeol(WINDOW *win);                     // blanks from the cursor to the line's end
void werase(WINDOW *win);                        // blanks the window, homes the cursor
int winch(WINDOW *win);                          // the character at the window cursor
int wscrl(WINDOW *win, int n);                   // scrolls n lines; returns scroll_ok
void save();                                     // new windows keep what they cover
void nosave();                                   // new windows save nothing
void autobox();                                  // new windows get a frame
void noautobox();                                // new windows have no frame
void def_attrib(int fg, int bg);                 // attribute of windows made afterwards
void nl();                                       // newline mode: newline also returns
void nonl();                                     // newline mode off
int nl_mode();                                   // 1 when newline mode is on

// ---------------------------------------------------------------------------------------------
// Keyboard input: 0..255 a character, -1 Ctrl-Z (cbreak), FF00h | scan code an extended key.
// ---------------------------------------------------------------------------------------------

int wgetch(WINDOW *win);                         // a key (cbreak) or the line's next character
void echo();                                     // keys read are echoed in the window
void noecho();                                   // keys read are not echoed
void cbreak();                                   // a key at a time
void nocbreak();                                 // cooked: a line at a time

}  // namespace scr
