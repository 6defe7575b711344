// lr_tables_test.cpp: the parse tables as lr_lookup reads them: shifts, reductions, accept,
// gotos, missing entries, and the spread-out action table the driver uses.
#include <gtest/gtest.h>

#include <string>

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

// The driver's single-load look-ups must agree with the row scan everywhere, also for codes
// the lexer never returns.
TEST(LrLookup, SpreadTableAgreesWithRows) {
    for (int state = 0; state < LR_NSTATES; ++state)
        for (int token = -2; token < LR_NTOKENS + 3; ++token)
            EXPECT_EQ(lr_action_lookup(state, token), lr_lookup(lr_action_table, state, token))
                << "state " << state << " token " << token;
    for (int state = 0; state < LR_NSTATES; ++state)
        for (int symbol = -1; symbol < LR_NNONTERMINALS + 2; ++symbol)
            EXPECT_EQ(lr_goto_lookup(state, symbol), lr_lookup(lr_goto_table, state, symbol))
                << "state " << state << " nonterminal " << symbol;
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
