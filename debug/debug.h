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

// Token names indexed by token code, an entry for every code yylex can return (0 included).
extern const char *const yy_token_names[];

// Printable text of one value-stack element; may live in a static buffer the next call reuses.
const char *yy_value_text(const void *value, const char *symbol_name);

// Program streams of the three channels; each starts at standard output.
extern FILE *yy_code_stream;
extern FILE *yy_data_stream;
extern FILE *yy_bss_stream;

// Channel entry points: each hands its format and arguments to dbg_segment_out (0, 1, 2).
void dbg_code(const char *format, ...);
void dbg_data(const char *format, ...);
void dbg_bss(const char *format, ...);

// ---------------------------------------------------------------------------------------------
// What the environment provides.
// Stacks grow toward lower addresses: a top pointer addresses the top item and stands one
// element past the end of its array when the stack is empty; equal indexes describe one item.
// ---------------------------------------------------------------------------------------------

// Consumes -s and opens the input file named first; exits with status 1 if it cannot be opened.
int dbg_get_args(int argc, char **argv);

// Stores the stack descriptors, builds the windows and runs the first pause: 1 go on, 0 gave up.
int dbg_init(const int16_t *state_base, int16_t *const *state_top,
             const char *const *symbol_base, const char **const *symbol_top,
             const void *value_base, int value_size, int depth);

// Restores the keyboard modes, leaves the cursor on the last screen line, closes the log.
void dbg_quit();

// One line of a channel (0 code, 1 data, 2 bss) to the output window, the log and the stream.
void dbg_segment_out(int channel, const char *format, va_list args);

// Running commentary: the comments window, and the log when comments are logged.
void dbg_comment(const char *format, ...);

// A syntax error, headed "ERROR, line %d near <%s>"; switches to single-step and pauses.
void yyerror(const char *format, ...);

// Text in the prompts window, no line break, never logged.
void dbg_prompt(const char *format, ...);

// After every stack change: update the stack window (redraw 1: from scratch), log a picture
// when asked, then pause.
void dbg_show_stacks(int redraw, int picture);

// Draws the stack window again from the stacks; no pause, no log output.
void dbg_refresh_stacks();

// The parser's only source of tokens: reports the token, then pauses; 0 after an abort.
int16_t dbg_next_token();

// At every reduction or expansion: stops when the production breakpoint names it.
void dbg_production_break(int production);

// An unrecoverable error: the message on standard error, then exit (errno, or 1 when it is 0).
[[noreturn]] void dbg_fatal(const char *format, ...);

// ---------------------------------------------------------------------------------------------
// The environment's further operations: used among debug/'s own files and by its tests.
// Parsers call only the operations above.
// ---------------------------------------------------------------------------------------------

namespace scr {
struct WINDOW;
}

// Start-up and shutdown.
void dbg_interrupt(int sig);                 // SIGINT handler: shuts down, exits with status 0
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

// Dialogue and files. Reply buffers hold DBG_REPLY_SIZE (80) characters.
int dbg_getkey();                            // one key, 7 bits, echoed unless ESC
// Prompt on a fresh prompts line, then one key (mode 0) or one line (mode 1): 0 on ESC, else 1.
int dbg_input(const char *prompt, char *buffer, int mode);
int dbg_press_any_key();                     // " Press any key: ", then the key
int dbg_change_input(const char *name);      // opens a new input file; returns input_open
FILE *dbg_log_setup(char *buffer);           // the l dialogue; the log, or null
// Shows a file in the stack window; buffer holds the name and is reused for the lines.
void dbg_browse_file(char *buffer, int size, int numbers);
void dbg_write_screen(const char *name);     // 25 lines of 79 characters, frames as ASCII
int dbg_box_to_ascii(int c);                 // box-drawing characters as | - = +
