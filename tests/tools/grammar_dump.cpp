// grammar_dump: a grammar file's symbols, productions, diagnostics and LALR(1) tables as one
// JSON object on standard output, for the tests that compare them with bison's.
//     grammar_dump FILE            status 1 when the grammar has errors (diagnostics only then)
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "grammar/grammar.h"

using nlohmann::json;

namespace {

const std::string &name(const gram::Grammar &g, int symbol) { return g.symbols[static_cast<size_t>(symbol)].name; }

json tokens(const gram::Grammar &g, const gram::Bits &set) {
    json out = json::array();
    for (int t : set.list()) out.push_back(name(g, t));
    return out;
}

const char *settled_name(gram::Settled rule) {
    static const char *const names[] = {"precedence", "left", "right", "nonassoc", "default"};  // ORDER SETTLED
    return names[rule];
}

json state_json(const gram::Grammar &g, const gram::State &st) {
    json s;
    s["symbol"] = st.symbol < 0 ? json(nullptr) : json(name(g, st.symbol));
    json items = json::array();
    for (const gram::Item &it : st.items)
        items.push_back({{"production", it.production}, {"dot", it.dot}, {"kernel", it.kernel},
                         {"lookaheads", tokens(g, it.lookaheads)}});
    s["items"] = items;
    json actions = json::object();
    for (int t = 0; t < g.ntokens; ++t) {
        const gram::Entry &e = st.actions[static_cast<size_t>(t)];
        if (e.kind) actions[name(g, t)] = {std::string(1, e.kind), e.value, e.item};
    }
    s["actions"] = actions;
    json gotos = json::object();
    for (int n = 0; n < g.nnonterminals(); ++n) {
        const gram::Entry &e = st.gotos[static_cast<size_t>(n)];
        if (e.kind) gotos[name(g, g.ntokens + n)] = e.value;
    }
    s["gotos"] = gotos;
    json conflicts = json::array();
    for (const gram::Conflict &c : st.conflicts)
        conflicts.push_back({{"token", name(g, c.token)}, {"kind", c.reduce_reduce ? "reduce/reduce" : "shift/reduce"},
                             {"rule", settled_name(c.rule)}, {"chosen", c.chosen ? std::string(1, c.chosen) : "error"},
                             {"production", c.production}, {"dropped", c.dropped}, {"item", c.item}, {"other", c.other}});
    s["conflicts"] = conflicts;
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: grammar_dump FILE\n");
        return 2;
    }
    gram::Grammar g;
    int status = gram::read_file(argv[1], g);
    json out;
    json diags = json::array();
    for (const gram::Diagnostic &d : g.diagnostics) {
        diags.push_back({{"error", d.error}, {"line", d.line}, {"column", d.column}, {"message", d.message},
                         {"text", gram::diagnostic_text(g, d)}});
    }
    out["status"] = status;
    out["diagnostics"] = diags;
    if (status == 0) {
        json symbols = json::array();
        for (const gram::Symbol &s : g.symbols) symbols.push_back(s.name);
        out["symbols"] = symbols;
        out["ntokens"] = g.ntokens;
        out["start"] = name(g, g.start);
        json prods = json::array();
        for (const gram::Production &p : g.productions) {
            json rhs = json::array();
            for (int x : p.rhs) rhs.push_back(name(g, x));
            prods.push_back({{"lhs", name(g, p.lhs)}, {"rhs", rhs}, {"text", gram::production_text(g, static_cast<int>(&p - g.productions.data()))},
                             {"useful", p.useful}, {"line", p.line}});
        }
        out["productions"] = prods;
        gram::Tables t;
        gram::build_tables(g, t);
        json states = json::array();
        for (const gram::State &st : t.states) states.push_back(state_json(g, st));
        out["states"] = states;
        out["shift_reduce"] = t.shift_reduce;
        out["reduce_reduce"] = t.reduce_reduce;
        out["bison_final"] = t.bison_final;
        out["conflicts_text"] = gram::conflicts_text(g, t);
    }
    std::cout << out.dump(1) << "\n";
    return status;
}
