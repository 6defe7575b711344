// parser.cpp: parsedbg's shift/reduce driver over the tables made from the grammar file. It
// narrates and reports every move as lrexpr's driver does (the same comments, the same moves in
// the same order); each value is the text its symbol covers, and each reduction writes one
// line of the parse tree as the program's code. With `error` in the grammar, recovery is
// yacc's: pop to a state that shifts error, shift it, and discard tokens until one can follow;
// without it, lrexpr's: pop until a state takes the token, else discard tokens.
#include <cstring>

#include "debug/debug.h"
#include "lex/lex.h"
#include "pd/pd.h"

namespace {

int16_t state_stack[PD_STACK_DEPTH];
int16_t *state_top = state_stack + PD_STACK_DEPTH;
PdValue value_stack[PD_STACK_DEPTH];
PdValue *value_top = value_stack + PD_STACK_DEPTH;
const char *name_stack[PD_STACK_DEPTH];
const char **name_top = name_stack + PD_STACK_DEPTH;

int16_t lookahead_token = 0;  // the current lookahead token
PdValue lookahead_value;      // its lexeme, taken when it is read (reductions move yytext)
PdValue result;               // the value of the reduction in progress
int error_count = 0;          // syntax errors reported so far
int error_status = 0;         // yacc's recovery: tokens still to shift before errors are told

constexpr int QUIET_LOOKUPS = 5;  // lrexpr's recovery: the next four look-ups stay silent
constexpr int MAX_ERRORS = 10;    // lrexpr's recovery: the eleventh error aborts the parse

// The comments whose text depends only on a production, a handle's length, or a symbol and
// a state: each made once, in tables sized by the grammar. The tables live to the very end
// (never destroyed), as the environment's texts they point to do.
std::vector<DbgKeptComment> &reduce_comments = *new std::vector<DbgKeptComment>;
std::vector<DbgKeptComment> &shift_comments = *new std::vector<DbgKeptComment>;
std::vector<DbgKeptComment> &goto_comments = *new std::vector<DbgKeptComment>;
DbgKeptComment handle_pop_comments[64];

DbgKeptComment *kept(std::vector<DbgKeptComment> &table, size_t at) {
    return at < table.size() ? &table[at] : nullptr;
}

int depth_used() { return static_cast<int>(state_stack + PD_STACK_DEPTH - state_top); }

inline int16_t action_of(int state, int token) {
    return pd.action[static_cast<size_t>(state) * static_cast<size_t>(pd.tokens) + static_cast<size_t>(token)];
}

inline int16_t goto_of(int state, int nonterminal) {
    return pd.go_to[static_cast<size_t>(state) * static_cast<size_t>(pd.nonterminals) +
                    static_cast<size_t>(nonterminal)];
}

// A token's value: its lexeme, its first PD_VALUE_TEXT characters.
inline void lexeme_value(PdValue *v, const char *text, int length) {
    int n = length < PD_VALUE_TEXT ? length : PD_VALUE_TEXT;
    memcpy(v->text, text, static_cast<size_t>(n));
    v->text[n] = '\0';
    v->length = static_cast<uint8_t>(n);
    v->cut = length > PD_VALUE_TEXT;
}

// Appends text of n characters (and a blank before it, unless the value is empty) to v, cut at
// PD_VALUE_TEXT characters.
inline void append_text(PdValue *v, const char *text, int n, bool cut) {
    if (n == 0 && !cut) return;
    if (v->cut) return;
    int at = v->length;
    if (at > 0) {
        if (at == PD_VALUE_TEXT) {
            v->cut = 1;
            return;
        }
        v->text[at++] = ' ';
    }
    int room = PD_VALUE_TEXT - at;
    int take = n < room ? n : room;
    memcpy(v->text + at, text, static_cast<size_t>(take));
    at += take;
    v->text[at] = '\0';
    v->length = static_cast<uint8_t>(at);
    if (take < n || cut) v->cut = 1;
}

// The value of the reduction by p: its handle's texts joined, the handle being the n items on
// top (value_top[n - 1] the leftmost). A handle of one keeps its value where it is: reduce
// leaves it in place.
void reduction_value(int n) {
    if (n == 1) return;
    result.length = 0;
    result.cut = 0;
    result.text[0] = '\0';
    for (int i = n - 1; i >= 0; --i) append_text(&result, value_top[i].text, value_top[i].length, value_top[i].cut);
}

constexpr int TREE_TEXT = 20;  // characters of a child's text in a tree line, "..." included

// The text of a value for a tree line: one longer than TREE_TEXT, or cut, ends in "...".
int tree_text(const PdValue &v, char *out) {
    int n = v.length;
    bool cut = v.cut || n > TREE_TEXT;
    if (cut && n > TREE_TEXT - 3) n = TREE_TEXT - 3;
    static_assert(TREE_TEXT <= 32 && sizeof v.text >= 32, "a tree text is copied in two moves");
    memcpy(out, v.text, 32);  // the bytes past n are written over or left past the line's end
    if (cut) {
        memcpy(out + n, "...", 3);
        n += 3;
    }
    return n;
}

// What a reduction needs of its production, in one place: the left side, its name, the
// handle's length, and where the production's tree-line pieces start in tree_pieces.
struct Reduction {
    int16_t left;
    int16_t length;
    const char *left_name;
    int pieces;
    int line;  // the longest tree line, and the bytes past it that may be moved
};
constexpr size_t TREE_SLACK = 32;  // bytes past a tree line's end and its pieces' that may be moved

// Copies a piece of n bytes in 16-byte moves, the first two at once (most pieces are no
// longer): both sides have TREE_SLACK bytes past their end.
inline void copy_piece(char *out, const char *text, int n) {
    static_assert(TREE_SLACK >= 32, "two moves past a piece's end");
    memcpy(out, text, 32);
    for (int k = 32; k < n; k += 16) memcpy(out + k, text + k, 16);
}

// A constant piece of a tree line: "[lhs" first, then one per child, " " before a token's
// text and " [name" before a nonterminal's.
struct TreePiece {
    const char *text;
    int length;
    bool nonterminal;
};
std::vector<Reduction> &reductions = *new std::vector<Reduction>;
std::vector<TreePiece> &tree_pieces = *new std::vector<TreePiece>;
std::string &tree_piece_text = *new std::string;
std::vector<char> &tree_buffer = *new std::vector<char>;  // the longest line fits

// The reductions' facts and the tree lines' pieces, from pd's tables.
void make_reductions() {
    tree_piece_text.clear();
    std::vector<std::pair<size_t, bool>> at;  // each piece's end in tree_piece_text
    size_t longest = 0;
    std::vector<size_t> line_of;  // by production: its longest tree line
    for (int p = 0; p < pd.productions; ++p) {
        const size_t start = tree_piece_text.size();
        tree_piece_text += '[';
        tree_piece_text += pd.nonterminal_names[static_cast<size_t>(pd.left[static_cast<size_t>(p)])];
        at.emplace_back(tree_piece_text.size(), false);
        for (int symbol : pd.right[static_cast<size_t>(p)]) {
            const bool nonterminal = symbol >= pd.tokens;
            tree_piece_text += nonterminal ? " [" : " ";
            if (nonterminal) tree_piece_text += pd.nonterminal_names[static_cast<size_t>(symbol - pd.tokens)];
            at.emplace_back(tree_piece_text.size(), nonterminal);
        }
        const size_t line = tree_piece_text.size() - start + pd.right[static_cast<size_t>(p)].size() * (2 + TREE_TEXT) + 2;
        line_of.push_back(line);
        if (line > longest) longest = line;
    }
    tree_piece_text.append(TREE_SLACK, '\0');
    tree_buffer.assign(longest + TREE_SLACK, '\0');
    reductions.clear();
    tree_pieces.clear();
    size_t from = 0;
    for (auto [end, nonterminal] : at) {
        tree_pieces.push_back({tree_piece_text.data() + from, static_cast<int>(end - from), nonterminal});
        from = end;
    }
    int piece = 0;
    for (int p = 0; p < pd.productions; ++p) {
        const int left = pd.left[static_cast<size_t>(p)];
        const int n = static_cast<int>(pd.right[static_cast<size_t>(p)].size());
        reductions.push_back({static_cast<int16_t>(left), static_cast<int16_t>(n),
                              pd.nonterminal_name_ptrs[static_cast<size_t>(left)], piece,
                              static_cast<int>(line_of[static_cast<size_t>(p)] + TREE_SLACK)});
        piece += 1 + n;
    }
}

// One line of the parse tree for the reduction r over its handle's items on top:
// [lhs child ...], a token child its lexeme, a nonterminal child [name text]. Made in one
// buffer from the production's pieces: a reduction's line is the code, and a long input has
// many.
void tree_line(const Reduction &r) {
    char *const room = dbg_code_room(r.line);
    char *const line = room ? room : tree_buffer.data();
    char *out = line;
    const TreePiece *piece = &tree_pieces[static_cast<size_t>(r.pieces)];
    copy_piece(out, piece->text, piece->length);
    out += piece->length;
    for (int i = r.length - 1; i >= 0; --i) {
        ++piece;
        copy_piece(out, piece->text, piece->length);
        out += piece->length;
        const PdValue &v = value_top[i];
        if (!piece->nonterminal) {
            out += tree_text(v, out);
            continue;
        }
        if (v.length || v.cut) {
            *out++ = ' ';
            out += tree_text(v, out);
        }
        *out++ = ']';
    }
    *out++ = ']';
    *out++ = '\n';
    if (room) dbg_code_took(static_cast<int>(out - line));
    else dbg_code_text(line, static_cast<int>(out - line));
}

// Whether yytext has been pointed at the previous lexeme since the last token was read: it
// stays there, so that a reduction no one narrates need not point it again.
bool at_previous = false;

// The next token, its lexeme kept for its shift.
int16_t next_token() {
    at_previous = false;
    int16_t t = dbg_next_token();
    lexeme_value(&lookahead_value, yytext, yyleng);
    return t;
}

void start_stacks() {
    *--state_top = 0;
    value_top = value_stack + PD_STACK_DEPTH - 1;
    *value_top = PdValue{};
    *--name_top = "$";
    dbg_comment("Shift start state\n");
    dbg_move(DBG_MOVE_PUSH, 0, -1, -1, "$");
    dbg_show_stacks(0, 1);
}

// Pushes state with the token's name and its lexeme (an empty text for error).
void shift(int state, int token) {
    if (state_top == state_stack) dbg_fatal("Stack overflow\n");
    *--state_top = static_cast<int16_t>(state);
    --value_top;
    if (token == pd.error_token) *value_top = PdValue{};
    else *value_top = lookahead_value;
    const char *name = pd.token_name_ptrs[static_cast<size_t>(token)];
    if (dbg_quiet_for(1)) {
        *--name_top = name;
        --dbg_stacks_quiet;
        return;
    }
    dbg_comment_kept(kept(shift_comments, static_cast<size_t>(token) * static_cast<size_t>(pd.states) +
                                              static_cast<size_t>(state)),
                     "Shift %0.16s (%d)\n", name, state);
    *--name_top = name;
    dbg_move(DBG_MOVE_SHIFT, state, token, -1, nullptr);
    dbg_show_stacks(0, 1);
}

// The handle goes first, then the goto state, each its own step, as in lrexpr.
void reduce(int p, const Reduction &r) {
    const int n = r.length;
    if (depth_used() < n) dbg_fatal("Stack underflow\n");
    const char *lhs = r.left_name;
    state_top += n;
    if (n != 1) {
        value_top += n;
        *--value_top = result;
    }
    int16_t g = goto_of(*state_top, r.left);
    dbg_production_break(p);
    name_top += n;
    if (dbg_quiet_for(2)) {
        *--state_top = g;
        *--name_top = lhs;
        dbg_stacks_quiet -= 2;
        return;
    }
    dbg_comment_kept(n < 64 ? &handle_pop_comments[n] : nullptr, "    pop %d item%s\n", n, n == 1 ? "" : "s");
    dbg_move(DBG_MOVE_REDUCE, *state_top, -1, p, lhs);
    dbg_show_stacks(0, 0);
    *--state_top = g;
    *--name_top = lhs;
    dbg_comment_kept(kept(goto_comments, static_cast<size_t>(p) * static_cast<size_t>(pd.states) +
                                             static_cast<size_t>(g)),
                     "    push %0.16s (%d)", lhs, g);
    dbg_move(DBG_MOVE_GOTO, g, -1, p, lhs);
    dbg_show_stacks(0, 1);
}

// One reduction by p: acceptance, or the stack change with the goto state on top in *state.
// True when the parse is over (accepted).
inline bool reduce_step(int p, int *state) {
    const Reduction &r = reductions[static_cast<size_t>(p)];
    reduction_value(r.length);
    if (at_previous && !dbg_comment_on && p != 0) {  // the lexeme is not looked at on the way
        if (dbg_code_on) tree_line(r);
        reduce(p, r);
        *state = *state_top;
        return false;
    }
    char *text;
    int length = 0;
    char hidden = lex_point_at_previous(&text, &length);
    at_previous = true;
    dbg_comment_kept(kept(reduce_comments, static_cast<size_t>(p)), "Reduce by (%d) %s->%s\n", p, r.left_name,
                     pd.right_texts[static_cast<size_t>(p)].c_str());
    if (dbg_code_on) tree_line(r);
    if (yylineno != 0) text[length] = hidden;
    if (p == 0) {
        dbg_comment("Accept\n");
        dbg_move(DBG_MOVE_ACCEPT, *state_top, lookahead_token, 0, pd.nonterminal_name_ptrs[0]);
        dbg_quit();
        return true;
    }
    reduce(p, r);
    *state = *state_top;
    return false;
}

// Pops the top item in error recovery.
void pop_one() {
    int16_t state = *state_top++;
    ++value_top;
    const char *popped = *name_top++;
    dbg_comment("Popping %s from state stack\n", popped);
    dbg_move(DBG_MOVE_POP, state, -1, -1, popped);
    dbg_show_stacks(0, 1);
}

// Reports a syntax error on token.
void report_error(int token) {
    lex_terminate_previous();
    at_previous = false;  // yytext may now be a copy
    dbg_move(DBG_MOVE_ERROR, *state_top, token, -1, nullptr);
    yyerror("Unexpected %s\n", pd.token_name_ptrs[static_cast<size_t>(token)]);
    ++error_count;
}

// lrexpr's recovery, as lr_recover: the token to go on with, or 0 when it failed.
int16_t recover_plain(int token, int quiet) {
    int16_t *saved_state_top = state_top;
    PdValue *saved_value_top = value_top;
    const char **saved_name_top = name_top;
    if (quiet == 0) {
        report_error(token);
        if (error_count > MAX_ERRORS) {
            yyerror("Too many errors, aborting\n");
            return 0;
        }
    }
    for (;;) {
        while (state_top < state_stack + PD_STACK_DEPTH && action_of(*state_top, token) == PD_NO_ENTRY) pop_one();
        if (state_top < state_stack + PD_STACK_DEPTH) {
            dbg_comment("Error recovery successful\n");
            dbg_move(DBG_MOVE_RECOVER, *state_top, token, -1, nullptr);
            dbg_show_stacks(0, 1);
            return static_cast<int16_t>(token);
        }
        state_top = saved_state_top;
        value_top = saved_value_top;
        name_top = saved_name_top;
        dbg_comment("Restoring state stack.");
        dbg_move(DBG_MOVE_DISCARD, -1, token, -1, nullptr);
        dbg_show_stacks(1, 1);
        dbg_comment("discarding %s\n", pd.token_name_ptrs[static_cast<size_t>(token)]);
        ii_mark_prev();
        token = next_token();
        if (token == 0) {
            dbg_comment("Error recovery failed\n");
            return 0;
        }
    }
}

// yacc's recovery: reported unless three tokens have not been shifted since the last error;
// right after one, the lookahead is discarded first. Pops to a state that shifts error and
// shifts it; the token to go on with, or -1 when it failed (the stack emptied, or end of input
// right after an error).
int recover_yacc(int token) {
    if (error_status == 0) report_error(token);
    if (error_status == 3) {
        if (token == 0) {
            dbg_comment("Error recovery failed\n");
            return -1;
        }
        dbg_move(DBG_MOVE_DISCARD, -1, token, -1, nullptr);
        dbg_comment("discarding %s\n", pd.token_name_ptrs[static_cast<size_t>(token)]);
        ii_mark_prev();
        token = next_token();
    }
    error_status = 3;
    for (;;) {
        int16_t v = action_of(*state_top, pd.error_token);
        if (v != PD_NO_ENTRY && v > 0) {
            shift(v, pd.error_token);
            return token;
        }
        if (depth_used() <= 1) {
            dbg_comment("Error recovery failed\n");
            return -1;
        }
        pop_one();
    }
}

}  // namespace

