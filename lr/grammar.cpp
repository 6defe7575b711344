// grammar.cpp: lrexpr's grammar and parse tables as the debugger describes them (--grammar,
// --trace, --html), read from the tables the driver uses, so there is one source for both.
#include <cstring>
#include <iterator>

#include "debug/debug.h"
#include "lr/lr.h"

namespace {

// What each token's lexemes are, indexed by token code (ORDER LR_TOKENS).
const char *const token_matches[] = {
    "end of input", "one or more lower-case letters", "one or more decimal digits",
    "the character +", "the character *", "the character (", "the character )",
};
static_assert(std::size(token_matches) == LR_NTOKENS, "ORDER LR_TOKENS");

const char *const nonterminal_names[LR_NNONTERMINALS] = {"s", "e"};

// How the table settles its shift/reduce conflicts, by token code (ORDER LR_TOKENS): * binds
// tighter than +, and both group to the left.
//                                    _EOI_ ID NUM PLUS STAR LP RP
const int precedence[] =             {0,    0, 0,  1,   2,   0, 0};
const char associativity[] =         {0,    0, 0,  'l', 'l', 0, 0};
static_assert(std::size(precedence) == LR_NTOKENS && std::size(associativity) == LR_NTOKENS,
              "ORDER LR_TOKENS");

int left(int p) { return lr_lhs[p]; }

// The right side's symbols, split once from the text the reductions are narrated with.
int right(int p, const char *const **names) {
    static char words[LR_NPRODUCTIONS][32];
    static const char *split[LR_NPRODUCTIONS][LR_MAX_RHS];
    static int count[LR_NPRODUCTIONS] = {-1, -1, -1, -1, -1, -1};
    if (count[p] < 0) {
        strncpy(words[p], lr_rhs_texts[p], sizeof words[p] - 1);
        count[p] = 0;
        for (char *w = strtok(words[p], " "); w && count[p] < LR_MAX_RHS; w = strtok(nullptr, " "))
            split[p][count[p]++] = w;
    }
    *names = split[p];
    return count[p];
}

// Action values: > 0 shift, < 0 reduce, 0 accept, LR_NO_ENTRY error.
int action(int state, int token, int *n) {
    int16_t v = lr_lookup(lr_action_table, state, token);
    if (v == LR_NO_ENTRY) return 0;
    if (v == 0) return 'a';
    *n = v > 0 ? v : -v;
    return v > 0 ? 's' : 'r';
}

int go_to(int state, int nonterminal) {
    int16_t v = lr_lookup(lr_goto_table, state, nonterminal);
    return v == LR_NO_ENTRY ? -1 : v;
}

const DbgGrammar grammar = {
    "lrexpr", DBG_BOTTOM_UP, LR_NTOKENS, token_matches, LR_NNONTERMINALS, nonterminal_names,
    LR_NPRODUCTIONS, left, right, LR_NSTATES, action, go_to, nullptr, precedence, associativity,
    nullptr, nullptr, nullptr, nullptr, false,
};

}  // namespace

const DbgGrammar &yy_grammar = grammar;
