// start.cpp: the environment's state, the command line, the five-window layout, start-up,
// shutdown, the interrupt key and the fatal-error exit.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "debug/env.h"
#include "lex/lex.h"
#include "pc/pc.h"

using namespace scr;

DbgEnv dbg_env;

static DbgEnv &E = dbg_env;

// The five boxes, in the order they are created: later boxes draw over the frame lines they
// share with earlier ones. Outer rows and top row are base + per_s * S, S being stack_rows.
struct BoxLayout {
    const char *title;       // over the middle of the top line
    WINDOW *DbgEnv::*inner;  // where dbg_env keeps the window inside the frame
    int rows, rows_per_s;    // outer rows
    int cols;                // outer columns
    int top, top_per_s;      // top row
    int left;                // left column
    int scrolls;             // scrolling of the inner window
};
//                    title          inner window          rows  +S  cols  top   +S left scrolling
static constexpr BoxLayout layout[] = {
    /* stack     */ { "[stack]",     &DbgEnv::stack_win,      2,  1,   80,   0,   0,   0,   1 },
    /* comments  */ { "[comments]",  &DbgEnv::comments_win,  22, -1,   40,   1,   1,   0,   1 },
    /* output    */ { "[output]",    &DbgEnv::output_win,    22, -1,   41,   1,   1,  39,   1 },
    /* lookahead */ { "[lookahead]", &DbgEnv::lookahead_win,  3,  0,   22,  22,   0,  58,   0 },
    /* prompts   */ { "[prompts]",   &DbgEnv::prompts_win,    3,  0,   59,  22,   0,   0,   1 },
};

// The boxes cover the screen: the stack box its width, output and lookahead reach the right
// edge, the two lower boxes the bottom row.
static_assert(layout[0].cols == pc::COLS && layout[0].left == 0);
static_assert(layout[2].left + layout[2].cols == pc::COLS);
static_assert(layout[3].left + layout[3].cols == pc::COLS);
static_assert(layout[3].top + layout[3].rows == pc::ROWS && layout[4].top + layout[4].rows == pc::ROWS);

// The frames of the five boxes: never drawn into again, but kept for the life of the program.
static WINDOW *boxes[std::size(layout)];
static int box_count;

// atoi's reading (blanks, sign, digits), but a value past the int range stops at its edge.
int dbg_atoi(const char *s) {
    long v = strtol(s, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Takes the long options and -s, passes other options on and opens the first file named; the terminal stays untouched.
int dbg_get_args(int argc, char **argv) {
    ii_set_fatal(dbg_fatal);  // the input system's fatal errors end the program through ours
    if (argc < 1) return argc;
    int operand;
    argc = dbg_long_options(argc, argv, &operand);  // --help, --version, ...: see options.cpp
    int out = 1;
    const char *name = nullptr;
    int size = DBG_DEFAULT_ROWS;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' || i == operand) {
            name = argv[i];
            argv[out++] = argv[i];
            break;  // later arguments are dropped
        }
        if (argv[i][1] == 's')
            size = dbg_atoi(argv[i] + 2);
        else
            argv[out++] = argv[i];
    }
    E.stack_rows = static_cast<int16_t>(size < 1 ? DBG_DEFAULT_ROWS : size > DBG_MAX_ROWS ? DBG_MAX_ROWS : size);
    argv[out] = nullptr;  // the shortened vector ends as argv always does
    if (name) {
        if (ii_open(name) == -1) {
            int err = errno;
            fprintf(stderr, "%s: %s\n", name, strerror(err));
            dbg_obs_not_started((std::string(name) + ": " + strerror(err)).c_str(), name);
        }
        E.input_open = 1;
    } else if (E.batch) {
        const char *option = E.check ? "--check" : "--batch";
        fprintf(stderr, "%s: %s needs an input file (try --help)\n", yy_grammar.program, option);
        dbg_obs_not_started((std::string(option) + " needs an input file").c_str(), nullptr);
    }
    dbg_chk_start();  // before the files it may be named as are opened
    dbg_obs_start(name);
    return out;
}

// --batch: nothing is shown and no key is read, so the display need not find a terminal.
void dbg_want_batch() {
    E.batch = 1;
    E.interactive = 0;
    E.single_step = 0;
    setenv("PC_HEADLESS", "1", 1);
    pc::set_console_terminal(true);  // /dev/tty: lines and the end of input as the terminal has them
    lex_warnings = stderr;
}

// After yyparse: the end of the trace and the page; with --batch, the status of the parse.
// ESC at the start-up prompt opened no input: that run was quit, and has no end. A signal
// during the last writes is recorded and acted on once they are done.
int dbg_end(int result) {
    pc::set_interrupt(dbg_interrupt);
    if (E.check) dbg_chk_compare(result);  // before the page, which marks its first wrong row
    if (E.observe && E.input_open) dbg_obs_end(result);
    pc::check_signal();
    int status = dbg_exit_status();
    if (E.check) return dbg_chk_end(status);
    if (!E.batch) return status;
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: standard output: %s\n", yy_grammar.program, strerror(errno ? errno : EIO));
        return 1;
    }
    if (E.write_failed || status != 0) return 1;  // a trace, page or log not written (reported)
    return result != 0 || E.syntax_errors > 0 ? 3 : 0;
}

