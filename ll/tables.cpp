// tables.cpp: llexpr's grammar, its LL(1) parse table, the synchronisation set and the names
// of every symbol, with the tables derived from them at compile time.
#include <array>
#include <iterator>

#include "debug/debug.h"
#include "ll/ll.h"

// ---------------------------------------------------------------------------------------------
// Grammar. Each right-hand side is stored last symbol first and ended by 0, so pushing the
// items in stored order leaves the leftmost symbol on top. _EOI_ is 0 and never occurs inside.
// ---------------------------------------------------------------------------------------------

static constexpr int16_t A0 = LL_ACTION_BASE + 0, A1 = LL_ACTION_BASE + 1,
                         A2 = LL_ACTION_BASE + 2, A3 = LL_ACTION_BASE + 3,
                         A4 = LL_ACTION_BASE + 4, A5 = LL_ACTION_BASE + 5,
                         A6 = LL_ACTION_BASE + 6;

static constexpr int16_t p0[] = {0};                                          // stmt ->
static constexpr int16_t p1[] = {LL_STMT, LL_SEMI, A1, LL_EXPR, A0, 0};       // stmt -> {0} expr {1} SEMI stmt
static constexpr int16_t p2[] = {LL_EXPR_P, LL_TERM, 0};                      // expr -> term expr'
static constexpr int16_t p3[] = {LL_EXPR_P, A3, LL_TERM, A2, LL_PLUS, 0};     // expr' -> PLUS {2} term {3} expr'
static constexpr int16_t p4[] = {0};                                          // expr' ->
static constexpr int16_t p5[] = {LL_TERM_P, LL_FACTOR, 0};                    // term -> factor term'
static constexpr int16_t p6[] = {LL_TERM_P, A5, LL_FACTOR, A4, LL_TIMES, 0};  // term' -> TIMES {4} factor {5} term'
static constexpr int16_t p7[] = {0};                                          // term' ->
static constexpr int16_t p8[] = {A6, LL_NUM_OR_ID, 0};                        // factor -> NUM_OR_ID {6}
static constexpr int16_t p9[] = {LL_RP, LL_EXPR, LL_LP, 0};                   // factor -> LP expr RP

constexpr const int16_t *ll_productions[LL_NPRODUCTIONS] = {p0, p1, p2, p3, p4, p5, p6, p7, p8,
                                                            p9};

// ---------------------------------------------------------------------------------------------
// Parse table: one byte row per nonterminal (index = number - 256), or null for all-error.
// Byte 0 is a count n. n = 0: one production byte per token follows, indexed by token.
// n > 0: n (token, production) pairs follow, searched in order. A miss or a 255 is LL_ERROR.
// ---------------------------------------------------------------------------------------------

//                                  n  pairs (token, production)
static constexpr uint8_t r_stmt[]   = {3, LL_EOI, 0,        LL_NUM_OR_ID, 1,  LL_LP, 1};
static constexpr uint8_t r_expr[]   = {2, LL_NUM_OR_ID, 2,  LL_LP, 2};
static constexpr uint8_t r_term[]   = {2, LL_NUM_OR_ID, 5,  LL_LP, 5};
static constexpr uint8_t r_expr_p[] = {3, LL_PLUS, 3,       LL_RP, 4,         LL_SEMI, 4};
static constexpr uint8_t r_factor[] = {2, LL_NUM_OR_ID, 8,  LL_LP, 9};
static constexpr uint8_t r_term_p[] = {4, LL_PLUS, 7,       LL_TIMES, 6,      LL_RP, 7,  LL_SEMI, 7};

// ORDER SYMBOLS
constexpr const uint8_t *ll_table[LL_NNONTERMS] = {
    /* LL_STMT   */ r_stmt,
    /* LL_EXPR   */ r_expr,
    /* LL_TERM   */ r_term,
    /* LL_EXPR_P */ r_expr_p,
    /* LL_FACTOR */ r_factor,
    /* LL_TERM_P */ r_term_p,
};

// Recovery pops to one of these: RP and SEMI.
const int16_t ll_synch[] = {LL_RP, LL_SEMI, -1};

// ---------------------------------------------------------------------------------------------
// Names. ORDER SYMBOLS.
// ---------------------------------------------------------------------------------------------

