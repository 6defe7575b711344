// tables.cpp: the LALR(1) tables of a grammar, built as bison builds them, so that states,
// their numbers, lookaheads and the settling of conflicts all match bison's.
//
// Items are positions in one array of every right side (bison's ritem): a production's
// positions follow each other, the last one holding -1 - production. Internally production 0
// is $accept -> START $end, as in bison; the state reached by shifting $end is bison's final
// state, which the result leaves out (we accept on reducing production 0 on end of input).
//
// The LR(0) collection is built breadth-first: a state's closure is its kernel merged with
// the first items of the rules its nonterminals derive leftmost (sorted by position), and its
// successors are made in the order of their symbols' numbers. Lookaheads come from DeRemer and
// Pennello's relations (reads, includes, lookback) over the nonterminal transitions, solved by
// their digraph traversal, with token sets as bit rows sized at run time.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <unordered_map>

#include "grammar/grammar.h"

namespace gram {
namespace {

// Flat rows of bit sets: row r is words [r * width, (r + 1) * width).
struct BitRows {
    int width = 0;
    std::vector<uint64_t> words;

    void init(int rows, int bits) {
        width = (bits + 63) / 64;
        words.assign(static_cast<size_t>(rows) * static_cast<size_t>(width), 0);
    }
    uint64_t *row(int r) {
        return words.data() + static_cast<size_t>(r) * static_cast<size_t>(width);
    }
    const uint64_t *row(int r) const {
        return words.data() + static_cast<size_t>(r) * static_cast<size_t>(width);
    }
    void set(int r, int i) { row(r)[i >> 6] |= uint64_t{1} << (i & 63); }
    bool test(int r, int i) const { return (row(r)[i >> 6] >> (i & 63)) & 1; }
    void unite(int r, const uint64_t *from) {
        uint64_t *to = row(r);
        for (int k = 0; k < width; ++k) to[k] |= from[k];
    }
};

struct Builder {
    const Grammar &g;
    int ntokens, nsymbols, nprods;

    // The positions of every right side.
    std::vector<int> ritem;      // symbol at a position, or -1 - production at a rule's end
    std::vector<int> base;       // production -> its first position
    std::vector<int> item_prod;  // position -> production

    std::vector<bool> nullable;             // by symbol (false for tokens)
    std::vector<std::vector<int>> derives;  // nonterminal index -> its productions
    BitRows fderives;                       // nonterminal index -> productions begun leftmost

    // The LR(0) collection.
    std::vector<std::vector<int>> kernels;                // state -> kernel positions, sorted
    std::vector<std::vector<int>> itemsets;               // state -> closure positions, sorted
    std::vector<int> accessing;                           // state -> its symbol, -1 for state 0
    std::vector<std::vector<std::pair<int, int>>> trans;  // state -> (symbol, state) by symbol
    std::vector<std::vector<int>> reductions;             // state -> productions, in order
    int final_state = -1;

    // Lookaheads.
    std::vector<int> goto_from, goto_symbol, goto_to;  // nonterminal transitions
    std::vector<std::vector<int>> goto_index;          // state -> per transition, -1 for a token
    std::vector<int> red_base;                         // state -> its first reduction slot
    BitRows la;                                        // reduction slot -> lookaheads
    std::vector<int> item_base;                        // state -> its first item slot
    BitRows item_la;                                   // item slot -> the item's lookaheads

    explicit Builder(const Grammar &gr)
        : g(gr),
          ntokens(gr.ntokens),
          nsymbols(static_cast<int>(gr.symbols.size())),
          nprods(static_cast<int>(gr.productions.size())) {}

