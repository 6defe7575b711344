// rewrite.cpp: a grammar transformed toward LL(1) and written back as a grammar file. Three
// steps, each told in a comment of the file: precedence declarations made into layers of
// nonterminals where a nonterminal relies on them (e : e '+' e | e '*' e | ...), left
// recursion removed by the textbook algorithm (indirect recursion first substituted away in the
// nonterminals' order, then each immediate one turned into a right-recursive tail e_tail), and
// left factoring of common prefixes (the rests in e_rest). Mid-rule actions, which derive only
// the empty string, are left out; so are actions, which the file never had for us. The first
// line says whether the result is LL(1), and what is left when it is not.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "grammar/grammar.h"

namespace gram {
namespace {

using Alt = std::vector<std::string>;

constexpr size_t MAX_ALTERNATIVES = 20000;  // substitution stops growing the grammar here

struct Work {
    std::set<std::string> tokens;                // names as rules write them
    std::vector<std::string> order;              // nonterminals, in the order written
    std::map<std::string, std::vector<Alt>> alts;
    std::set<std::string> names;                 // every name in use
    std::vector<std::string> steps;              // one comment per step
    std::set<std::string> still_ranked;          // operators of nonterminals left unlayered

    size_t size() const {
        size_t n = 0;
        for (const auto &[a, v] : alts) n += v.size();
        return n;
    }

    // A new nonterminal's name: base, or base2, base3... when that one is taken.
    std::string fresh(const std::string &base) {
        std::string name = base;
        for (int k = 2; names.count(name); ++k) name = base + std::to_string(k);
        names.insert(name);
        return name;
    }

