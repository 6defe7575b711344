// debug.h: the contract between a parser program and the interactive debugging environment.
// The environment owns the screen, the keyboard, the log and every pause; parsers only report.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// What each program supplies, by name.
// ---------------------------------------------------------------------------------------------

// The program's lexical analyser: the next token code, 0 at end of input.
int16_t yylex();

// The current lexeme: text (nul-terminated while the token is current), length, line number.
extern const char *yytext;
extern int yyleng;
extern int yylineno;

// Token names indexed by token code, an entry for every code yylex can return (0 included);
// a pointer, so that a program may make its names at run time (before dbg_get_args).
extern const char *const *yy_token_names;

// The number of the highest temporary the code generator has named so far (t3: 3), -1 none.
extern int yy_highest_temporary;
// Counts a temporary named by a letter and digits (t12: 12) in yy_highest_temporary; read by
// hand, as atoi's strtol costs more than a parse step and temporaries are taken at many.
inline void dbg_count_temporary(const char *name) {
    int n = 0;
    for (const char *d = name + 1; *d >= '0' && *d <= '9' && n < 100000; ++d) n = n * 10 + (*d - '0');
    if (n > yy_highest_temporary) yy_highest_temporary = n;
}

// Printable text of one value-stack element; may live in a static buffer the next call reuses.
const char *yy_value_text(const void *value, const char *symbol_name);

// Program streams of the three channels; each starts at standard output.
extern FILE *yy_code_stream;
extern FILE *yy_data_stream;
extern FILE *yy_bss_stream;

// One line of a channel (0 code, 1 data, 2 bss) to the output window, the log and the stream.
void dbg_segment_out(int channel, const char *format, va_list args);
// Channel entry points: each hands its format and arguments to dbg_segment_out (0, 1, 2),
// the same in every program.
inline void dbg_code(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(0, format, ap);
    va_end(ap);
}
// A code line made by the program: its length bytes (no nul among them) as dbg_code("%s",
// text) would write them.
void dbg_code_text(const char *text, int length);
// A code line made in place: room for length bytes where the line goes, when that is only
// --batch's standard output and it has the room; null otherwise (dbg_code_text takes the line
// then). dbg_code_took keeps the first length bytes written there, cut as dbg_code_text cuts.
char *dbg_code_room(int length);
void dbg_code_took(int length);
// Zero only while dbg_code and dbg_code_text would do nothing (a noninteractive run without a
// log, an observer or --batch, the code channel on standard output): a program may then leave
// its calls out, and the formatting of their arguments with them.
extern int16_t dbg_code_on;
inline void dbg_data(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(1, format, ap);
    va_end(ap);
}
inline void dbg_bss(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(2, format, ap);
    va_end(ap);
}

// The program's grammar and parse table, described once from its own tables for --grammar,
// --trace, --html and the tests. Productions, nonterminals and tokens are numbered from 0.
enum DbgParserKind {
    DBG_BOTTOM_UP,   // stack items carry states; the table has action and goto parts
    DBG_TOP_DOWN,    // stack items carry symbol numbers; the table is nonterminal by token
};
struct DbgGrammar {
    const char *program;                   // "lrexpr" or "llexpr"
    DbgParserKind kind;
    int tokens;                            // codes 0..tokens-1, named by yy_token_names
    const char *const *token_matches;      // what each token's lexemes are, in words
    int nonterminals;
    const char *const *nonterminal_names;  // indexed by nonterminal number
    int productions;
    int (*left)(int p);                    // the left side's nonterminal number
    // The right side of p in reading order (action symbols by name): its length, and in *names
    // the program's array of its names, which lasts as long as the program.
    int (*right)(int p, const char *const **names);
    int rows;                              // bottom-up: states; top-down: nonterminals
    // The table entry of a row and a token: 's' shift to state *n, 'r' reduce by production
    // *n, 'a' accept, 'p' expand by production *n (top-down); 0 for none (an error).
    int (*action)(int row, int token, int *n);
    int (*go_to)(int state, int nonterminal);  // bottom-up: the goto state, -1 none; else null
    // Top-down: the nonterminal number of a parse-stack entry, -1 for a token or an action.
    int (*stack_nonterminal)(int entry);
    // Bottom-up: how the table settles a shift/reduce conflict, by token code: the precedence
    // (0 none, higher binds tighter; a production has that of its last token) and the
    // associativity ('l' left, 'r' right); null for none.
    const int *precedence;
    const char *associativity;   // 'n' too: nonassociative, the entry is an error
    // For --help, when the program is not one of the two compilers (null: their texts): the
    // operands after the options ("[FILE]"), a line saying what the program does, and lines
    // describing options the program reads itself.
    const char *usage_operands;
    const char *usage_about;
    const char *usage_options;
    // Bottom-up: each production's precedence (%prec), null for that of its last token that has
    // one; whether --grammar=json counts the conflicts no precedence settles ("unsettled").
    const int *production_precedence;
    bool report_unsettled;
    // More members for --grammar=json's top-level object: the text of a JSON object whose
    // members are added after the others (parsedbg --ll: conflicts, left_recursion); null none.
    const char *(*more_json)() = nullptr;
};
// A reference, so that a program may fill in its description at run time (before dbg_get_args).
extern const DbgGrammar &yy_grammar;
// Bottom-up: --grammar shows only this state's row and facts when it is 0 or more (-1: all).
extern int dbg_grammar_state;

