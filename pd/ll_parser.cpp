// ll_parser.cpp: parsedbg --ll, the grammar file parsed top-down with its LL(1) table. The
// driver narrates and reports every move as llexpr's does (the same comments, the same moves in
// the same order), and recovers from a syntax error by llexpr's panic mode: pop to a token on
// the stack that is in some nonterminal's FOLLOW set, then skip input up to that token.
//
// The stack starts with the start symbol, as llexpr's starts with stmt: production 0
// ($accept -> START) keeps its number and its row in the table but is never expanded. Actions
// are ignored; a mid-rule action is its empty nonterminal $@N, expanded by its empty rule.
// Each item's value is the lexeme of the lookahead its expansion was chosen on (the start
// symbol's is empty). A parse that grows the stack past PD_STACK_DEPTH, or expands without
// end and without a match (a left-recursive choice), ends on "Stack overflow" as llexpr's does.
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "debug/debug.h"
#include "grammar/grammar.h"
#include "lex/lex.h"
#include "pd/pd.h"

PdLlTables pd_ll;

namespace {

int16_t parse_stack[PD_STACK_DEPTH];   // symbols: token codes, nonterminals pd.tokens + index
int16_t *psp = parse_stack + PD_STACK_DEPTH;
const char *name_stack[PD_STACK_DEPTH];
const char **nsp = name_stack + PD_STACK_DEPTH;
PdValue value_stack[PD_STACK_DEPTH];
PdValue *vsp = value_stack + PD_STACK_DEPTH;
int errors = 0;                        // syntax errors in this run
PdValue lookahead_value;               // the lookahead's lexeme

constexpr int MAX_ERRORS = 25;  // llexpr's: the 26th syntax error ends the parse

// Kept comments by production and by symbol; never destroyed (the environment's texts).
std::vector<DbgKeptComment> &applying_comments = *new std::vector<DbgKeptComment>;
std::vector<DbgKeptComment> &push_comments = *new std::vector<DbgKeptComment>;
std::vector<DbgKeptComment> &pop_comments = *new std::vector<DbgKeptComment>;
// "lhs->rhs " as llexpr announces an expansion: every right-side symbol followed by a blank.
std::vector<std::string> &applying_texts = *new std::vector<std::string>;

DbgKeptComment *kept(std::vector<DbgKeptComment> &table, int at) {
    return at >= 0 && static_cast<size_t>(at) < table.size() ? &table[static_cast<size_t>(at)] : nullptr;
}

int depth() { return static_cast<int>(parse_stack + PD_STACK_DEPTH - psp); }

const char *symbol_name(int s) {
    return s < pd.tokens ? pd.token_name_ptrs[static_cast<size_t>(s)]
                         : pd.nonterminal_name_ptrs[static_cast<size_t>(s - pd.tokens)];
}

[[noreturn]] void overflow() {
    yyerror("Stack overflow\n");
    exit(1);
}

void push(int16_t symbol, const PdValue &value) {
    if (psp == parse_stack) overflow();
    const char *name = symbol_name(symbol);
    *--psp = symbol;
    *--nsp = name;
    *--vsp = value;
    dbg_comment_kept(kept(push_comments, symbol), "push %s\n", name);
    dbg_move(DBG_MOVE_PUSH, -1, -1, -1, name);
    dbg_show_stacks(0, 1);
}

void pop() {
    if (psp == parse_stack + PD_STACK_DEPTH) {
        yyerror("Stack underflow\n");
        exit(1);
    }
    int16_t symbol = *psp++;
    ++vsp;
    const char *name = *nsp++;
    dbg_comment_kept(kept(pop_comments, symbol), "pop %s\n", name);
    dbg_show_stacks(0, 1);
}

// pop, for a stack that is not empty: on a quiet run only counted.
void pop_top() {
    if (dbg_quiet_for(1)) {
        ++psp;
        ++nsp;
        ++vsp;
        --dbg_stacks_quiet;
        return;
    }
    pop();
}

int16_t next_token() {
    int16_t t = dbg_next_token();
    int n = yyleng < PD_VALUE_TEXT ? yyleng : PD_VALUE_TEXT;
    memcpy(lookahead_value.text, yytext, static_cast<size_t>(n));
    lookahead_value.text[n] = '\0';
    lookahead_value.length = static_cast<uint8_t>(n);
    lookahead_value.cut = yyleng > PD_VALUE_TEXT;
    return t;
}

// Replaces the nonterminal on top by the right side of p, chosen on token.
void expand(int p, int16_t token) {
    dbg_comment_kept(kept(applying_comments, p), "Applying %s\n", applying_texts[static_cast<size_t>(p)].c_str());
    dbg_production_break(p);
    dbg_move(DBG_MOVE_EXPAND, -1, token, p, *nsp);
    const std::vector<int> &rhs = pd.right[static_cast<size_t>(p)];
    const int count = static_cast<int>(rhs.size());
    if (dbg_quiet_for(count + 1) && psp + 1 - count > parse_stack) {
        ++psp, ++nsp, ++vsp;
        for (int i = count; i-- > 0;) {
            *--psp = static_cast<int16_t>(rhs[static_cast<size_t>(i)]);
            *--nsp = symbol_name(rhs[static_cast<size_t>(i)]);
            *--vsp = lookahead_value;
        }
        dbg_stacks_quiet -= count + 1;
        return;
    }
    pop();
    for (int i = count; i-- > 0;) push(static_cast<int16_t>(rhs[static_cast<size_t>(i)]), lookahead_value);
}

// Panic mode: pop to a synchronising token, then skip input up to it. The token to go on
// with, or 0 when the parse must end.
int16_t recover(int16_t token) {
    if (++errors > MAX_ERRORS) return 0;
    while (depth() > 0 && !(*psp < pd.tokens && pd_ll.synch[static_cast<size_t>(*psp)])) {
        dbg_move(DBG_MOVE_POP, -1, -1, -1, *nsp);
        pop();
    }
    if (depth() == 0) return 0;
    int16_t s = *psp;
    while (token != 0 && token != s) {
        dbg_move(DBG_MOVE_DISCARD, -1, token, -1, nullptr);
        token = next_token();
    }
    return token;
}

// The description's table: 'p' and the production, or 0 for an error entry.
int ll_action(int nonterminal, int token, int *n) {
    int p = pd_ll.select[static_cast<size_t>(nonterminal) * static_cast<size_t>(pd.tokens) + static_cast<size_t>(token)];
    if (p < 0) return 0;
    *n = p;
    return 'p';
}

int stack_nonterminal(int entry) { return entry >= pd.tokens && entry < pd.tokens + pd.nonterminals ? entry - pd.tokens : -1; }

const char *more_json() { return pd_ll.more_json.c_str(); }

}  // namespace

