// ll.cpp: llexpr's grammar tables, its three parse stacks and the pushdown driver yyparse,
// with panic-mode error recovery. The parser reports every step to the debugger.
#include "ll/ll.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "debug/debug.h"
#include "lex/lex.h"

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

//                                 n     token/production pairs
static constexpr uint8_t r_stmt[]   = {3,  0, 0,  3, 1,  4, 1};
static constexpr uint8_t r_expr[]   = {2,  3, 2,  4, 2};
static constexpr uint8_t r_term[]   = {2,  3, 5,  4, 5};
static constexpr uint8_t r_expr_p[] = {3,  1, 3,  5, 4,  6, 4};
static constexpr uint8_t r_factor[] = {2,  3, 8,  4, 9};
static constexpr uint8_t r_term_p[] = {4,  1, 7,  2, 6,  5, 7,  6, 7};

// ORDER SYMBOLS
constexpr const uint8_t *ll_table[LL_NNONTERMS] = {
    /* 256 stmt   */ r_stmt,
    /* 257 expr   */ r_expr,
    /* 258 term   */ r_term,
    /* 259 expr'  */ r_expr_p,
    /* 260 factor */ r_factor,
    /* 261 term'  */ r_term_p,
};

// Recovery pops to one of these: RP and SEMI.
const int16_t ll_synch[] = {LL_RP, LL_SEMI, -1};

// ---------------------------------------------------------------------------------------------
// Names. ORDER SYMBOLS.
// ---------------------------------------------------------------------------------------------

constexpr const char *yy_token_names[] = {
    /* 0 */ "_EOI_", /* 1 */ "PLUS", /* 2 */ "TIMES", /* 3 */ "NUM_OR_ID",
    /* 4 */ "LP",    /* 5 */ "RP",   /* 6 */ "SEMI",
};
static_assert(std::size(yy_token_names) == LL_NTOKENS);

constexpr const char *ll_nonterm_names[LL_NNONTERMS] = {
    /* 256 */ "stmt", /* 257 */ "expr", /* 258 */ "term",
    /* 259 */ "expr'", /* 260 */ "factor", /* 261 */ "term'",
};

constexpr const char *ll_action_names[LL_NACTIONS] = {
    "{0}", "{1}", "{2}", "{3}", "{4}", "{5}", "{6}",
};

// ---------------------------------------------------------------------------------------------
// What the program supplies to the debugger besides the tables: streams, channels, values.
// ---------------------------------------------------------------------------------------------

FILE *yy_code_stream = stdout;
FILE *yy_data_stream = stdout;
FILE *yy_bss_stream = stdout;

// A line of generated code: channel 0.
void dbg_code(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(0, format, ap);
    va_end(ap);
}

// A line for the data segment: channel 1 (this program writes none).
void dbg_data(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(1, format, ap);
    va_end(ap);
}

// A line for the bss segment: channel 2 (this program writes none).
void dbg_bss(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    dbg_segment_out(2, format, ap);
    va_end(ap);
}

