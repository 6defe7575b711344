// lexer.cpp: the DFA that reads a grammar's tokens, and the patterns' regular expressions.
#include "grammar/grammar.h"
#include "grammar/internal.h"

namespace gram {

bool pattern_valid(const std::string &pattern, std::string *why) {
    if (pattern.empty()) {
        *why = "empty pattern";
        return false;
    }
    return true;
}

int build_lexer(const Grammar &, Dfa &d) {
    d = Dfa{};
    return 1;  // not built yet
}

}  // namespace gram
