// parser.cpp: llexpr's three parse stacks and the pushdown driver yyparse, with panic-mode
// error recovery. The parser reports every step to the debugger.
#include <cstdlib>

#include "debug/debug.h"
#include "lex/lex.h"
#include "ll/ll.h"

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

// The comments whose text depends on one symbol or production only, made once each.
constexpr int LL_SYMBOL_KEYS = LL_NTOKENS + LL_NNONTERMS + LL_NACTIONS;
static DbgKeptComment applying_comments[LL_NPRODUCTIONS];
static DbgKeptComment push_comments[LL_SYMBOL_KEYS];
static DbgKeptComment pop_comments[LL_SYMBOL_KEYS];

// A symbol's index among the kept comments: tokens, nonterminals, then action symbols; -1
// for a number that is none of them.
static int symbol_key(int16_t s) {
    if (s >= LL_ACTION_BASE) return s < LL_ACTION_BASE + LL_NACTIONS ? LL_NTOKENS + LL_NNONTERMS + (s - LL_ACTION_BASE) : -1;
    if (s >= LL_NONTERM_BASE) return s < LL_NONTERM_BASE + LL_NNONTERMS ? LL_NTOKENS + (s - LL_NONTERM_BASE) : -1;
    return s < LL_NTOKENS ? s : -1;
}

// "Applying lhs->rhs " for an expansion of nonterminal s (the left side of p) about to happen.
void ll_announce(int16_t s, int p) {
    dbg_comment_kept(dbg_kept(applying_comments, p), "Applying %s->%s\n", ll_nonterm_names[s - LL_NONTERM_BASE],
                     ll_rhs_texts[p].data());
}

// One item, whose name the caller knows (the symbol's own: every name on the name stack is
// its symbol's, so a symbol's push and pop comments can be kept), onto all three stacks, then
// narrated and shown: the debugger reads the stacks through their pointers, so they are up
// to date before either call.
static void push_named(int16_t symbol, const char *name, const char *text) {
    if (ll_psp == ll_parse_stack) {
        yyerror("Stack overflow\n");
        exit(1);
    }
    *--ll_psp = symbol;
    *--ll_nsp = name;
    *--ll_vsp = ll_value{text, text};
    dbg_comment_kept(dbg_kept(push_comments, symbol_key(symbol)), "push %s\n", name);
    dbg_move(DBG_MOVE_PUSH, -1, -1, -1, name);
    dbg_show_stacks(0, 1);
}

// One item onto all three stacks, narrated and shown.
void ll_push(int16_t symbol, const char *text) { push_named(symbol, ll_symbol_name(symbol), text); }

// One item off all three stacks, then narrated and shown without it.
int16_t ll_pop() {
    if (ll_psp == ll_parse_stack + LL_STACK_DEPTH) {
        yyerror("Stack underflow\n");
        exit(1);
    }
    int16_t symbol = *ll_psp++;
    ++ll_vsp;
    const char *name = *ll_nsp++;
    dbg_comment_kept(dbg_kept(pop_comments, symbol_key(symbol)), "pop %s\n", name);
    dbg_show_stacks(0, 1);
    return symbol;
}

// ll_pop, for a stack that is not empty: on a quiet run the item is taken off and its call
// counted here.
static inline void pop_top() {
    if (dbg_quiet_for(1)) {
        ++ll_psp;
        ++ll_nsp;
        ++ll_vsp;
        --dbg_stacks_quiet;
        return;
    }
    ll_pop();
}

// Deeper items sit at higher addresses.
ll_value *ll_value_at(int distance) { return ll_vsp + distance; }

// Panic mode: pop to RP or SEMI, then skip input up to that token.
int16_t ll_recover(int16_t token) {
    if (++ll_errors > LL_MAX_ERRORS) return 0;
    // Discarded action symbols never run, so what they would have given back stays taken.
    while (depth() > 0 && !ll_in_synch(*ll_psp)) {
        dbg_move(DBG_MOVE_POP, -1, -1, -1, *ll_nsp);
        ll_pop();
    }
    if (depth() == 0) return 0;
    int16_t s = *ll_psp;
    while (token != 0 && token != s) {
        dbg_move(DBG_MOVE_DISCARD, -1, token, -1, nullptr);
        token = dbg_next_token();
    }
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
    int16_t result = ll_act(action);
    if (result != 0) return result;
    dbg_move(DBG_MOVE_ACTION, -1, -1, -1, *ll_nsp);
    pop_top();
    dbg_refresh_stacks();
    // The pop pauses, so the lexeme's place is asked for again rather than kept from before;
    // a new input file opened in that pause has replaced the buffer and forgotten the lexeme.
    if (prev) {
        if (char *now = ii_prev_text()) now[ii_prev_length()] = saved;
    }
    return 0;
}