// "[outer,inner]" of one value entry; a null field shows as (null), never reaching printf.
const char *yy_value_text(const void *value, const char *) {
    static char buffer[128];
    const ll_value *v = static_cast<const ll_value *>(value);
    snprintf(buffer, sizeof buffer, "[%s,%s]", v->outer ? v->outer : "(null)",
             v->inner ? v->inner : "(null)");
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// Parser state. The three stacks grow toward lower addresses and move together; an empty
// stack's pointer stands one element past the end of its array.
// ---------------------------------------------------------------------------------------------

static int16_t ll_parse_stack[LL_STACK_DEPTH];      // symbol numbers
static const char *ll_name_stack[LL_STACK_DEPTH];   // their printable names
static ll_value ll_value_stack[LL_STACK_DEPTH];     // their values
static int16_t *ll_psp = ll_parse_stack + LL_STACK_DEPTH;
static const char **ll_nsp = ll_name_stack + LL_STACK_DEPTH;
static ll_value *ll_vsp = ll_value_stack + LL_STACK_DEPTH;
static int16_t ll_errors;                           // syntax errors in this run, never reset

// Items on the stack now.
static int depth() { return static_cast<int>(ll_parse_stack + LL_STACK_DEPTH - ll_psp); }

// Token, nonterminal or action name, by the symbol's range.
static constexpr const char *name_of(int16_t s) {
    if (s >= 0 && s < LL_NTOKENS) return yy_token_names[s];
    if (s >= LL_NONTERM_BASE && s < LL_NONTERM_BASE + LL_NNONTERMS)
        return ll_nonterm_names[s - LL_NONTERM_BASE];
    if (s >= LL_ACTION_BASE && s < LL_ACTION_BASE + LL_NACTIONS)
        return ll_action_names[s - LL_ACTION_BASE];
    return "?";  // no such symbol in this grammar
}

// One lookup in a byte row: direct (count 0) or searched pairs; a null row is all errors.
static constexpr int row_select(const uint8_t *row, int token) {
    if (!row) return LL_ERROR;
    int count = row[0];
    if (count == 0) return row[1 + token];
    for (int i = 0; i < count; ++i)
        if (row[1 + 2 * i] == token) return row[2 + 2 * i];
    return LL_ERROR;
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
            dense[n][t] = static_cast<uint8_t>(row_select(ll_table[n], t));
    return dense;
}();

// A right-hand side in stored order (last symbol first), as the expansion pushes it.
struct rhs_items {
    int count;
    int16_t symbol[LL_MAX_RHS];
    const char *name[LL_MAX_RHS];
};

// Production -> its right-hand side with names.
static constexpr std::array<rhs_items, LL_NPRODUCTIONS> ll_rhs = [] {
    std::array<rhs_items, LL_NPRODUCTIONS> all{};
    for (int p = 0; p < LL_NPRODUCTIONS; ++p) {
        rhs_items &r = all[p];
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
static constexpr std::array<char, 80> rhs_text(int p) {
    std::array<char, 80> rhs{};
    int len = 0;
    const rhs_items &r = ll_rhs[p];
    // The stored list runs last symbol first: walk it backwards for reading order.
    for (int i = r.count; i > 0 && len < 79; --i) {
        for (const char *c = r.name[i - 1]; *c && len < 79; ++c) rhs[len++] = *c;
        if (len < 79) rhs[len++] = ' ';
    }
    rhs[len] = '\0';
    return rhs;
}

// Production -> its announced right-hand side.
static constexpr std::array<std::array<char, 80>, LL_NPRODUCTIONS> ll_rhs_texts = [] {
    std::array<std::array<char, 80>, LL_NPRODUCTIONS> t{};
    for (int p = 0; p < LL_NPRODUCTIONS; ++p) t[p] = rhs_text(p);
    return t;
}();

// The table-time name look-up, for everyone else.
const char *ll_symbol_name(int16_t s) { return name_of(s); }

// The row scan itself, for any row of ll_table's form.
int ll_row_select(const uint8_t *row, int token) { return row_select(row, token); }

// Tokens outside the grammar's range (none come from yylex) take the row scan.
int ll_select(int n, int token) {
    if (static_cast<unsigned>(token) < LL_NTOKENS) return ll_select_dense[n][token];
    return row_select(ll_table[n], token);
}

// "Applying lhs->rhs " for an expansion about to happen.
void ll_announce(int16_t s, int p) {
    dbg_comment("Applying %s->%s\n", name_of(s), ll_rhs_texts[p].data());
}

// Walks the synchronisation list up to its first non-positive entry.
bool ll_in_synch(int16_t s) {
    for (const int16_t *p = ll_synch; *p > 0; ++p)
        if (*p == s) return true;
    return false;
}

// Stores one item on all three stacks, then narrates and shows it: the debugger reads the
// stacks through their pointers, so they are up to date before either call.
static inline void push_item(int16_t symbol, const char *name, const char *text) {
    *--ll_psp = symbol;
    *--ll_nsp = name;
    *--ll_vsp = ll_value{text, text};
    dbg_comment("push %s\n", name);
    dbg_show_stacks(0, 1);
}

// Takes the top item off all three stacks, which the caller knows to hold one, then narrates
// and shows the stacks without it.
static inline void pop_item() {
    ++ll_psp;
    ++ll_vsp;
    const char *name = *ll_nsp++;
    dbg_comment("pop %s\n", name);
    dbg_show_stacks(0, 1);
}

// Reports a full stack and ends the process.
[[noreturn]] static void overflow() {
    yyerror("Stack overflow\n");
    exit(1);
}

// One item onto all three stacks, narrated and shown.
void ll_push(int16_t symbol, const char *text) {
    if (ll_psp == ll_parse_stack) overflow();
    push_item(symbol, name_of(symbol), text);
}

// One item off all three stacks, narrated and shown.
int16_t ll_pop() {
    if (depth() <= 0) {
        yyerror("Stack underflow\n");
        exit(1);
    }
    int16_t symbol = *ll_psp;
    pop_item();
    return symbol;
}

// Deeper items sit at higher addresses.
ll_value *ll_value_at(int distance) { return ll_vsp + distance; }

// Panic mode: pop to RP or SEMI, then skip input up to that token.
int16_t ll_recover(int16_t token) {
    if (++ll_errors > LL_MAX_ERRORS) return 0;
    // Discarded action symbols never run, so what they would have given back stays taken.
    while (depth() > 0 && !ll_in_synch(*ll_psp)) ll_pop();
    if (depth() == 0) return 0;
    int16_t s = *ll_psp;
    while (token != 0 && token != s) token = dbg_next_token();
    return token;
}

// ---------------------------------------------------------------------------------------------
// The driver.
// ---------------------------------------------------------------------------------------------

// The lookahead's lexeme, recorded at each match so that acceptance can put it back.
struct lexeme {
    const char *text;
    int length;
    int line;
};

// Points the lexeme globals at the previous lexeme (nul-terminated for the routine), runs the
// action, pops it and puts back the character the nul replaced. Returns the routine's result.
static int16_t run_action(int16_t action) {
    char *prev = ii_prev_text();
    char saved = 0;
    if (prev) {
        yylineno = ii_prev_lineno();
        yyleng = ii_prev_length();
        yytext = prev;
        saved = prev[yyleng];
        prev[yyleng] = '\0';
    } else {
        yytext = "";
        yyleng = 0;
        yylineno = 0;
    }
    int16_t result = ll_act_on(action, ll_vsp);
    if (result != 0) return result;
    pop_item();
    dbg_refresh_stacks();
    // The pop pauses, so the lexeme's place is asked for again rather than kept from before;
    // a new input file opened in that pause has replaced the buffer and forgotten the lexeme.
    if (prev) {
        if (char *now = ii_prev_text()) now[ii_prev_length()] = saved;
    }
    return 0;
}

// Replaces nonterminal s on top by the right-hand side of production p; each new entry
// inherits the nonterminal's inner text in both fields.
static inline void expand(int16_t s, int p) {
    dbg_comment("Applying %s->%s\n", ll_nonterm_names[s - LL_NONTERM_BASE],
                ll_rhs_texts[p].data());
    dbg_production_break(p);
    const char *inherited = ll_vsp->inner;
    pop_item();
    const rhs_items &r = ll_rhs[p];
    for (int i = 0; i < r.count; ++i) {
        if (ll_psp == ll_parse_stack) overflow();
        push_item(r.symbol[i], r.name[i], inherited);
    }
}

// The production for nonterminal s and the lookahead: one load for every token yylex returns.
static inline int select(int16_t s, int16_t lookahead) {
    int n = s - LL_NONTERM_BASE;
    if (static_cast<unsigned>(lookahead) < LL_NTOKENS) return ll_select_dense[n][lookahead];
    return row_select(ll_table[n], lookahead);
}

// The pushdown automaton: actions run, terminals match, nonterminals expand.
int16_t yyparse() {
    if (!dbg_init(ll_parse_stack, &ll_psp, ll_name_stack, &ll_nsp, ll_value_stack,
                  static_cast<int>(sizeof(ll_value)), LL_STACK_DEPTH))
        return 1;
    ll_psp = ll_parse_stack + LL_STACK_DEPTH;
    ll_nsp = ll_name_stack + LL_STACK_DEPTH;
    ll_vsp = ll_value_stack + LL_STACK_DEPTH;

    // The start symbol is narrated and shown with null fields, then holds "-".
    ll_push(LL_STMT, nullptr);
    ll_vsp->outer = ll_vsp->inner = "-";

    int16_t lookahead = dbg_next_token();
    lexeme last{};
    bool matched = false;

    int16_t *const empty = ll_parse_stack + LL_STACK_DEPTH;
    while (ll_psp != empty) {
        int16_t s = *ll_psp;
        if (s >= LL_ACTION_BASE) {
            int16_t result = run_action(s);
            if (result != 0) return result;
        } else if (s < LL_NONTERM_BASE) {
            if (s == lookahead) {
                pop_item();
                ii_mark_prev();
                lookahead = dbg_next_token();
                last = lexeme{yytext, yyleng, yylineno};
                matched = true;
            } else {
                yyerror("%s expected\n", name_of(s));
                if ((lookahead = ll_recover(lookahead)) == 0) return 1;
            }
        } else {
            int p = select(s, lookahead);
            if (p == LL_ERROR) {
                yyerror("Unexpected %s\n", yy_token_names[lookahead]);
                if ((lookahead = ll_recover(lookahead)) == 0) return 1;
            } else {
                expand(s, p);
            }
        }
    }

    if (matched) {
        yytext = last.text;
        yyleng = last.length;
        yylineno = last.line;
    }
    dbg_quit();
    return 0;
}
