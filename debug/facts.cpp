// facts.cpp: where every entry of the program's parse table comes from, worked out at start-up
// from the productions of yy_grammar (never typed in): for a bottom-up table the LR(0) items of
// every state with their LALR(1) lookaheads, the item behind each entry and the shift/reduce
// conflicts that precedence and associativity settle; for a top-down table nullable, FIRST,
// FOLLOW and whether each entry comes from FIRST or from FOLLOW.
//
// Symbols of a right side are told apart by name: a token name, a nonterminal name, or else an
// action symbol, which derives the empty string. Token sets are bit sets over token codes.
//
// Bottom-up states are built as the LR(0) collection from production 0's item; lookaheads are
// spread over it until nothing changes (closure within a state, goto to the next), which gives
// the LALR(1) sets. The states are then numbered as the program's table numbers them, by
// following its shifts and gotos from state 0, so that a fact and a table row name one state.
#include <algorithm>
#include <cstring>
#include <map>

#include "debug/env.h"

static const DbgGrammar &G = yy_grammar;

namespace {

enum SymbolKind { TOKEN, NONTERMINAL, ACTION };
struct Symbol {
    SymbolKind kind;
    int index;  // token code or nonterminal number; -1 for an action
};

// Every production's left side and right side as symbols.
struct Productions {
    std::vector<int> left;
    std::vector<std::vector<Symbol>> right;
};

Symbol classify(const char *name) {
    for (int t = 0; t < G.tokens; ++t)
        if (strcmp(name, yy_token_names[t]) == 0) return {TOKEN, t};
    for (int n = 0; n < G.nonterminals; ++n)
        if (strcmp(name, G.nonterminal_names[n]) == 0) return {NONTERMINAL, n};
    return {ACTION, -1};
}

const Productions &productions() {
    static Productions P;
    if (P.left.empty())
        for (int p = 0; p < G.productions; ++p) {
            const char *const *names = nullptr;
            int n = G.right(p, &names);
            std::vector<Symbol> rhs;
            for (int i = 0; i < n; ++i) rhs.push_back(classify(names[i]));
            P.left.push_back(G.left(p));
            P.right.push_back(rhs);
        }
    return P;
}

// Nullable and FIRST of every nonterminal, to a fixed point.
void first_sets(std::vector<bool> &nullable, std::vector<DbgTokenSet> &first) {
    const Productions &P = productions();
    nullable.assign(static_cast<size_t>(G.nonterminals), false);
    first.assign(static_cast<size_t>(G.nonterminals), DbgTokenSet{});
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t p = 0; p < P.left.size(); ++p) {
            const auto a = static_cast<size_t>(P.left[p]);
            bool all_nullable = true;
            for (const Symbol &s : P.right[p]) {
                if (s.kind == ACTION) continue;
                if (s.kind == TOKEN ? first[a].add(s.index) : first[a].merge(first[static_cast<size_t>(s.index)]))
                    changed = true;
                if (s.kind == TOKEN || !nullable[static_cast<size_t>(s.index)]) {
                    all_nullable = false;
                    break;
                }
            }
            if (all_nullable && !nullable[a]) nullable[a] = true, changed = true;
        }
    }
}

// FIRST of the symbols from position `from` of a right side; *nullable whether they all derive
// the empty string.
DbgTokenSet first_of(const std::vector<Symbol> &rhs, size_t from, const std::vector<bool> &nullable,
                     const std::vector<DbgTokenSet> &first, bool *all_nullable) {
    DbgTokenSet set;
    for (size_t i = from; i < rhs.size(); ++i) {
        const Symbol &s = rhs[i];
        if (s.kind == ACTION) continue;
        if (s.kind == TOKEN) {
            *all_nullable = false;
            set.add(s.index);
            return set;
        }
        set.merge(first[static_cast<size_t>(s.index)]);
        if (!nullable[static_cast<size_t>(s.index)]) {
            *all_nullable = false;
            return set;
        }
    }
    *all_nullable = true;
    return set;
}

// ---------------------------------------------------------------------------------------------
// Bottom-up.
// ---------------------------------------------------------------------------------------------

// The symbol after the dot of an item, or null when the item is complete.
const Symbol *after_dot(int production, int dot) {
    const auto &rhs = productions().right[static_cast<size_t>(production)];
    return static_cast<size_t>(dot) < rhs.size() ? &rhs[static_cast<size_t>(dot)] : nullptr;
}

