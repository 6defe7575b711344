// ll_tables_test.cpp: the spread-out selection table the driver reads agrees with the byte
// rows it was built from, for every nonterminal and token.
#include <gtest/gtest.h>

#include "ll/ll.h"

// The driver's single load against the row scan, entry by entry.
TEST(LlDense, AgreesWithRowScanEverywhere) {
    for (int n = 0; n < LL_NNONTERMS; ++n)
        for (int t = 0; t < LL_NTOKENS; ++t)
            EXPECT_EQ(ll_select_dense[n][t], ll_row_select(ll_table[n], t))
                << ll_nonterm_names[n] << " on " << ll_symbol_name(static_cast<int16_t>(t));
}

// Codes outside the token range are not in the spread-out table; the row scan answers them.
TEST(LlDense, SelectOutsideTokenRangeScansRows) {
    const int tokens[] = {-1, LL_NTOKENS, LL_NTOKENS + 1, 255, 256, 512};
    for (int n = 0; n < LL_NNONTERMS; ++n)
        for (int t : tokens)
            EXPECT_EQ(ll_select(n, t), ll_row_select(ll_table[n], t))
                << ll_nonterm_names[n] << " on " << t;
}
