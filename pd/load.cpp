// load.cpp: the grammar file read (grammar/), its tables and its token automaton put in the
// forms the driver and yylex read: dense 16-bit action and goto tables, and a LexTables record
// whose start state is 0. A character that starts no token is read as bison's $undefined, so
// the parser reports it as a syntax error, as a bison parser does.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "grammar/grammar.h"
#include "lex/lex.h"
#include "pd/pd.h"

// The current lexeme; yylex points yytext into the input buffer.
const char *yytext = "";
int yyleng = 0;
int yylineno = 0;

namespace {

// The automaton's arrays, kept for the run: yylex reads them through lex_tables.
struct Automaton {
    uint8_t class_map[256] = {};
    std::vector<int16_t> row_map, next_state;
    std::vector<uint8_t> accept;
    std::vector<int> token;  // by state: the token it accepts, or -1
    LexTables tables{};
};
Automaton automaton;

int accept_token(int state) {
    return state >= 0 && static_cast<size_t>(state) < automaton.token.size() ? automaton.token[static_cast<size_t>(state)]
                                                                             : -1;
}

// What a token's lexemes are, in words.
std::string token_matches(const gram::Symbol &s, int code) {
    switch (s.form) {
    case gram::FORM_NAME: return "the word " + s.text;
    case gram::FORM_CHAR: return s.text == "\n" ? "a line end" : "the character " + s.text;
    case gram::FORM_ALIAS: return "the text " + s.text;
    case gram::FORM_PATTERN: return "text matching /" + s.text + "/";
    default: break;
    }
    if (code == gram::END_TOKEN) return "end of input";
    if (code == gram::ERROR_TOKEN) return "the error token (never typed)";
    return "a character that starts no token";
}

// The automaton with its start state numbered 0, blanks that only skip left without a move
// from the start (yylex skips a character it cannot move on), and every other character that
// starts no token read alone as $undefined.
bool make_automaton(const gram::Dfa &d) {
    const int n = d.nstates();
    if (n < 1 || n + 1 >= PD_MAX_STATES || d.nclasses < 1 || d.nclasses > 256) return false;
    auto ours = [&](int s) { return s == d.start ? 0 : s == 0 ? d.start : s; };  // swaps start and 0
    const int undefined = n;  // the state that accepts a lone character as $undefined
    Automaton &a = automaton;
    for (int c = 0; c < 256; ++c) a.class_map[c] = static_cast<uint8_t>(d.class_of[static_cast<size_t>(c)]);
    a.row_map.resize(static_cast<size_t>(n + 1));
    a.next_state.assign(static_cast<size_t>(n + 1) * static_cast<size_t>(d.nclasses), LEX_NO_STATE);
    a.accept.assign(static_cast<size_t>(n + 1), 0);
    a.token.assign(static_cast<size_t>(n + 1), -1);
    for (int s = 0; s < n; ++s) {
        const int o = ours(s);
        a.row_map[static_cast<size_t>(o)] = static_cast<int16_t>(o);
        for (int k = 0; k < d.nclasses; ++k) {
            int to = d.next[static_cast<size_t>(s) * static_cast<size_t>(d.nclasses) + static_cast<size_t>(k)];
            int16_t next = LEX_NO_STATE;
            if (to >= 0 && to < n) next = static_cast<int16_t>(ours(to));
            if (s == d.start && to >= 0 && to < n && d.accept[static_cast<size_t>(to)] == gram::DFA_SKIP)
                next = LEX_NO_STATE;  // a blank: skipped
            else if (s == d.start && to < 0)
                next = static_cast<int16_t>(undefined);
            a.next_state[static_cast<size_t>(o) * static_cast<size_t>(d.nclasses) + static_cast<size_t>(k)] = next;
        }
        int t = d.accept[static_cast<size_t>(s)];
        if (t >= 0) {
            a.accept[static_cast<size_t>(o)] = 4;
            a.token[static_cast<size_t>(o)] = t;
        }
    }
    a.row_map[static_cast<size_t>(undefined)] = static_cast<int16_t>(undefined);
    a.accept[static_cast<size_t>(undefined)] = 4;
    a.token[static_cast<size_t>(undefined)] = gram::UNDEF_TOKEN;
    a.tables = {n + 1, d.nclasses, a.class_map, a.row_map.data(), a.next_state.data(), a.accept.data(), accept_token,
                false};
    lex_use_tables(&a.tables);
    return true;
}

// The driver's tables from the grammar module's.
bool make_tables(const gram::Grammar &g, const gram::Tables &t) {
    pd.tokens = g.ntokens;
    pd.nonterminals = g.nnonterminals();
    pd.productions = static_cast<int>(g.productions.size());
    pd.states = static_cast<int>(t.states.size());
    if (pd.states >= PD_MAX_STATES || pd.productions >= PD_MAX_STATES) return false;
    for (int s = 0; s < g.ntokens; ++s) {
        const gram::Symbol &sym = g.symbols[static_cast<size_t>(s)];
        pd.token_names.push_back(s == gram::END_TOKEN ? "_EOI_" : sym.name);
        pd.token_matches.push_back(token_matches(sym, s));
        pd.precedence.push_back(sym.prec);
        pd.associativity.push_back(sym.assoc == gram::ASSOC_LEFT       ? 'l'
                                   : sym.assoc == gram::ASSOC_RIGHT    ? 'r'
                                   : sym.assoc == gram::ASSOC_NONASSOC ? 'n'
                                                                       : 0);
    }
    for (size_t s = static_cast<size_t>(g.ntokens); s < g.symbols.size(); ++s) pd.nonterminal_names.push_back(g.symbols[s].name);
    for (const gram::Production &p : g.productions) {
        pd.left.push_back(p.lhs - g.ntokens);
        pd.right.push_back(p.rhs);
        pd.production_precedence.push_back(p.prec);
    }
    pd.error_token = g.uses_error ? gram::ERROR_TOKEN : -1;
    pd.action.assign(static_cast<size_t>(pd.states) * static_cast<size_t>(pd.tokens), PD_NO_ENTRY);
    pd.go_to.assign(static_cast<size_t>(pd.states) * static_cast<size_t>(pd.nonterminals), PD_NO_ENTRY);
    for (size_t s = 0; s < t.states.size(); ++s) {
        const gram::State &st = t.states[s];
        for (size_t k = 0; k < st.actions.size() && k < static_cast<size_t>(pd.tokens); ++k) {
            const gram::Entry &e = st.actions[k];
            int16_t v = e.kind == 's'   ? static_cast<int16_t>(e.value)
                        : e.kind == 'r' ? static_cast<int16_t>(-e.value)
                        : e.kind == 'a' ? 0
                                        : PD_NO_ENTRY;
            pd.action[s * static_cast<size_t>(pd.tokens) + k] = v;
        }
        for (size_t k = 0; k < st.gotos.size() && k < static_cast<size_t>(pd.nonterminals); ++k)
            if (st.gotos[k].kind == 'g')
                pd.go_to[s * static_cast<size_t>(pd.nonterminals) + k] = static_cast<int16_t>(st.gotos[k].value);
    }
    return true;
}

// Each conflict no precedence settles, after the count: its state, its token, the shortest
// string of symbols that leads there, and the two items, the one kept first.
void tell_conflicts(const gram::Grammar &g, const gram::Tables &t) {
    for (size_t s = 0; s < t.states.size(); ++s)
        for (const gram::Conflict &c : t.states[s].conflicts) {
            if (c.rule != gram::SETTLED_DEFAULT) continue;
            std::string path;
            for (int symbol : gram::shortest_path(t, static_cast<int>(s)))
                path += " " + g.symbols[static_cast<size_t>(symbol)].name;
            const auto &items = t.states[s].items;
            auto item = [&](int k) {
                const gram::Item &it = items[static_cast<size_t>(k)];
                return gram::item_text(g, it.production, it.dot);
            };
            fprintf(stderr, "%s: state %zu on %s: %s conflict after:%s\n    kept:    %s\n    dropped: %s\n",
                    g.file.c_str(), s,
                    c.token == gram::END_TOKEN ? "_EOI_" : g.symbols[static_cast<size_t>(c.token)].name.c_str(),
                    c.reduce_reduce ? "reduce/reduce" : "shift/reduce", path.empty() ? " (nothing)" : path.c_str(),
                    item(c.item).c_str(), item(c.other).c_str());
        }
}

}  // namespace

