// tables.cpp: lrexpr's grammar, its LALR(1) action and goto tables and the token names.
//
// Grammar (ORDER LR_PRODUCTIONS):
//     0  s -> e            3  e -> LP e RP
//     1  e -> e PLUS e     4  e -> NUM
//     2  e -> e STAR e     5  e -> ID
//
// Every row is {n, symbol1, value1, ..., symbolN, valueN} and lr_lookup takes the first pair
// whose symbol matches, scanning in stored order. In the action table the symbols are token
// codes and a value v means: v > 0 shift and enter state v, v < 0 reduce by production -v,
// v == 0 accept. In the goto table the symbols are nonterminals (LR_S, LR_E) and the values are
// states. Several states share a row; a null row has no entries. Row G shifts STAR but
// reduces on PLUS, so * binds tighter than + and + is left-associative; row H reduces on
// everything, so * is left-associative too.
#include <array>
#include <iterator>

#include "debug/debug.h"
#include "lr/lr.h"

namespace {

//                           n  pairs (token, value)
constexpr int16_t row_a[] = {3, LR_LP, 3,    LR_NUM, 2,    LR_ID, 1};
constexpr int16_t row_b[] = {4, LR_RP, -5,   LR_STAR, -5,  LR_PLUS, -5,  LR_EOI, -5};
constexpr int16_t row_c[] = {4, LR_RP, -4,   LR_STAR, -4,  LR_PLUS, -4,  LR_EOI, -4};
constexpr int16_t row_d[] = {3, LR_EOI, 0,   LR_STAR, 7,   LR_PLUS, 6};
constexpr int16_t row_e[] = {3, LR_RP, 8,    LR_STAR, 7,   LR_PLUS, 6};
constexpr int16_t row_f[] = {4, LR_RP, -3,   LR_STAR, -3,  LR_PLUS, -3,  LR_EOI, -3};
constexpr int16_t row_g[] = {4, LR_RP, -1,   LR_EOI, -1,   LR_STAR, 7,   LR_PLUS, -1};
constexpr int16_t row_h[] = {4, LR_RP, -2,   LR_EOI, -2,   LR_STAR, -2,  LR_PLUS, -2};

//                           n  pairs (nonterminal, state)
constexpr int16_t goto_0[] = {1, LR_E, 4};
constexpr int16_t goto_3[] = {1, LR_E, 5};
constexpr int16_t goto_6[] = {1, LR_E, 9};
constexpr int16_t goto_7[] = {1, LR_E, 10};

}  // namespace

// ORDER LR_STATES
constexpr const int16_t *lr_action_table[LR_NSTATES] = {
    /*  0 start               */ row_a,
    /*  1 ID                  */ row_b,
    /*  2 NUM                 */ row_c,
    /*  3 LP                  */ row_a,
    /*  4 s -> e, awaits end  */ row_d,
    /*  5 LP e, awaits RP     */ row_e,
    /*  6 e PLUS              */ row_a,
    /*  7 e STAR              */ row_a,
    /*  8 LP e RP             */ row_f,
    /*  9 e PLUS e            */ row_g,
    /* 10 e STAR e            */ row_h,
};

// ORDER LR_STATES
constexpr const int16_t *lr_goto_table[LR_NSTATES] = {
    /*  0 */ goto_0,  /*  1 */ nullptr, /*  2 */ nullptr, /*  3 */ goto_3,
    /*  4 */ nullptr, /*  5 */ nullptr, /*  6 */ goto_6,  /*  7 */ goto_7,
    /*  8 */ nullptr, /*  9 */ nullptr, /* 10 */ nullptr,
};

// ORDER LR_PRODUCTIONS              0      1           2           3          4      5
const int16_t lr_lhs[] =             {LR_S,  LR_E,       LR_E,       LR_E,      LR_E,  LR_E};
const int16_t lr_rhs_length[] =      {1,     3,          3,          3,         1,     1};
const char *const lr_lhs_names[] =   {"s",   "e",        "e",        "e",       "e",   "e"};
const char *const lr_rhs_texts[] =   {"e",   "e PLUS e", "e STAR e", "LP e RP", "NUM", "ID"};

static_assert(std::size(lr_lhs) == LR_NPRODUCTIONS && std::size(lr_rhs_length) == LR_NPRODUCTIONS &&
              std::size(lr_lhs_names) == LR_NPRODUCTIONS &&
              std::size(lr_rhs_texts) == LR_NPRODUCTIONS, "ORDER LR_PRODUCTIONS");
static_assert(std::size(lr_action_table) == LR_NSTATES && std::size(lr_goto_table) == LR_NSTATES,
              "ORDER LR_STATES");

// Token names, indexed by token code. ORDER LR_TOKENS
const char *const lr_token_names[] = {
    /* LR_EOI  */ "_EOI_",
    /* LR_ID   */ "ID",
    /* LR_NUM  */ "NUM",
    /* LR_PLUS */ "PLUS",
    /* LR_STAR */ "STAR",
    /* LR_LP   */ "LP",
    /* LR_RP   */ "RP",
};
static_assert(std::size(lr_token_names) == LR_NTOKENS, "ORDER LR_TOKENS");
const char *const *yy_token_names = lr_token_names;  // the environment's view

// First matching pair of the state's row, scanned in stored order; LR_NO_ENTRY otherwise.
static constexpr int16_t scan_row(const int16_t *row, int symbol) {
    if (!row) return LR_NO_ENTRY;
    const int16_t *pair = row + 1;
    for (int k = row[0]; k > 0; --k, pair += 2)
        if (pair[0] == symbol) return pair[1];
    return LR_NO_ENTRY;
}

// A table's rows spread out at compile time, one entry per state and symbol.
template <typename Dense>
static constexpr Dense spread(const int16_t *const *table) {
    Dense dense{};
    for (size_t state = 0; state < dense.size(); ++state)
        for (size_t symbol = 0; symbol < dense[state].size(); ++symbol)
            dense[state][symbol] = scan_row(table[state], static_cast<int>(symbol));
    return dense;
}

constexpr LrDenseActions lr_action_dense = spread<LrDenseActions>(lr_action_table);
constexpr LrDenseGotos lr_goto_dense = spread<LrDenseGotos>(lr_goto_table);
static_assert(lr_action_dense[9][LR_STAR] == 7 && lr_action_dense[9][LR_PLUS] == -1 &&
              lr_action_dense[1][LR_LP] == LR_NO_ENTRY && lr_goto_dense[7][LR_E] == 10 &&
              lr_goto_dense[1][LR_E] == LR_NO_ENTRY, "spread rows");

// The scan itself serves both tables; the driver's hot path reads the spread-out copy.
int16_t lr_lookup(const int16_t *const *table, int state, int symbol) {
    return scan_row(table[state], symbol);
}
