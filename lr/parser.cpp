// parser.cpp: lrexpr's shift/reduce driver. Every token comes through dbg_next_token, every
// step is narrated with dbg_comment and followed by dbg_show_stacks, which may pause.
#include <cstring>

#include "debug/debug.h"
#include "lex/lex.h"
#include "lr/lr.h"

int16_t lr_state_stack[LR_STACK_DEPTH];
int16_t *lr_state_top = lr_state_stack + LR_STACK_DEPTH;
YYSTYPE lr_value_stack[LR_STACK_DEPTH];
YYSTYPE *lr_value_top = lr_value_stack + LR_STACK_DEPTH;
const char *lr_name_stack[LR_STACK_DEPTH];
const char **lr_name_top = lr_name_stack + LR_STACK_DEPTH;

int16_t lr_lookahead = 0;
YYSTYPE lr_result = nullptr;
int16_t lr_error_count = 0;
int16_t lr_quiet_count = 0;
YYSTYPE yylval = nullptr;

namespace {

// The comments whose text depends on a production, a handle's length, or a symbol and a
// state only: each made once.
DbgKeptComment reduce_comments[LR_NPRODUCTIONS];
DbgKeptComment handle_pop_comments[LR_MAX_RHS + 1];
DbgKeptComment goto_push_comments[LR_NPRODUCTIONS][LR_NSTATES];
DbgKeptComment shift_comments[LR_NTOKENS][LR_NSTATES];

// The kept comment of a token or production and a state, or null outside the table.
template <int M, int N> DbgKeptComment *kept2(DbgKeptComment (&table)[M][N], int first, int state) {
    return first >= 0 && first < M ? dbg_kept(table[first], state) : nullptr;
}

constexpr int QUIET_LOOKUPS = 5;  // after a recovery, the next four look-ups stay silent
constexpr int MAX_ERRORS = 10;    // the eleventh reported error aborts the parse

// Entries in use on the state stack.
int depth_used() { return static_cast<int>(lr_state_stack + LR_STACK_DEPTH - lr_state_top); }

// Runs one reduction by p: the action, then acceptance or the stack change. 0 goes on, with
// the goto state now on top in *state; otherwise the result yyparse returns, 0 included for
// acceptance (kept in *done).
inline int reduce_step(int p, bool *done, int *state) {
    int n = lr_rhs_length[p];
    lr_result = lr_value_top[n > 0 ? n - 1 : 0];
    char *text;
    int length = 0;
    char hidden = lex_point_at_previous(&text, &length);
    dbg_comment_kept(dbg_kept(reduce_comments, p), "Reduce by (%d) %s->%s\n", p, lr_lhs_names[p], lr_rhs_texts[p]);
    int r = lr_action(p, lr_value_top);
    if (r != 0) {
        *done = true;
        return r;
    }
    // A previous lexeme always has a line number of at least 1. Neither the comment nor the
    // action pauses, so the input system cannot have moved the lexeme since it was marked.
    if (yylineno != 0) text[length] = hidden;
    if (p == 0) {
        dbg_comment("Accept\n");
        dbg_move(DBG_MOVE_ACCEPT, *lr_state_top, lr_lookahead, 0, lr_lhs_names[0]);
        dbg_quit();
        *done = true;
        return 0;
    }
    lr_reduce(p, n);
    *state = *lr_state_top;
    return 0;
}

}  // namespace

// State 0 with "$" and an empty value entry that the start state owns.
void lr_start_stacks() {
    *--lr_state_top = 0;
    lr_value_top = lr_value_stack + LR_STACK_DEPTH - 1;
    *--lr_name_top = "$";
    dbg_comment("Shift start state\n");
    dbg_move(DBG_MOVE_PUSH, 0, -1, -1, "$");
    dbg_show_stacks(0, 1);
}

// Only the state stack is checked: the other two move in step with it.
void lr_shift(int state, int token) {
    if (lr_state_top == lr_state_stack) dbg_fatal("Stack overflow\n");
    *--lr_state_top = static_cast<int16_t>(state);
    *--lr_value_top = yylval;
    if (dbg_quiet_for(1)) {
        *--lr_name_top = lr_token_names[token];
        --dbg_stacks_quiet;
        return;
    }
    dbg_comment_kept(kept2(shift_comments, token, state), "Shift %0.16s (%d)\n", lr_token_names[token], state);
    *--lr_name_top = lr_token_names[token];
    dbg_move(DBG_MOVE_SHIFT, state, token, -1, nullptr);
    dbg_show_stacks(0, 1);
}

