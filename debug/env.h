// env.h: PRIVATE to debug/ (and its unit tests): the debugging environment's one state record
// and the operations its source files share. Parsers include debug/debug.h only.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "debug/debug.h"
#include "screen/screen.h"

constexpr int DBG_DEFAULT_ROWS = 11;   // stack window height without -s
constexpr int DBG_MAX_ROWS = 19;       // the comments and output windows keep one row
constexpr int DBG_REPLY_SIZE = 80;     // every reply buffer: 79 characters and a NUL
constexpr int DBG_BREAK_TEXT = 33;     // characters kept of a text breakpoint
constexpr int DBG_LOOKAHEAD_TEXT = 22; // joined token name and lexeme, NUL included
constexpr int DBG_WORKING_EVERY = 25;  // noninteractive progress shown every this many calls
constexpr int DBG_DRAW_CHECK = 256;   // noninteractive: waiting drawing checked every this many reports
constexpr int DBG_REDRAW_MS = 20;      // ... and done when the last was this old (the display: 50 ms)
constexpr int DBG_VALUE_COPY = 64;     // largest value element copied (deferred redraw, pictures)

constexpr int DBG_LOG_BUFFER = 1 << 16;  // the log's stream buffer: writes of 64 KB

constexpr int DBG_VLINE = 179;  // code page 437 single vertical line
constexpr int DBG_HLINE = 196;  // code page 437 single horizontal line

// Noninteractive drawing of the stack window not done yet: a copy of the items a redraw would
// show, top first, and the progress count written over it since. Only what is drawn last
// before the screen can be seen matters, so it is drawn then (dbg_flush_stacks).
struct DbgPendingRedraw {
    int16_t on = 0;                     // a redraw is waiting
    int16_t depth = 0;                  // stack depth at the request
    int16_t items = 0;                  // items copied: min(depth, stack_rows)
    int16_t state[DBG_MAX_ROWS];        // their states
    const char *symbol[DBG_MAX_ROWS];   // their symbol names
    unsigned char value[DBG_MAX_ROWS * DBG_VALUE_COPY];  // their value elements
    // Progress counts up to this one need no writing: written already, or blanked by a later
    // redraw request. Of the counts made since, the last multiple of DBG_WORKING_EVERY is
    // written when the waiting drawing is done, as it would have been written over the others.
    int32_t counts_covered = -1;
    uint32_t calls = 0;                 // noninteractive stack reports, for DBG_DRAW_CHECK
    int64_t drawn_ms = 0;               // clock when waiting drawing was last done
};

// The environment's whole state; one instance, dbg_env, lives for the run.
struct DbgEnv {
    int16_t stack_rows = DBG_DEFAULT_ROWS;  // text rows of the stack window, 1..19
    int16_t interactive = 1;         // windows updated, command loop runs; n/N turn it off
    int16_t single_step = 1;         // the next pause point stops for a command
    int32_t delay_ms = 0;            // go-mode pause in milliseconds
    int16_t input_open = 0;          // an input file has been opened
    int16_t abort_input = 0;         // the a command: dbg_next_token returns end of input
    FILE *log_file = nullptr;        // the log, or none
    char log_name[DBG_REPLY_SIZE] = "";  // its name, for messages
    int16_t log_failed = 0;          // a log could not be written (the run's status says so)
    int log_errno = 0;               // why the log's first failed write failed, 0 none yet
    int16_t log_no_comments = 0;     // comment-window text is not logged
    int16_t log_no_stacks = 0;       // no stack pictures are logged
    int16_t log_horizontal = 0;      // stack pictures are horizontal
    int16_t log_parse_row = 0;       // horizontal picture: PARSE row
    int16_t log_symbol_row = 0;      // horizontal picture: SYMBOL row
    int16_t log_value_row = 0;       // horizontal picture: ATTRIB row
    int16_t prev_depth = 0;          // stack depth last drawn in the stack window
    int32_t working_count = -1;      // noninteractive progress counter (32-bit: long runs)
    int16_t last_token = -1;         // token returned by the previous dbg_next_token
    int32_t break_production = -1;   // production breakpoint, -1 none
    int32_t break_line = -1;         // input-line breakpoint, -1 none (32-bit like yylineno)
    char break_stack[DBG_BREAK_TEXT + 1] = "";  // top-of-stack breakpoint, empty none
    char break_input[DBG_BREAK_TEXT + 1] = "";  // input breakpoint, empty none
    scr::WINDOW *sink_last_win = nullptr;  // window of the last character through the sink
    int sink_last_char = 0;          // class of that character

