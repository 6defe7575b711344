// terminal.cpp: the display: video memory and the BIOS cursor shown on a real terminal through
// ncursesw, and the keys typed there. The only file that sees <curses.h>.
//
// The display starts at the first video call. It compares video memory with the copy last
// drawn and hands ncurses only the cells that changed; ncurses then sends only what differs
// on the terminal. Cell (r, c) of video memory is terminal row r, column c: the 80x25 screen
// sits at the top left, and a smaller terminal shows the part that fits.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include "pc/pc.h"

#include <curses.h>
#include <term.h>
#undef bell  // a terminfo capability name; pc::detail::bell is ours

namespace pc::detail {

static constexpr int D_MIN_ROWS = 24;        // all but the bottom frame line still shows
static constexpr int D_DUE_MS = 50;          // what is shown is never older than this
static constexpr int D_ESC_DELAY_MS = 25;    // a lone Esc is told from a key's sequence so fast
static constexpr unsigned D_TOUCH_CHECK = 1024;  // video calls between looks at the clock

// Display state.
static struct {
    DisplayMode mode = DISPLAY_NONE;
    SCREEN *screen = nullptr;     // ncurses' screen on the display's terminal
    int fd = -1;                  // the display's terminal: standard output or /dev/tty
    int in_fd = -1;               // the descriptor ncurses reads the keys from
    bool utf8 = false;            // the locale shows Unicode glyphs
    bool colours = false;         // the terminal has colours
    unsigned char drawn[VIDEO_BYTES];  // video memory as last handed to ncurses
    bool stale = true;            // drawn means nothing: hand over every cell
    bool notice = false;          // the terminal is too small: its notice is shown instead
    int cur_row = -1, cur_col = -1;    // the cursor as last shown
    int cursor_shown = -1;        // curs_set state last asked for (-1 never)
    int64_t last_update = 0;      // when the terminal was last brought up to date
    unsigned long touches = 0;    // video calls so far
    short pair_of[64] = {};       // colour pair of foreground | background << 3; -1: none left
    short next_pair = 1;
} ds;

// PC colour numbers (blue is 1, red 4) as curses colours (red is 1, blue 4).
static constexpr short d_curses_colour[8] = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

// ncurses key codes and the PC scan codes they send after a 0. Keypad keys and the vt220
// names of Home and End (Find, Select) give what their PC keys give.
static const struct {
    int code;        // ncurses key code
    int scan;        // PC scan code
} d_keys[] = {
    {KEY_F(1), SCAN_F1},   {KEY_F(2), SCAN_F2},   {KEY_F(3), SCAN_F3},   {KEY_F(4), SCAN_F4},
    {KEY_F(5), SCAN_F5},   {KEY_F(6), SCAN_F6},   {KEY_F(7), SCAN_F7},   {KEY_F(8), SCAN_F8},
    {KEY_F(9), SCAN_F9},   {KEY_F(10), SCAN_F10}, {KEY_F(11), SCAN_F11}, {KEY_F(12), SCAN_F12},
    {KEY_HOME, SCAN_HOME}, {KEY_UP, SCAN_UP},     {KEY_PPAGE, SCAN_PGUP}, {KEY_LEFT, SCAN_LEFT},
    {KEY_RIGHT, SCAN_RIGHT}, {KEY_END, SCAN_END}, {KEY_DOWN, SCAN_DOWN}, {KEY_NPAGE, SCAN_PGDN},
    {KEY_IC, SCAN_INS},    {KEY_DC, SCAN_DEL},
    {KEY_A1, SCAN_HOME},   {KEY_A3, SCAN_PGUP},   {KEY_C1, SCAN_END},    {KEY_C3, SCAN_PGDN},
    {KEY_FIND, SCAN_HOME}, {KEY_SELECT, SCAN_END},
};

// Pure: a terminal key as PC key bytes (see pc.h), so the table can be tested alone.
int map_key(bool is_code, unsigned key, unsigned char out[2]) {
    if (is_code) {
        if (key == KEY_BACKSPACE) return out[0] = K_BACKSPACE, 1;
        if (key == KEY_ENTER) return out[0] = K_ENTER, 1;
        for (const auto &k : d_keys) {
            if (static_cast<unsigned>(k.code) != key) continue;
            out[0] = K_EXTENDED;
            out[1] = static_cast<unsigned char>(k.scan);
            return 2;
        }
        return 0;
    }
    if (key == 0) return out[0] = K_EXTENDED, out[1] = SCAN_CTRL_AT, 2;  // Ctrl-Space: the PC's Ctrl-@
    if (key == K_DELETE) return out[0] = K_BACKSPACE, 1;  // the Backspace key of most terminals
    if (key < 128) return out[0] = static_cast<unsigned char>(key), 1;
    // Only to the upper half: a typed picture character must not turn into a control key.
    int c = cp437_from_unicode(key);
    if (c < 128) return 0;
    out[0] = static_cast<unsigned char>(c);
    return 1;
}

// Key sequences of the VT family, as the text after Esc, and the PC scan codes they send.
// ncurses decodes the ones the terminal's description names; a terminal that sends others
// (tmux sends Home and End as vt220 keys whatever TERM says) still gets its keys through.
static const struct {
    const char *seq;  // after Esc
    int scan;         // PC scan code
} d_sequences[] = {
    {"[A", SCAN_UP},     {"[B", SCAN_DOWN},   {"[C", SCAN_RIGHT},  {"[D", SCAN_LEFT},
    {"[H", SCAN_HOME},   {"[F", SCAN_END},
    {"OA", SCAN_UP},     {"OB", SCAN_DOWN},   {"OC", SCAN_RIGHT},  {"OD", SCAN_LEFT},
    {"OH", SCAN_HOME},   {"OF", SCAN_END},
    {"[1~", SCAN_HOME},  {"[2~", SCAN_INS},   {"[3~", SCAN_DEL},   {"[4~", SCAN_END},
    {"[5~", SCAN_PGUP},  {"[6~", SCAN_PGDN},  {"[7~", SCAN_HOME},  {"[8~", SCAN_END},
    {"OP", SCAN_F1},     {"OQ", SCAN_F2},     {"OR", SCAN_F3},     {"OS", SCAN_F4},
    {"[11~", SCAN_F1},   {"[12~", SCAN_F2},   {"[13~", SCAN_F3},   {"[14~", SCAN_F4},
    {"[15~", SCAN_F5},   {"[17~", SCAN_F6},   {"[18~", SCAN_F7},   {"[19~", SCAN_F8},
    {"[20~", SCAN_F9},   {"[21~", SCAN_F10},  {"[23~", SCAN_F11},  {"[24~", SCAN_F12},
};

// Pure: a sequence of d_sequences as PC key bytes; 0 for any other.
int map_sequence(const char *seq, unsigned char out[2]) {
    for (const auto &k : d_sequences) {
        if (std::strcmp(k.seq, seq) != 0) continue;
        out[0] = K_EXTENDED;
        out[1] = static_cast<unsigned char>(k.scan);
        return 2;
    }
    return 0;
}

// Esc has been read. A lone Esc is 27, and so is one with a control key right behind it (a
// key of its own, typed fast). Otherwise it starts a sequence that ncurses did not decode: a
// key from the table above, or one the PC has no code for (a key with modifiers, Alt with a
// key), which goes whole.
static int read_escape(unsigned char *out) {
    wtimeout(stdscr, 0);
    wint_t w;
    int rc = wget_wch(stdscr, &w);
    if (rc == ERR) return out[0] = K_ESC, 1;
    if (rc == OK && (w < 32 || w == 127)) {
        unget_wch(static_cast<wchar_t>(w));
        return out[0] = K_ESC, 1;
    }
    if (rc != OK || (w != '[' && w != 'O')) return 0;
    char seq[16] = {static_cast<char>(w)};
    size_t len = 1;
    while (wget_wch(stdscr, &w) == OK) {
        if (len < sizeof seq - 1) seq[len++] = static_cast<char>(w);
        if (seq[0] == 'O' || (w >= 0x40 && w <= 0x7E)) break;
    }
    seq[len < sizeof seq ? len : sizeof seq - 1] = 0;
    return map_sequence(seq, out);
}

// One key from ncurses: a resize repaints and gives no key; Esc may start a sequence. The keys
// ncurses holds already come first; then the wait is one that a signal ends at once, even one
// that comes just before it (wait_for_input), where a read of ncurses' own would wait on.
int display_keys(int wait_ms, unsigned char *out) {
    if (ds.mode != DISPLAY_SHOWN) return -1;
    ErrnoKeeper keep;
    wtimeout(stdscr, 0);
    wint_t w;
    int rc = wget_wch(stdscr, &w);
    if (rc == ERR && wait_ms != 0) {
        int ready = wait_for_input(ds.in_fd, wait_ms);
        if (ready == 0) return 0;
        rc = wget_wch(stdscr, &w);
        if (rc == ERR) return (ready & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0;  // hung up
    }
    if (rc == ERR) return 0;
    if (rc == KEY_CODE_YES) {
        if (w == KEY_RESIZE) {
            ds.stale = true;
            display_update();
            return 0;
        }
        return map_key(true, w, out);
    }
    if (w == K_ESC) return read_escape(out);
    return map_key(false, w, out);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

// The terminal's line-drawing character for a box-drawing byte, 0 for any other byte.
static chtype box_line(unsigned char c) {
    switch (c) {
    case 179: case 186: return ACS_VLINE;
    case 196: case 205: return ACS_HLINE;
    case 218: case 201: case 213: case 214: return ACS_ULCORNER;
    case 191: case 187: case 184: case 183: return ACS_URCORNER;
    case 192: case 200: case 212: case 211: return ACS_LLCORNER;
    case 217: case 188: case 190: case 189: return ACS_LRCORNER;
    case 195: case 204: case 198: case 199: return ACS_LTEE;
    case 180: case 185: case 181: case 182: return ACS_RTEE;
    case 193: case 202: case 207: case 208: return ACS_BTEE;
    case 194: case 203: case 209: case 210: return ACS_TTEE;
    case 197: case 206: case 215: case 216: return ACS_PLUS;
    case 176: case 177: case 178: return ACS_CKBOARD;
    case 219: return ACS_BLOCK;
    }
    return 0;
}

// The colour pair of a foreground and background, made when first asked for; 0 when the
// terminal has run out of pairs.
static short colour_pair(int fg, int bg) {
    short &p = ds.pair_of[fg | bg << 3];
    if (p == 0) {
        if (ds.next_pair < COLOR_PAIRS &&
            init_pair(ds.next_pair, d_curses_colour[fg], d_curses_colour[bg]) == OK)
            p = ds.next_pair++;
        else
            p = -1;
    }
    return p > 0 ? p : 0;
}

// An attribute byte as curses attributes and pair. Light grey on black, bright or not, is
// the terminal's own colours (pair 0), so the screen suits light and dark themes alike.
static void cell_style(unsigned char a, attr_t *attrs, short *pair) {
    int fg = a & 7, bg = (a >> 4) & 7;
    *attrs = (a & 8) ? A_BOLD : A_NORMAL;
    *pair = 0;
    if (fg == 7 && bg == 0) return;
    if (ds.colours) *pair = colour_pair(fg, bg);
    if (*pair == 0 && bg != 0) *attrs |= A_REVERSE;
}

// Hands one cell to ncurses.
static void draw_cell(int r, int c, unsigned char ch, unsigned char a) {
    attr_t attrs;
    short pair;
    cell_style(a, &attrs, &pair);
    if (ds.utf8) {
        wchar_t glyph[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), 0};
        if (wcwidth(glyph[0]) != 1) glyph[0] = static_cast<wchar_t>(cp437_to_ascii(ch));
        cchar_t cc;
        setcchar(&cc, glyph, attrs, pair, nullptr);
        mvwadd_wch(stdscr, r, c, &cc);
        return;
    }
    chtype line = box_line(ch);
    chtype shown = line ? line : static_cast<unsigned char>(cp437_to_ascii(ch));
    mvwaddch(stdscr, r, c, shown | attrs | COLOR_PAIR(pair));
}

// Follows a resize of the terminal; the next update then repaints everything.
static void check_size() {
    winsize w;
    if (ioctl(ds.fd, TIOCGWINSZ, &w) != 0 || w.ws_row == 0 || w.ws_col == 0) return;
    if (!is_term_resized(w.ws_row, w.ws_col)) return;
    resize_term(w.ws_row, w.ws_col);
    clearok(curscr, TRUE);
    ds.stale = true;
}

// Shows the BIOS cursor where it is on the visible part, hides it elsewhere.
static void place_cursor(int rows, int cols) {
    int r, c;
    cursor(&r, &c);
    bool visible = r >= 0 && r < rows && c >= 0 && c < cols;
    if (visible) wmove(stdscr, r, c);
    if (ds.cursor_shown != visible) {
        curs_set(visible ? 1 : 0);
        ds.cursor_shown = visible;
    }
    ds.cur_row = r;
    ds.cur_col = c;
}

// Too small a terminal can't show the windows: it gets a notice naming the size needed
// instead, until it is resized.
static bool too_small() { return ::LINES < D_MIN_ROWS || ::COLS < pc::COLS; }

// The notice, from the top left, a sentence a line, wrapped at the terminal's right edge.
static void show_notice() {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s needs a terminal of at least %d columns and %d rows;\n"
                  "this one has %d columns and %d rows. Enlarge it to go on.",
                  program_invocation_short_name, pc::COLS, D_MIN_ROWS, ::COLS, ::LINES);
    werase(stdscr);
    mvwaddstr(stdscr, 0, 0, text);
    wnoutrefresh(stdscr);
    doupdate();
}

// Hands ncurses the cells that differ from what was drawn, places the cursor, refreshes.
void display_update() {
    if (ds.mode != DISPLAY_SHOWN) return;
    ErrnoKeeper keep;
    ds.last_update = now_ms();
    check_size();
    if (too_small()) {
        if (!ds.notice || ds.stale) show_notice();
        ds.notice = true;
        ds.stale = false;  // a resize makes it stale again, and the notice follows the size
        return;
    }
    if (ds.notice) {
        werase(stdscr);  // the notice may lie outside the 80x25 screen
        ds.notice = false;
        ds.stale = true;
    }
    const unsigned char *mem = video_memory();
    int r0, c0;
    cursor(&r0, &c0);
    bool changed = ds.stale || std::memcmp(mem, ds.drawn, VIDEO_BYTES) != 0;
    if (!changed && r0 == ds.cur_row && c0 == ds.cur_col) return;
    // ::LINES and ::COLS are the terminal's size (curses'), pc::ROWS and pc::COLS the screen's.
    int rows = ::LINES < pc::ROWS ? ::LINES : pc::ROWS;
    int cols = ::COLS < pc::COLS ? ::COLS : pc::COLS;
    for (int r = 0; r < rows && changed; ++r)
        for (int c = 0; c < cols; ++c) {
            int i = (r * pc::COLS + c) * 2;
            if (ds.stale || mem[i] != ds.drawn[i] || mem[i + 1] != ds.drawn[i + 1])
                draw_cell(r, c, mem[i], mem[i + 1]);
        }
    std::memcpy(ds.drawn, mem, VIDEO_BYTES);
    ds.stale = false;
    place_cursor(rows, cols);
    wnoutrefresh(stdscr);
    doupdate();
}

// What is seen is never more than D_DUE_MS old.
void display_update_due() {
    if (ds.mode == DISPLAY_SHOWN && now_ms() - ds.last_update >= D_DUE_MS) display_update();
}

// ---------------------------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------------------------

// Ends the program before anything is drawn: the terminal type cannot drive the display.
[[noreturn]] static void no_terminal_type(const char *term) {
    if (!term || !*term)
        std::fprintf(stderr, "%s: TERM is not set, so the screen cannot be shown; set TERM to the "
                     "terminal's type (or PC_HEADLESS=1 to run without a display)\n",
                     program_invocation_short_name);
    else
        std::fprintf(stderr, "%s: unknown terminal type \"%s\" (TERM); set TERM to the terminal's "
                     "type (or PC_HEADLESS=1 to run without a display)\n",
                     program_invocation_short_name, term);
    std::exit(1);
}

// Ends the program before anything is drawn: the terminal can't move its cursor.
[[noreturn]] static void no_cursor_addressing(const char *term) {
    std::fprintf(stderr, "%s: terminal type \"%s\" (TERM) cannot move the cursor; set TERM to one "
                 "that can (or PC_HEADLESS=1 to run without a display)\n",
                 program_invocation_short_name, term);
    std::exit(1);
}

// Whether the terminal description just set up can put the cursor anywhere.
static bool can_address_cursor() {
    char *cup = tigetstr("cup");
    return cup && cup != reinterpret_cast<char *>(-1);
}

// The terminal the display uses: standard output when it is one, else /dev/tty; -1 if none.
static int find_terminal() {
    if (isatty(1)) return 1;
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 && !isatty(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

static std::string d_reset;  // the reset string: undoes what the display did to the terminal
static std::string d_home;   // clears the main screen and puts the cursor at its top left
static std::string *d_built; // the string tputs adds to

// Collects the output of tputs into the string being built.
static int add_built(int c) {
    d_built->push_back(static_cast<char>(c));
    return c;
}

// Adds the capability's string, when the terminal has one, to out.
static bool add_capability(std::string &out, const char *cap) {
    char *s = tigetstr(cap);
    if (!s || s == reinterpret_cast<char *>(-1)) return false;
    d_built = &out;
    tputs(s, 1, add_built);
    return true;
}

// The reset string for the signal handlers (plain attributes, a visible cursor, keypad keys
// back to normal, the main screen), and the string that homes the cursor for the last screen.
static void prepare_strings() {
    for (const char *cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) add_capability(d_reset, cap);
    restore_set_reset(d_reset.data(), static_cast<int>(d_reset.size()));
    if (!add_capability(d_home, "clear")) {
        d_built = &d_home;
        tputs(tiparm(tigetstr("cup"), 0, 0), 1, add_built);
    }
}

// A FILE of its own on the terminal for ncurses, so nothing else writes to it; ncurses reads
// keys from standard input when that is a terminal, otherwise from the display's terminal.
static bool open_streams(FILE **out, FILE **in) {
    *out = fdopen(fcntl(ds.fd, F_DUPFD_CLOEXEC, 3), "w");
    ds.in_fd = fcntl(isatty(0) ? 0 : ds.fd, F_DUPFD_CLOEXEC, 3);
    *in = fdopen(ds.in_fd, "r");
    if (!*in) {
        ds.in_fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
        *in = fdopen(ds.in_fd, "r");
    }
    return *out && *in;
}

// The exit routine of a shown display.
static void close_at_exit() { display_close(); }

// ncurses in raw keys, no echo, no newline translation, keypad keys decoded.
static void set_modes() {
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    set_escdelay(D_ESC_DELAY_MS);
    typeahead(-1);  // an update cut short by a waiting key could stay unshown while a read waits
    if (has_colors() && start_color() == OK) {
        use_default_colors();
        ds.colours = true;
    }
}

// Decides headless or shown; on a terminal checks its type before anything is sent to it.
static void start() {
    ErrnoKeeper keep;
    ds.mode = DISPLAY_HEADLESS;  // also what a video call during the start-up finds
    signals_install();  // headless too: a run's log must not lose its tail to SIGTERM
    const char *headless = std::getenv("PC_HEADLESS");
    if (headless && *headless && std::strcmp(headless, "0") != 0) return;
    ds.fd = find_terminal();
    if (ds.fd < 0) return;
    const char *term = std::getenv("TERM");
    int err = 0;
    if (!term || !*term || setupterm(term, ds.fd, &err) != OK || err != 1) no_terminal_type(term);
    bool addressable = can_address_cursor();
    del_curterm(cur_term);
    if (!addressable) no_cursor_addressing(term);
    std::setlocale(LC_CTYPE, "");
    ds.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    FILE *out, *in;
    if (!open_streams(&out, &in)) return;
    restore_save_modes(ds.fd);
    // Before newterm: ncurses puts handlers of its own only where it finds none, and those
    // exit with status 1 instead of handing the signal on.
    restore_install();
    ds.screen = newterm(term, out, in);
    if (!ds.screen) no_terminal_type(term);
    set_term(ds.screen);
    set_modes();
    prepare_strings();
    std::atexit(close_at_exit);
    ds.mode = DISPLAY_SHOWN;
    console_attach(ds.fd);
    display_update();
}

// Starts the display on first use, so a program that never draws never touches the terminal.
DisplayMode display_mode() {
    if (ds.mode == DISPLAY_NONE) start();
    return ds.mode;
}

// Every video call: starts the display once, and looks at the clock now and then.
void display_touch() {
    if (ds.mode == DISPLAY_NONE) start();
    if (++ds.touches % D_TOUCH_CHECK == 0) display_update_due();
}

// Marks for the key test: a video call between two tests means something was drawn.
unsigned long display_touches() { return ds.touches; }
// Whether a video call came after the mark was taken.
bool display_drawn_since(unsigned long mark) { return ds.touches != mark; }

// The teletype's bell, on the terminal when there is one.
void bell() {
    ErrnoKeeper keep;
    if (ds.mode == DISPLAY_SHOWN) beep();
}

// Appends the last screen's row r as plain text, without trailing blanks or a line end.
static void append_row(std::string &text, int r) {
    const unsigned char *mem = video_memory();
    int end = pc::COLS;
    while (end > 0 && (mem[(r * pc::COLS + end - 1) * 2] == ' ' || mem[(r * pc::COLS + end - 1) * 2] == 0))
        --end;
    for (int c = 0; c < end; ++c) {
        unsigned char ch = mem[(r * pc::COLS + c) * 2];
        if (!ds.utf8) {
            text.push_back(cp437_to_ascii(ch));
            continue;
        }
        char bytes[MB_LEN_MAX];
        mbstate_t st{};
        size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(cp437_to_unicode(ch)), &st);
        if (n == static_cast<size_t>(-1))
            text.push_back(cp437_to_ascii(ch));
        else
            text.append(bytes, n);
    }
}

// The screen stays visible after the program, as on the PC: once the terminal is back on its
// main screen, the last 80x25 screen is written there from the top left as 25 plain lines.
// The last has no line end, and the cursor goes back to its start, so nothing scrolls in a
// 25-row terminal and the shell's prompt comes on row 24, where the PC leaves its cursor.
static void print_last_screen() {
    std::string text = d_home;
    for (int r = 0; r < pc::ROWS; ++r) {
        append_row(text, r);
        text += r < pc::ROWS - 1 ? '\n' : '\r';
    }
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(ds.fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Once: the console streams flushed onto the screen, the last update, ncurses ended, the
// last screen printed on the main screen.
void display_close() {
    if (ds.mode != DISPLAY_SHOWN) return;
    ErrnoKeeper keep;
    console_detach();
    display_update();
    endwin();
    restore_disarm();
    ds.mode = DISPLAY_CLOSED;
    print_last_screen();
}

}  // namespace pc::detail