// ---------------------------------------------------------------------------------------------
// What the environment provides, in the order a program may call it: dbg_get_args from main,
// dbg_init first in yyparse, then the reports, dbg_quit after an accepted parse, dbg_end from
// main after yyparse; dbg_fatal at any time. Every operation that pauses may end the program (q, Ctrl-C) from inside it.
// Stacks grow toward lower addresses: a top pointer addresses the top item and stands one
// element past the end of its array when the stack is empty; equal indexes describe one item.
// ---------------------------------------------------------------------------------------------

// Consumes -s and opens the input file named first; exits with status 1 if it cannot be opened.
int dbg_get_args(int argc, char **argv);

// Stores the stack descriptors, builds the windows and runs the first pause: 1 go on, 0 gave up.
int dbg_init(const int16_t *state_base, int16_t *const *state_top,
             const char *const *symbol_base, const char **const *symbol_top,
             const void *value_base, int value_size, int depth);

// The parser's only source of tokens: reports the token, then pauses; 0 after an abort.
int16_t dbg_next_token();

// Running commentary: the comments window, and the log when comments are logged.
void (dbg_comment)(const char *format, ...);
// Zero only while dbg_comment would do nothing (a noninteractive run that logs no comments):
// calls then cost a test, not a call and the formatting of their arguments.
extern int16_t dbg_comment_on;
#define dbg_comment(...) (dbg_comment_on ? (dbg_comment)(__VA_ARGS__) : (void)0)
// A comment whose text is the same every time for a key the caller chooses (a symbol, a
// production, ...), the caller keeping a table of one DbgKeptComment per key: made at its
// first use and kept, so that later uses copy the text instead of formatting it again. A null
// kept (dbg_kept's answer for a key outside the table) formats every time.
struct DbgText;
struct DbgKeptComment {
    DbgText *text = nullptr;  // made at the first use
};
void (dbg_comment_kept)(DbgKeptComment *kept, const char *format, ...);
#define dbg_comment_kept(...) (dbg_comment_on ? (dbg_comment_kept)(__VA_ARGS__) : (void)0)
template <int N> DbgKeptComment *dbg_kept(DbgKeptComment (&table)[N], int key) {
    return key >= 0 && key < N ? &table[key] : nullptr;
}

// After every stack change: update the stack window (redraw 1: from scratch), log a picture
// when asked, then pause.
void (dbg_show_stacks)(int redraw, int picture);
// Calls of dbg_show_stacks that may only be counted (a noninteractive run that logs no
// pictures and has no observer, between two calls that do more than count): each then costs
// a test and a decrement, and the next full call counts them. Zero: every call is made.
extern int32_t dbg_stacks_quiet;
#define dbg_show_stacks(redraw, picture) \
    (dbg_stacks_quiet > 0 ? (void)--dbg_stacks_quiet : (dbg_show_stacks)(redraw, picture))

// Draws the stack window again from the stacks; no pause, no log output.
void dbg_refresh_stacks();

// At every reduction or expansion: stops when the production breakpoint names it.
void dbg_production_break(int production);

// The parser's moves, as data for --trace, --html and --summary (the screen and the log show
// the comments instead). Each move is reported where it is made, before the pause that shows
// its stack change; a field a move does not have is -1 (null for symbol).
enum DbgMoveKind {
    DBG_MOVE_SHIFT,    // bottom-up: token shifted, state pushed
    DBG_MOVE_REDUCE,   // bottom-up: the handle of production popped; state is the one uncovered
    DBG_MOVE_GOTO,     // bottom-up: goto state pushed for symbol, the left side
    DBG_MOVE_ACCEPT,   // the parse is accepted (bottom-up: by production 0)
    DBG_MOVE_EXPAND,   // top-down: symbol popped and expanded by production, on token
    DBG_MOVE_MATCH,    // top-down: token on top matched and popped
    DBG_MOVE_PUSH,     // top-down: symbol pushed; bottom-up: the start state
    DBG_MOVE_POP,      // error recovery pops symbol (bottom-up: with its state)
    DBG_MOVE_ACTION,   // top-down: action symbol run and popped
    DBG_MOVE_ERROR,    // a syntax error on token (bottom-up: in state; top-down: symbol on top)
    DBG_MOVE_RECOVER,  // recovery done: bottom-up, state takes token; top-down, token matched
    DBG_MOVE_DISCARD,  // error recovery throws the lookahead token away
};
void (dbg_move)(DbgMoveKind kind, int state, int token, int production, const char *symbol);
// Zero while nothing takes the moves: a call then costs a test.
extern int16_t dbg_move_on;
#define dbg_move(...) (dbg_move_on ? (dbg_move)(__VA_ARGS__) : (void)0)

// Whether the parser's next `calls` stack changes can be made without anyone seeing them one
// by one: no comment, no move, and that many quiet calls of dbg_show_stacks left, which only
// count. The parser may then make them at once and take the calls off dbg_stacks_quiet.
inline bool dbg_quiet_for(int calls) { return !dbg_comment_on && !dbg_move_on && dbg_stacks_quiet >= calls; }

// A syntax error, headed "ERROR, line %d near <%s>"; switches to single-step and pauses.
void yyerror(const char *format, ...);

// Text in the prompts window, no line break, never logged.
void dbg_prompt(const char *format, ...);

// Restores the keyboard modes, leaves the cursor on the last screen line, closes the log.
void dbg_quit();

// After yyparse: ends the trace and the page of the run; the status main exits with (0,
// 1 when a noninteractive run's log could not be written, or with --batch 3 when syntax
// errors were reported).
int dbg_end(int result);

// An unrecoverable error: the message on standard error, then exit (errno, or 1 when it is 0).
[[noreturn]] void dbg_fatal(const char *format, ...);
