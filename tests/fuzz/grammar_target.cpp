// grammar_target.cpp: the grammar module on arbitrary bytes as a grammar file: the reader
// never crashes and reports every fault with a place in the text; a grammar it accepts gets
// tables whose every entry points at a real state, production and item, and a token DFA whose
// every transition stays inside it; its LL(1) table's cells and conflicts name productions of
// their own rows, and its rewrite toward LL(1) reads back without an error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "grammar/grammar.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

void check_tables(const gram::Grammar &g, const gram::Tables &t) {
    const int nstates = static_cast<int>(t.states.size());
    const int nprods = static_cast<int>(g.productions.size());
    for (const gram::State &st : t.states) {
        const int nitems = static_cast<int>(st.items.size());
        check(st.nkernel >= 1 && st.nkernel <= nitems);
        for (const gram::Entry &e : st.actions) {
            if (e.kind == 's') check(e.value > 0 && e.value < nstates);
            if (e.kind == 'r' || e.kind == 'a') check(e.value >= 0 && e.value < nprods);
            if (e.kind) check(e.item >= 0 && e.item < nitems);
            check(e.conflict < static_cast<int>(st.conflicts.size()));
        }
        for (const gram::Entry &e : st.gotos)
            if (e.kind) check(e.value > 0 && e.value < nstates && e.item >= 0 && e.item < nitems);
        for (const gram::Conflict &c : st.conflicts)
            check(c.item >= 0 && c.item < nitems && c.other >= 0 && c.other < nitems);
    }
}

void check_dfa(const gram::Dfa &d) {
    for (int to : d.next) check(to == gram::DFA_NONE || (to >= 0 && to < d.nstates()));
    for (int c : d.class_of) check(c >= 0 && c < d.nclasses);
}

void check_ll(const gram::Grammar &g, const gram::LlTable &t) {
    const int nn = g.nnonterminals();
    check(static_cast<int>(t.cells.size()) == nn * g.ntokens);
    auto own = [&](int n, int p) {
        return p >= 0 && p < static_cast<int>(g.productions.size()) && g.productions[static_cast<size_t>(p)].lhs == n + g.ntokens;
    };
    for (int n = 0; n < nn; ++n)
        for (int k = 0; k < g.ntokens; ++k)
            if (int p = t.select(n, k); p >= 0) check(own(n, p));
    for (const gram::LlConflict &c : t.conflicts) {
        check(c.productions.size() >= 2 && c.productions[0] == t.select(c.nonterminal, c.token));
        for (int p : c.productions) check(own(c.nonterminal, p));
    }
    check(t.left_recursion.size() == t.left_recursion_productions.size());
    for (size_t i = 0; i < t.left_recursion.size(); ++i)
        for (size_t k = 0; k < t.left_recursion[i].size(); ++k)
            check(own(t.left_recursion[i][k], t.left_recursion_productions[i][k]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    gram::Grammar g;
    int status = gram::read_text("fuzz.y", text, g);
    check(status == (g.errors ? 1 : 0));
    int lines = 1;
    for (char c : text) lines += c == '\n';
    for (const gram::Diagnostic &d : g.diagnostics) check(d.line >= 1 && d.line <= lines && d.column >= 1);
    if (status != 0) return 0;
    gram::Tables t;
    check(gram::build_tables(g, t) == 0);
    check_tables(g, t);
    gram::Dfa d;
    if (gram::build_lexer(g, d) == 0) check_dfa(d);
    gram::LlTable ll;
    check(gram::build_ll_table(g, ll) == 0);
    check_ll(g, ll);
    gram::Grammar again;
    check(gram::read_text("rewritten.y", gram::rewrite_ll(g), again) == 0);
    return 0;
}