bool same_symbol(const Symbol &a, const Symbol &b) { return a.kind == b.kind && a.index == b.index; }

// Every nonterminal's productions, in order.
const std::vector<std::vector<int>> &productions_of() {
    static std::vector<std::vector<int>> of;
    if (of.empty()) {
        const Productions &P = productions();
        of.resize(static_cast<size_t>(G.nonterminals));
        for (size_t p = 0; p < P.left.size(); ++p) of[static_cast<size_t>(P.left[p])].push_back(static_cast<int>(p));
    }
    return of;
}

// The kernel items first, then the closure's in the order they are found.
std::vector<DbgItem> closure(const std::vector<DbgItem> &kernel) {
    const auto &of = productions_of();
    std::vector<DbgItem> items = kernel;
    std::vector<bool> known(productions().left.size(), false);  // an item (p, 0) is in
    for (const DbgItem &it : kernel)
        if (it.dot == 0) known[static_cast<size_t>(it.production)] = true;
    for (size_t i = 0; i < items.size(); ++i) {
        const Symbol *s = after_dot(items[i].production, items[i].dot);
        if (!s || s->kind != NONTERMINAL) continue;
        for (int p : of[static_cast<size_t>(s->index)]) {
            if (known[static_cast<size_t>(p)]) continue;
            known[static_cast<size_t>(p)] = true;
            items.push_back({p, 0, false, {}});
        }
    }
    return items;
}

// Index of the item (production, dot) in a state, or -1.
int find_item(const std::vector<DbgItem> &items, int production, int dot) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].production == production && items[i].dot == dot) return static_cast<int>(i);
    return -1;
}

// One state of the LR(0) collection and its transitions, by symbol, to other states.
struct Built {
    std::vector<DbgItem> items;
    std::vector<std::pair<Symbol, int>> go;
};

// The LR(0) collection, in the order its states are found.
std::vector<Built> lr0_states() {
    std::vector<Built> states;
    states.push_back({closure({{0, 0, true, {}}}), {}});
    for (size_t s = 0; s < states.size(); ++s) {
        std::vector<Symbol> seen;
        for (size_t i = 0; i < states[s].items.size(); ++i) {
            const DbgItem it = states[s].items[i];
            const Symbol *x = after_dot(it.production, it.dot);
            if (!x || x->kind == ACTION) continue;
            if (std::any_of(seen.begin(), seen.end(), [&](const Symbol &y) { return same_symbol(*x, y); }))
                continue;
            seen.push_back(*x);
            std::vector<DbgItem> kernel;
            for (const DbgItem &j : states[s].items) {
                const Symbol *y = after_dot(j.production, j.dot);
                if (y && same_symbol(*x, *y)) kernel.push_back({j.production, j.dot + 1, true, {}});
            }
            int target = -1;
            for (size_t t = 0; t < states.size() && target < 0; ++t) {
                size_t k = 0;
                while (k < states[t].items.size() && states[t].items[k].kernel) ++k;
                if (k != kernel.size()) continue;
                bool equal = std::all_of(kernel.begin(), kernel.end(), [&](const DbgItem &a) {
                    return find_item(states[t].items, a.production, a.dot) >= 0;
                });
                if (equal) target = static_cast<int>(t);
            }
            if (target < 0) {
                target = static_cast<int>(states.size());
                states.push_back({closure(kernel), {}});
            }
            states[s].go.emplace_back(*x, target);
        }
    }
    return states;
}

// Spreads the lookaheads, starting from end of input after production 0, until they settle.
void spread_lookaheads(std::vector<Built> &states) {
    std::vector<bool> nullable;
    std::vector<DbgTokenSet> first;
    first_sets(nullable, first);
    const Productions &P = productions();
    states[0].items[0].lookaheads = DbgTokenSet::of(0);
    for (bool changed = true; changed;) {
        changed = false;
        auto add = [&](DbgItem &it, const DbgTokenSet &set) {
            if (it.lookaheads.merge(set)) changed = true;
        };
        for (Built &st : states) {
            for (size_t i = 0; i < st.items.size(); ++i) {
                const DbgItem it = st.items[i];
                const Symbol *x = after_dot(it.production, it.dot);
                if (!x) continue;
                if (x->kind == NONTERMINAL) {
                    bool rest_nullable = false;
                    DbgTokenSet set = first_of(P.right[static_cast<size_t>(it.production)],
                                               static_cast<size_t>(it.dot) + 1, nullable, first, &rest_nullable);
                    if (rest_nullable) set.merge(it.lookaheads);
                    for (DbgItem &j : st.items)
                        if (j.dot == 0 && P.left[static_cast<size_t>(j.production)] == x->index) add(j, set);
                }
                for (const auto &[symbol, target] : st.go)
                    if (same_symbol(symbol, *x)) {
                        auto &items = states[static_cast<size_t>(target)].items;
                        add(items[static_cast<size_t>(find_item(items, it.production, it.dot + 1))], it.lookaheads);
                    }
            }
        }
    }
}

