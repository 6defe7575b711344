// window.cpp: text windows on the 80x25 screen, written through at once with the v_
// primitives, the formatting engine sink_printf, and the start and end of screen use.
//
// A window's cursor is relative to its top-left corner; everything handed to the v_
// primitives is in screen coordinates. Nothing is buffered, and windows know nothing of
// each other: whatever was written last shows.
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "screen/screen.h"

namespace scr {

WINDOW *stdscr = nullptr;

static constexpr int W_TAB = 8;          // tab stops every 8 columns

// Window-layer modes.
static struct {
    bool save = true;        // newwin keeps a copy of the area it covers
    bool autobox = false;    // newwin draws a frame and shrinks the window inside it
    int attrib = 7;          // attribute of windows made afterwards
    bool nl = true;          // newline also returns to column 0; Enter reads as newline
    bool atexit_set = false; // endwin is registered with atexit
} ws;

// 1 when newline mode is on.
int nl_mode() { return ws.nl ? 1 : 0; }

// Moves the screen cursor to the window cursor.
static void w_sync(WINDOW *win) { v_gotoyx(win->y_org + win->row, win->x_org + win->col); }

// Fits a size and origin onto one screen dimension of `limit` cells.
static void w_clamp(int &size, int &origin, int least, int limit) {
    if (size < least) size = least;
    if (origin < 0) origin = 0;
    if (size > limit) {
        size = limit;
        origin = 0;
    } else if (origin + size > limit) {
        origin = limit - size;
    }
}

// A new window clamped onto the screen, blanked; in box mode framed and shrunk inside it.
WINDOW *newwin(int rows, int cols, int top, int left) {
    WINDOW *win = static_cast<WINDOW *>(std::malloc(sizeof(WINDOW)));
    if (!win) {
        std::fputs("Internal error (newwin): Out of memory\n", stderr);
        std::exit(1);
    }
    int least = ws.autobox ? 3 : 1;  // a frame needs a cell inside it
    w_clamp(cols, left, least, pc::COLS);
    w_clamp(rows, top, least, pc::ROWS);
    win->x_org = static_cast<int16_t>(left);
    win->y_org = static_cast<int16_t>(top);
    win->x_size = static_cast<int16_t>(cols);
    win->y_size = static_cast<int16_t>(rows);
    win->row = win->col = 0;
    win->wrap_ok = 1;
    win->scroll_ok = 0;
    win->hidden = 0;
    win->boxed = 0;
    win->attrib = ws.attrib & 0xFF;
    win->image = ws.save ? v_save(left, left + cols - 1, top, top + rows - 1) : nullptr;
    werase(win);
    if (ws.autobox) {
        box(win, 179, 196);
        win->boxed = 1;
        win->x_size -= 2;
        win->y_size -= 2;
        win->x_org += 1;
        win->y_org += 1;
        v_gotoyx(win->y_org, win->x_org);
    }
    return win;
}

// Frame corners by line pair; a pair not listed puts vert in every corner.
struct BoxCorners {
    int vert, horiz;                 // the line characters
    int tl, tr, bl, br;              // top-left, top-right, bottom-left, bottom-right
};
//                                      vert horiz   tl   tr   bl   br
static constexpr BoxCorners w_corners[] = {
    /* single, single */             {   179,  196, 218, 191, 192, 217 },
    /* single, double */             {   179,  205, 213, 184, 212, 190 },
    /* double, single */             {   186,  196, 214, 183, 211, 189 },
    /* double, double */             {   186,  205, 201, 187, 200, 188 },
};

// Writes a line of the frame: a corner, x_size - 2 horizontals, a corner.
static void box_line(WINDOW *win, int row, int left_corner, int horiz, int right_corner) {
    wmove(win, row, 0);
    waddch(win, left_corner);
    for (int i = 0; i < win->x_size - 2; ++i) waddch(win, horiz);
    waddch(win, right_corner);
}

// Draws with wrapping and scrolling off, so the right edge and bottom-right corner stay put.
void box(WINDOW *win, int vert, int horiz) {
    int row = win->row, col = win->col;
    unsigned wrap = win->wrap_ok, scroll = win->scroll_ok;
    win->wrap_ok = win->scroll_ok = 0;
    BoxCorners k = {vert, horiz, vert, vert, vert, vert};
    for (const BoxCorners &e : w_corners)
        if (e.vert == vert && e.horiz == horiz) k = e;
    box_line(win, 0, k.tl, horiz, k.tr);
    for (int r = 1; r <= win->y_size - 2; ++r) {
        wmove(win, r, 0);
        waddch(win, vert);
        wmove(win, r, win->x_size - 1);
        waddch(win, vert);
    }
    box_line(win, win->y_size - 1, k.bl, horiz, k.br);
    wmove(win, row, col);
    win->wrap_ok = wrap;
    win->scroll_ok = scroll;
}

// Moves the window cursor, clamped into the window, and the screen cursor with it.
void wmove(WINDOW *win, int y, int x) {
    if (x > win->x_size - 1) x = win->x_size - 1;
    if (y > win->y_size - 1) y = win->y_size - 1;
    win->col = static_cast<int16_t>(x < 0 ? 0 : x);
    win->row = static_cast<int16_t>(y < 0 ? 0 : y);
    w_sync(win);
}

// Lets the window scroll when output goes past its last row, or not.
void scrollok(WINDOW *win, int flag) { win->scroll_ok = flag ? 1 : 0; }

// Down one line (and to column 0 in newline mode), scrolling at the bottom if allowed;
// 0 when the bottom was reached and the window may not scroll.
static int line_step(WINDOW *win) {
    int result = 1;
    if (ws.nl) win->col = 0;
    if (++win->row >= win->y_size) {
        result = wscrl(win, 1);
        win->row = static_cast<int16_t>(win->y_size - 1);
    }
    w_sync(win);
    return result;
}

// A tab writes spaces up to the next stop; it gives up when a space cannot move the cursor.
static int add_tab(WINDOW *win) {
    do {
        int before = win->col;
        waddch(win, ' ');
        if (win->col == before) break;
    } while (win->col % W_TAB != 0);
    return 1;
}

// Writes one character at the window cursor: 1, or 0 when hidden or it could not scroll.
int waddch(WINDOW *win, int c) {
    if (win->hidden) return 0;
    c &= 0xFF;
    w_sync(win);
    switch (c) {
    case 8:
        if (win->col > 0) {
            v_putc(8, win->attrib);
            --win->col;
        }
        return 1;
    case 9:
        return add_tab(win);
    case 13:
        win->col = 0;
        v_gotoyx(win->y_org + win->row, win->x_org);
        return 1;
    case 10:
        wclrtoeol(win);
        return line_step(win);
    }
    if (win->col + 1 < win->x_size) {
        ++win->col;
        v_putc(c, win->attrib);
        return 1;
    }
    // The last column: written in place, so the screen cursor never runs off the edge.
    v_replace(c);
    if (!win->wrap_ok) return 1;
    return line_step(win);
}

// Formats into buf (at most 255 characters); the length of the text, 0 on a format error.
static int w_format(char (&buf)[SINK_TEXT], const char *format, va_list args) {
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return n < SINK_TEXT ? n : SINK_TEXT - 1;
}

// A width or precision: digits, or * for the next argument. Returns 0 when there is none,
// 1 with the number in *out, -1 when it is too long to be worth doing here.
static int conversion_number(const char *&f, va_list *args, int *out) {
    if (*f == '*') {
        ++f;
        *out = va_arg(*args, int);
        return 1;
    }
    if (*f < '0' || *f > '9') return 0;
    int v = 0;
    for (int digits = 0; *f >= '0' && *f <= '9'; ++digits) {
        if (digits == 5) return -1;
        v = v * 10 + (*f++ - '0');
    }
    *out = v;
    return 1;
}

// The common formats without the C library: literal text, %%, and %d and %s with a '-' flag,
// a width (digits or *) and, for %s only, a precision (.digits or .*). A 0 flag right before
// the precision is ignored, as printf ignores it for strings; elsewhere it is left to printf. Returns the length written into
// buf (cut at 255 characters, as vsnprintf cuts), or -1 when the format holds anything else,
// or a null string, and vsnprintf must do it.
static int quick_format(char (&buf)[SINK_TEXT], const char *format, va_list *args) {
    constexpr int limit = SINK_TEXT - 1;
    int n = 0;
    // Appends len bytes of s, cut at the limit.
    auto put = [&](const char *s, size_t len) {
        size_t room = static_cast<size_t>(limit - n);
        if (len > room) len = room;
        memcpy(buf + n, s, len);
        n += static_cast<int>(len);
    };
    // Appends count blanks, cut at the limit.
    auto pad = [&](long count) {
        long room = limit - n;
        if (count > room) count = room;
        if (count <= 0) return;
        memset(buf + n, ' ', static_cast<size_t>(count));
        n += static_cast<int>(count);
    };
    for (const char *f = format; *f;) {
        if (*f != '%') {
            const char *end = strchrnul(f, '%');
            put(f, static_cast<size_t>(end - f));
            f = end;
            continue;
        }
        ++f;
        if (*f == '%') {
            put("%", 1);
            ++f;
            continue;
        }
        bool left = *f == '-';
        if (left) ++f;
        if (*f == '0') {  // the 0 flag: ignored before a precision, else zero padding
            if (f[1] != '.') return -1;
            ++f;
        }
        int width = 0, precision = -1;  // no width, no precision
        int got = conversion_number(f, args, &width);
        if (got < 0) return -1;
        if (width < 0) {  // from *: the '-' flag and the width
            if (width == INT_MIN) return -1;
            left = true;
            width = -width;
        }
        if (*f == '.') {
            ++f;
            precision = 0;  // a lone '.' is a precision of 0
            if (conversion_number(f, args, &precision) < 0) return -1;
            if (precision < 0) precision = -1;  // a negative * precision counts as none
        }
        const char *text;
        size_t len;
        char digits[12];
        if (*f == 'd' && precision == -1) {
            int v = va_arg(*args, int);
            char *p = digits + sizeof digits;
            unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
            do *--p = static_cast<char>('0' + u % 10); while (u /= 10);
            if (v < 0) *--p = '-';
            text = p;
            len = static_cast<size_t>(digits + sizeof digits - p);
        } else if (*f == 's') {
            text = va_arg(*args, const char *);
            if (!text) return -1;
            len = precision < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(precision));
        } else {
            return -1;
        }
        ++f;
        long fill = static_cast<long>(width) - static_cast<long>(len);
        if (!left) pad(fill);
        put(text, len);
        if (left) pad(fill);
    }
    buf[n] = '\0';
    return n;
}

