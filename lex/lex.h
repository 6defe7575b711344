// lex.h: the block-buffered input system (ii_) and the table-driven DFA lexical analyser.
// The input system owns the one input buffer and its lexeme marks; yylex owns lex_state.
#pragma once

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Input system. Characters come back as 0..255; 0 means the input is exhausted and -1 that
// the buffer cannot take more text (or, for ii_peek, that nothing more can come).
// ---------------------------------------------------------------------------------------------

// The input system's unrecoverable errors: a printf-style routine that reports the message
// and ends the program. The environment installs its own at start; until then (and after a
// null) the message goes to standard error and the program exits with status 1.
using ii_fatal_fn = void (*)(const char *format, ...);
void ii_set_fatal(ii_fatal_fn fatal_fn);

constexpr int II_BLOCK_SIZE = 1024;                                   // bytes per read block
constexpr int II_LOOKAHEAD = 16;                                      // refill threshold
constexpr int II_BUFFER_SIZE = 3 * II_BLOCK_SIZE + 2 * II_LOOKAHEAD;  // 3104

using ii_open_fn = int (*)(const char *name, int flags);
using ii_close_fn = int (*)(int fd);
using ii_read_fn = int (*)(int fd, void *dest, unsigned count);

// Replaces the open, close and read routines (by default the platform's file routines);
// a null routine stands for the platform's own.
void ii_set_routines(ii_open_fn open_fn, ii_close_fn close_fn, ii_read_fn read_fn);
// Starts reading a new file ("/dev/tty" is the console, null standard input); fd or -1.
int ii_open(const char *name);
// The descriptor being read; 0 is standard input.
int ii_input_fd();
// Reads one character.
int ii_next_char();
// Looks at the character n - 1 places after the read position without reading it.
int ii_peek(int n);
// As ii_peek, but sees the character hidden by ii_terminate's nul for n = 1.
int ii_peek_text(int n);
// Moves the read position back up to n characters, never before the lexeme start: 1 or 0.
int ii_back_up(int n);
// Refills the buffer when needed (or forced): 1 done or not needed, 0 at end, -1 no room.
int ii_flush(int force);
// Reads whole blocks into the buffer at start; the number of bytes read.
int ii_fillbuf(char *start);
// ii_unterminate if needed, then ii_flush(1).
int ii_force_flush();
char *ii_start_lexeme();   // a new lexeme starts at the read position
char *ii_end_lexeme();     // the current lexeme ends at the read position
char *ii_back_to_end();    // the read position goes back to the lexeme's end
char *ii_drop_first();     // leaves the lexeme's first character out; null when it is empty
char *ii_mark_prev();      // the current lexeme becomes the previous one
char *ii_text();           // the current lexeme
int ii_length();           // its length
int ii_lineno();           // the line number at the read position (32-bit: no wrap)
char *ii_prev_text();      // the previous lexeme, null until ii_mark_prev has run
int ii_prev_length();      // its length
int ii_prev_lineno();      // its line number
int ii_terminate();        // puts a nul at the read position; the replaced character
void ii_unterminate();     // puts the replaced character back
int ii_extend();           // reads one more character into the current lexeme
int ii_put_back(int c);    // pushes c back before the read position

// ---------------------------------------------------------------------------------------------
// DFA lexical analyser. The driver is shared; each program hands it its automaton at start.
// ---------------------------------------------------------------------------------------------

constexpr int LEX_NO_STATE = -1;  // no transition

// The current lexeme as yylex leaves it: text (nul-terminated in the input buffer until the
// next call), length and line number. Each program defines them with its tables.
extern const char *yytext;
extern int yyleng;
extern int yylineno;

// A program's automaton. yylex looks up one transition per character:
//     next = next_state[row_map[state] * classes + class_map[c]]
// Sizes are the program's own: a grammar's automaton may have thousands of states.
struct LexTables {
    int states;                      // states 0..states-1; 0 is the start state
    int classes;                     // entries per row of next_state
    const uint8_t *class_map;        // 256 entries: character code -> class
    const int16_t *row_map;          // state -> row of next_state
    const int16_t *next_state;       // rows of `classes` entries: next state or LEX_NO_STATE
    const uint8_t *accept;           // state -> 0 not accepting, else anchor bits | 4
    int (*accept_token)(int state);  // the token of an accepting state, or -1 for none
    // The scan starts on the newline that stands before line 1, where a start-of-line anchor
    // matches; false for an automaton whose newline is a token, which starts on line 1.
    bool scans_first_newline = true;
};
// The automaton yylex runs from its next first call on; the record and its arrays must last
// while yylex may run. A program sets it at start, before the first token.
void lex_use_tables(const LexTables *tables);

// The next token code; 0 at end of input (and at every call after it).
int16_t yylex();
// 1: at the end of the input, report end of input.
int yywrap();
// Called once, at the first call of yylex; does nothing here.
void yylex_startup();
// Reads one more character into the token just returned.
int lex_input();
// Where yylex writes its two warnings; null (the default) is standard output.
extern FILE *lex_warnings;

// For a parser's reduction: yytext, yyleng and yylineno on the previous lexeme, nul-terminated
// in place (yytext "" and line 0 when there is none). Returns the character the nul hides, and
// in *text and *length where it goes back (a null text when there is no previous lexeme).
char lex_point_at_previous(char **text, int *length);
// After such a reduction yytext is left on the previous lexeme, whose next character is back
// in place: before an error names it, yytext moves to a nul-terminated copy.
void lex_terminate_previous();

// ---------------------------------------------------------------------------------------------
// For tests only: the buffer and its marks as they stand, guard bytes on both sides of the
// buffer (nothing may ever be written there), and a return to the program-start state.
// ---------------------------------------------------------------------------------------------

struct ii_test_view {
    const char *buffer;      // first byte of the buffer
    const char *buffer_end;  // one past its last byte
    const char *next, *start, *end, *data_end, *prev;
    int line, end_line;      // ii_line and the line recorded with the lexeme's end
    int saved_char;          // the byte hidden by ii_terminate, 0 when not terminated
    bool eof_read;           // the read that ends the input has happened
    int fd;                  // the input descriptor
};
constexpr int II_TEST_GUARD = 16;  // guard bytes before and after the buffer

// The input system's state now.
ii_test_view ii_test_state();
// The guard bytes before (which 0) or after (which 1) the buffer; all must stay 0.
const unsigned char *ii_test_guard(int which);
// Closes the input, restores the default routines (the fatal-error hook too) and every
// initial value (the buffer zeroed, lex_state -1), as at program start.
void ii_test_reset();