    // The stack descriptors handed to dbg_init.
    const int16_t *state_base = nullptr;       // first element of the state stack
    int16_t *const *state_top = nullptr;       // the parser's top-of-state-stack pointer
    const char *const *symbol_base = nullptr;  // first element of the symbol-name stack
    const char **const *symbol_top = nullptr;  // its top pointer (never read: stacks are parallel)
    const unsigned char *value_base = nullptr; // first element of the value stack
    int value_size = 0;                        // bytes per value element
    int depth = 0;                             // elements in each of the three arrays

    DbgPendingRedraw pending;                  // noninteractive drawing waiting to be done

    // Beyond the screen (long options).
    int16_t batch = 0;               // --batch: no screen, no keys; code to stdout, errors to stderr
    int16_t observe = 0;             // --trace, --html or --summary: the observer sees every pause point
    int16_t observe_lines = 0;       // --trace or --html: ... and every comment and code line
    int16_t pause_op = 0;            // DbgPauseOp of the dbg_show_stacks call under way
    int32_t syntax_errors = 0;       // yyerror reports so far
    int16_t write_failed = 0;        // a trace or page write failed (reported): --batch says so
    int16_t check = 0;               // --check: the run's moves are compared with a table
    // dbg_next_token only fetches the token: noninteractive, no log of comments, no observer,
    // no check, no abort. Set by dbg_check_quiet, which runs wherever one of them can turn quiet.
    int16_t token_quiet = 0;

    // The inner windows of the five boxes.
    scr::WINDOW *stack_win = nullptr;
    scr::WINDOW *comments_win = nullptr;
    scr::WINDOW *output_win = nullptr;
    scr::WINDOW *lookahead_win = nullptr;
    scr::WINDOW *prompts_win = nullptr;
};

extern DbgEnv dbg_env;

// One formatted message: at most 255 characters, as the screen library's formatter gives it.
struct DbgText {
    char text[scr::SINK_TEXT];
    int len;
};

// Formats into t through sink_printf.
void dbg_format(DbgText &t, const char *format, va_list args);
// Writes bytes to the log (which must be open).
void dbg_log_write(const char *text, size_t length);
// Writes formatted text to the log (which must be open).
void dbg_log_text(const DbgText &t);
// printf-style text to the log (which must be open).
void dbg_log_printf(const char *format, ...);
// A comment whose text is ready, as dbg_comment would show and log it.
void dbg_comment_text(const DbgText &t);
// Hands formatted text to the window sink.
void dbg_window_text(const DbgText &t, scr::WINDOW *win);

// White space of the window sink and the line editor: blank, tab, CR, VT, FF (not newline).
inline bool dbg_is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// atoi as the C library reads it, saturated at the int range instead of overflowing.
int dbg_atoi(const char *s);

// A hash of a stack item's state, symbol name and value element (its first 16 bytes), for
// tables of texts kept by the item they were made from.
inline uint64_t dbg_item_hash(int state, const char *symbol, const unsigned char *value, int value_size) {
    uint64_t h = static_cast<uint64_t>(static_cast<uint16_t>(state)) * 0x9E3779B97F4A7C15u;
    h ^= reinterpret_cast<uintptr_t>(symbol);
    for (int i = 0; i + 8 <= value_size && i < 16; i += 8) {
        uint64_t word;
        memcpy(&word, value + i, 8);
        h = (h ^ word) * 0x9E3779B97F4A7C15u;
    }
    return h >> 40;
}

// Current stack depth, read through the descriptors.
int dbg_stack_depth();
// Draws the stack line of the item at array index k at the stack window's cursor.
void dbg_draw_item(int k, bool newline);
// Draws a waiting noninteractive redraw now (before the screen can be seen: exit, quit).
void dbg_flush_stacks();
// Counts the dbg_show_stacks calls its fast path took, and makes the next call a full one.
void dbg_settle_stacks();
// Milliseconds of the clock, as ftime gives them.
int64_t dbg_now_ms();

// Breakpoint tests: each returns true when it fires (and does what firing changes).
bool dbg_line_break_fires();
bool dbg_input_break_fires(int token, const char *lexeme);
bool dbg_stack_break_fires(int depth);

// Sets dbg_comment_on from the mode and the log settings.
void dbg_check_comments();
// Switches to noninteractive mode for the rest of the run.
void dbg_go_noninteractive();
// Sets dbg_env.token_quiet and dbg_code_on from the mode, the log, the observer, the check
// and the a command.
void dbg_check_quiet();
// Whether a code line reaches anything now: the log, a window, the observer, --batch's output
// or a program stream that is not standard output (output.cpp).
bool dbg_code_taken();
// --batch: noninteractive from the start, the display in memory, the lexer's warnings on stderr.
void dbg_want_batch();