// The handle's states, values and names go in separate steps, so the environment can show
// the stack with the handle gone before the goto state appears.
void lr_reduce(int production, int n) {
    if (depth_used() < n) dbg_fatal("Stack underflow\n");
    lr_state_top += n;
    lr_value_top += n;
    *--lr_value_top = lr_result;
    int16_t g = lr_goto_lookup(*lr_state_top, lr_lhs[production]);
    dbg_production_break(production);
    lr_name_top += n;
    if (dbg_quiet_for(2)) {  // the handle's pop and the goto's push, their calls counted at once
        *--lr_state_top = g;
        *--lr_name_top = lr_lhs_names[production];
        dbg_stacks_quiet -= 2;
        return;
    }
    dbg_comment_kept(dbg_kept(handle_pop_comments, n), "    pop %d item%s\n", n, n == 1 ? "" : "s");
    dbg_move(DBG_MOVE_REDUCE, *lr_state_top, -1, production, lr_lhs_names[production]);
    dbg_show_stacks(0, 0);
    *--lr_state_top = g;
    *--lr_name_top = lr_lhs_names[production];
    dbg_comment_kept(kept2(goto_push_comments, production, g), "    push %0.16s (%d)", lr_lhs_names[production], g);
    dbg_move(DBG_MOVE_GOTO, g, -1, production, lr_lhs_names[production]);
    dbg_show_stacks(0, 1);
}

// No error token is shifted: states are popped until one takes the token; when none does,
// the stack is put back and lookahead tokens are discarded until one fits it.
int16_t lr_recover(int token, int quiet) {
    int16_t *saved_state_top = lr_state_top;
    const char **saved_name_top = lr_name_top;
    if (quiet == 0) {
        lex_terminate_previous();
        dbg_move(DBG_MOVE_ERROR, *lr_state_top, token, -1, nullptr);
        yyerror("Unexpected %s\n", lr_token_names[token]);
        if (++lr_error_count > MAX_ERRORS) {
            yyerror("Too many errors, aborting\n");
            return 0;
        }
    }
    for (;;) {
        while (lr_state_top < lr_state_stack + LR_STACK_DEPTH &&
               lr_lookup(lr_action_table, *lr_state_top, token) == LR_NO_ENTRY) {
            int16_t state = *lr_state_top++;
            const char *popped = *lr_name_top++;
            dbg_comment("Popping %s from state stack\n", popped);
            dbg_move(DBG_MOVE_POP, state, -1, -1, popped);
            dbg_show_stacks(0, 1);
        }
        if (lr_state_top < lr_state_stack + LR_STACK_DEPTH) {
            // The values of the popped items are dropped with them.
            long top = lr_state_top - lr_state_stack;
            lr_value_top = lr_value_stack + top;
            lr_name_top = lr_name_stack + top;
            dbg_comment("Error recovery successful\n");
            dbg_move(DBG_MOVE_RECOVER, *lr_state_top, token, -1, nullptr);
            dbg_show_stacks(0, 1);
            return static_cast<int16_t>(token);
        }
        lr_state_top = saved_state_top;
        lr_name_top = saved_name_top;
        dbg_comment("Restoring state stack.");
        dbg_move(DBG_MOVE_DISCARD, -1, token, -1, nullptr);
        dbg_show_stacks(1, 1);
        dbg_comment("discarding %s\n", lr_token_names[token]);
        ii_mark_prev();
        token = dbg_next_token();
        if (token == 0) {
            dbg_comment("Error recovery failed\n");
            return 0;
        }
    }
}

// The driver: one table look-up per step; shifts fetch the next token, reductions run the
// action with yytext on the previous lexeme. The top state, the lookahead and the quiet count
// are kept in locals as well, so that no look-up waits on reading them back after a call; the
// globals are written whenever they change.
int16_t yyparse() {
    if (!dbg_init(lr_state_stack, &lr_state_top, lr_name_stack, &lr_name_top, lr_value_stack,
                  sizeof(YYSTYPE), LR_STACK_DEPTH))
        return 1;
    lr_start_stacks();
    lr_declarations();
    int16_t lookahead = lr_lookahead = dbg_next_token();
    int16_t quiet = lr_quiet_count = 0;
    int state = *lr_state_top;
    for (;;) {
        int16_t v = lr_action_lookup(state, lookahead);
        if (quiet != 0) lr_quiet_count = --quiet;
        if (v == LR_NO_ENTRY) {
            int16_t t = lr_recover(lookahead, quiet);
            // A recovery that hands back end of input gives up too.
            if (t == 0) return 1;
            lookahead = lr_lookahead = t;
            quiet = lr_quiet_count = QUIET_LOOKUPS;
            state = *lr_state_top;
        } else if (v > 0) {
            lr_shift(v, lookahead);
            ii_mark_prev();
            lookahead = lr_lookahead = dbg_next_token();
            state = v;
        } else {
            bool done = false;
            int r = reduce_step(-v, &done, &state);
            if (done) return static_cast<int16_t>(r);
        }
    }
}
