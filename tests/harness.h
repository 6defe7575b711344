// harness.h: the parser tests' runner, shared by lrexpr's and llexpr's tests. Each run is a
// child process against the recording stand-in, so that it starts from the program-start
// state and a run that ends the process (stack overflow, no temporary left) can still be
// inspected: the record, the result, the exit status and standard error come back.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/standin/standin.h"

namespace harness {

// How the stand-in behaves in one run.
struct Options {
    bool count_only = false;      // large inputs: count calls, store nothing
    bool token_comments = true;   // "Advance past" / "Read" comments from the token fetch
    int init_result = 1;          // what dbg_init returns
};

// What one child run left behind.
struct Outcome {
    bool finished = false;        // the body returned (the program did not end inside it)
    int result = -1;              // the body's result (yyparse's) when finished, else -1
    int status = -1;              // exit status of the child; -1 when it died of a signal
    int error_count = -1;         // lrexpr's lr_error_count at the end (-1 for llexpr)
    long yylex_calls = 0;
    std::string err;              // what the child wrote to standard error
    std::vector<standin::Call> calls;
    std::map<std::string, long> counts;

    // The texts of one kind, without their trailing newline.
    std::vector<std::string> texts(const std::string &kind) const;
    // "kind|text" lines of the kinds given, in order, without the trailing newline.
    std::vector<std::string> trace(const std::vector<std::string> &kinds) const;
    long count(const std::string &kind) const;
};

// Runs body in a fresh child (the parser's state is program-wide and used once per run).
Outcome in_child(const std::function<int()> &body, const Options &options = {});
// Writes input to a file, opens it as the input and runs body (yyparse when none) in a child.
Outcome parse(const std::string &input, const Options &options = {},
              const std::function<int()> &body = {});

// lrexpr's code lines of a run without its two declaration lines.
std::vector<std::string> code_after_declarations(const Outcome &run);

// A (row, token) entry of a parse table: a state or a nonterminal index, and a token code.
using Entry = std::pair<int, int>;
// A table's coverage list: each entry that has an action (has_action), named by name, with
// "reached" or "never reached" as reached holds it; the names of the ones never reached go
// to *missing, blank-separated (empty when every entry was reached).
std::string coverage_list(int rows, int tokens, const std::function<bool(Entry)> &has_action,
                          const std::function<std::string(Entry)> &name,
                          const std::set<Entry> &reached, std::string *missing);

}  // namespace harness
