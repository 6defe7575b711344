// lr.h: lrexpr's bottom-up parser (LALR(1) tables, shift/reduce driver, error recovery) and
// its code generation (actions, the pool of eight temporaries). Owns the three parse stacks.
#pragma once

#include <array>
#include <cstdint>

// A value-stack element: the name of the temporary that holds an e, or null for a token.
using YYSTYPE = const char *;

// Token codes, as yylex returns them and the parse tables read them; 0 is the end of input.
// ORDER LR_TOKENS: lr_token_names in tables.cpp follows these numbers.
enum : int16_t {
    LR_EOI = 0,   // _EOI_, end of input
    LR_ID = 1,    // one or more lower-case letters
    LR_NUM = 2,   // one or more decimal digits
    LR_PLUS = 3,  // +
    LR_STAR = 4,  // *
    LR_LP = 5,    // (
    LR_RP = 6,    // )
    LR_NTOKENS = 7,
};

// Nonterminals, the symbols of the goto table and of lr_lhs.
enum : int16_t {
    LR_S = 0,  // s, the goal
    LR_E = 1,  // e, an expression
    LR_NNONTERMINALS = 2,
};

constexpr int LR_STACK_DEPTH = 64;         // entries in each of the three stacks
constexpr int16_t LR_NO_ENTRY = 32767;     // lr_lookup: the state has no pair for the symbol
constexpr int LR_NSTATES = 11;             // ORDER LR_STATES: rows of both parse tables
constexpr int LR_NPRODUCTIONS = 6;         // ORDER LR_PRODUCTIONS: the production tables
constexpr int LR_TEMPORARIES = 8;          // names in the temporary pool
constexpr int LR_MAX_RHS = 8;              // symbols a right side may have (the longest has 3)

// ---------------------------------------------------------------------------------------------
// Grammar tables. A row is {n, symbol1, value1, ..., symbolN, valueN}; a table is indexed by
// state and holds a row pointer per state (null: no entries). Action values: > 0 shift and
// enter that state, < 0 reduce by production -v, 0 accept. Goto values are states.
// ---------------------------------------------------------------------------------------------

extern const int16_t *const lr_action_table[LR_NSTATES];
extern const int16_t *const lr_goto_table[LR_NSTATES];
extern const int16_t lr_lhs[LR_NPRODUCTIONS];         // left side: LR_S or LR_E
extern const int16_t lr_rhs_length[LR_NPRODUCTIONS];  // symbols on the right side
extern const char *const lr_lhs_names[LR_NPRODUCTIONS];
extern const char *const lr_rhs_texts[LR_NPRODUCTIONS];
extern const char *const lr_token_names[LR_NTOKENS];  // yy_token_names points here

// The value of the first pair of the state's row whose symbol matches, or LR_NO_ENTRY.
int16_t lr_lookup(const int16_t *const *table, int state, int symbol);

// Both tables spread out to one entry per state and symbol, built from the rows at compile
// time, so that the driver's look-ups are single loads with the same results as lr_lookup.
using LrDenseActions = std::array<std::array<int16_t, LR_NTOKENS>, LR_NSTATES>;
using LrDenseGotos = std::array<std::array<int16_t, LR_NNONTERMINALS>, LR_NSTATES>;
extern const LrDenseActions lr_action_dense;
extern const LrDenseGotos lr_goto_dense;

// lr_lookup(lr_action_table, state, token), from the spread-out table.
inline int16_t lr_action_lookup(int state, int token) {
    if (static_cast<unsigned>(token) < LR_NTOKENS) return lr_action_dense[state][token];
    return lr_lookup(lr_action_table, state, token);
}

// lr_lookup(lr_goto_table, state, nonterminal), from the spread-out table.
inline int16_t lr_goto_lookup(int state, int nonterminal) {
    if (static_cast<unsigned>(nonterminal) < LR_NNONTERMINALS)
        return lr_goto_dense[state][nonterminal];
    return lr_lookup(lr_goto_table, state, nonterminal);
}

// ---------------------------------------------------------------------------------------------
// Parser state. The stacks are filled from their last element toward element 0; a top pointer
// addresses the top entry, one past the end when empty. Equal indexes describe one item.
// ---------------------------------------------------------------------------------------------

extern int16_t lr_state_stack[LR_STACK_DEPTH];
extern int16_t *lr_state_top;
extern YYSTYPE lr_value_stack[LR_STACK_DEPTH];
extern YYSTYPE *lr_value_top;
extern const char *lr_name_stack[LR_STACK_DEPTH];
extern const char **lr_name_top;

extern int16_t lr_lookahead;     // the current lookahead token
extern YYSTYPE lr_result;        // the value of the reduction in progress ($$)
extern int16_t lr_error_count;   // syntax errors reported so far; never reset
extern int16_t lr_quiet_count;   // look-ups left during which new errors stay silent
extern YYSTYPE yylval;           // what a shift pushes with its token; always null here

// Parses the whole input: 0 accepted; 1 gave up at start, recovery failed or too many
// errors; otherwise the non-zero result of lr_action.
int16_t yyparse();

// Pushes the start state 0 with the name "$" and reports it.
void lr_start_stacks();
// Pushes a state with its token's name and yylval; a 65th entry is a fatal stack overflow.
void lr_shift(int state, int token);
// Pops the handle of production p (n symbols) and pushes lr_result and the goto state.
void lr_reduce(int production, int n);
// Pops states until one takes the token, else discards tokens: the token to go on with, or 0.
int16_t lr_recover(int token, int quiet);

// ---------------------------------------------------------------------------------------------
// Code generation.
// ---------------------------------------------------------------------------------------------

// Names of the temporaries, taken from and given back on top; lr_tmp_top is the next free one.
extern const char *lr_tmp_pool[LR_TEMPORARIES];
extern const char **lr_tmp_top;

// The action of production p, value_top the current lr_value_top; 0 to go on.
int lr_action(int production, YYSTYPE *value_top);
// The two declaration lines of the temporaries.
void lr_declarations();
// A free temporary; a ninth while eight are taken ends the program with status 1.
const char *lr_tmp_new();
// Gives a temporary back to the pool.
void lr_tmp_free(const char *name);