    int nt(int symbol) const { return symbol - ntokens; }
    int target(int state, int symbol) const;
    int transition_index(int state, int symbol) const;
    void positions();
    void leftmost();
    void closure(const std::vector<int> &kernel, std::vector<int> &out) const;
    void lr0();
    void lookaheads();
};

// The rule positions, nullable, and the productions of each nonterminal.
void Builder::positions() {
    for (int p = 0; p < nprods; ++p) {
        const Production &pr = g.productions[static_cast<size_t>(p)];
        base.push_back(static_cast<int>(ritem.size()));
        for (int s : pr.rhs) ritem.push_back(s), item_prod.push_back(p);
        if (p == 0) ritem.push_back(END_TOKEN), item_prod.push_back(0);
        ritem.push_back(-1 - p), item_prod.push_back(p);
    }
    derives.assign(static_cast<size_t>(nsymbols - ntokens), {});
    for (int p = 0; p < nprods; ++p) {
        const Production &pr = g.productions[static_cast<size_t>(p)];
        if (pr.useful) derives[static_cast<size_t>(nt(pr.lhs))].push_back(p);
    }
    nullable.assign(static_cast<size_t>(nsymbols), false);
    for (bool changed = true; changed;) {
        changed = false;
        for (int p = 0; p < nprods; ++p) {
            const Production &pr = g.productions[static_cast<size_t>(p)];
            if (!pr.useful || nullable[static_cast<size_t>(pr.lhs)]) continue;
            if (std::all_of(pr.rhs.begin(), pr.rhs.end(),
                            [&](int s) { return nullable[static_cast<size_t>(s)]; }))
                nullable[static_cast<size_t>(pr.lhs)] = changed = true;
        }
    }
}

// fderives: for each nonterminal, every production of the nonterminals that can begin it
// (itself included), as bison's closure uses them.
void Builder::leftmost() {
    const int n = nsymbols - ntokens;
    BitRows firsts;  // nonterminal -> nonterminals beginning it, reflexive and transitive
    firsts.init(n, n);
    for (int a = 0; a < n; ++a) {
        firsts.set(a, a);
        for (int p : derives[static_cast<size_t>(a)]) {
            const auto &rhs = g.productions[static_cast<size_t>(p)].rhs;
            if (!rhs.empty() && !g.is_token(rhs[0])) firsts.set(a, nt(rhs[0]));
        }
    }
    // Warshall's transitive closure on rows.
    for (int k = 0; k < n; ++k)
        for (int a = 0; a < n; ++a)
            if (firsts.test(a, k)) firsts.unite(a, firsts.row(k));
    fderives.init(n, nprods);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            if (firsts.test(a, b))
                for (int p : derives[static_cast<size_t>(b)]) fderives.set(a, p);
}

// The closure of a kernel: its positions merged with those of the rules it begins, sorted.
void Builder::closure(const std::vector<int> &kernel, std::vector<int> &out) const {
    std::vector<uint64_t> rules(static_cast<size_t>(fderives.width), 0);
    for (int i : kernel) {
        int s = ritem[static_cast<size_t>(i)];
        if (s >= ntokens) {
            const uint64_t *row = fderives.row(nt(s));
            for (int k = 0; k < fderives.width; ++k) rules[static_cast<size_t>(k)] |= row[k];
        }
    }
    out.clear();
    size_t k = 0;
    for (size_t w = 0; w < rules.size(); ++w)
        for (uint64_t bits = rules[w]; bits; bits &= bits - 1) {
            int p = static_cast<int>(w * 64) + std::countr_zero(bits);
            int pos = base[static_cast<size_t>(p)];
            while (k < kernel.size() && kernel[k] < pos) out.push_back(kernel[k++]);
            out.push_back(pos);
        }
    while (k < kernel.size()) out.push_back(kernel[k++]);
}

struct KernelHash {
    size_t operator()(const std::vector<int> &v) const {
        size_t h = v.size();
        for (int x : v) h = h * 1000003u ^ static_cast<size_t>(x);
        return h;
    }
};

void Builder::lr0() {
    std::unordered_map<std::vector<int>, int, KernelHash> known;
    kernels.push_back({base[0]});
    accessing.push_back(-1);
    known.emplace(kernels[0], 0);
    std::vector<std::vector<int>> kernel_of(static_cast<size_t>(nsymbols));
    std::vector<int> symbols;
    for (size_t s = 0; s < kernels.size(); ++s) {
        std::vector<int> items;
        closure(kernels[s], items);
        symbols.clear();
        std::vector<int> reds;
        for (int i : items) {
            int x = ritem[static_cast<size_t>(i)];
            if (x < 0) {
                reds.push_back(-1 - x);
                continue;
            }
            if (kernel_of[static_cast<size_t>(x)].empty()) symbols.push_back(x);
            kernel_of[static_cast<size_t>(x)].push_back(i + 1);
        }
        std::sort(symbols.begin(), symbols.end());
        std::vector<std::pair<int, int>> out;
        for (int x : symbols) {
            std::vector<int> &k = kernel_of[static_cast<size_t>(x)];
            auto [it, added] = known.emplace(k, static_cast<int>(kernels.size()));
            if (added) {
                kernels.push_back(k);
                accessing.push_back(x);
            }
            out.emplace_back(x, it->second);
            k.clear();
        }
        itemsets.push_back(std::move(items));
        trans.push_back(std::move(out));
        reductions.push_back(std::move(reds));
    }
    // The final state: the one whose kernel is $accept -> START $end .
    for (size_t s = 0; s < kernels.size(); ++s)
        if (kernels[s].size() == 1 && kernels[s][0] == base[0] + 2)
            final_state = static_cast<int>(s);
}

// The state reached from a state by a symbol, or -1.
int Builder::target(int state, int symbol) const {
    int k = transition_index(state, symbol);
    return k < 0 ? -1 : trans[static_cast<size_t>(state)][static_cast<size_t>(k)].second;
}

int Builder::transition_index(int state, int symbol) const {
    const auto &t = trans[static_cast<size_t>(state)];
    auto it = std::lower_bound(t.begin(), t.end(), std::make_pair(symbol, -1));
    return it != t.end() && it->first == symbol ? static_cast<int>(it - t.begin()) : -1;
}

// The digraph traversal: F(x) = F(x) ∪ F(y) for every edge x -> y, strongly connected
// components sharing one set.
struct Digraph {
    const std::vector<std::vector<int>> &edges;
    BitRows &f;
    std::vector<int> n, stack;

