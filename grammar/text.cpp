// text.cpp: the small pieces every user of a grammar needs: token sets, the texts of
// diagnostics, productions and items, and nullable, FIRST and FOLLOW.
#include <bit>

#include "grammar/grammar.h"

namespace gram {

// Ors o in word by word and reports whether a bit was new, which is what lets the loops in
// compute_sets stop. o must have at least as many words as this set, since the loop indexes both
// by this set's size.
bool Bits::unite(const Bits &o) {
    bool changed = false;
    for (size_t i = 0; i < words.size(); ++i) {
        uint64_t w = words[i] | o.words[i];
        changed |= w != words[i];
        words[i] = w;
    }
    return changed;
}

bool Bits::intersects(const Bits &o) const {
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] & o.words[i]) return true;
    return false;
}

bool Bits::empty() const {
    for (uint64_t w : words)
        if (w) return false;
    return true;
}

int Bits::count() const {
    int n = 0;
    for (uint64_t w : words) n += std::popcount(w);
    return n;
}

// Members come out in ascending order: countr_zero finds the lowest set bit and w &= w - 1 clears
// it. Bits 0 and 2 of words[1] give 64 and 66.
std::vector<int> Bits::list() const {
    std::vector<int> out;
    for (size_t i = 0; i < words.size(); ++i)
        for (uint64_t w = words[i]; w; w &= w - 1)
            out.push_back(static_cast<int>(i * 64) + std::countr_zero(w));
    return out;
}

std::string diagnostic_text(const Grammar &g, const Diagnostic &d) {
    std::string place = g.file;
    // A line of 0 or less means no position, so only the file name is printed.
    if (d.line > 0) place += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
    return place + (d.error ? ": error: " : ": warning: ") + d.message;
}

std::string production_text(const Grammar &g, int production) {
    const Production &p = g.productions[static_cast<size_t>(production)];
    std::string text = g.symbols[static_cast<size_t>(p.lhs)].name + " ->";
    for (int s : p.rhs) text += " " + g.symbols[static_cast<size_t>(s)].name;
    return text;
}

std::string item_text(const Grammar &g, int production, int dot) {
    const Production &p = g.productions[static_cast<size_t>(production)];
    std::string text = g.symbols[static_cast<size_t>(p.lhs)].name + " ->";
    // Runs one step past the last symbol so that a dot at the end, a completed item, is printed
    // too. With the right side a b, dot 1 gives "a . b" and dot 2 gives "a b .".
    for (size_t i = 0; i <= p.rhs.size(); ++i) {
        if (static_cast<int>(i) == dot) text += " .";
        if (i < p.rhs.size()) text += " " + g.symbols[static_cast<size_t>(p.rhs[i])].name;
    }
    return text;
}

Sets compute_sets(const Grammar &g) {
    Sets s;
    const int n = g.nnonterminals();
    s.nullable.assign(static_cast<size_t>(n), false);
    s.first.assign(static_cast<size_t>(n), Bits(g.ntokens));
    s.follow.assign(static_cast<size_t>(n), Bits(g.ntokens));
    // Nonterminals are numbered after the tokens, so the sets are indexed by symbol - ntokens;
    // passing a token would wrap to a huge index.
    auto nt = [&](int symbol) { return static_cast<size_t>(symbol - g.ntokens); };
    // Repeats until a whole pass adds nothing, because productions may be recursive or use
    // nonterminals defined later. The sets only grow, so this ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Production &p : g.productions) {
            if (!p.useful) continue;
            bool all = true;
            for (int x : p.rhs) {
                if (g.is_token(x)) {
                    if (!s.first[nt(p.lhs)].test(x)) s.first[nt(p.lhs)].set(x), changed = true;
                    all = false;
                    break;
                }
                changed |= s.first[nt(p.lhs)].unite(s.first[nt(x)]);
                if (!s.nullable[nt(x)]) {
                    all = false;
                    break;
                }
            }
            // An empty right side never enters the inner loop, so all stays true and the left side
            // becomes nullable.
            if (all && !s.nullable[nt(p.lhs)]) s.nullable[nt(p.lhs)] = true, changed = true;
        }
    }
    if (g.start >= 0) s.follow[nt(g.start)].set(END_TOKEN);
    for (bool changed = true; changed;) {
        changed = false;
        for (const Production &p : g.productions) {
            if (!p.useful) continue;
            Bits rest(g.ntokens);  // FIRST of what follows position i
            bool rest_nullable = true;
            // Going right to left keeps rest current in a single pass over the right side.
            for (size_t i = p.rhs.size(); i-- > 0;) {
                int x = p.rhs[i];
                if (g.is_token(x)) {
                    rest = Bits(g.ntokens);
                    rest.set(x);
                    rest_nullable = false;
                    continue;
                }
                changed |= s.follow[nt(x)].unite(rest);
                // When everything after x can vanish, whatever follows the left side can also
                // follow x.
                if (rest_nullable) changed |= s.follow[nt(x)].unite(s.follow[nt(p.lhs)]);
                // The reset must come before FIRST of x is added. In A -> B C d with C nullable,
                // rest is {d} at C, then {d} plus FIRST(C) at B; were C not nullable, d would be
                // dropped.
                if (!s.nullable[nt(x)]) rest = Bits(g.ntokens), rest_nullable = false;
                rest.unite(s.first[nt(x)]);
            }
        }
    }
    return s;
}

}  // namespace gram