// Text past 255 characters is cut off; the text also ends at a nul a %c put into it.
int sink_format(char (&buf)[SINK_TEXT], const char *format, va_list args) {
    va_list quick;
    va_copy(quick, args);  // args stay unread should the C library have to do it
    int n = quick_format(buf, format, &quick);
    va_end(quick);
    if (n >= 0) return n;
    n = w_format(buf, format, args);
    return static_cast<int>(strnlen(buf, static_cast<size_t>(n)));
}

// Formats once, then one call of the sink per character.
void sink_printf(sink_fn sink, void *arg, const char *format, va_list args) {
    char buf[SINK_TEXT];
    int n = sink_format(buf, format, args);
    for (int i = 0; i < n; ++i) sink(static_cast<unsigned char>(buf[i]), arg);
}

// fputc as a sink: the argument is a FILE *.
int sink_fputc(int c, void *stream) { return std::fputc(c, static_cast<FILE *>(stream)); }

// Returns the number of characters handed to the window.
static int w_vprintw(WINDOW *win, const char *format, va_list args) {
    char buf[SINK_TEXT];
    int n = sink_format(buf, format, args);
    for (int i = 0; i < n; ++i) waddch(win, static_cast<unsigned char>(buf[i]));
    return n;
}

// printf-style into a window; returns the number of characters written.
int wprintw(WINDOW *win, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = w_vprintw(win, format, args);
    va_end(args);
    return n;
}