// Acts on the long options (--help, --version, ...) before the file name and removes them
// from argv; returns the new count. After "--" (removed too), *operand is the index of the word
// that follows, the file name whatever it looks like; else 0. The table and how to extend it
// are in options.cpp.
int dbg_long_options(int argc, char **argv, int *operand);

// Start-up and shutdown.
void dbg_interrupt(int sig);                 // Ctrl-C, q, signals: shuts down, exits 0 (128+N)
// A framed window with its title centred on the top line; returns the window inside the frame.
scr::WINDOW *dbg_boxed_window(int rows, int cols, int top, int left, const char *title);
void dbg_hook_quit();                        // called by dbg_quit; does nothing here
void dbg_hook_ctrl_a();                      // the Ctrl-A command; does nothing here
void dbg_hook_ctrl_b();                      // the Ctrl-B command; does nothing here

// Output: the window sink (shape of fputc: character, then the window); returns c.
int dbg_window_putc(int c, void *win);

// Commands.
void dbg_command_loop();                     // the pause point: command prompt, go-mode wait
void dbg_show_help();                        // the command list, in the stack window
// Joins the strings (ended by a null pointer) into dest: at most size - 1 characters and a NUL.
char *dbg_concat(int size, char *dest, ...);
void dbg_breakpoint_command();               // the b command

// Dialogue (prompts.cpp). Reply buffers hold DBG_REPLY_SIZE (80) characters.
int dbg_getkey();                            // one key, 7 bits, echoed unless ESC
// Prompt on a fresh prompts line, then one key (mode 0) or one line (mode 1): 0 on ESC, else 1.
int dbg_input(const char *prompt, char *buffer, int mode);
int dbg_press_any_key();                     // " Press any key: ", then the key
// A yes/no question in key mode: -1 on ESC, 1 for the lower-case n, else 0.
int dbg_answer_is_no(const char *question);

// Files.

// The run's files, which none of the file commands and options may take for another.
enum DbgRunFile { DBG_NO_RUN_FILE, DBG_INPUT_FILE, DBG_LOG_FILE, DBG_TRACE_FILE, DBG_PAGE_FILE,
                  DBG_SUMMARY_FILE, DBG_CHECK_FILE };
// Which of the run's files name is: the open input, the log, the check file, the trace, the
// page or the summary, told by device and inode (any spelling, any link); a device is none of them. errno
// is kept.
DbgRunFile dbg_run_file(const char *name);
const char *dbg_run_file_text(DbgRunFile file);  // "the input", "the log", ... for messages
// One of the environment's own messages about a file, before + name + after, on a fresh
// prompts line, then " Press any key: " and the key. A name too long for the one row is
// shortened from its start with "..." so that the reason and the key prompt stay in sight.
void dbg_file_message(const char *before, const char *name, const char *after);
int dbg_change_input(const char *name);      // opens a new input file; returns input_open
FILE *dbg_log_setup(char *buffer);           // the l dialogue; the log, or null
// Shows a file in the stack window; buffer holds the name and is reused for the lines.
void dbg_browse_file(char *buffer, int size, int numbers);
void dbg_write_screen(const char *name);     // 25 lines of 79 characters, frames as ASCII
int dbg_box_to_ascii(int c);                 // box-drawing characters as | - = +

// Closes the log; a failed write, now or earlier, is reported (prompts window when interactive
// and not quitting, else standard error) and counts in the exit status.
void dbg_close_log(bool quitting);

// A pause point: a log whose write failed is closed and reported; cheap enough for every one,
// as it reads the stream's error flag without taking its lock.
inline void dbg_check_log() {
    if (dbg_env.log_file && ferror_unlocked(dbg_env.log_file)) dbg_close_log(false);
}
// The exit status the log gives: 1 when a noninteractive run's log failed (reported), else 0.
int dbg_exit_status();

// ---------------------------------------------------------------------------------------------
// The run's observer (observe.cpp): fed at every pause point with what the stack window shows,
// it writes the --trace lines and the --html page. Callers test dbg_env.observe first.
// ---------------------------------------------------------------------------------------------

// The operation that reaches a pause point. ORDER PAUSE_OPS: the names in observe.cpp.
enum DbgPauseOp { DBG_OP_SHOW_STACKS, DBG_OP_INIT, DBG_OP_NEXT_TOKEN, DBG_OP_PRODUCTION_BREAK,
                  DBG_OP_YYERROR };

