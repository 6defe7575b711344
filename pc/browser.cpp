// browser.cpp: the display in a web page, for the WebAssembly build (make web) in place of
// terminal.cpp: video memory and the BIOS cursor are handed to the page's script, which draws
// them, and the keys come from the page's keydown events.
//
// A wait for a key gives the browser its turn (Asyncify unwinds the program's stack and winds
// it back when the page's promise settles), and so does a long run now and then, so the page
// stays responsive, draws what the program shows and passes on a key that stops go mode.
// The page's side is the object Module.pc (web/page.js).
#include <emscripten.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "pc/pc.h"

namespace pc::detail {

static constexpr int B_DUE_MS = 50;    // what is shown is never older than this
static constexpr int B_YIELD_MS = 40;  // a run that reads no key gives the browser a turn this often
static constexpr unsigned B_TOUCH_CHECK = 1024;  // video calls between looks at the clock

// Display state.
static struct {
    DisplayMode mode = DISPLAY_NONE;
    unsigned long touches = 0;    // video calls so far
    int64_t last_update = 0;      // when the page was last handed the screen
    int64_t last_yield = 0;       // when the browser last had its turn
} bs;

// The page's side: the screen to draw, the next key, the waits, the bell.
EM_JS(void, js_show, (const unsigned char *mem, int bytes, int row, int col),
      { Module.pc.show(HEAPU8.subarray(mem, mem + bytes), row, col); });
EM_JS(int, js_next_key, (), { return Module.pc.nextKey(); });
EM_JS(void, js_bell, (), { Module.pc.bell(); });
// Resolves when a key has come, or after ms (-1: no time limit); the page's state says "waiting"
// meanwhile when ms is -1.
EM_ASYNC_JS(void, js_wait, (int ms), { await Module.pc.wait(ms); });

// The page's key as PC key bytes: a character (its code point, as a terminal sends it: 0 for
// Ctrl-Space, 127 for Backspace, 1..26 for Ctrl-letters) or, when negative, an extended key's
// scan code. Characters beyond ASCII become their code page 437 byte where they have one in
// its upper half, so a picture character never turns into a control key; others are dropped.
static int key_bytes(int key, unsigned char out[2]) {
    if (key < 0) return out[0] = K_EXTENDED, out[1] = static_cast<unsigned char>(-key), 2;
    if (key == 0) return out[0] = K_EXTENDED, out[1] = SCAN_CTRL_AT, 2;
    if (key == K_DELETE) return out[0] = K_BACKSPACE, 1;
    if (key < 128) return out[0] = static_cast<unsigned char>(key), 1;
    int c = cp437_from_unicode(static_cast<unsigned>(key));
    if (c < 128) return 0;
    out[0] = static_cast<unsigned char>(c);
    return 1;
}

// The browser's turn: the page draws, and keys typed meanwhile are queued.
static void give_turn(int wait_ms) {
    display_update();
    js_wait(wait_ms);
    bs.last_yield = now_ms();
}

// Waits up to wait_ms (-1: for ever) for a key of the page. A wait of 0 still gives the
// browser its turn once B_YIELD_MS have passed without one, so that a long run can be stopped.
int display_keys(int wait_ms, unsigned char *out) {
    if (bs.mode != DISPLAY_SHOWN) return -1;
    ErrnoKeeper keep;
    for (;;) {
        int key = js_next_key();
        if (key != INT32_MIN) return key_bytes(key, out);
        if (wait_ms == 0) {
            if (now_ms() - bs.last_yield < B_YIELD_MS) return 0;
            give_turn(0);
            key = js_next_key();
            return key == INT32_MIN ? 0 : key_bytes(key, out);
        }
        give_turn(wait_ms);
        if (wait_ms > 0) wait_ms = 0;  // one more look, then the wait is over
        else if (signal_pending()) return 0;
    }
}

// Hands the page the screen and the cursor.
void display_update() {
    if (bs.mode != DISPLAY_SHOWN) return;
    bs.last_update = now_ms();
    int r, c;
    cursor(&r, &c);
    js_show(video_memory(), VIDEO_BYTES, r, c);
}

// What is seen is never more than B_DUE_MS old, and a run gives the browser its turn now and
// then, so that what it shows is also drawn.
void display_update_due() {
    if (bs.mode != DISPLAY_SHOWN) return;
    int64_t now = now_ms();
    if (now - bs.last_update >= B_DUE_MS) display_update();
    if (now - bs.last_yield >= B_YIELD_MS) give_turn(0);
}

// The exit routine of the display: the console flushed onto the screen, the last screen shown.
static void close_at_exit() { display_close(); }

// Starts the display: in a page there is always one.
static void start() {
    bs.mode = DISPLAY_SHOWN;
    signals_install();
    bs.last_yield = now_ms();
    std::atexit(close_at_exit);
    console_attach(1);
    display_update();
}

DisplayMode display_mode() {
    if (bs.mode == DISPLAY_NONE) start();
    return bs.mode;
}

// Every video call: starts the display once, and looks at the clock now and then. It never
// gives the browser a turn: a video call may come from the page's own script (the console
// device) or from an exit routine, and the program's stack can be unwound only when no script
// frame lies on it.
void display_touch() {
    if (bs.mode == DISPLAY_NONE) start();
    if (++bs.touches % B_TOUCH_CHECK == 0 && now_ms() - bs.last_update >= B_DUE_MS) display_update();
}

unsigned long display_touches() { return bs.touches; }
bool display_drawn_since(unsigned long mark) { return bs.touches != mark; }

void bell() {
    if (bs.mode == DISPLAY_SHOWN) js_bell();
}

// The last update; the page keeps the last screen once the program has ended.
void display_close() {
    if (bs.mode != DISPLAY_SHOWN) return;
    console_detach();
    display_update();
    bs.mode = DISPLAY_CLOSED;
}

// ---------------------------------------------------------------------------------------------
// Console streams: the page's standard output and error devices hand every byte written to
// them to pc_console_byte, which writes it on the screen as the teletype, as DOS shows the
// console, while the display is up.
// ---------------------------------------------------------------------------------------------

static bool b_console = false;  // the console streams write on the screen

void console_attach(int) { b_console = true; }

void console_detach() {
    std::fflush(stdout);
    std::fflush(stderr);
    b_console = false;
}

}  // namespace pc::detail

// A byte of standard output or error; false when the screen does not take it (the page then
// shows it beside the screen, as a terminal shows what a program writes behind the display).
extern "C" EMSCRIPTEN_KEEPALIVE int pc_console_byte(int c) {
    if (!pc::detail::b_console) return 0;
    pc::Regs r = {static_cast<uint16_t>(0x0E00 | (c & 0xFF)), 0, 0, 0};
    if (c == '\n') {
        pc::Regs cr = {0x0E00 | '\r', 0, 0, 0};
        pc::int10(cr);
    }
    pc::int10(r);
    return 1;
}

// Code page 437's glyph of a byte, for the page's drawing.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned pc_glyph(int c) {
    return pc::detail::cp437_to_unicode(static_cast<unsigned char>(c));
}

// The page's C library starts with a umask of 777, so a program that asks for it to set a new
// file's mode (chmod to 0666 less the umask) would make the file unreadable; 022 is what a
// shell gives a program.
__attribute__((constructor(101))) static void standard_umask() { umask(022); }

// The C library of the page has no ppoll. The keyboard waits on standard input only when it is
// no terminal, which in a page it always is (the keys come from the page), so this is never
// reached; should it be, the wait fails and gives no key.
extern "C" int ppoll(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *) {
    errno = ENOSYS;
    return -1;
}
