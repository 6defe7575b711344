// commands.cpp: the pause point (single-step prompt, go-mode wait), the command table, the
// command list and the parser's token fetch.
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "debug/env.h"
#include "lex/lex.h"
#include "pc/pc.h"

using namespace scr;

static DbgEnv &E = dbg_env;

// Milliseconds of the clock, as ftime gives them.
int64_t dbg_now_ms() {
    int64_t seconds;
    int millis;
    pc::ftime(&seconds, &millis);
    return seconds * 1000 + millis;
}

// The d command's reply in seconds as milliseconds: truncated, clamped to 32 bits, 0 for NaN.
static int32_t delay_from_reply(const char *reply) {
    double ms = atof(reply) * 1000.0;
    if (std::isnan(ms)) return 0;
    if (ms >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (ms <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(ms);  // toward zero; a negative delay waits no time
}

// Go mode: waits delay_ms unless a key comes; a key switches to single-step.
static void go_mode_wait() {
    if (E.delay_ms > 0 && E.observe) dbg_obs_before_key();  // the wait shows the trace so far
    int64_t start = dbg_now_ms();
    for (;;) {
        if (static_cast<int32_t>(dbg_now_ms() - start) >= E.delay_ms) return;
        if (pc::kbhit()) {
            dbg_getkey();
            E.single_step = 1;
            return;
        }
    }
}

// Leaves interactive mode for good: the parse runs to its end without the keyboard.
void dbg_go_noninteractive() {
    dbg_settle_stacks();
    E.interactive = 0;
    E.single_step = 0;
    E.delay_ms = 0;
    pc::set_poll_scans_ahead(true);  // no key is read now: a Ctrl-C anywhere ahead ends the run
    werase(E.stack_win);
    dbg_check_comments();
    dbg_check_quiet();
}

int16_t dbg_code_on = 1;

// Whether dbg_next_token would do no more than fetch the token (nothing shows it, logs it,
// observes or checks it, and no pause point can stop), and whether dbg_code would do nothing
// (dbg_code_taken). Each of these only turns quiet where this is called (a
// noninteractive mode, a log closed, the start of a parse), and turns loud only in
// interactive mode or before the parse, where both flags are already loud. The programs never
// move their code channel off standard output.
void dbg_check_quiet() {
    E.token_quiet = static_cast<int16_t>(!E.interactive && !(E.log_file && !E.log_no_comments) &&
                                         !E.observe_lines && !E.observe && !E.check && !E.abort_input);
    dbg_code_on = static_cast<int16_t>(dbg_code_taken());
}

// The x command: the current and the previous lexeme, as comments.
static void show_lexemes() {
    dbg_comment("current  [%0.*s]\n", yyleng, yytext ? yytext : "");
    const char *prev = ii_prev_text();
    dbg_comment("previous [%0.*s]\n", prev ? ii_prev_length() : 0, prev ? prev : "");
}

// Acts on one command key: true when the parse goes on, false to ask again.
static bool run_command(int key) {
    char reply[DBG_REPLY_SIZE];
    switch (key) {
    case ' ': case '\n': case 0:
        return true;
    case pc::K_CTRL_A:
        dbg_hook_ctrl_a();
        return false;
    case pc::K_CTRL_B:
        dbg_hook_ctrl_b();
        return false;
    case '?':
        dbg_show_help();
        waddch(E.prompts_win, '\n');
        dbg_press_any_key();
        dbg_refresh_stacks();
        return false;
    case 'a':
        E.abort_input = 1;
        E.single_step = 0;
        return true;
    case 'b':
        dbg_breakpoint_command();
        dbg_refresh_stacks();
        return false;
    case 'd':
        if (dbg_input("Delay time (in seconds, CR=0, ESC cancels): ", reply, 1))
            E.delay_ms = delay_from_reply(reply);
        return false;
    case 'f': {
        int no = dbg_answer_is_no("Print line numbers? (y/n, CR=y, ESC cancels): ");
        if (no < 0) return false;
        int numbers = !no;
        if (!dbg_input("File name or ESC to cancel: ", reply, 1)) return false;
        werase(E.stack_win);
        dbg_browse_file(reply, DBG_REPLY_SIZE, numbers);
        dbg_refresh_stacks();
        return false;
    }
    case 'g':
        E.single_step = 0;
        return true;
    case 'i':
        if (dbg_input("Input file name or ESC to cancel: ", reply, 1)) dbg_change_input(reply);
        return false;
    case 'l':
        dbg_log_setup(reply);
        return false;
    case 'n':
        if (!E.log_file && !dbg_log_setup(reply)) return false;
        dbg_go_noninteractive();
        return true;
    case 'N':
        // The log is detached and closed: from now on only yyerror's messages are shown.
        dbg_close_log(false);
        E.log_no_stacks = 1;
        dbg_go_noninteractive();
        return true;
    case 'q':
        raise(SIGINT);  // recorded, and acted on here: dbg_interrupt shuts down and exits
        pc::check_signal();
        return false;
    case 'r':
        dbg_refresh_stacks();
        return false;
    case 'w':
        if (dbg_input("Output file name or ESC to cancel: ", reply, 1)) dbg_write_screen(reply);
        return false;
    case 'x':
        show_lexemes();
        return false;
    default:
        dbg_input("Illegal command, press any key to continue", reply, 0);
        return false;
    }
}

// The pause point: nothing when noninteractive, the go-mode wait, else the command prompt.
void dbg_command_loop() {
    if (!E.interactive) return;  // a noninteractive run checks its log in dbg_show_stacks
    dbg_check_log();
    if (!E.single_step && pc::kbhit()) {
        dbg_getkey();  // the key only stops the run; it is not a command
        E.single_step = 1;
    }
    if (!E.single_step) {
        go_mode_wait();
        if (!E.single_step) return;
    }
    char reply[DBG_REPLY_SIZE];
    for (;;) {
        dbg_input("Enter command (space to continue, ? for list): ", reply, 0);
        if (run_command(static_cast<unsigned char>(reply[0]))) break;
    }
    werase(E.prompts_win);
}

// The command list, in two columns of the stack window.
void dbg_show_help() {
    static const char *const left[] = {
        "a  (a)bort parse by reading EOI    \n",
        "b  modify or examine (b)reakpoint  \n",
        "d  set (d)elay time for go mode    \n",
        "f  read (f)ile                     \n",
        "g  (g)o (any key stops parse)      \n",
        "i  change (i)nput file             \n",
    };
    static const char *const right[] = {
        "l  (l)og output to file",
        "n  (n)oninteractive mode",
        "q  (q)uit (exit to dos)",
        "r  (r)efresh stack window",
        "w  (w)rite screen to file or device\n",
        "x  Show current and prev. le(X)eme\n",
    };
    werase(E.stack_win);
    wmove(E.stack_win, 0, 0);
    for (const char *line : left) wprintw(E.stack_win, "%s", line);
    for (int row = 0; row < 6; ++row) {
        wmove(E.stack_win, row, 39);  // clamped to the last row of a short window
        wprintw(E.stack_win, "%s", right[row]);
    }
    wmove(E.stack_win, 7, 24);
    wprintw(E.stack_win, "%s", "Space or Enter to single step");
}

// Joins a null-ended list of strings into dest, cut to size - 1 characters.
char *dbg_concat(int size, char *dest, ...) {
    if (size <= 0) return dest;
    va_list ap;
    va_start(ap, dest);
    int n = 0;
    while (const char *s = va_arg(ap, const char *))
        while (*s && n < size - 1) dest[n++] = *s++;
    va_end(ap);
    dest[n] = '\0';
    return dest;
}

// "Read NAME <LEXEME>", joined as the formatter would join it (cut at 255 characters).
static void read_comment(const char *name, const char *lexeme) {
    if (!name) {
        dbg_comment("Read %s <%s>\n", name, lexeme);  // the formatter's own text for a null
        return;
    }
    DbgText t;
    t.len = 0;
    for (const char *piece : {"Read ", name, " <", lexeme, ">\n"}) {
        size_t n = strnlen(piece, static_cast<size_t>(scr::SINK_TEXT - 1 - t.len));
        memcpy(t.text + t.len, piece, n);
        t.len += static_cast<int>(n);
    }
    t.text[t.len] = '\0';
    dbg_comment_text(t);
}

// The parser's token source: reports the token, shows it, tests the input breakpoints, pauses.
int16_t dbg_next_token() {
    if (E.token_quiet) return E.last_token = yylex();
    static DbgKeptComment advance_comments[256];  // by token code
    const bool talk = E.interactive || E.log_file || E.observe_lines;
    if (E.last_token >= 0 && talk)
        dbg_comment_kept(dbg_kept(advance_comments, E.last_token), "Advance past %s\n", yy_token_names[E.last_token]);
    E.last_token = E.abort_input ? 0 : yylex();
    const int16_t token = E.last_token;
    const char *lexeme = token == 0 ? "" : (yytext ? yytext : "(null)");
    if (E.observe) dbg_obs_token(token, lexeme);
    if (E.check) dbg_chk_token(token, lexeme);
    if (talk && dbg_comment_on) read_comment(yy_token_names[token], lexeme);
    if (E.interactive) {
        char joined[DBG_LOOKAHEAD_TEXT];
        dbg_concat(DBG_LOOKAHEAD_TEXT, joined, yy_token_names[token], " ", lexeme, nullptr);
        scrollok(E.lookahead_win, 1);
        waddch(E.lookahead_win, '\n');  // clears the one row and homes the cursor
        scrollok(E.lookahead_win, 0);
        wprintw(E.lookahead_win, "%0.*s", 20, joined);
        if (dbg_line_break_fires() || dbg_input_break_fires(token, lexeme)) {
            E.single_step = 1;
            E.pause_op = DBG_OP_NEXT_TOKEN;
            dbg_show_stacks(0, 1);
            E.pause_op = DBG_OP_SHOW_STACKS;
        }
    }
    if (E.observe) dbg_obs_pause(DBG_OP_NEXT_TOKEN, 0);
    dbg_command_loop();
    return E.last_token;
}