    Digraph(const std::vector<std::vector<int>> &e, BitRows &sets)
        : edges(e), f(sets), n(e.size(), 0) {}

    void run() {
        for (size_t x = 0; x < edges.size(); ++x)
            if (n[x] == 0 && !edges[x].empty()) traverse(static_cast<int>(x));
    }

    void traverse(int x) {
        stack.push_back(x);
        const int d = static_cast<int>(stack.size());
        n[static_cast<size_t>(x)] = d;
        for (int y : edges[static_cast<size_t>(x)]) {
            if (n[static_cast<size_t>(y)] == 0) traverse(y);
            n[static_cast<size_t>(x)] =
                std::min(n[static_cast<size_t>(x)], n[static_cast<size_t>(y)]);
            f.unite(x, f.row(y));
        }
        if (n[static_cast<size_t>(x)] == d)
            for (;;) {
                int top = stack.back();
                stack.pop_back();
                n[static_cast<size_t>(top)] = INT32_MAX;
                if (top == x) break;
                std::copy(f.row(x), f.row(x) + f.width, f.row(top));
            }
    }
};

void Builder::lookaheads() {
    const int nstates = static_cast<int>(kernels.size());
    goto_index.resize(static_cast<size_t>(nstates));
    for (int s = 0; s < nstates; ++s) {
        goto_index[static_cast<size_t>(s)].assign(trans[static_cast<size_t>(s)].size(), -1);
        for (size_t k = 0; k < trans[static_cast<size_t>(s)].size(); ++k) {
            auto [x, to] = trans[static_cast<size_t>(s)][k];
            if (x < ntokens) continue;
            goto_index[static_cast<size_t>(s)][k] = static_cast<int>(goto_from.size());
            goto_from.push_back(s), goto_symbol.push_back(x), goto_to.push_back(to);
        }
    }
    const int ngotos = static_cast<int>(goto_from.size());
    red_base.resize(static_cast<size_t>(nstates) + 1);
    for (int s = 0; s < nstates; ++s)
        red_base[static_cast<size_t>(s) + 1] =
            red_base[static_cast<size_t>(s)] +
            static_cast<int>(reductions[static_cast<size_t>(s)].size());

    // Direct reads, and reads through nullable nonterminals.
    BitRows follow;
    follow.init(ngotos, ntokens);
    std::vector<std::vector<int>> edges(static_cast<size_t>(ngotos));
    for (int x = 0; x < ngotos; ++x) {
        int r = goto_to[static_cast<size_t>(x)];
        for (size_t k = 0; k < trans[static_cast<size_t>(r)].size(); ++k) {
            int y = trans[static_cast<size_t>(r)][k].first;
            if (y < ntokens)
                follow.set(x, y);
            else if (nullable[static_cast<size_t>(y)])
                edges[static_cast<size_t>(x)].push_back(goto_index[static_cast<size_t>(r)][k]);
        }
    }
    Digraph(edges, follow).run();

    // Includes and lookback.
    for (auto &e : edges) e.clear();
    std::vector<std::vector<int>> lookback(
        static_cast<size_t>(red_base[static_cast<size_t>(nstates)]));
    std::vector<int> path;
    for (int y = 0; y < ngotos; ++y) {
        for (int p : derives[static_cast<size_t>(nt(goto_symbol[static_cast<size_t>(y)]))]) {
            const auto &rhs = g.productions[static_cast<size_t>(p)].rhs;
            path.assign(1, goto_from[static_cast<size_t>(y)]);
            for (int s : rhs) path.push_back(target(path.back(), s));
            const auto &reds = reductions[static_cast<size_t>(path.back())];
            int slot =
                red_base[static_cast<size_t>(path.back())] +
                static_cast<int>(std::lower_bound(reds.begin(), reds.end(), p) - reds.begin());
            lookback[static_cast<size_t>(slot)].push_back(y);
            for (size_t i = rhs.size(); i-- > 0;) {
                int s = rhs[i];
                if (s < ntokens) break;
                int from = path[i];
                int x = goto_index[static_cast<size_t>(from)]
                                  [static_cast<size_t>(transition_index(from, s))];
                edges[static_cast<size_t>(x)].push_back(y);
                if (!nullable[static_cast<size_t>(s)]) break;
            }
        }
    }
    Digraph(edges, follow).run();

    la.init(red_base[static_cast<size_t>(nstates)], ntokens);
    for (size_t slot = 0; slot < lookback.size(); ++slot)
        for (int y : lookback[slot]) la.unite(static_cast<int>(slot), follow.row(y));

    // Every item's lookaheads: an item A -> x . y of state q takes FOLLOW(p, A) from each state
    // p that reaches q by x (the lookback of a completed item, stopped half-way).
    item_base.resize(static_cast<size_t>(nstates) + 1);
    for (int s = 0; s < nstates; ++s)
        item_base[static_cast<size_t>(s) + 1] =
            item_base[static_cast<size_t>(s)] +
            static_cast<int>(itemsets[static_cast<size_t>(s)].size());
    item_la.init(item_base[static_cast<size_t>(nstates)], ntokens);
    auto slot_of = [&](int state, int pos) {
        const auto &items = itemsets[static_cast<size_t>(state)];
        return item_base[static_cast<size_t>(state)] +
               static_cast<int>(std::lower_bound(items.begin(), items.end(), pos) - items.begin());
    };
    for (int y = 0; y < ngotos; ++y)
        for (int p : derives[static_cast<size_t>(nt(goto_symbol[static_cast<size_t>(y)]))]) {
            int st = goto_from[static_cast<size_t>(y)], pos = base[static_cast<size_t>(p)];
            for (;;) {
                item_la.unite(slot_of(st, pos), follow.row(y));
                int x = ritem[static_cast<size_t>(pos)];
                if (x < 0) break;
                st = target(st, x), ++pos;
            }
        }
    // $accept's items, which no goto reaches: followed by the end of input.
    item_la.set(slot_of(0, base[0]), END_TOKEN);
    item_la.set(slot_of(target(0, ritem[static_cast<size_t>(base[0])]), base[0] + 1), END_TOKEN);
}

// ---------------------------------------------------------------------------------------------
// Actions and conflicts, settled as bison settles them.
// ---------------------------------------------------------------------------------------------

struct Settler {
    const Grammar &g;
    Builder &b;
    Tables &t;
    std::vector<int> number;  // internal state -> ours (-1 for the final state)

