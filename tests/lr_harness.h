// lr_harness.h: runs lrexpr's parser in a child process against the recording stand-in and
// brings the record, the result, the exit status and standard error back to the test.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/standin/standin.h"

namespace lrtest {

// How the stand-in behaves in one run.
struct Options {
    bool count_only = false;      // large inputs: count calls, store nothing
    bool token_comments = true;   // "Advance past" / "Read" comments from the token fetch
    int init_result = 1;          // what dbg_init returns
};

// What one child run left behind.
struct Outcome {
    bool finished = false;        // the body returned (the program did not end inside it)
    int result = 0;               // the body's result (yyparse's), when finished
    int status = -1;              // exit status of the child; -1 when it died of a signal
    int error_count = 0;          // lr_error_count at the end
    long yylex_calls = 0;
    std::string err;              // what the child wrote to standard error
    std::vector<standin::Call> calls;
    std::map<std::string, long> counts;

    // As standin::texts: the texts of one kind, without their trailing newline.
    std::vector<std::string> texts(const std::string &kind) const;
    // As standin::trace: "kind|text" lines of the kinds given.
    std::vector<std::string> trace(const std::vector<std::string> &kinds) const;
    long count(const std::string &kind) const;
};

// Runs body in a fresh child (the parser's state is program-wide and used once per run).
Outcome in_child(const std::function<int()> &body, const Options &options = {});
// Writes input to a temporary file, opens it as the input and runs yyparse in a child.
Outcome parse(const std::string &input, const Options &options = {});

// The code lines of a run without the two declaration lines.
std::vector<std::string> code_after_declarations(const Outcome &run);

}  // namespace lrtest
