// ll.h: llexpr's table-driven LL(1) parser and its action routines.
// Owns the grammar tables, the three parallel parse stacks, the error count and the temporaries.
#pragma once

#include <array>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Symbols. Terminals are the token codes 0..6, nonterminals 256..261, action symbols 512..518.
// ORDER SYMBOLS: ll_table and the name tables in tables.cpp follow these numbers.
// ---------------------------------------------------------------------------------------------

enum : int16_t {
    LL_EOI = 0,        // _EOI_, end of input
    LL_PLUS = 1,       // +
    LL_TIMES = 2,      // *
    LL_NUM_OR_ID = 3,  // identifier or number
    LL_LP = 4,         // (
    LL_RP = 5,         // )
    LL_SEMI = 6,       // ;
    LL_NTOKENS = 7,

    LL_STMT = 256,     // start symbol
    LL_EXPR = 257,
    LL_TERM = 258,
    LL_EXPR_P = 259,   // expr'
    LL_FACTOR = 260,
    LL_TERM_P = 261,   // term'
    LL_NONTERM_BASE = 256,
    LL_NNONTERMS = 6,

    LL_ACTION_BASE = 512,  // {n} is LL_ACTION_BASE + n
    LL_NACTIONS = 7,
};

constexpr int LL_STACK_DEPTH = 128;  // items in each of the three stacks
constexpr int LL_ERROR = 255;        // ll_select: no production applies
constexpr int LL_MAX_ERRORS = 25;    // the 26th syntax error ends the parse
constexpr int LL_NPRODUCTIONS = 10;
constexpr int LL_MAX_RHS = 5;        // symbols in the longest right-hand side
constexpr int TMP_POOL_SIZE = 10;    // the temporaries t0..t9

// One value-stack entry: the text inherited from the parent, and the temporary the symbol's
// code works into (an action routine further up may replace it).
struct ll_value {
    const char *outer;  // set at the push, never changed
    const char *inner;  // set at the push, may be replaced by an action routine
};

// ---------------------------------------------------------------------------------------------
// Tables.
// ---------------------------------------------------------------------------------------------

// Production number -> right-hand side stored last symbol first, ended by 0.
extern const int16_t *const ll_productions[LL_NPRODUCTIONS];
// Nonterminal index -> byte row (count, then tokens or token/production pairs), or null.
extern const uint8_t *const ll_table[LL_NNONTERMS];
// The synchronisation tokens, ended by the first value that is 0 or negative.
extern const int16_t ll_synch[];
extern const char *const ll_nonterm_names[LL_NNONTERMS];
extern const char *const ll_action_names[LL_NACTIONS];

// One lookup in a byte row of ll_table's form: direct (count 0) or searched pairs; a null
// row is all errors. The production, or LL_ERROR.
constexpr int ll_row_select(const uint8_t *row, int token) {
    if (!row) return LL_ERROR;
    int count = row[0];
    if (count == 0) return row[1 + token];
    for (int i = 0; i < count; ++i)
        if (row[1 + 2 * i] == token) return row[2 + 2 * i];
    return LL_ERROR;
}

// ll_table spread out at compile time to one production (or LL_ERROR) per nonterminal index
// and token, so that the driver's look-up is a single load with ll_row_select's result.
using LlDenseTable = std::array<std::array<uint8_t, LL_NTOKENS>, LL_NNONTERMS>;
extern const LlDenseTable ll_select_dense;

// The production for nonterminal index n and a token, or LL_ERROR: one load for every token
// yylex returns; other codes take the row scan.
inline int ll_select(int n, int token) {
    if (static_cast<unsigned>(token) < LL_NTOKENS) return ll_select_dense[n][token];
    return ll_row_select(ll_table[n], token);
}

// Production -> its right-hand side in stored order (last symbol first), as the expansion
// pushes it, with the count and the names the items show: ll_productions and the name
// tables, joined at compile time.
struct LlRhs {
    int count;
    int16_t symbol[LL_MAX_RHS];
    const char *name[LL_MAX_RHS];
};
extern const std::array<LlRhs, LL_NPRODUCTIONS> ll_rhs;

// Production -> its right-hand side in reading order, every symbol followed by a blank, as
// the expansion announces it (built at compile time from ll_rhs).
using LlRhsText = std::array<char, 80>;
extern const std::array<LlRhsText, LL_NPRODUCTIONS> ll_rhs_texts;

// The printable name of any symbol.
const char *ll_symbol_name(int16_t symbol);
// True when the token is in the synchronisation set.
bool ll_in_synch(int16_t symbol);

// ---------------------------------------------------------------------------------------------
// Parser. Results: yyparse 0 accepted, 1 gave up (or dbg_init declined), else an action's code.
// ---------------------------------------------------------------------------------------------

// Parses the whole input, statement by statement; the result as above.
int16_t yyparse();

// Narrates the expansion of nonterminal s by production p ("Applying %s->%s\n").
void ll_announce(int16_t s, int p);
// Panic-mode recovery: the synchronising token now on top, or 0 when the parse must end.
int16_t ll_recover(int16_t token);
// Pushes a symbol with both value fields set to text; exits with status 1 on overflow.
void ll_push(int16_t symbol, const char *text);
// Pops the top item and returns its symbol; exits with status 1 on underflow.
int16_t ll_pop();
// The value entry at this distance from the top of the value stack (0 is the top).
ll_value *ll_value_at(int distance);

// ---------------------------------------------------------------------------------------------
// Action routines and temporaries.
// ---------------------------------------------------------------------------------------------

// Runs the routine of the action symbol on top of the stack; always 0.
int16_t ll_act(int16_t action);
// Takes the next free temporary name; an eleventh at once reports "Expression too complex"
// and ends the process with status 1.
const char *tmp_new();
// Gives a temporary name back: it is the next one handed out.
void tmp_free(const char *name);