    // The index in our item list of a position of state s.
    std::vector<std::unordered_map<int, int>> item_at;

    Settler(const Grammar &gr, Builder &bu, Tables &ta) : g(gr), b(bu), t(ta) {}

    void state(int s);
    void items(int s);
};

// Our items of a state: the kernel first, then the closure's, each with its lookaheads.
void Settler::items(int s) {
    State &out = t.states[static_cast<size_t>(number[static_cast<size_t>(s)])];
    auto &at = item_at[static_cast<size_t>(s)];
    const auto &kernel = b.kernels[static_cast<size_t>(s)];
    auto add = [&](int pos, bool kernel_item) {
        int p = b.item_prod[static_cast<size_t>(pos)];
        int dot = pos - b.base[static_cast<size_t>(p)];
        Item it{p, dot, kernel_item, Bits(g.ntokens)};
        const auto &items = b.itemsets[static_cast<size_t>(s)];
        int slot =
            b.item_base[static_cast<size_t>(s)] +
            static_cast<int>(std::lower_bound(items.begin(), items.end(), pos) - items.begin());
        std::copy(b.item_la.row(slot), b.item_la.row(slot) + b.item_la.width,
                  it.lookaheads.words.begin());
        at.emplace(pos, static_cast<int>(out.items.size()));
        out.items.push_back(std::move(it));
    };
    for (int pos : kernel) add(pos, true);
    out.nkernel = static_cast<int>(kernel.size());
    for (int pos : b.itemsets[static_cast<size_t>(s)])
        if (!std::binary_search(kernel.begin(), kernel.end(), pos)) add(pos, false);
}

void Settler::state(int s) {
    State &out = t.states[static_cast<size_t>(number[static_cast<size_t>(s)])];
    const int ntokens = g.ntokens;
    out.symbol = b.accessing[static_cast<size_t>(s)];
    out.actions.assign(static_cast<size_t>(ntokens), Entry{});
    out.gotos.assign(static_cast<size_t>(g.nnonterminals()), Entry{});
    const auto &at = item_at[static_cast<size_t>(s)];
    const auto &reds = b.reductions[static_cast<size_t>(s)];
    const int first = b.red_base[static_cast<size_t>(s)];

    // The first item of the state with each symbol after its dot.
    std::vector<int> item_of(g.symbols.size(), -1);
    for (int pos : b.itemsets[static_cast<size_t>(s)]) {
        int x = b.ritem[static_cast<size_t>(pos)];
        if (x >= 0 && item_of[static_cast<size_t>(x)] < 0)
            item_of[static_cast<size_t>(x)] = at.at(pos);
    }
    auto red_item = [&](size_t r) {
        int p = reds[r];
        return at.at(b.base[static_cast<size_t>(p)] +
                     static_cast<int>(g.productions[static_cast<size_t>(p)].rhs.size()));
    };

    // Shifts: bit set of tokens shifted (a disabled shift leaves it).
    Bits shifts(ntokens);
    for (auto [x, to] : b.trans[static_cast<size_t>(s)]) {
        if (x < ntokens) shifts.set(x);
        int ours = number[static_cast<size_t>(to)];
        if (x >= ntokens)
            out.gotos[static_cast<size_t>(x - ntokens)] = {'g', ours,
                                                           item_of[static_cast<size_t>(x)], -1};
        else if (ours >= 0)
            out.actions[static_cast<size_t>(x)] = {'s', ours, item_of[static_cast<size_t>(x)], -1};
        else
            out.actions[static_cast<size_t>(x)] = {'a', 0, item_of[static_cast<size_t>(x)], -1};
        if (ours >= 0) out.transitions.emplace_back(x, ours);
    }
    std::vector<Bits> la;
    for (size_t r = 0; r < reds.size(); ++r) {
        la.emplace_back(ntokens);
        std::copy(b.la.row(first + static_cast<int>(r)),
                  b.la.row(first + static_cast<int>(r)) + b.la.width, la[r].words.begin());
    }
    std::vector<int> decided(static_cast<size_t>(ntokens), -1);  // conflict deciding a token
    Bits errors(ntokens);  // tokens %nonassoc made an error: no reduction on them applies either

    // Precedence first, reductions in order, each against the shifts still standing.
    for (size_t r = 0; r < reds.size(); ++r) {
        const Production &p = g.productions[static_cast<size_t>(reds[r])];
        if (p.prec == 0 || !la[r].intersects(shifts)) continue;
        for (int tok : la[r].list()) {
            const Symbol &ts = g.symbols[static_cast<size_t>(tok)];
            if (!shifts.test(tok) || ts.prec == 0) continue;
            Conflict c{tok,
                       false,
                       SETTLED_PRECEDENCE,
                       's',
                       item_of[static_cast<size_t>(tok)],
                       red_item(r),
                       reds[r],
                       -1};
            if (ts.prec < p.prec)
                c.chosen = 'r';
            else if (ts.prec == p.prec) {
                if (ts.assoc == ASSOC_PRECEDENCE) continue;  // no associativity: left unsettled
                c.rule = ts.assoc == ASSOC_LEFT    ? SETTLED_LEFT
                         : ts.assoc == ASSOC_RIGHT ? SETTLED_RIGHT
                                                   : SETTLED_NONASSOC;
                c.chosen = ts.assoc == ASSOC_LEFT ? 'r' : ts.assoc == ASSOC_RIGHT ? 's' : 0;
            }
            if (c.chosen == 'r') std::swap(c.item, c.other);
            if (c.chosen != 's') shifts.reset(tok);
            if (c.chosen != 'r') la[r].reset(tok);
            if (c.chosen == 0) errors.set(tok);
            if (decided[static_cast<size_t>(tok)] < 0)
                decided[static_cast<size_t>(tok)] = static_cast<int>(out.conflicts.size());
            out.conflicts.push_back(c);
        }
    }
    // Then what is left: shift over reduce, the earlier production of two. Counted as bison
    // counts them: a shift/reduce per token, a reduce/reduce per reduction after the first.
    for (int tok = 0; tok < ntokens; ++tok) {
        Entry &e = out.actions[static_cast<size_t>(tok)];
        int kept = -1;  // the first reduction on the token
        for (size_t r = 0; r < reds.size(); ++r) {
            if (!la[r].test(tok)) continue;
            if (kept < 0) {
                kept = static_cast<int>(r);
                if (!shifts.test(tok)) continue;
                ++t.shift_reduce;
                out.conflicts.push_back({tok, false, SETTLED_DEFAULT, 's',
                                         item_of[static_cast<size_t>(tok)], red_item(r), reds[r],
                                         -1});
            } else {
                ++t.reduce_reduce;
                out.conflicts.push_back({tok, true, SETTLED_DEFAULT, errors.test(tok) ? '\0' : 'r',
                                         red_item(static_cast<size_t>(kept)), red_item(r),
                                         reds[static_cast<size_t>(kept)], reds[r]});
            }
            if (decided[static_cast<size_t>(tok)] < 0)
                decided[static_cast<size_t>(tok)] = static_cast<int>(out.conflicts.size()) - 1;
        }
        if (!shifts.test(tok))
            e = kept < 0 || errors.test(tok) ? Entry{}
                                             : Entry{'r', reds[static_cast<size_t>(kept)],
                                                     red_item(static_cast<size_t>(kept)), -1};
        e.conflict = decided[static_cast<size_t>(tok)];
    }
    // The conflicts in token order, as the header promises.
    std::vector<int> order(out.conflicts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int c) {
        return out.conflicts[static_cast<size_t>(a)].token <
               out.conflicts[static_cast<size_t>(c)].token;
    });
    std::vector<int> where(order.size());
    std::vector<Conflict> sorted;
    for (size_t i = 0; i < order.size(); ++i)
        where[static_cast<size_t>(order[i])] = static_cast<int>(i),
        sorted.push_back(out.conflicts[static_cast<size_t>(order[i])]);
    out.conflicts = std::move(sorted);
    for (Entry &e : out.actions)
        if (e.conflict >= 0) e.conflict = where[static_cast<size_t>(e.conflict)];
}

}  // namespace