// The driver: one table look-up per step, the top state and the lookahead kept in locals.
int16_t yyparse() {
    if (!dbg_init(state_stack, &state_top, name_stack, &name_top, value_stack, sizeof(PdValue), PD_STACK_DEPTH))
        return 1;
    const size_t by_state = static_cast<size_t>(pd.states);
    reduce_comments.assign(static_cast<size_t>(pd.productions), DbgKeptComment{});
    shift_comments.assign(static_cast<size_t>(pd.tokens) * by_state, DbgKeptComment{});
    goto_comments.assign(static_cast<size_t>(pd.productions) * by_state, DbgKeptComment{});
    make_reductions();
    start_stacks();
    int16_t lookahead = lookahead_token = next_token();
    int quiet = 0;
    int state = *state_top;
    const bool yacc = pd.error_token >= 0;
    for (;;) {
        int16_t v = action_of(state, lookahead);
        if (quiet != 0) --quiet;
        if (v == PD_NO_ENTRY) {
            if (yacc) {
                int t = recover_yacc(lookahead);
                if (t < 0) return 1;
                lookahead = lookahead_token = static_cast<int16_t>(t);
            } else {
                int16_t t = recover_plain(lookahead, quiet);
                if (t == 0) return 1;  // a recovery that hands back end of input gives up too
                lookahead = lookahead_token = t;
                quiet = QUIET_LOOKUPS;
            }
            state = *state_top;
        } else if (v > 0) {
            shift(v, lookahead);
            if (error_status > 0) --error_status;
            ii_mark_prev();
            lookahead = lookahead_token = next_token();
            state = v;
        } else if (reduce_step(-v, &state)) {
            return 0;
        }
    }
}
