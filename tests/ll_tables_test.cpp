// ll_tables_test.cpp: the parse table against the grammar. FIRST and FOLLOW are computed here
// from the productions, and every entry that ll_select gives must be the one they call for.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ll/ll.h"

namespace {

// The left side of each production (ORDER of ll_productions), as the grammar reads.
const int16_t lhs[LL_NPRODUCTIONS] = {LL_STMT,   LL_STMT, LL_EXPR,   LL_EXPR_P, LL_EXPR_P,
                                      LL_TERM,   LL_TERM_P, LL_TERM_P, LL_FACTOR, LL_FACTOR};

constexpr int EPSILON = -1;  // in a FIRST set: the symbols can derive the empty string

bool is_action(int s) { return s >= LL_ACTION_BASE; }
bool is_nonterminal(int s) { return s >= LL_NONTERM_BASE && s < LL_ACTION_BASE; }

// A production's right side in reading order, action symbols left out (they derive nothing).
std::vector<int> rhs(int p) {
    std::vector<int> stored;
    for (const int16_t *item = ll_productions[p]; *item; ++item) stored.push_back(*item);
    std::vector<int> out;
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        if (!is_action(*it)) out.push_back(*it);
    return out;
}

struct Sets {
    std::set<int> first[LL_NNONTERMS];
    std::set<int> follow[LL_NNONTERMS];
};

// FIRST of a string of symbols, given the nonterminals' FIRST sets so far.
std::set<int> first_of(const Sets &g, const std::vector<int> &symbols, size_t from = 0) {
    std::set<int> out;
    for (size_t i = from; i < symbols.size(); ++i) {
        int s = symbols[i];
        if (!is_nonterminal(s)) {
            out.insert(s);
            return out;
        }
        const std::set<int> &f = g.first[s - LL_NONTERM_BASE];
        for (int t : f)
            if (t != EPSILON) out.insert(t);
        if (!f.count(EPSILON)) return out;
    }
    out.insert(EPSILON);
    return out;
}

// The usual fixed points: FIRST, then FOLLOW with end of input after the start symbol.
Sets compute() {
    Sets g;
    for (bool changed = true; changed;) {
        changed = false;
        for (int p = 0; p < LL_NPRODUCTIONS; ++p) {
            std::set<int> &f = g.first[lhs[p] - LL_NONTERM_BASE];
            size_t before = f.size();
            for (int t : first_of(g, rhs(p))) f.insert(t);
            changed |= f.size() != before;
        }
    }
    g.follow[LL_STMT - LL_NONTERM_BASE].insert(LL_EOI);
    for (bool changed = true; changed;) {
        changed = false;
        for (int p = 0; p < LL_NPRODUCTIONS; ++p) {
            std::vector<int> r = rhs(p);
            for (size_t i = 0; i < r.size(); ++i) {
                if (!is_nonterminal(r[i])) continue;
                std::set<int> &f = g.follow[r[i] - LL_NONTERM_BASE];
                size_t before = f.size();
                std::set<int> rest = first_of(g, r, i + 1);
                for (int t : rest)
                    if (t != EPSILON) f.insert(t);
                if (rest.count(EPSILON))
                    for (int t : g.follow[lhs[p] - LL_NONTERM_BASE]) f.insert(t);
                changed |= f.size() != before;
            }
        }
    }
    return g;
}

}  // namespace

// Every entry: production p for (A, t) exactly when t is in FIRST of p's right side, or the
// right side derives the empty string and t is in FOLLOW(A); no cell is claimed twice.
TEST(LlGrammar, TableEntriesFollowFirstAndFollow) {
    Sets g = compute();
    int want[LL_NNONTERMS][LL_NTOKENS];
    for (auto &row : want)
        for (int &cell : row) cell = LL_ERROR;
    for (int p = 0; p < LL_NPRODUCTIONS; ++p) {
        int a = lhs[p] - LL_NONTERM_BASE;
        std::set<int> f = first_of(g, rhs(p));
        std::set<int> tokens;
        for (int t : f)
            if (t != EPSILON) tokens.insert(t);
        if (f.count(EPSILON)) tokens.insert(g.follow[a].begin(), g.follow[a].end());
        for (int t : tokens) {
            EXPECT_EQ(want[a][t], LL_ERROR) << "LL(1) conflict at " << ll_nonterm_names[a] << ", "
                                            << ll_symbol_name(static_cast<int16_t>(t));
            want[a][t] = p;
        }
    }
    for (int n = 0; n < LL_NNONTERMS; ++n)
        for (int t = 0; t < LL_NTOKENS; ++t)
            EXPECT_EQ(ll_select(n, t), want[n][t])
                << ll_nonterm_names[n] << " on " << ll_symbol_name(static_cast<int16_t>(t));
}

// Codes outside the token range select nothing.
TEST(LlGrammar, CodesOutsideTheTokensSelectNothing) {
    const int codes[] = {-1, LL_NTOKENS, LL_NTOKENS + 1, 255, 256, 512};
    for (int n = 0; n < LL_NNONTERMS; ++n)
        for (int t : codes) EXPECT_EQ(ll_select(n, t), LL_ERROR) << ll_nonterm_names[n] << " on " << t;
}

// The synchronisation set is FOLLOW of the symbols recovery may stop under: RP and SEMI end
// a factor's and a statement's expression.
TEST(LlGrammar, FollowOfExpressionIsTheSynchSet) {
    Sets g = compute();
    for (int t = 0; t < LL_NTOKENS; ++t)
        EXPECT_EQ(g.follow[LL_EXPR - LL_NONTERM_BASE].count(t) == 1,
                  ll_in_synch(static_cast<int16_t>(t)))
            << ll_symbol_name(static_cast<int16_t>(t));
}