bool pd_ll_tables(const gram::Grammar &g) {
    gram::LlTable t;
    gram::build_ll_table(g, t);
    if (std::string w = gram::ll_conflicts_text(g, t); !w.empty()) fprintf(stderr, "%s\n", w.c_str());
    if (g.ntokens + g.nnonterminals() >= PD_NO_ENTRY) return false;
    pd_ll.select = t.cells;
    pd_ll.start = g.start;
    pd_ll.synch.assign(static_cast<size_t>(g.ntokens), false);
    for (const gram::Bits &f : t.sets.follow)
        for (int x : f.list())
            if (x != gram::END_TOKEN) pd_ll.synch[static_cast<size_t>(x)] = true;
    using json = nlohmann::ordered_json;
    auto name = [&](int symbol) { return symbol == gram::END_TOKEN ? std::string("_EOI_") : g.symbols[static_cast<size_t>(symbol)].name; };
    json conflicts = json::array(), cycles = json::array();
    for (const gram::LlConflict &k : t.conflicts)
        conflicts.push_back({{"nonterminal", name(k.nonterminal + g.ntokens)}, {"token", name(k.token)},
                             {"productions", k.productions},
                             {"kind", k.kind == gram::LL_FIRST_FIRST ? "first/first" : "first/follow"},
                             {"chosen", k.productions[0]}, {"reason", k.reason}});
    for (size_t i = 0; i < t.left_recursion.size(); ++i) {
        json names = json::array();
        for (int n : t.left_recursion[i]) names.push_back(name(n + g.ntokens));
        cycles.push_back(names);
    }
    // A name that is not UTF-8 (a character literal of Latin-1) must not end the run here.
    pd_ll.more_json = json{{"conflicts", conflicts}, {"left_recursion", cycles}}.dump(-1, ' ', false,
                                                                                      json::error_handler_t::replace);
    return true;
}