// The program's number of each built state, found by following its own table from state 0:
// -1 where the table has no way there.
std::vector<int> table_numbers(const std::vector<Built> &states) {
    std::vector<int> number(states.size(), -1);
    number[0] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t s = 0; s < states.size(); ++s) {
            if (number[s] < 0) continue;
            for (const auto &[symbol, target] : states[s].go) {
                int n = 0, to = -1;
                if (symbol.kind == TOKEN && G.action(number[s], symbol.index, &n) == 's') to = n;
                if (symbol.kind == NONTERMINAL && G.go_to) to = G.go_to(number[s], symbol.index);
                if (to >= 0 && number[static_cast<size_t>(target)] < 0) {
                    number[static_cast<size_t>(target)] = to;
                    changed = true;
                }
            }
        }
    }
    return number;
}

// The precedence of a production: the program's when it gives them, else that of its last
// token that has one.
int production_precedence(int p) {
    if (G.production_precedence) return G.production_precedence[p];
    const auto &rhs = productions().right[static_cast<size_t>(p)];
    for (auto s = rhs.rbegin(); s != rhs.rend(); ++s)
        if (s->kind == TOKEN && G.precedence && G.precedence[s->index]) return G.precedence[s->index];
    return 0;
}

// The entries of one state: reasons and conflicts, from its items.
void state_entries(const Built &st, DbgLrState &out, const std::vector<int> &number) {
    out.actions.assign(static_cast<size_t>(G.tokens), DbgLrEntry{});
    out.gotos.assign(static_cast<size_t>(G.nonterminals), DbgLrEntry{});
    auto target = [&](const Symbol &x) {
        for (const auto &[symbol, t] : st.go)
            if (same_symbol(symbol, x)) return number[static_cast<size_t>(t)];
        return -1;
    };
    for (int t = 0; t < G.tokens; ++t) {
        DbgLrEntry shift, reduce;
        std::vector<int> others;  // further productions whose completed items have t
        for (const DbgItem &it : st.items) {
            const Symbol *x = after_dot(it.production, it.dot);
            if (x && x->kind == TOKEN && x->index == t && shift.kind == 0)
                shift = {'s', target(*x), it.production, it.dot};
            if (x || !it.lookaheads.has(t)) continue;
            DbgLrEntry r = {it.production == 0 ? 'a' : 'r', it.production, it.production, it.dot};
            if (reduce.kind == 0) {
                reduce = r;
            } else if (it.production < reduce.production) {  // the earlier production is kept
                others.push_back(reduce.production);
                reduce = r;
            } else {
                others.push_back(it.production);
            }
        }
        DbgLrEntry &e = out.actions[static_cast<size_t>(t)];
        e = shift.kind ? shift : reduce;
        // Two reductions: the earlier production, no rule settles it; one conflict for each
        // production dropped, as yacc counts them.
        std::sort(others.begin(), others.end());
        for (int other : others)
            out.conflicts.push_back({t, -1, reduce.production, false, DBG_SETTLED_NOT, other, false});
        if (!shift.kind || !reduce.kind) continue;
        DbgConflict c{t, shift.value, reduce.production, true, DBG_SETTLED_NOT, -1, false};
        int tp = G.precedence ? G.precedence[t] : 0, pp = production_precedence(reduce.production);
        if (tp && pp && tp != pp) {
            c.shift_chosen = tp > pp;
            c.rule = DBG_SETTLED_PRECEDENCE;
        } else if (tp && pp) {
            char a = G.associativity ? G.associativity[t] : 0;
            c.shift_chosen = a == 'r';
            c.error = a == 'n';
            c.rule = DBG_SETTLED_ASSOCIATIVITY;
        }
        if (c.error) e = DbgLrEntry{};
        else if (!c.shift_chosen) e = reduce;
        out.conflicts.push_back(c);
    }
    for (int n = 0; n < G.nonterminals; ++n)
        for (const DbgItem &it : st.items) {
            const Symbol *x = after_dot(it.production, it.dot);
            if (x && x->kind == NONTERMINAL && x->index == n) {
                out.gotos[static_cast<size_t>(n)] = {'g', target(*x), it.production, it.dot};
                break;
            }
        }
}

