// grammar_tables_test.cpp: what the LALR(1) tables tell beyond bison's report (which
// e2e_grammar_bison compares them with): the lookaheads of every item, the item behind each
// entry, the conflicts with their two items and how each was settled, the shortest way to a
// state, the warning text; and nullable, FIRST and FOLLOW against a textbook grammar.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "grammar/grammar.h"

namespace {

struct Built {
    gram::Grammar g;
    gram::Tables t;
};

// The grammar of the text and its tables, failing the test on an error.
Built build(const std::string &text) {
    Built b;
    EXPECT_EQ(gram::read_text("t.y", text, b.g), 0);
    EXPECT_EQ(gram::build_tables(b.g, b.t), 0);
    return b;
}

int symbol(const gram::Grammar &g, const std::string &name) {
    for (size_t s = 0; s < g.symbols.size(); ++s)
        if (g.symbols[s].name == name) return static_cast<int>(s);
    ADD_FAILURE() << "no symbol " << name;
    return 0;
}

std::set<std::string> names(const gram::Grammar &g, const gram::Bits &set) {
    std::set<std::string> out;
    for (int t : set.list()) out.insert(g.symbols[static_cast<size_t>(t)].name);
    return out;
}

// The state whose kernel holds the item (given as its text), or -1.
int state_with(const Built &b, const std::string &item) {
    for (size_t s = 0; s < b.t.states.size(); ++s)
        for (const gram::Item &it : b.t.states[s].items)
            if (it.kernel && gram::item_text(b.g, it.production, it.dot) == item) return static_cast<int>(s);
    ADD_FAILURE() << "no state with " << item;
    return -1;
}

// Lookaheads of the item of a state, by the item's text.
std::set<std::string> lookaheads(const Built &b, int state, const std::string &item) {
    for (const gram::Item &it : b.t.states[static_cast<size_t>(state)].items)
        if (gram::item_text(b.g, it.production, it.dot) == item) return names(b.g, it.lookaheads);
    ADD_FAILURE() << "state " << state << " has no item " << item;
    return {};
}

std::string entry_item(const Built &b, int state, const gram::Entry &e) {
    const gram::Item &it = b.t.states[static_cast<size_t>(state)].items[static_cast<size_t>(e.item)];
    return gram::item_text(b.g, it.production, it.dot);
}

const char *const EXPR =
    "%token ID NUM PLUS STAR LP RP\n%left PLUS\n%left STAR\n%start e\n%%\n"
    "e : e PLUS e | e STAR e | LP e RP | NUM | ID ;\n";

// lrexpr's grammar, worked out by hand: an e in state 0 is followed by the end, PLUS or STAR;
// inside parentheses (state 3) by RP, PLUS or STAR; the kernel of state 3 gathers every path.
TEST(GrammarTables, ItemLookaheads) {
    Built b = build(EXPR);
    ASSERT_EQ(b.t.states.size(), 11u);
    EXPECT_EQ(lookaheads(b, 0, "$accept -> . e"), (std::set<std::string>{"$end"}));
    EXPECT_EQ(lookaheads(b, 0, "e -> . e PLUS e"), (std::set<std::string>{"$end", "PLUS", "STAR"}));
    EXPECT_EQ(lookaheads(b, 0, "e -> . ID"), (std::set<std::string>{"$end", "PLUS", "STAR"}));
    EXPECT_EQ(lookaheads(b, 3, "e -> LP . e RP"), (std::set<std::string>{"$end", "PLUS", "STAR", "RP"}));
    EXPECT_EQ(lookaheads(b, 3, "e -> . NUM"), (std::set<std::string>{"RP", "PLUS", "STAR"}));
    EXPECT_EQ(lookaheads(b, 9, "e -> e PLUS e ."), (std::set<std::string>{"$end", "PLUS", "STAR", "RP"}));
    EXPECT_EQ(b.t.states[3].nkernel, 1);
    EXPECT_EQ(b.t.states[3].symbol, symbol(b.g, "LP"));
}

// State 9 (e PLUS e .): STAR binds tighter, so it is shifted by precedence; PLUS groups left,
// so it is reduced by associativity; each entry names its item and its conflict.
TEST(GrammarTables, EntriesAndSettledConflicts) {
    Built b = build(EXPR);
    const gram::State &st = b.t.states[9];
    const gram::Entry &star = st.actions[static_cast<size_t>(symbol(b.g, "STAR"))];
    const gram::Entry &plus = st.actions[static_cast<size_t>(symbol(b.g, "PLUS"))];
    EXPECT_EQ(star.kind, 's');
    EXPECT_EQ(star.value, 7);
    EXPECT_EQ(entry_item(b, 9, star), "e -> e . STAR e");
    EXPECT_EQ(plus.kind, 'r');
    EXPECT_EQ(plus.value, 1);
    EXPECT_EQ(entry_item(b, 9, plus), "e -> e PLUS e .");
    ASSERT_GE(star.conflict, 0);
    ASSERT_GE(plus.conflict, 0);
    const gram::Conflict &cs = st.conflicts[static_cast<size_t>(star.conflict)];
    const gram::Conflict &cp = st.conflicts[static_cast<size_t>(plus.conflict)];
    EXPECT_EQ(cs.rule, gram::SETTLED_PRECEDENCE);
    EXPECT_EQ(cs.chosen, 's');
    EXPECT_EQ(cp.rule, gram::SETTLED_LEFT);
    EXPECT_EQ(cp.chosen, 'r');
    EXPECT_EQ(cp.item, plus.item);  // the kept item first, then the other
    EXPECT_EQ(entry_item(b, 9, gram::Entry{'s', 0, cp.other, -1}), "e -> e . PLUS e");
    EXPECT_EQ(b.t.shift_reduce + b.t.reduce_reduce, 0);
    EXPECT_EQ(gram::conflicts_text(b.g, b.t), "");
    // The accepting entry and the gotos.
    const gram::Entry &acc = b.t.states[4].actions[gram::END_TOKEN];
    EXPECT_EQ(acc.kind, 'a');
    EXPECT_EQ(entry_item(b, 4, acc), "$accept -> e .");
    EXPECT_EQ(b.t.states[6].gotos[static_cast<size_t>(symbol(b.g, "e") - b.g.ntokens)].value, 9);
    EXPECT_EQ(b.t.states[1].actions[static_cast<size_t>(symbol(b.g, "ID"))].kind, 0);
}

TEST(GrammarTables, NonassocMakesAnError) {
    Built b = build("%nonassoc '<'\n%%\ne : e '<' e | 'x' ;\n");
    int s = state_with(b, "e -> e '<' e .");
    const gram::Entry &e = b.t.states[static_cast<size_t>(s)].actions[static_cast<size_t>(symbol(b.g, "'<'"))];
    EXPECT_EQ(e.kind, 0);
    ASSERT_GE(e.conflict, 0);
    const gram::Conflict &c = b.t.states[static_cast<size_t>(s)].conflicts[static_cast<size_t>(e.conflict)];
    EXPECT_EQ(c.rule, gram::SETTLED_NONASSOC);
    EXPECT_EQ(c.chosen, 0);
}

// fixed bugs
// A %nonassoc error on a token overrides every reduction on it, not only the one whose
// precedence made it (bison's explicit error); found by comparing random grammars with bison.
TEST(GrammarTables, NonassocErrorOverridesOtherReductions) {
    Built b = build("%nonassoc '<'\n%%\ns : a '<' 'x' | b | '<' 'z' ;\na : %empty ;\nb : %empty %prec '<' | b '<' 'y' ;\n");
    const gram::State &st = b.t.states[0];
    const gram::Entry &e = st.actions[static_cast<size_t>(symbol(b.g, "'<'"))];
    EXPECT_EQ(e.kind, 0);
    ASSERT_GE(e.conflict, 0);
    EXPECT_EQ(st.conflicts[static_cast<size_t>(e.conflict)].rule, gram::SETTLED_NONASSOC);
    EXPECT_EQ(lookaheads(b, 0, "a -> ."), (std::set<std::string>{"'<'"}));  // the item still says so
    EXPECT_EQ(b.t.shift_reduce + b.t.reduce_reduce, 0);
}

// The dangling else: one shift/reduce left, the shift kept; the way to its state.
TEST(GrammarTables, UnsettledShiftReduce) {
    Built b = build("%token IF ELSE X\n%%\ns : IF s | IF s ELSE s | X ;\n");
    EXPECT_EQ(b.t.shift_reduce, 1);
    EXPECT_EQ(b.t.reduce_reduce, 0);
    EXPECT_EQ(gram::conflicts_text(b.g, b.t), "t.y: conflicts: 1 shift/reduce");
    int s = state_with(b, "s -> IF s .");
    const gram::State &st = b.t.states[static_cast<size_t>(s)];
    ASSERT_EQ(st.conflicts.size(), 1u);
    const gram::Conflict &c = st.conflicts[0];
    EXPECT_FALSE(c.reduce_reduce);
    EXPECT_EQ(c.rule, gram::SETTLED_DEFAULT);
    EXPECT_EQ(c.chosen, 's');
    EXPECT_EQ(entry_item(b, s, gram::Entry{'s', 0, c.item, -1}), "s -> IF s . ELSE s");
    EXPECT_EQ(entry_item(b, s, gram::Entry{'s', 0, c.other, -1}), "s -> IF s .");
    EXPECT_EQ(st.actions[static_cast<size_t>(symbol(b.g, "ELSE"))].kind, 's');
    std::vector<int> path = gram::shortest_path(b.t, s);
    EXPECT_EQ(path, (std::vector<int>{symbol(b.g, "IF"), symbol(b.g, "s")}));
    EXPECT_TRUE(gram::shortest_path(b.t, 0).empty());
}

// Two reductions on one token: the earlier production kept, each later one counted.
TEST(GrammarTables, UnsettledReduceReduce) {
    Built b = build("%%\ns : a 'x' | b 'x' | c 'x' ;\na : 'y' ;\nb : 'y' ;\nc : 'y' ;\n");
    EXPECT_EQ(b.t.reduce_reduce, 2);
    EXPECT_EQ(gram::conflicts_text(b.g, b.t), "t.y: conflicts: 2 reduce/reduce");
    int s = state_with(b, "a -> 'y' .");
    const gram::State &st = b.t.states[static_cast<size_t>(s)];
    const gram::Entry &e = st.actions[static_cast<size_t>(symbol(b.g, "'x'"))];
    EXPECT_EQ(e.kind, 'r');
    EXPECT_EQ(e.value, 4);  // a -> 'y'
    ASSERT_EQ(st.conflicts.size(), 2u);
    for (const gram::Conflict &c : st.conflicts) {
        EXPECT_TRUE(c.reduce_reduce);
        EXPECT_EQ(c.production, 4);
    }
    EXPECT_EQ(st.conflicts[0].dropped, 5);
    EXPECT_EQ(st.conflicts[1].dropped, 6);
}

// Far more tokens than one machine word: a lookahead numbered above 256 still reaches its
// reduction.
TEST(GrammarTables, HundredsOfTokens) {
    std::string text = "%token";
    for (int i = 0; i < 300; ++i) text += " T" + std::to_string(i);
    text += "\n%%\ns : a T299 | a T150 | T0";
    for (int i = 1; i < 300; ++i) text += " T" + std::to_string(i);
    text += " ;\na : 'x' ;\n";
    Built b = build(text);
    int s = state_with(b, "a -> 'x' .");
    EXPECT_EQ(lookaheads(b, s, "a -> 'x' ."), (std::set<std::string>{"T299", "T150"}));
    EXPECT_EQ(b.t.states[static_cast<size_t>(s)].actions[static_cast<size_t>(symbol(b.g, "T299"))].kind, 'r');
    EXPECT_EQ(b.t.states[static_cast<size_t>(s)].actions[static_cast<size_t>(symbol(b.g, "T298"))].kind, 0);
}

// The textbook expression grammar without left recursion, its sets worked out by hand.
TEST(GrammarSets, NullableFirstFollow) {
    Built b = build("%token ID\n%%\n"
                    "E : T Ep ;\nEp : '+' T Ep | %empty ;\nT : F Tp ;\nTp : '*' F Tp | %empty ;\n"
                    "F : '(' E ')' | ID ;\n");
    gram::Sets sets = gram::compute_sets(b.g);
    auto nt = [&](const char *n) { return static_cast<size_t>(symbol(b.g, n) - b.g.ntokens); };
    using S = std::set<std::string>;
    EXPECT_FALSE(sets.nullable[nt("E")]);
    EXPECT_TRUE(sets.nullable[nt("Ep")]);
    EXPECT_TRUE(sets.nullable[nt("Tp")]);
    EXPECT_EQ(names(b.g, sets.first[nt("E")]), (S{"'('", "ID"}));
    EXPECT_EQ(names(b.g, sets.first[nt("Ep")]), (S{"'+'"}));
    EXPECT_EQ(names(b.g, sets.first[nt("Tp")]), (S{"'*'"}));
    EXPECT_EQ(names(b.g, sets.follow[nt("E")]), (S{"')'", "$end"}));
    EXPECT_EQ(names(b.g, sets.follow[nt("Ep")]), (S{"')'", "$end"}));
    EXPECT_EQ(names(b.g, sets.follow[nt("T")]), (S{"'+'", "')'", "$end"}));
    EXPECT_EQ(names(b.g, sets.follow[nt("F")]), (S{"'*'", "'+'", "')'", "$end"}));
}

TEST(GrammarTables, RefusesABrokenGrammar) {
    gram::Grammar g;
    EXPECT_EQ(gram::read_text("t.y", "%%\ns : x ;\n", g), 1);
    gram::Tables t;
    EXPECT_EQ(gram::build_tables(g, t), 1);
    EXPECT_TRUE(t.states.empty());
}

}  // namespace