void pd_describe_top_down() {
    DbgGrammar &d = pd_description;
    d.kind = DBG_TOP_DOWN;
    d.rows = pd.nonterminals;
    d.action = ll_action;
    d.go_to = nullptr;
    d.stack_nonterminal = stack_nonterminal;
    d.production_precedence = nullptr;
    d.report_unsettled = false;
    d.more_json = more_json;
}

int16_t pd_ll_parse() {
    if (!dbg_init(parse_stack, &psp, name_stack, &nsp, value_stack, static_cast<int>(sizeof(PdValue)), PD_STACK_DEPTH))
        return 1;
    applying_comments.assign(static_cast<size_t>(pd.productions), DbgKeptComment{});
    push_comments.assign(static_cast<size_t>(pd.tokens + pd.nonterminals), DbgKeptComment{});
    pop_comments.assign(static_cast<size_t>(pd.tokens + pd.nonterminals), DbgKeptComment{});
    applying_texts.clear();
    for (int p = 0; p < pd.productions; ++p) {
        std::string text = pd.nonterminal_names[static_cast<size_t>(pd.left[static_cast<size_t>(p)])] + "->";
        for (const char *n : pd.right_names[static_cast<size_t>(p)]) text += std::string(n) + " ";
        applying_texts.push_back(text);
    }
    // A parse that expands this often without a match goes round a left-recursive cycle.
    const long endless = static_cast<long>(PD_STACK_DEPTH) * (pd.nonterminals + 1);

    push(static_cast<int16_t>(pd_ll.start), PdValue{});
    int16_t lookahead = next_token();
    const char *last_text = yytext;
    int last_length = yyleng, last_line = yylineno;
    bool matched = false;
    bool recovering = false;  // the next match ends an error recovery
    long expansions = 0;      // since the last match

    while (psp != parse_stack + PD_STACK_DEPTH) {
        int16_t s = *psp;
        if (s < pd.tokens) {
            if (s == lookahead) {
                dbg_move(recovering ? DBG_MOVE_RECOVER : DBG_MOVE_MATCH, -1, s, -1, nullptr);
                recovering = false;
                pop_top();
                ii_mark_prev();
                lookahead = next_token();
                last_text = yytext, last_length = yyleng, last_line = yylineno;
                matched = true;
                expansions = 0;
            } else {
                dbg_move(DBG_MOVE_ERROR, -1, lookahead, -1, *nsp);
                yyerror("%s expected\n", symbol_name(s));
                if ((lookahead = recover(lookahead)) == 0) return 1;
                recovering = true;
            }
        } else {
            int p = pd_ll.select[static_cast<size_t>(s - pd.tokens) * static_cast<size_t>(pd.tokens) +
                                 static_cast<size_t>(lookahead)];
            if (p < 0) {
                dbg_move(DBG_MOVE_ERROR, -1, lookahead, -1, *nsp);
                yyerror("Unexpected %s\n", yy_token_names[lookahead]);
                if ((lookahead = recover(lookahead)) == 0) return 1;
                recovering = true;
            } else {
                if (++expansions > endless) overflow();
                expand(p, lookahead);
            }
        }
    }
    if (lookahead != 0) {  // the start symbol is done and input is left
        dbg_move(DBG_MOVE_ERROR, -1, lookahead, -1, nullptr);
        yyerror("Unexpected %s\n", yy_token_names[lookahead]);
        return 1;
    }
    if (matched) {
        yytext = last_text;
        yyleng = last_length;
        yylineno = last_line;
    }
    dbg_move(DBG_MOVE_ACCEPT, -1, lookahead, -1, nullptr);
    dbg_quit();
    return 0;
}
