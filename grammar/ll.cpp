// ll.cpp: the LL(1) table of a grammar, every cell two or more productions claim (with why, in
// words), and the cycles of left recursion. The sets are taken over every production, those of
// unreachable nonterminals too, as the debugger's own facts take them from the description.
#include <algorithm>
#include <map>

#include "grammar/grammar.h"

namespace gram {
namespace {

// FIRST of a right side and whether all of it can derive the empty string.
Bits first_of(const Grammar &g, const Sets &s, const std::vector<int> &rhs, bool *nullable) {
    Bits first(g.ntokens);
    for (int x : rhs) {
        if (g.is_token(x)) {
            first.set(x);
            *nullable = false;
            return first;
        }
        first.unite(s.first[static_cast<size_t>(x - g.ntokens)]);
        if (!s.nullable[static_cast<size_t>(x - g.ntokens)]) {
            *nullable = false;
            return first;
        }
    }
    *nullable = true;
    return first;
}

std::string right_text(const Grammar &g, int p) {
    std::string text;
    for (int x : g.productions[static_cast<size_t>(p)].rhs) {
        if (!text.empty()) text += ' ';
        text += g.symbols[static_cast<size_t>(x)].name;
    }
    return text.empty() ? "\u03b5" : text;
}

std::string number(int p) { return "(" + std::to_string(p) + ")"; }

// Why productions p (kept) and q both claim the cell of nonterminal n and token t, each by
// FIRST ('f') or by being nullable with t in FOLLOW ('F').
std::string pair_reason(const Grammar &g, int n, int t, int p, char why_p, int q, char why_q) {
    const std::string &tok = g.symbols[static_cast<size_t>(t)].name;
    const std::string follow = "FOLLOW(" + g.symbols[static_cast<size_t>(n + g.ntokens)].name + ")";
    auto empty = [&](int r) {
        return number(r) + (g.productions[static_cast<size_t>(r)].rhs.empty() ? " is empty" : " can be empty");
    };
    auto begins = [&](int r) {
        const auto &rhs = g.productions[static_cast<size_t>(r)].rhs;
        return number(r) + (!rhs.empty() && rhs[0] == t ? " begins with " : " can begin with ") + tok;
    };
    if (why_p == 'f' && why_q == 'f')
        return "both " + number(p) + " and " + number(q) + " can begin with " + tok + ": FIRST(" + right_text(g, p) +
               ") and FIRST(" + right_text(g, q) + ") both hold " + tok;
    if (why_p == 'F' && why_q == 'F')
        return "both " + number(p) + " and " + number(q) + " can be empty and " + tok + " is in " + follow;
    int e = why_p == 'F' ? p : q, b = why_p == 'F' ? q : p;
    return empty(e) + " and " + tok + " is in " + follow + ", but " + begins(b);
}

// The edges of "can begin with": a -> b when a production of a has b after nullable symbols
// only; the first such production for each edge.
std::vector<std::map<int, int>> left_edges(const Grammar &g, const Sets &s) {
    std::vector<std::map<int, int>> edges(static_cast<size_t>(g.nnonterminals()));
    for (size_t p = 0; p < g.productions.size(); ++p) {
        const Production &pr = g.productions[p];
        for (int x : pr.rhs) {
            if (g.is_token(x)) break;
            edges[static_cast<size_t>(pr.lhs - g.ntokens)].emplace(x - g.ntokens, static_cast<int>(p));
            if (!s.nullable[static_cast<size_t>(x - g.ntokens)]) break;
        }
    }
    return edges;
}

// One cycle for each nonterminal that begins one of its own productions, and one shortest
// cycle for each larger group of nonterminals that reach each other that way (through its
// lowest-numbered member).
std::vector<std::vector<int>> find_cycles(const std::vector<std::map<int, int>> &edges) {
    const int n = static_cast<int>(edges.size());
    std::vector<std::vector<bool>> reach(static_cast<size_t>(n), std::vector<bool>(static_cast<size_t>(n), false));
    for (int a = 0; a < n; ++a) {
        std::vector<int> todo{a};
        while (!todo.empty()) {
            int x = todo.back();
            todo.pop_back();
            for (const auto &[y, p] : edges[static_cast<size_t>(x)])
                if (!reach[static_cast<size_t>(a)][static_cast<size_t>(y)]) {
                    reach[static_cast<size_t>(a)][static_cast<size_t>(y)] = true;
                    todo.push_back(y);
                }
        }
    }
    std::vector<std::vector<int>> cycles;
    std::vector<bool> grouped(static_cast<size_t>(n), false);
    for (int a = 0; a < n; ++a) {
        if (edges[static_cast<size_t>(a)].count(a)) cycles.push_back({a});
        if (grouped[static_cast<size_t>(a)]) continue;
        std::vector<int> group;
        for (int b = 0; b < n; ++b)
            if (b != a && reach[static_cast<size_t>(a)][static_cast<size_t>(b)] && reach[static_cast<size_t>(b)][static_cast<size_t>(a)]) group.push_back(b);
        if (group.empty()) continue;
        for (int b : group) grouped[static_cast<size_t>(b)] = true;
        // Breadth first from a, within the group, back to a without the edge a -> a.
        std::vector<int> from(static_cast<size_t>(n), -1);
        std::vector<int> queue{a};
        int last = -1;
        for (size_t i = 0; i < queue.size() && last < 0; ++i) {
            int x = queue[i];
            for (const auto &[y, p] : edges[static_cast<size_t>(x)]) {
                if (y == a && x != a) {
                    last = x;
                    break;
                }
                if (y != a && from[static_cast<size_t>(y)] < 0 && reach[static_cast<size_t>(y)][static_cast<size_t>(a)]) {
                    from[static_cast<size_t>(y)] = x;
                    queue.push_back(y);
                }
            }
        }
        std::vector<int> cycle;
        for (int x = last; x != a; x = from[static_cast<size_t>(x)]) cycle.push_back(x);
        cycle.push_back(a);
        std::reverse(cycle.begin(), cycle.end());
        cycles.push_back(cycle);
    }
    return cycles;
}

}  // namespace

int build_ll_table(const Grammar &g, LlTable &t) {
    Grammar every = g;
    for (Production &p : every.productions) p.useful = true;
    t.sets = compute_sets(every);
    const int nn = g.nnonterminals();
    t.ntokens = g.ntokens;
    t.sets.follow[0].set(END_TOKEN);  // $accept: the whole input
    if (g.start >= 0) t.sets.follow[static_cast<size_t>(g.start - g.ntokens)].set(END_TOKEN);
    const size_t cells = static_cast<size_t>(nn) * static_cast<size_t>(g.ntokens);
    t.cells.assign(cells, -1);
    t.why.assign(cells, 0);
    std::map<size_t, std::vector<std::pair<int, char>>> claims;  // cells claimed twice or more
    for (size_t p = 0; p < g.productions.size(); ++p) {
        const Production &pr = g.productions[p];
        const int n = pr.lhs - g.ntokens;
        bool nullable = false;
        const Bits first = first_of(g, t.sets, pr.rhs, &nullable);
        auto claim = [&](int x, char why) {
            size_t c = static_cast<size_t>(n) * static_cast<size_t>(g.ntokens) + static_cast<size_t>(x);
            if (t.cells[c] < 0) t.cells[c] = static_cast<int>(p), t.why[c] = why;
            else claims[c].push_back({static_cast<int>(p), why});
        };
        for (int x : first.list()) claim(x, 'f');
        if (nullable)
            for (int x : t.sets.follow[static_cast<size_t>(n)].list())
                if (!first.test(x)) claim(x, 'F');
    }
    for (const auto &[c, others] : claims) {
        LlConflict k;
        k.nonterminal = static_cast<int>(c / static_cast<size_t>(g.ntokens));
        k.token = static_cast<int>(c % static_cast<size_t>(g.ntokens));
        k.productions.push_back(t.cells[c]);
        bool all_first = t.why[c] == 'f';
        for (const auto &[q, why] : others) {
            k.productions.push_back(q);
            all_first &= why == 'f';
            if (!k.reason.empty()) k.reason += "; ";
            k.reason += pair_reason(g, k.nonterminal, k.token, t.cells[c], t.why[c], q, why);
        }
        k.kind = all_first ? LL_FIRST_FIRST : LL_FIRST_FOLLOW;
        t.conflicts.push_back(k);
    }
    const auto edges = left_edges(g, t.sets);
    t.left_recursion = find_cycles(edges);
    for (const std::vector<int> &cycle : t.left_recursion) {
        std::vector<int> made;
        for (size_t i = 0; i < cycle.size(); ++i)
            made.push_back(edges[static_cast<size_t>(cycle[i])].at(cycle[(i + 1) % cycle.size()]));
        t.left_recursion_productions.push_back(made);
    }
    return 0;
}

std::string left_recursion_text(const Grammar &g, const std::vector<int> &productions) {
    std::string text;
    for (int p : productions) {
        if (!text.empty()) text += ", ";
        text += production_text(g, p);
    }
    return text;
}

std::string ll_conflicts_text(const Grammar &g, const LlTable &t) {
    if (t.conflicts.empty() && t.left_recursion.empty()) return "";
    std::string text = g.file + ": not LL(1): " + std::to_string(t.conflicts.size()) +
                       (t.conflicts.size() == 1 ? " conflict" : " conflicts");
    if (!t.left_recursion.empty())
        text += ", " + std::to_string(t.left_recursion.size()) + " left recursion" + (t.left_recursion.size() == 1 ? "" : "s");
    for (const LlConflict &k : t.conflicts) {
        text += "\n" + g.file + ": " + (k.kind == LL_FIRST_FIRST ? "first/first" : "first/follow") + " conflict in " +
                g.symbols[static_cast<size_t>(k.nonterminal + g.ntokens)].name + " on " +
                g.symbols[static_cast<size_t>(k.token)].name + ", " + number(k.productions[0]) + " kept: " + k.reason;
    }
    for (const std::vector<int> &made : t.left_recursion_productions)
        text += "\n" + g.file + ": left recursion: " + left_recursion_text(g, made);
    return text;
}

}  // namespace gram