constexpr const char *ll_token_names[] = {
    /* LL_EOI       */ "_EOI_",
    /* LL_PLUS      */ "PLUS",
    /* LL_TIMES     */ "TIMES",
    /* LL_NUM_OR_ID */ "NUM_OR_ID",
    /* LL_LP        */ "LP",
    /* LL_RP        */ "RP",
    /* LL_SEMI      */ "SEMI",
};
static_assert(std::size(ll_token_names) == LL_NTOKENS, "ORDER SYMBOLS");
const char *const *yy_token_names = ll_token_names;  // the environment's view

constexpr const char *ll_nonterm_names[LL_NNONTERMS] = {
    /* LL_STMT   */ "stmt",
    /* LL_EXPR   */ "expr",
    /* LL_TERM   */ "term",
    /* LL_EXPR_P */ "expr'",
    /* LL_FACTOR */ "factor",
    /* LL_TERM_P */ "term'",
};

constexpr const char *ll_action_names[LL_NACTIONS] = {
    "{0}", "{1}", "{2}", "{3}", "{4}", "{5}", "{6}",
};

// Token, nonterminal or action name, by the symbol's range.
static constexpr const char *name_of(int16_t s) {
    if (s >= 0 && s < LL_NTOKENS) return ll_token_names[s];
    if (s >= LL_NONTERM_BASE && s < LL_NONTERM_BASE + LL_NNONTERMS)
        return ll_nonterm_names[s - LL_NONTERM_BASE];
    if (s >= LL_ACTION_BASE && s < LL_ACTION_BASE + LL_NACTIONS)
        return ll_action_names[s - LL_ACTION_BASE];
    return "?";  // no such symbol in this grammar
}

// ---------------------------------------------------------------------------------------------
// Tables derived from the ones above at compile time, so that the driver does no searching:
// the byte rows spread out to one production per nonterminal and token, each right-hand side
// with its length and the names its items show, and each expansion's announced text.
// ---------------------------------------------------------------------------------------------

// Nonterminal index and token -> production, the row scan's answer.
constexpr LlDenseTable ll_select_dense = [] {
    LlDenseTable dense{};
    for (int n = 0; n < LL_NNONTERMS; ++n)
        for (int t = 0; t < LL_NTOKENS; ++t)
            dense[n][t] = static_cast<uint8_t>(ll_row_select(ll_table[n], t));
    return dense;
}();

constexpr std::array<LlRhs, LL_NPRODUCTIONS> ll_rhs = [] {
    std::array<LlRhs, LL_NPRODUCTIONS> all{};
    for (int p = 0; p < LL_NPRODUCTIONS; ++p) {
        LlRhs &r = all[p];
        for (const int16_t *item = ll_productions[p]; *item; ++item) {
            r.symbol[r.count] = *item;
            r.name[r.count] = name_of(*item);
            ++r.count;
        }
    }
    return all;
}();

// The right-hand side of production p in reading order, every symbol followed by a blank,
// cut at 79 characters.
static constexpr LlRhsText rhs_text(int p) {
    LlRhsText rhs{};
    int len = 0;
    const LlRhs &r = ll_rhs[p];
    // The stored list runs last symbol first: walk it backwards for reading order.
    for (int i = r.count; i > 0 && len < 79; --i) {
        for (const char *c = r.name[i - 1]; *c && len < 79; ++c) rhs[len++] = *c;
        if (len < 79) rhs[len++] = ' ';
    }
    rhs[len] = '\0';
    return rhs;
}

constexpr std::array<LlRhsText, LL_NPRODUCTIONS> ll_rhs_texts = [] {
    std::array<LlRhsText, LL_NPRODUCTIONS> t{};
    for (int p = 0; p < LL_NPRODUCTIONS; ++p) t[p] = rhs_text(p);
    return t;
}();

// ---------------------------------------------------------------------------------------------
// Look-ups.
// ---------------------------------------------------------------------------------------------

// The range test of name_of, at run time.
const char *ll_symbol_name(int16_t s) { return name_of(s); }

// Walks the synchronisation list up to its first non-positive entry.
bool ll_in_synch(int16_t s) {
    for (const int16_t *p = ll_synch; *p > 0; ++p)
        if (*p == s) return true;
    return false;
}
