// grammar.cpp: llexpr's grammar and parse table as the debugger describes them (--grammar,
// --trace, --html), read from the tables the driver uses, so there is one source for both.
#include <iterator>
#include <vector>

#include "debug/debug.h"
#include "ll/ll.h"

namespace {

// What each token's lexemes are, indexed by token code (ORDER SYMBOLS).
const char *const token_matches[] = {
    "end of input", "the character +", "the character *",
    "an identifier (lower-case letters and underscores) or a number (decimal digits)",
    "the character (", "the character )", "the character ;",
};
static_assert(std::size(token_matches) == LL_NTOKENS, "ORDER SYMBOLS");

// The nonterminal whose table row selects production p: every production is in one row.
int left(int p) {
    for (int n = 0; n < LL_NNONTERMS; ++n)
        for (int t = 0; t < LL_NTOKENS; ++t)
            if (ll_select(n, t) == p) return n;
    return -1;
}

// The stored list runs last symbol first: walked backwards once, it reads left to right. The
// lists outlive the exit handlers that still describe the grammar (a page written after a
// stack overflow): never destroyed.
int right(int p, const char *const **names) {
    static std::vector<const char *> *const sides = new std::vector<const char *>[LL_NPRODUCTIONS];
    static bool made[LL_NPRODUCTIONS];
    if (!made[p]) {
        int count = 0;
        while (ll_productions[p][count] != 0) ++count;
        for (int i = 0; i < count; ++i) sides[p].push_back(ll_symbol_name(ll_productions[p][count - 1 - i]));
        made[p] = true;
    }
    *names = sides[p].data();
    return static_cast<int>(sides[p].size());
}

int action(int nonterminal, int token, int *n) {
    int p = ll_select(nonterminal, token);
    if (p == LL_ERROR) return 0;
    *n = p;
    return 'p';
}

int stack_nonterminal(int entry) {
    int n = entry - LL_NONTERM_BASE;
    return n >= 0 && n < LL_NNONTERMS ? n : -1;
}

const DbgGrammar grammar = {
    "llexpr", DBG_TOP_DOWN, LL_NTOKENS, token_matches, LL_NNONTERMS, ll_nonterm_names,
    LL_NPRODUCTIONS, left, right, LL_NNONTERMS, action, nullptr, stack_nonterminal, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, false,
};

}  // namespace

const DbgGrammar &yy_grammar = grammar;
