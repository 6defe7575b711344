// lr_tables_test.cpp: the parse tables as lr_lookup reads them: shifts, reductions, accept,
// gotos, missing entries, and the spread-out action table the driver uses.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "debug/debug.h"
#include "lr/lr.h"
#include "tests/test_names.h"

namespace {

// The program's token codes under the grammar's names.
constexpr int EOI = LR_EOI, ID = LR_ID, NUM = LR_NUM, PLUS = LR_PLUS, STAR = LR_STAR, LP = LR_LP,
              RP = LR_RP;

struct LookupCase {
    const char *name;
    bool goto_table;
    int state, symbol;
    int value;
};

std::ostream &operator<<(std::ostream &out, const LookupCase &c) { return out << c.name; }

class LrLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(LrLookup, Value) {
    const LookupCase &c = GetParam();
    const int16_t *const *table = c.goto_table ? lr_goto_table : lr_action_table;
    EXPECT_EQ(lr_lookup(table, c.state, c.symbol), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lr, LrLookup,
    testing::Values(LookupCase{"start_shifts_lp", false, 0, LP, 3},
                    LookupCase{"start_shifts_id", false, 0, ID, 1},
                    LookupCase{"shared_row_after_star", false, 7, NUM, 2},
                    LookupCase{"id_reduces_on_end", false, 1, EOI, -5},
                    LookupCase{"num_reduces_on_rp", false, 2, RP, -4},
                    LookupCase{"goal_accepts_end", false, 4, EOI, 0},
                    LookupCase{"sum_shifts_star", false, 9, STAR, 7},
                    LookupCase{"sum_reduces_plus", false, 9, PLUS, -1},
                    LookupCase{"product_reduces_star", false, 10, STAR, -2},
                    LookupCase{"paren_closes", false, 5, RP, 8},
                    LookupCase{"closed_paren_reduces", false, 8, PLUS, -3},
                    // errors
                    LookupCase{"start_has_no_end", false, 0, EOI, LR_NO_ENTRY},
                    LookupCase{"id_after_id", false, 1, ID, LR_NO_ENTRY},
                    LookupCase{"goal_has_no_rp", false, 4, RP, LR_NO_ENTRY},
                    LookupCase{"unknown_token", false, 0, 99, LR_NO_ENTRY},
                    LookupCase{"goto_start", true, 0, 1, 4},
                    LookupCase{"goto_after_lp", true, 3, 1, 5},
                    LookupCase{"goto_after_plus", true, 6, 1, 9},
                    LookupCase{"goto_after_star", true, 7, 1, 10},
                    LookupCase{"goto_null_row", true, 1, 1, LR_NO_ENTRY},
                    LookupCase{"goto_goal_symbol", true, 0, 0, LR_NO_ENTRY}),
    TestName());

// ---------------------------------------------------------------------------------------------
// The tables against the grammar: the LR(0) items of every state, found by following the
// table's own shifts and gotos from state 0, must call for exactly the actions it holds.
// ---------------------------------------------------------------------------------------------

constexpr int NT = 100;  // nonterminal n is NT + n among the grammar's symbols
struct Production {
    int lhs;
    std::vector<int> rhs;
};
// ORDER LR_PRODUCTIONS
const Production grammar[LR_NPRODUCTIONS] = {
    {NT + LR_S, {NT + LR_E}},
    {NT + LR_E, {NT + LR_E, PLUS, NT + LR_E}},
    {NT + LR_E, {NT + LR_E, STAR, NT + LR_E}},
    {NT + LR_E, {LP, NT + LR_E, RP}},
    {NT + LR_E, {NUM}},
    {NT + LR_E, {ID}},
};

using Item = std::pair<int, size_t>;  // production, dot position
using Items = std::set<Item>;

Items closure(Items items) {
    for (bool grew = true; grew;) {
        grew = false;
        for (const Item &it : Items(items)) {
            const std::vector<int> &r = grammar[it.first].rhs;
            if (it.second == r.size() || r[it.second] < NT) continue;
            for (int p = 0; p < LR_NPRODUCTIONS; ++p)
                if (grammar[p].lhs == r[it.second]) grew |= items.insert({p, 0}).second;
        }
    }
    return items;
}

Items advance(const Items &items, int symbol) {
    Items moved;
    for (const Item &it : items) {
        const std::vector<int> &r = grammar[it.first].rhs;
        if (it.second < r.size() && r[it.second] == symbol) moved.insert({it.first, it.second + 1});
    }
    return closure(moved);
}

// FIRST of a symbol: the tokens a string derived from it can start with (no production of
// this grammar derives the empty string).
std::set<int> first(int symbol) {
    if (symbol < NT) return {symbol};
    std::map<int, std::set<int>> f;
    for (bool grew = true; grew;) {
        grew = false;
        for (const Production &p : grammar) {
            int head = p.rhs[0];
            std::set<int> add = head < NT ? std::set<int>{head} : f[head];
            for (int t : add) grew |= f[p.lhs].insert(t).second;
        }
    }
    return f[symbol];
}

// FOLLOW of a nonterminal: the tokens that may come after it, end of input after s.
std::set<int> follow(int nonterminal) {
    std::map<int, std::set<int>> f = {{NT + LR_S, {EOI}}};
    for (bool grew = true; grew;) {
        grew = false;
        for (const Production &p : grammar)
            for (size_t i = 0; i < p.rhs.size(); ++i) {
                if (p.rhs[i] < NT) continue;
                std::set<int> add = i + 1 < p.rhs.size() ? first(p.rhs[i + 1]) : f[p.lhs];
                for (int t : add) grew |= f[p.rhs[i]].insert(t).second;
            }
    }
    return f[NT + nonterminal];
}

// The binding of an operator token (0: not an operator): * binds tighter than +.
int precedence(int token) { return token == STAR ? 2 : token == PLUS ? 1 : 0; }

// Every state is reached from state 0 through the table, holds one set of items, and each
// action is one that those items call for: a shift over an item's next token, a reduction by
// a complete item on a token that may follow its left side, acceptance of s -> e at the end.
// Where items call for both a shift and a reduction the table resolves by precedence (* over
// +, both left-associative); where they call for nothing there is no entry.
TEST(LrGrammar, EveryActionFollowsTheItemsOfItsState) {
    std::map<int, Items> state_items = {{0, closure({{0, 0}})}};
    std::vector<int> todo = {0};
    while (!todo.empty()) {
        int state = todo.back();
        todo.pop_back();
        const Items &items = state_items[state];
        auto reach = [&](int next, int symbol) {
            Items want = advance(items, symbol);
            auto [it, fresh] = state_items.emplace(next, want);
            EXPECT_EQ(it->second, want) << "state " << next << " reached with other items";
            if (fresh) todo.push_back(next);
        };
        for (int t = 0; t < LR_NTOKENS; ++t) {
            SCOPED_TRACE("state " + std::to_string(state) + " token " + yy_token_names[t]);
            bool shifts = !advance(items, t).empty();
            std::vector<int> reductions;
            for (const Item &it : items)
                if (it.second == grammar[it.first].rhs.size() &&
                    follow(grammar[it.first].lhs - NT).count(t))
                    reductions.push_back(it.first);
            ASSERT_LE(reductions.size(), 1u) << "reduce/reduce conflict";
            int16_t v = lr_action_lookup(state, t);
            EXPECT_EQ(lr_lookup(lr_action_table, state, t), v);
            if (!shifts && reductions.empty()) {
                EXPECT_EQ(v, LR_NO_ENTRY);
            } else if (!shifts) {
                EXPECT_EQ(v, reductions[0] == 0 ? 0 : -reductions[0]);
                if (reductions[0] == 0) {
                    EXPECT_EQ(t, EOI);
                }
            } else if (reductions.empty()) {
                EXPECT_GT(v, 0);
                if (v > 0) reach(v, t);
            } else {
                // The operator of the complete item against the lookahead.
                int op = grammar[reductions[0]].rhs.size() == 3 ? grammar[reductions[0]].rhs[1] : 0;
                bool shift = precedence(t) > precedence(op);
                EXPECT_EQ(v > 0, shift) << "conflict not resolved by precedence";
                if (v > 0) reach(v, t);
                else EXPECT_EQ(v, -reductions[0]);
            }
        }
        for (int n = 0; n < LR_NNONTERMINALS; ++n) {
            int16_t g = lr_goto_lookup(state, n);
            EXPECT_EQ(lr_lookup(lr_goto_table, state, n), g);
            if (advance(items, NT + n).empty()) {
                EXPECT_EQ(g, LR_NO_ENTRY) << "state " << state << " goto " << n;
            } else {
                EXPECT_NE(g, LR_NO_ENTRY) << "state " << state << " goto " << n;
                if (g != LR_NO_ENTRY) reach(g, NT + n);
            }
        }
    }
    EXPECT_EQ(state_items.size(), static_cast<size_t>(LR_NSTATES));
    std::set<Items> distinct;
    for (const auto &[state, items] : state_items) distinct.insert(items);
    EXPECT_EQ(distinct.size(), state_items.size()) << "two states with the same items";
}

// Codes outside the token and nonterminal ranges have no entry in any state.
TEST(LrGrammar, CodesOutsideTheRangesHaveNoEntry) {
    for (int state = 0; state < LR_NSTATES; ++state) {
        for (int token : {-2, -1, static_cast<int>(LR_NTOKENS), LR_NTOKENS + 2, 99})
            EXPECT_EQ(lr_action_lookup(state, token), LR_NO_ENTRY) << state << " " << token;
        for (int symbol : {-1, static_cast<int>(LR_NNONTERMINALS), 7})
            EXPECT_EQ(lr_goto_lookup(state, symbol), LR_NO_ENTRY) << state << " " << symbol;
    }
}

// Productions as the comments name them, with their left sides and lengths.
TEST(LrGrammar, ProductionTables) {
    const char *texts[] = {"s->e", "e->e PLUS e", "e->e STAR e", "e->LP e RP", "e->NUM", "e->ID"};
    const int lengths[] = {1, 3, 3, 3, 1, 1};
    for (int p = 0; p < LR_NPRODUCTIONS; ++p) {
        EXPECT_EQ(std::string(lr_lhs_names[p]) + "->" + lr_rhs_texts[p], texts[p]);
        EXPECT_EQ(lr_rhs_length[p], lengths[p]);
        EXPECT_EQ(lr_lhs[p], p == 0 ? 0 : 1);
    }
}

}  // namespace