// wprintw on stdscr.
int printw(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = w_vprintw(stdscr, format, args);
    va_end(args);
    return n;
}

// Blanks from the cursor to the end of its line; the cursor stays.
void wclrtoeol(WINDOW *win) {
    int row = win->y_org + win->row;
    v_clear(win->x_org + win->col, win->x_org + win->x_size - 1, row, row, win->attrib);
}

// Blanks the whole window and homes its cursor.
void werase(WINDOW *win) {
    v_clear(win->x_org, win->x_org + win->x_size - 1, win->y_org, win->y_org + win->y_size - 1,
            win->attrib);
    v_gotoyx(win->y_org, win->x_org);
    win->row = win->col = 0;
}

// Reads the character under the window cursor and puts the screen cursor back.
int winch(WINDOW *win) {
    int row, col;
    v_getyx(&row, &col);
    w_sync(win);
    int c = v_inchar();
    v_gotoyx(row, col);
    return c;
}

// Scrolls the window n lines (up when n > 0) if it may scroll; returns scroll_ok.
int wscrl(WINDOW *win, int n) {
    if (win->scroll_ok)
        v_scroll(win->x_org, win->x_org + win->x_size - 1, win->y_org,
                 win->y_org + win->y_size - 1, static_cast<int16_t>(n), win->attrib);
    return win->scroll_ok;
}

// Save mode on: new windows keep a copy of what they cover.
void save() { ws.save = true; }
// Save mode off.
void nosave() { ws.save = false; }
// Box mode on: new windows get a frame and shrink inside it.
void autobox() { ws.autobox = true; }
// Box mode off.
void noautobox() { ws.autobox = false; }
// The attribute of windows made from now on: foreground and background colours.
void def_attrib(int fg, int bg) { ws.attrib = (bg & 127) << 4 | (fg & 127); }
// Newline mode on: a newline also returns to column 0, and Enter reads as a newline.
void nl() { ws.nl = true; }
// Newline mode off.
void nonl() { ws.nl = false; }

// stdscr blanks the whole screen; nothing of what was there before survives.
void initscr() {
    nosave();
    v_init(-1);
    stdscr = newwin(pc::ROWS, pc::COLS, 0, 0);
    save();
    if (!ws.atexit_set) {
        std::atexit(endwin);
        ws.atexit_set = true;
    }
}

// Ends screen use: the cursor to the start of the bottom row; the screen is kept.
void endwin() { v_gotoyx(pc::ROWS - 1, 0); }

}  // namespace scr