// Replaces nonterminal s on top by the right-hand side of production p, chosen for token;
// each new entry inherits the nonterminal's inner text in both fields.
static void expand(int16_t s, int p, int16_t token) {
    ll_announce(s, p);
    dbg_production_break(p);
    const char *inherited = ll_vsp->inner;
    dbg_move(DBG_MOVE_EXPAND, -1, token, p, *ll_nsp);
    const LlRhs &r = ll_rhs[p];
    // On a quiet run the pop and the pushes, which nobody sees one by one, are made at once
    // and their calls counted together; a push that would overflow takes the path below.
    if (dbg_quiet_for(r.count + 1) && ll_psp + 1 >= ll_parse_stack + r.count) {
        // The i-th item pushed lies i places above where the popped one was; entered at the
        // count, the stores need no loop.
        int16_t *const psp = ll_psp;
        const char **const nsp = ll_nsp;
        ll_value *const vsp = ll_vsp;
        const ll_value value{inherited, inherited};
        auto put = [&](int i) {
            psp[-i] = r.symbol[i];
            nsp[-i] = r.name[i];
            vsp[-i] = value;
        };
        static_assert(LL_MAX_RHS == 5, "one case per symbol");
        switch (r.count) {
        case 5: put(4); [[fallthrough]];
        case 4: put(3); [[fallthrough]];
        case 3: put(2); [[fallthrough]];
        case 2: put(1); [[fallthrough]];
        case 1: put(0); [[fallthrough]];
        default: break;
        }
        ll_psp = psp + 1 - r.count;
        ll_nsp = nsp + 1 - r.count;
        ll_vsp = vsp + 1 - r.count;
        dbg_stacks_quiet -= r.count + 1;
        return;
    }
    ll_pop();
    for (int i = 0; i < r.count; ++i) push_named(r.symbol[i], r.name[i], inherited);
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
    bool recovering = false;  // the next match ends an error recovery

    int16_t *const empty = ll_parse_stack + LL_STACK_DEPTH;
    while (ll_psp != empty) {
        int16_t s = *ll_psp;
        if (s >= LL_ACTION_BASE) {
            int16_t result = run_action(s);
            if (result != 0) return result;
        } else if (s < LL_NONTERM_BASE) {
            if (s == lookahead) {
                dbg_move(recovering ? DBG_MOVE_RECOVER : DBG_MOVE_MATCH, -1, s, -1, nullptr);
                recovering = false;
                pop_top();
                ii_mark_prev();
                lookahead = dbg_next_token();
                last = lexeme{yytext, yyleng, yylineno};
                matched = true;
            } else {
                dbg_move(DBG_MOVE_ERROR, -1, lookahead, -1, *ll_nsp);
                yyerror("%s expected\n", ll_symbol_name(s));
                if ((lookahead = ll_recover(lookahead)) == 0) return 1;
                recovering = true;
            }
        } else {
            int p = ll_select(s - LL_NONTERM_BASE, lookahead);
            if (p == LL_ERROR) {
                dbg_move(DBG_MOVE_ERROR, -1, lookahead, -1, *ll_nsp);
                yyerror("Unexpected %s\n", yy_token_names[lookahead]);
                if ((lookahead = ll_recover(lookahead)) == 0) return 1;
                recovering = true;
            } else {
                expand(s, p, lookahead);
            }
        }
    }

    if (matched) {
        yytext = last.text;
        yyleng = last.length;
        yylineno = last.line;
    }
    dbg_move(DBG_MOVE_ACCEPT, -1, lookahead, -1, nullptr);
    dbg_quit();
    return 0;
}