int build_tables(const Grammar &g, Tables &t) {
    t = Tables{};
    if (g.errors || g.productions.empty()) return 1;
    Builder b(g);
    b.positions();
    b.leftmost();
    b.lr0();
    b.lookaheads();
    const int nstates = static_cast<int>(b.kernels.size());
    Settler st(g, b, t);
    st.number.resize(static_cast<size_t>(nstates));
    for (int s = 0; s < nstates; ++s)
        st.number[static_cast<size_t>(s)] = s == b.final_state                       ? -1
                                            : s < b.final_state || b.final_state < 0 ? s
                                                                                     : s - 1;
    t.bison_final = b.final_state;
    t.states.resize(static_cast<size_t>(nstates - (b.final_state >= 0 ? 1 : 0)));
    st.item_at.resize(static_cast<size_t>(nstates));
    for (int s = 0; s < nstates; ++s)
        if (s != b.final_state) st.items(s);
    for (int s = 0; s < nstates; ++s)
        if (s != b.final_state) st.state(s);
    return 0;
}

std::string conflicts_text(const Grammar &g, const Tables &t) {
    if (t.shift_reduce == 0 && t.reduce_reduce == 0) return "";
    std::string text = g.file + ": conflicts: ";
    if (t.shift_reduce) text += std::to_string(t.shift_reduce) + " shift/reduce";
    if (t.shift_reduce && t.reduce_reduce) text += ", ";
    if (t.reduce_reduce) text += std::to_string(t.reduce_reduce) + " reduce/reduce";
    return text;
}

std::vector<int> shortest_path(const Tables &t, int state) {
    std::vector<int> parent(t.states.size(), -1);
    std::vector<int> queue{0};
    parent[0] = 0;
    for (size_t q = 0; q < queue.size() && parent[static_cast<size_t>(state)] < 0; ++q)
        for (auto [x, to] : t.states[static_cast<size_t>(queue[q])].transitions)
            if (to >= 0 && parent[static_cast<size_t>(to)] < 0) {
                parent[static_cast<size_t>(to)] = queue[q];
                queue.push_back(to);
            }
    std::vector<int> path;
    if (state != 0 && parent[static_cast<size_t>(state)] < 0) return path;
    for (int s = state; s != 0; s = parent[static_cast<size_t>(s)])
        path.push_back(t.states[static_cast<size_t>(s)].symbol);
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace gram