bool pd_load(const char *file, bool top_down) {
    gram::Grammar g;
    int status = gram::read_file(file, g);
    for (const gram::Diagnostic &d : g.diagnostics) fprintf(stderr, "%s\n", gram::diagnostic_text(g, d).c_str());
    if (status != 0) return false;
    gram::Tables t;
    gram::Dfa d;
    if ((!top_down && gram::build_tables(g, t) != 0) || gram::build_lexer(g, d) != 0) {
        fprintf(stderr, "%s: the tables could not be built\n", file);
        return false;
    }
    if (std::string w = gram::conflicts_text(g, t); !w.empty() && !top_down) {
        fprintf(stderr, "%s\n", w.c_str());
        tell_conflicts(g, t);
    }
    pd.file = file;
    if (!make_tables(g, t) || !make_automaton(d) || (top_down && !pd_ll_tables(g))) {
        fprintf(stderr, "%s: the grammar is too large (more than %d states)\n", file, PD_MAX_STATES);
        return false;
    }
    return true;
}

int pd_rewrite(const char *file) {
    gram::Grammar g;
    int status = gram::read_file(file, g);
    for (const gram::Diagnostic &d : g.diagnostics) fprintf(stderr, "%s\n", gram::diagnostic_text(g, d).c_str());
    if (status != 0) return 1;
    std::string out = gram::rewrite_ll(g);
    if (fwrite(out.data(), 1, out.size(), stdout) != out.size() || fflush(stdout) != 0) {
        fprintf(stderr, "parsedbg: standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
