// standin.h: a recording stand-in for the debugging environment, linked instead of the real
// one by the parser tests. Every call is recorded in order with its text and the stacks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace standin {

// One recorded call.
struct Call {
    std::string kind;                 // "comment", "code", "data", "bss", "error", "stacks",
                                      // "refresh", "break", "init", "quit", "prompt",
                                      // "move" (text "kind,state,token name,production,symbol")
    std::string text;                 // formatted text (trailing newline kept); for "stacks"
                                      // "redraw,picture"; for "break" the production number
    std::vector<int> states;          // for "stacks"/"refresh": state (symbol) stack, bottom first
    std::vector<std::string> names;   // the symbol-name stack, bottom first
    std::vector<std::string> values;  // yy_value_text of every item, bottom first
};

// Clears the record and the token memory; sets the mode of the next run.
void reset();
// Everything recorded since reset.
const std::vector<Call> &calls();
// Only the calls of one kind (e.g. the code lines), texts without their trailing newline.
std::vector<std::string> texts(const std::string &kind);
// Calls of the kinds given, as "kind|text" lines without trailing newline.
std::vector<std::string> trace(const std::vector<std::string> &kinds);

// Count-only mode for large inputs: nothing is formatted or stored except counts; code lines
// are formatted into code_file when it is set.
void set_count_only(bool on, FILE *code_file = nullptr);
long count(const std::string &kind);

// What dbg_init returns (1 by default; 0 simulates a user who gave up).
void set_init_result(int result);
// When false, dbg_next_token writes no "Advance past"/"Read" comments (noninteractive, no log).
void set_token_comments(bool on);
// Calls of yylex made by dbg_next_token.
long yylex_calls();
// Makes dbg_next_token return 0 from now on without calling yylex (the abort command).
void set_abort(bool on);
// Runs hook at the end of every dbg_show_stacks (the pause where a user may give commands),
// with the calls recorded so far; null removes it.
void set_pause_hook(void (*hook)(const std::vector<Call> &calls));

}  // namespace standin