DbgLrFacts build_lr() {
    std::vector<Built> states = lr0_states();
    spread_lookaheads(states);
    std::vector<int> number = table_numbers(states);
    // States the table cannot reach keep numbers after its own, so none is lost.
    int next = G.rows;
    for (int &n : number)
        if (n < 0) n = next++;
    DbgLrFacts f;
    f.states.resize(static_cast<size_t>(std::max(next, G.rows)));
    for (size_t s = 0; s < states.size(); ++s) {
        DbgLrState &out = f.states[static_cast<size_t>(number[s])];
        out.items = states[s].items;
        state_entries(states[s], out, number);
    }
    return f;
}

// ---------------------------------------------------------------------------------------------
// Top-down.
// ---------------------------------------------------------------------------------------------

DbgLlFacts build_ll() {
    DbgLlFacts f;
    first_sets(f.nullable, f.first);
    const Productions &P = productions();
    f.follow.assign(static_cast<size_t>(G.nonterminals), DbgTokenSet{});
    f.follow[0] = DbgTokenSet::of(0);  // the start symbol is followed by the end of input
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t p = 0; p < P.left.size(); ++p) {
            const auto &rhs = P.right[p];
            for (size_t i = 0; i < rhs.size(); ++i) {
                if (rhs[i].kind != NONTERMINAL) continue;
                bool rest_nullable = false;
                DbgTokenSet set = first_of(rhs, i + 1, f.nullable, f.first, &rest_nullable);
                if (rest_nullable) set.merge(f.follow[static_cast<size_t>(P.left[p])]);
                if (f.follow[static_cast<size_t>(rhs[i].index)].merge(set)) changed = true;
            }
        }
    }
    f.entries.assign(static_cast<size_t>(G.nonterminals),
                     std::vector<DbgLlEntry>(static_cast<size_t>(G.tokens)));
    for (size_t p = 0; p < P.left.size(); ++p) {
        bool nullable = false;
        DbgTokenSet first = first_of(P.right[p], 0, f.nullable, f.first, &nullable);
        auto &row = f.entries[static_cast<size_t>(P.left[p])];
        for (int t = 0; t < G.tokens; ++t) {
            DbgLlEntry &e = row[static_cast<size_t>(t)];
            char why = first.has(t) ? 'f' : nullable && f.follow[static_cast<size_t>(P.left[p])].has(t) ? 'F' : 0;
            if (!why) continue;
            if (e.production >= 0) ++f.conflicts;  // two productions for one entry: not LL(1)
            else e = {static_cast<int>(p), why};
        }
    }
    return f;
}

}  // namespace

const DbgLrFacts &dbg_lr_facts() {
    static const DbgLrFacts facts = build_lr();
    return facts;
}

const DbgLlFacts &dbg_ll_facts() {
    static const DbgLlFacts facts = build_ll();
    return facts;
}

std::string dbg_item_text(int production, int dot) {
    const char *const *names = nullptr;
    int n = G.right(production, &names);
    std::string text = std::string(G.nonterminal_names[G.left(production)]) + " ->";
    for (int i = 0; i <= n; ++i) {
        if (i == dot) text += " .";
        if (i < n) text += std::string(" ") + names[i];
    }
    return text;
}

std::string dbg_production_text(int production) {
    const char *const *names = nullptr;
    int n = G.right(production, &names);
    std::string text = std::string(G.nonterminal_names[G.left(production)]) + " ->";
    for (int i = 0; i < n; ++i) text += std::string(" ") + names[i];
    return n == 0 ? text + " \u03b5" : text;  // an empty right side shows as epsilon
}

std::vector<int> dbg_token_list(const DbgTokenSet &set) {
    std::vector<int> list;
    for (int t = 0; t < G.tokens; ++t)
        if (set.has(t)) list.push_back(t);
    return list;
}