// --trace FILE and --html FILE: remembered until the input file is open; 0, or 1 when the
// option is misused (a message on stderr).
int dbg_obs_want_trace(const char *name);
int dbg_obs_want_html(const char *name);
// --trace-format=FORM: full (each pause's whole object) or delta (what changed); 1 for another.
int dbg_obs_trace_format(const char *form);
// The trace's descriptor (-1 when none is open), the page's and the summary's names (null when
// none was asked for), for dbg_run_file.
int dbg_obs_trace_fd();
const char *dbg_obs_page_name();
const char *dbg_obs_summary_name();
int dbg_obs_want_summary(const char *name);
// Opens what was asked for, once the input file (input, or null) is open: exits with status 1
// when it cannot, or when a name is the input file's.
void dbg_obs_start(const char *input);
// The run cannot start (the reason as standard error gave it): the trace and the page named
// are still written, saying so, unless one is the input file named (input, or null); then
// exits with status 1.
[[noreturn]] void dbg_obs_not_started(const char *reason, const char *input);
// Formatted text of a comment (any number of lines, the last maybe unfinished) or a code line.
void dbg_obs_comment(const DbgText &t);
void dbg_obs_code(const DbgText &t);
// The token just fetched and its lexeme.
void dbg_obs_token(int token, const char *lexeme);
// Every reduction or expansion, pausing or not.
void dbg_obs_production(int production);
// A pause point: one step. redraw is dbg_show_stacks's flag (0 elsewhere).
void dbg_obs_pause(DbgPauseOp op, int redraw);
// A fatal stop with its message; dbg_quit (after which only dbg_end can end the run normally).
void dbg_obs_fatal(const DbgText &t);
// yyerror's message: a comment line, and the message of a stop that may follow it.
void dbg_obs_error(const DbgText &t);
void dbg_obs_quit();
// A shutdown (q, Ctrl-C, a signal): the trace's lines so far and the page are written now, not
// at exit, so that a signal during their writes can still be acted on.
void dbg_obs_shutdown();
// The end of the run after yyparse; result is yyparse's.
void dbg_obs_end(int result);
// Pauses so far: the page's step number of the last.
long dbg_obs_steps();
// Before any wait for a key: the trace's lines kept so far (go mode keeps them) are written.
void dbg_obs_before_key();

// --check FILE (check.cpp): the name is taken with the options (0, or 1 for a missing name);
// dbg_chk_start reads the table once the input is open, before the run's other files are
// opened (a file that cannot be read or is not such a table: a message naming the line, and
// the run does not start). Then fed with the run's tokens, moves and stack changes, it compares
// each move with the table's next row as the run goes on; at the end the report goes to
// standard output and the status is returned: 0 when every row agrees, else 4.
int dbg_chk_want(const char *name);
void dbg_chk_start();
// Whether a file (its device and inode) is the table's, once it is open.
bool dbg_chk_is_file(uint64_t dev, uint64_t ino);
void dbg_chk_token(int token, const char *lexeme);
void dbg_chk_stacks();
void dbg_chk_move(DbgMoveKind kind, int state, int token, int production, const char *symbol);
// At the end, before the page is written: compares the tables (once).
void dbg_chk_compare(int result);
// The comparison for the page and the summary: {"agree", "row": N or null, "step": the page's
// step or null, "kind": what differs in that row or null, "report"}.
std::string dbg_chk_json();
// Prints the report; the run's status: 0 when every row agrees, else 4; 1 when standard output,
// a file of the run or the log (status not 0) could not be written, as --batch has it.
int dbg_chk_end(int status);

// The format of the JSON the program writes (the trace's first object, the summary,
// --grammar=json), which each says as "format_version": raised when a member changes meaning.
constexpr int DBG_JSON_FORMAT_VERSION = 1;

// At an exit after a signal: standard output's last bytes, given up (and told) when its reader
// takes nothing, instead of exit's flush waiting for that reader for ever (output.cpp).
void dbg_flush_standard_output();

// j as JSON text whatever bytes its strings hold (a name that is not UTF-8): each byte that is
// no part of a valid UTF-8 character stands for the character of its number (U+0080..U+00FF).
// Never throws (observe.cpp).
std::string dbg_json_text(const nlohmann::ordered_json &j);
// Text for a JSON string, as dbg_json_text takes it: valid UTF-8 kept, other bytes mapped.
std::string dbg_json_string_text(const char *s, size_t n);