// A framed box with its title over the middle of the top line; the inner window is returned.
WINDOW *dbg_boxed_window(int rows, int cols, int top, int left, const char *title) {
    WINDOW *outer = newwin(rows, cols, top, left);
    box(outer, DBG_VLINE, DBG_HLINE);
    if (title && *title) {
        wmove(outer, 0, (cols - static_cast<int>(strlen(title))) / 2);
        wprintw(outer, "%s", title);
    }
    boxes[box_count++ % std::size(boxes)] = outer;
    return newwin(rows - 2, cols - 2, top + 1, left + 1);
}

// The echo of lines typed for the input "/dev/tty", kept inside the prompts window: it moves
// no cursor and scrolls nothing elsewhere, and lands on no other window or frame.
static void console_echo(int c) { waddch(E.prompts_win, c); }

// A stop that exits without dbg_quit (no temporaries left, a full stack, a fatal error): the
// waiting drawing is done, and the log is closed here so that a failed write of its last
// block is reported rather than lost in exit's own flush.
static void finish_at_exit() {
    dbg_flush_stacks();
    dbg_close_log(true);
}

// Opens the screen, draws the five boxes, makes sure there is an input, then the first pause.

int dbg_init(const int16_t *state_base, int16_t *const *state_top,
             const char *const *symbol_base, const char **const *symbol_top,
             const void *value_base, int value_size, int depth) {
    E.state_base = state_base;
    E.state_top = state_top;
    E.symbol_base = symbol_base;
    E.symbol_top = symbol_top;
    E.value_base = static_cast<const unsigned char *>(value_base);
    E.value_size = value_size;
    E.depth = depth;
    E.abort_input = 0;
    dbg_check_comments();  // on when interactive, as at the start, or when a log or the trace takes them
    dbg_check_quiet();
    dbg_settle_stacks();

    initscr();
    static bool flush_registered = false;
    if (!flush_registered) {
        atexit(finish_at_exit);  // a failed parse exits without dbg_quit
        flush_registered = true;
    }
    pc::set_interrupt(dbg_interrupt);  // Ctrl-C, q and signals from outside, at safe points
    pc::set_poll_scans_ahead(!E.interactive);  // typed-ahead commands keep their order
    noecho();
    cbreak();
    nosave();

    const int s = E.stack_rows;
    for (const BoxLayout &b : layout) {
        WINDOW *win = dbg_boxed_window(b.rows + b.rows_per_s * s, b.cols, b.top + b.top_per_s * s,
                                       b.left, b.title);
        scrollok(win, b.scrolls);
        E.*b.inner = win;
    }
    E.prev_depth = 0;
    pc::set_console_echo(console_echo);

    char name[DBG_REPLY_SIZE];
    while (!E.input_open) {
        if (!dbg_input("Input file name or ESC to exit: ", name, 1)) {
            dbg_quit();
            return 0;
        }
        dbg_change_input(name);
    }
    if (E.observe) dbg_obs_pause(DBG_OP_INIT, 0);
    dbg_command_loop();
    return 1;
}

// Restores the keyboard modes, parks the cursor on the last line and closes the log.
void dbg_quit() {
    if (E.observe) dbg_obs_quit();  // a run that ends later without dbg_end was quit
    dbg_flush_stacks();
    echo();
    nocbreak();
    if (stdscr) wmove(stdscr, pc::ROWS - 1, 0);
    endwin();
    dbg_close_log(true);
    dbg_hook_quit();
    pc::set_interrupt(nullptr);
}

// Ctrl-C, the q command, and SIGINT, SIGTERM or SIGHUP from outside: the keyboard layer calls
// it only at safe points, between two log lines, so the shutdown may use the ordinary library.
// SIGINT ends with status 0 (130 with --batch, where a script must not take a cut run for a
// whole one), the others with the status a shell gives a program they end. The trace and the
// page are written before the exit, while a signal can still be acted on.
void dbg_interrupt(int sig) {
    signal(SIGINT, SIG_IGN);
    dbg_quit();
    if (E.observe) dbg_obs_shutdown();
    dbg_flush_standard_output();
    if (sig != SIGINT) exit(128 + sig);
    pc::check_signal();  // SIGTERM or SIGHUP during the last writes: their status
    int status = dbg_exit_status();
    exit(E.batch ? 128 + SIGINT : status);
}

// 1 when a noninteractive run's log failed: a script must not take the run for a success.
int dbg_exit_status() {
    if (E.log_file && fflush(E.log_file) != 0) dbg_close_log(true);
    return E.log_failed && !E.interactive ? 1 : 0;
}

// Writes the message on standard error and exits. The status is errno, or 1 when errno is 0,
// so a fatal stop such as a stack overflow never reports success. exit flushes the log.
void dbg_fatal(const char *format, ...) {
    int err = errno;  // before formatting, which may change it
    dbg_flush_stacks();  // before the message, which is written at the screen's cursor
    va_list ap;
    va_start(ap, format);
    if (E.observe) {
        DbgText t;
        va_list copy;
        va_copy(copy, ap);
        dbg_format(t, format, copy);
        va_end(copy);
        dbg_obs_fatal(t);
    }
    sink_printf(sink_fputc, stderr, format, ap);
    va_end(ap);
    fflush(stderr);
    exit(err != 0 ? err : 1);
}

// Hooks a program may fill; they do nothing here.
void dbg_hook_quit() {}
void dbg_hook_ctrl_a() {}
void dbg_hook_ctrl_b() {}
