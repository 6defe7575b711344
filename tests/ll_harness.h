// ll_harness.h: runs llexpr's parser on one input in a child process against the recording
// stand-in, so that every run starts from the program-start state and a run that ends the
// process (stack overflow, no temporary left) can still be inspected.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/standin/standin.h"

namespace llt {

// How the stand-in behaves during a run.
struct Options {
    bool count_only = false;      // count calls instead of recording them (large inputs)
    bool token_comments = true;   // "Advance past" / "Read" comments from the token fetch
    int init_result = 1;          // what dbg_init answers
};

// What one run left behind.
struct Run {
    int status = -1;                    // the child's exit status (-1: killed by a signal)
    int result = -1;                    // what yyparse returned; -1 when it did not return
    std::vector<standin::Call> calls;   // the stand-in's record
    std::map<std::string, long> counts; // calls by kind
};

// Parses input in a child process; body, when given, runs in the child instead of yyparse
// and its result stands for yyparse's.
Run run(const std::string &input, const Options &options = {},
        const std::function<int()> &body = {});

// The calls of the kinds given, as "kind|text" without the trailing newline, in order.
std::vector<std::string> trace(const Run &r, const std::vector<std::string> &kinds);
// The texts of one kind, without the trailing newline.
std::vector<std::string> texts(const Run &r, const std::string &kind);

}  // namespace llt