// The grammar (grammar.cpp): the --grammar=json object, and the text of plain --grammar.
std::string dbg_grammar_json();
void dbg_print_grammar();

// ---------------------------------------------------------------------------------------------
// Where the table's entries come from (facts.cpp), worked out once from yy_grammar's
// productions. Token sets are bit sets over token codes, as wide as the grammar needs.
// ---------------------------------------------------------------------------------------------

// A set of token codes: one bit per code, words added as codes need them.
class DbgTokenSet {
  public:
    DbgTokenSet() = default;
    bool has(int token) const {
        size_t w = static_cast<size_t>(token) / 64;
        return w < words_.size() && (words_[w] >> (token % 64) & 1);
    }
    // Adds a code; whether the set grew.
    bool add(int token) {
        size_t w = static_cast<size_t>(token) / 64;
        if (w >= words_.size()) words_.resize(w + 1, 0);
        uint64_t bit = uint64_t{1} << (token % 64);
        bool grew = !(words_[w] & bit);
        words_[w] |= bit;
        return grew;
    }
    // Adds every code of other; whether the set grew.
    bool merge(const DbgTokenSet &other) {
        if (other.words_.size() > words_.size()) words_.resize(other.words_.size(), 0);
        bool grew = false;
        for (size_t w = 0; w < other.words_.size(); ++w) {
            uint64_t both = words_[w] | other.words_[w];
            grew |= both != words_[w];
            words_[w] = both;
        }
        return grew;
    }
    static DbgTokenSet of(int token) {
        DbgTokenSet set;
        set.add(token);
        return set;
    }

  private:
    std::vector<uint64_t> words_;
};

// An LR(0) item: dot counts the right side's symbols before the dot.
struct DbgItem {
    int production;
    int dot;
    bool kernel;          // in the state's kernel rather than added by its closure
    DbgTokenSet lookaheads;  // its LALR(1) lookahead set
};
// A bottom-up entry and the item that calls for it.
struct DbgLrEntry {
    char kind = 0;        // 's' shift, 'r' reduce, 'a' accept, 'g' goto; 0 none (an error)
    int value = -1;       // the state shifted to or gone to, or the production reduced by
    int production = -1;  // the item behind the entry
    int dot = 0;
};
enum DbgSettledBy { DBG_SETTLED_NOT, DBG_SETTLED_PRECEDENCE, DBG_SETTLED_ASSOCIATIVITY };
// A token on which a shift and a reduction both apply, or two reductions.
struct DbgConflict {
    int token;
    int shift;            // the state a shift goes to; -1 for two reductions
    int reduce;           // the production a reduction is by (of two, the earlier: it is kept)
    bool shift_chosen;
    DbgSettledBy rule;    // DBG_SETTLED_NOT: no precedence applies, the shift (or the earlier
                          // production) is kept by default
    int other = -1;       // two reductions: the later production, dropped
    bool error = false;   // a nonassociative token: neither, the entry is an error
};
// One state, numbered as the program's table numbers it.
struct DbgLrState {
    std::vector<DbgItem> items;          // kernel first, then the closure
    std::vector<DbgLrEntry> actions;     // by token code
    std::vector<DbgLrEntry> gotos;       // by nonterminal number
    std::vector<DbgConflict> conflicts;
};
struct DbgLrFacts {
    std::vector<DbgLrState> states;  // the table's states, then any the table cannot reach
};
// A top-down entry: its production and why the token selects it.
struct DbgLlEntry {
    int production = -1;  // -1 none (an error)
    char why = 0;         // 'f': the token is in FIRST of the right side; 'F': the right side
                          // is nullable and the token is in FOLLOW of the left side
};
struct DbgLlFacts {
    std::vector<bool> nullable;                     // by nonterminal number
    std::vector<DbgTokenSet> first, follow;         // by nonterminal number; FOLLOW has _EOI_ (0)
    std::vector<std::vector<DbgLlEntry>> entries;   // by nonterminal number, then token code
    int conflicts = 0;                              // entries two productions claim
};
const DbgLrFacts &dbg_lr_facts();
const DbgLlFacts &dbg_ll_facts();
// "e -> e . STAR e": an item with its dot; "e -> e STAR e": a production ("term' -> ε" when
// its right side is empty).
std::string dbg_item_text(int production, int dot);
std::string dbg_production_text(int production);
// A settled conflict in words, for --grammar and --check (grammar.cpp).
std::string dbg_conflict_text(const DbgConflict &c);
// The token codes of a set, in order.
std::vector<int> dbg_token_list(const DbgTokenSet &set);