    void add_after(const std::string &after, const std::string &name) {
        auto at = std::find(order.begin(), order.end(), after);
        order.insert(at == order.end() ? at : at + 1, name);
    }
};

std::string words(const Alt &alt) {
    std::string text;
    for (const std::string &s : alt) {
        if (!text.empty()) text += ' ';
        text += s;
    }
    return text.empty() ? "%empty" : text;
}

void add_unique(std::vector<Alt> &to, const Alt &alt) {
    if (std::find(to.begin(), to.end(), alt) == to.end()) to.push_back(alt);
}

// ---------------------------------------------------------------------------------------------
// Precedence into layers.
// ---------------------------------------------------------------------------------------------

void layer(const Grammar &g, Work &w) {
    const std::vector<std::string> nonterminals = w.order;
    for (const std::string &e : nonterminals) {
        struct Binary {
            std::string op;
            int prec;
            Assoc assoc;
        };
        std::vector<Binary> binary;
        std::vector<std::pair<Alt, int>> unary;  // (alternative, its level)
        std::vector<Alt> rest;
        bool layerable = true;
        for (size_t p = 1; p < g.productions.size(); ++p) {
            const Production &pr = g.productions[p];
            if (g.symbols[static_cast<size_t>(pr.lhs)].name != e) continue;
            Alt alt;
            for (int x : pr.rhs)
                if (g.symbols[static_cast<size_t>(x)].name.rfind("$@", 0) != 0 && g.symbols[static_cast<size_t>(x)].name.rfind("@", 0) != 0)
                    alt.push_back(g.symbols[static_cast<size_t>(x)].name);
            bool ends_left = !alt.empty() && alt.front() == e, ends_right = !alt.empty() && alt.back() == e;
            if (alt.size() == 3 && ends_left && ends_right && w.tokens.count(alt[1]) && pr.prec > 0)
                binary.push_back({alt[1], pr.prec, pr.assoc});
            else if (alt.size() == 2 && (ends_left != ends_right) && pr.prec > 0)
                unary.push_back({alt, pr.prec});
            else if (ends_left || ends_right)
                layerable = false;  // e.g. e : e '?' e ':' e, which no layer shapes
            else
                rest.push_back(alt);
        }
        if (binary.empty()) continue;
        std::vector<int> levels;
        for (const Binary &b : binary)
            if (std::find(levels.begin(), levels.end(), b.prec) == levels.end()) levels.push_back(b.prec);
        std::sort(levels.begin(), levels.end());
        for (const auto &[alt, prec] : unary)
            if (prec <= levels.back()) layerable = false;  // a unary operator looser than a binary one
        if (!layerable) {
            for (const Binary &b : binary) w.still_ranked.insert(b.op);
            for (const auto &[alt, prec] : unary)
                for (const std::string &x : alt)
                    if (w.tokens.count(x)) w.still_ranked.insert(x);
            w.steps.push_back("precedence: " + e + " is left as it is (an operator no layer shapes)");
            continue;
        }
        // Layer 0 is e itself, the loosest operators; the last holds the operands.
        std::vector<std::string> layers{e};
        std::string after = e;
        for (size_t i = 1; i <= levels.size(); ++i) {
            layers.push_back(w.fresh(e + "_" + std::to_string(i)));
            w.add_after(after, layers.back());
            after = layers.back();
        }
        std::string told = "precedence of";
        for (size_t i = 0; i < levels.size(); ++i) {
            const std::string &me = layers[i], &next = layers[i + 1];
            std::vector<Alt> mine;
            for (const Binary &b : binary) {
                if (b.prec != levels[i]) continue;
                told += " " + b.op;
                if (b.assoc == ASSOC_RIGHT) mine.push_back({next, b.op, me});
                else if (b.assoc == ASSOC_NONASSOC) mine.push_back({next, b.op, next});
                else mine.push_back({me, b.op, next});
            }
            mine.push_back({next});
            w.alts[me] = mine;
        }
        const std::string &atom = layers.back();
        std::vector<Alt> atoms = rest;
        for (auto [alt, prec] : unary) {
            for (std::string &s : alt)
                if (s == e) s = atom;
            atoms.push_back(alt);
        }
        w.alts[atom] = atoms;
        told += " made into layers of " + e + ":";
        for (const std::string &l : layers) told += " " + l;
        told += " (each binds tighter than the one before; the last holds the operands)";
        w.steps.push_back(told);
    }
}

// ---------------------------------------------------------------------------------------------
// Left recursion.
// ---------------------------------------------------------------------------------------------

// Whether a begins, through first symbols only, with b.
bool begins_with(const Work &w, const std::string &a, const std::string &b) {
    std::set<std::string> seen{a};
    std::vector<std::string> todo{a};
    while (!todo.empty()) {
        std::string x = todo.back();
        todo.pop_back();
        auto it = w.alts.find(x);
        if (it == w.alts.end()) continue;
        for (const Alt &alt : it->second) {
            if (alt.empty() || w.tokens.count(alt[0])) continue;
            if (alt[0] == b) return true;
            if (seen.insert(alt[0]).second) todo.push_back(alt[0]);
        }
    }
    return false;
}

// In the order of nonterminals given (the file's, or its reverse).
void remove_left_recursion(Work &w, std::vector<std::string> nonterminals) {
    for (size_t i = 0; i < nonterminals.size(); ++i) {
        const std::string &a = nonterminals[i];
        std::vector<Alt> &alts = w.alts[a];
        for (size_t j = 0; j < i; ++j) {
            const std::string &b = nonterminals[j];
            if (!begins_with(w, b, a)) continue;  // no cycle through b: nothing to undo
            bool any = std::any_of(alts.begin(), alts.end(), [&](const Alt &alt) { return !alt.empty() && alt[0] == b; });
            if (!any) continue;
            if (w.size() > MAX_ALTERNATIVES) {
                w.steps.push_back("left recursion: substitution stopped at " + std::to_string(MAX_ALTERNATIVES) + " alternatives");
                return;
            }
            std::vector<Alt> out;
            for (const Alt &alt : alts) {
                if (alt.empty() || alt[0] != b) {
                    add_unique(out, alt);
                    continue;
                }
                for (const Alt &by : w.alts[b]) {
                    Alt joined = by;
                    joined.insert(joined.end(), alt.begin() + 1, alt.end());
                    add_unique(out, joined);
                }
            }
            alts = out;
            w.steps.push_back("left recursion: " + b + " substituted where it begins " + a + " (" + a + " and " + b +
                              " begin with each other)");
        }
        std::vector<Alt> recursive, others;
        for (const Alt &alt : alts) {
            if (alt.size() == 1 && alt[0] == a) continue;  // a : a adds nothing
            if (!alt.empty() && alt[0] == a) recursive.push_back(Alt(alt.begin() + 1, alt.end()));
            else others.push_back(alt);
        }
        if (recursive.empty()) {
            alts = others;
            continue;
        }
        std::string tail = w.fresh(a + "_tail");
        w.add_after(a, tail);
        std::vector<Alt> mine, tails;
        for (Alt alt : others) {
            alt.push_back(tail);
            mine.push_back(alt);
        }
        for (Alt alt : recursive) {
            alt.push_back(tail);
            tails.push_back(alt);
        }
        tails.push_back({});
        w.alts[a] = mine;
        w.alts[tail] = tails;
        std::string told = "left recursion of " + a + " removed: " + a + " : ";
        for (size_t k = 0; k < mine.size(); ++k) told += (k ? " | " : "") + words(mine[k]);
        told += " ; " + tail + " : ";
        for (size_t k = 0; k < tails.size(); ++k) told += (k ? " | " : "") + words(tails[k]);
        w.steps.push_back(told);
    }
}

// ---------------------------------------------------------------------------------------------
// Left factoring.
// ---------------------------------------------------------------------------------------------

void left_factor(Work &w) {
    for (bool changed = true; changed;) {
        changed = false;
        const std::vector<std::string> nonterminals = w.order;
        for (const std::string &a : nonterminals) {
            std::vector<Alt> &alts = w.alts[a];
            for (size_t i = 0; i < alts.size() && !changed; ++i) {
                if (alts[i].empty()) continue;
                std::vector<size_t> group;
                for (size_t k = i; k < alts.size(); ++k)
                    if (!alts[k].empty() && alts[k][0] == alts[i][0]) group.push_back(k);
                if (group.size() < 2) continue;
                size_t common = alts[i].size();
                for (size_t k : group) {
                    size_t n = 0;
                    while (n < common && n < alts[k].size() && alts[k][n] == alts[i][n]) ++n;
                    common = n;
                }
                Alt prefix(alts[i].begin(), alts[i].begin() + static_cast<long>(common));
                std::string rest = w.fresh(a + "_rest");
                w.add_after(a, rest);
                std::vector<Alt> rests, out;
                for (size_t k = 0; k < alts.size(); ++k) {
                    if (std::find(group.begin(), group.end(), k) != group.end()) {
                        add_unique(rests, Alt(alts[k].begin() + static_cast<long>(common), alts[k].end()));
                        if (k == group[0]) {
                            Alt joined = prefix;
                            joined.push_back(rest);
                            out.push_back(joined);
                        }
                    } else {
                        out.push_back(alts[k]);
                    }
                }
                // An empty rest goes last, so that where a conflict stays (the dangling else) the
                // longer alternative is the one kept: the else goes to the nearer if.
                std::stable_partition(rests.begin(), rests.end(), [](const Alt &r) { return !r.empty(); });
                alts = out;
                w.alts[rest] = rests;
                w.steps.push_back("left factoring: the alternatives of " + a + " that begin with " + words(prefix) +
                                  " share it; what follows is " + rest);
                changed = true;
            }
            if (changed) break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The file.
// ---------------------------------------------------------------------------------------------

// A comment's text with no "*/" in it.
std::string commented(std::string text) {
    for (size_t at; (at = text.find("*/")) != std::string::npos;) text.replace(at, 2, "* /");
    return text;
}

// The tokens the rules still name, as the file declared them (an alias under a made-up name),
// then the precedence levels of the operators of a nonterminal left unlayered, lowest first
// (the layers replace the others).
std::string declarations(const Grammar &g, const Work &w) {
    std::set<std::string> named;
    for (const std::string &a : w.order)
        for (const Alt &alt : w.alts.at(a)) named.insert(alt.begin(), alt.end());
    std::string out;
    int alias = 0;
    std::map<int, std::pair<Assoc, std::string>> levels;
    for (int t = 3; t < g.ntokens; ++t) {
        const Symbol &s = g.symbols[static_cast<size_t>(t)];
        if (!named.count(s.name)) continue;
        if (s.form == FORM_NAME) out += "%token " + s.name + "\n";
        else if (s.form == FORM_PATTERN) out += "%token " + s.name + " /" + s.text + "/\n";
        else if (s.form == FORM_ALIAS) {
            std::string name;
            do name = "ALIAS_" + std::to_string(++alias);
            while (w.names.count(name));
            out += "%token " + name + " " + s.name + "\n";
        }
        if (s.prec > 0 && w.still_ranked.count(s.name)) {
            levels[s.prec].first = s.assoc;
            levels[s.prec].second += " " + s.name;
        }
    }
    for (const auto &[level, decl] : levels)
        out += std::string(decl.first == ASSOC_LEFT      ? "%left"
                           : decl.first == ASSOC_RIGHT   ? "%right"
                           : decl.first == ASSOC_NONASSOC ? "%nonassoc"
                                                          : "%precedence") +
               decl.second + "\n";
    return out;
}

std::string rules(const Work &w) {
    std::string out;
    for (const std::string &a : w.order) {
        auto it = w.alts.find(a);
        if (it == w.alts.end() || it->second.empty()) continue;
        std::string pad(a.size(), ' ');
        for (size_t k = 0; k < it->second.size(); ++k)
            out += (k ? pad + " | " : a + " : ") + words(it->second[k]) + "\n";
        out += pad + " ;\n";
    }
    return out;
}

// Nonterminals the start symbol no longer reaches (substituted away) are left out.
void prune(Work &w, const std::string &start) {
    std::set<std::string> seen{start};
    std::vector<std::string> todo{start};
    while (!todo.empty()) {
        std::string x = todo.back();
        todo.pop_back();
        for (const Alt &alt : w.alts[x])
            for (const std::string &s : alt)
                if (!w.tokens.count(s) && seen.insert(s).second) todo.push_back(s);
    }
    std::vector<std::string> kept;
    for (const std::string &a : w.order) {
        if (seen.count(a)) kept.push_back(a);
        else w.steps.push_back(a + " is no longer used: left out");
    }
    w.order = kept;
}

Work transform(const Grammar &g, bool reverse) {
    Work w;
    for (int t = 0; t < g.ntokens; ++t) w.tokens.insert(g.symbols[static_cast<size_t>(t)].name);
    for (const Symbol &s : g.symbols) w.names.insert(s.name);
    for (size_t p = 1; p < g.productions.size(); ++p) {
        const Production &pr = g.productions[p];
        const std::string &lhs = g.symbols[static_cast<size_t>(pr.lhs)].name;
        if (lhs.rfind("$@", 0) == 0 || lhs.rfind("@", 0) == 0) continue;  // a mid-rule action
        Alt alt;
        for (int x : pr.rhs) {
            const std::string &name = g.symbols[static_cast<size_t>(x)].name;
            if (name.rfind("$@", 0) != 0 && name.rfind("@", 0) != 0) alt.push_back(name);
        }
        if (!w.alts.count(lhs)) w.order.push_back(lhs);
        add_unique(w.alts[lhs], alt);
    }
    layer(g, w);
    std::vector<std::string> order = w.order;
    if (reverse) std::reverse(order.begin(), order.end());
    remove_left_recursion(w, order);
    left_factor(w);
    prune(w, g.symbols[static_cast<size_t>(g.start)].name);
    return w;
}

// Whether a rewritten grammar is LL(1), in words, and its count of conflicts and cycles.
std::string verdict(const Grammar &g, const std::string &body, size_t *faults) {
    Grammar again;
    if (read_text(g.file, body, again) != 0) {
        *faults = SIZE_MAX;
        return "not LL(1): the rewritten grammar does not load";
    }
    LlTable t;
    build_ll_table(again, t);
    *faults = t.conflicts.size() + t.left_recursion.size();
    if (*faults == 0) return "LL(1) now";
    std::string text = "not LL(1) yet: " + std::to_string(t.conflicts.size()) + (t.conflicts.size() == 1 ? " conflict" : " conflicts");
    size_t shown = 0;
    for (const LlConflict &k : t.conflicts) {
        if (shown++ == 8) {
            text += ", ...";
            break;
        }
        text += (shown == 1 ? " (" : ", ") + again.symbols[static_cast<size_t>(k.nonterminal + again.ntokens)].name +
                " on " + again.symbols[static_cast<size_t>(k.token)].name;
    }
    if (!t.conflicts.empty()) text += ")";
    if (!t.left_recursion_productions.empty())
        text += "; left recursion left: " + left_recursion_text(again, t.left_recursion_productions[0]);
    return text;
}

}  // namespace

std::string rewrite_ll(const Grammar &g) {
    // Indirect recursion is substituted away in the file's order of nonterminals and in its
    // reverse; the better result is kept (LL(1), or fewer faults; the file's order on a tie).
    std::string best, best_verdict;
    size_t best_faults = SIZE_MAX;
    std::vector<std::string> best_steps;
    for (bool reverse : {false, true}) {
        Work w = transform(g, reverse);
        std::string body = declarations(g, w) + "%start " + g.symbols[static_cast<size_t>(g.start)].name + "\n%%\n" + rules(w);
        size_t faults = 0;
        std::string v = verdict(g, body, &faults);
        if (best.empty() || faults < best_faults) {
            best = body, best_verdict = v, best_faults = faults, best_steps = w.steps;
            if (reverse) best_steps.insert(best_steps.begin(), "left recursion: nonterminals taken last to first");
        }
    }
    std::string out = "/* " + commented(g.file + " rewritten toward LL(1): " + best_verdict) + " */\n";
    if (best_steps.empty()) out += "/* nothing to do: no precedence layers, left recursion or common prefixes */\n";
    for (const std::string &step : best_steps) out += "/* " + commented(step) + " */\n";
    return out + best;
}

}  // namespace gram
