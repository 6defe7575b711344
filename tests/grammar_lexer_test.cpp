// grammar_lexer_test.cpp: the token DFA of a grammar, run by longest match over inputs: how
// names, character literals, aliases and patterns are typed, which token wins a tie, what is
// skipped, the operators of patterns, and the DFA's own form (byte classes, start state).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/grammar.h"
#include "tests/test_names.h"

namespace {

// The input as "NAME:lexeme" words (skipped blanks left out, "?:c" where nothing matches), by
// the longest match (dfa_match).
std::string tokens(const gram::Grammar &g, const gram::Dfa &d, const std::string &text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        int token = gram::DFA_NONE;
        size_t length = gram::dfa_match(d, text.data() + pos, text.size() - pos, &token);
        if (length == 0) {
            out += std::string(out.empty() ? "" : " ") + "?:" + text[pos];
            ++pos;
            continue;
        }
        if (token != gram::DFA_SKIP)
            out += (out.empty() ? "" : " ") + g.symbols[static_cast<size_t>(token)].name + ":" + text.substr(pos, length);
        pos += length;
    }
    return out;
}

struct LexCase {
    const char *name;
    const char *grammar;
    const char *input;
    const char *expected;
};

std::ostream &operator<<(std::ostream &out, const LexCase &c) { return out << c.name; }

class GrammarLexer : public testing::TestWithParam<LexCase> {};

TEST_P(GrammarLexer, Tokens) {
    const LexCase &c = GetParam();
    gram::Grammar g;
    ASSERT_EQ(gram::read_text("t.y", c.grammar, g), 0) << (g.diagnostics.empty() ? "" : g.diagnostics[0].message);
    gram::Dfa d;
    ASSERT_EQ(gram::build_lexer(g, d), 0);
    EXPECT_EQ(tokens(g, d, c.input), c.expected);
}

const char *const EXPR = "%token ID /[a-z]+/ NUM /[0-9]+/\n%%\ne : e '+' e | e '*' e | '(' e ')' | NUM | ID ;\n";
const char *const NAMES = "%token NUM ID\n%%\ne : e '+' e | NUM | ID ;\n";
const char *const KEYWORDS =
    "%token IF \"if\" ARROW \"->\" ID /[a-z][a-z0-9]*/ DASH '-'\n%%\ns : IF ID ARROW ID | DASH | ID ;\n";

INSTANTIATE_TEST_SUITE_P(
    Gram, GrammarLexer,
    testing::Values(
        LexCase{"patterns_and_chars", EXPR, "a+b*3", "ID:a '+':+ ID:b '*':* NUM:3"},
        LexCase{"longest_match", EXPR, "abc+12", "ID:abc '+':+ NUM:12"},
        LexCase{"blanks_skipped", EXPR, " a \t+\n\r b ", "ID:a '+':+ ID:b"},
        LexCase{"names_typed", NAMES, "NUM + ID+NUM", "NUM:NUM '+':+ ID:ID '+':+ NUM:NUM"},
        LexCase{"name_prefix_is_no_token", NAMES, "NU", "?:N ?:U"},
        // A literal text wins a tie with a pattern; a longer pattern match still wins.
        LexCase{"literal_over_pattern", KEYWORDS, "if iff ifx", "\"if\":if ID:iff ID:ifx"},
        LexCase{"alias_typed", KEYWORDS, "if a->b - c", "\"if\":if ID:a \"->\":-> ID:b '-':- ID:c"},
        LexCase{"longest_literal", KEYWORDS, "-->", "'-':- \"->\":->"},
        // Between two patterns the earlier declaration wins a tie.
        LexCase{"earlier_pattern", "%token HEX /[0-9a-f]+/ ID /[a-z]+/\n%%\ns : HEX | ID ;\n", "abc abz 12",
                "HEX:abc ID:abz HEX:12"},
        // A blank that is a token is not skipped.
        LexCase{"newline_token", "%token NUM /[0-9]+/\n%%\ns : NUM '\\n' | s NUM '\\n' ;\n", "1 2\n3\n",
                "NUM:1 NUM:2 '\\n':\n NUM:3 '\\n':\n"},
        LexCase{"unknown_character", EXPR, "a ? b", "ID:a ?:? ID:b"},
        // The operators of patterns.
        LexCase{"alternation_and_optional", "%token F /[0-9]+(\\.[0-9]*)?|\\.[0-9]+/\n%%\ns : F ;\n",
                "1 2.5 .5 3.", "F:1 F:2.5 F:.5 F:3."},
        LexCase{"negated_class_and_dot", "%token STR /\"[^\"\\n]*\"/ ANY /#./\n%%\ns : STR | ANY ;\n",
                "\"a b\" #x #\"", "STR:\"a b\" ANY:#x ANY:#\""},
        LexCase{"escapes", "%token T /\\t\\x41\\101\\//\n%%\ns : T ;\n", "\tAA/", "T:\tAA/"},
        LexCase{"star_plus_groups", "%token AB /a(b|c)*d+/\n%%\ns : AB ;\n", "ad abcbdd", "AB:ad AB:abcbdd"},
        LexCase{"class_ranges", "%token W /[A-Za-z_][A-Za-z_0-9-]*/\n%%\ns : W ;\n", "Ab-9 _x", "W:Ab-9 W:_x"}),
    TestName());

// The DFA's form: bytes that no state tells apart share a class; state 0 is the start; only
// accepting states name a token.
TEST(GrammarLexer, FormOfTheDfa) {
    gram::Grammar g;
    ASSERT_EQ(gram::read_text("t.y", EXPR, g), 0);
    gram::Dfa d;
    ASSERT_EQ(gram::build_lexer(g, d), 0);
    EXPECT_EQ(d.start, 0);
    EXPECT_EQ(d.accept[0], gram::DFA_NONE);
    EXPECT_EQ(d.class_of['a'], d.class_of['z']);
    EXPECT_EQ(d.class_of['0'], d.class_of['9']);
    EXPECT_NE(d.class_of['a'], d.class_of['0']);
    EXPECT_EQ(d.class_of['A'], d.class_of[200]);  // neither starts nor continues a token
    EXPECT_EQ(d.next.size(), static_cast<size_t>(d.nstates() * d.nclasses));
    EXPECT_EQ(d.step(0, 'A'), gram::DFA_NONE);
    int id = d.step(0, 'q');
    ASSERT_NE(id, gram::DFA_NONE);
    EXPECT_EQ(g.symbols[static_cast<size_t>(d.accept[static_cast<size_t>(id)])].name, "ID");
    EXPECT_EQ(d.step(id, 'r'), id);
}

}  // namespace
