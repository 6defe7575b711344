// grammar_read_test.cpp: the reader of grammar files: what each construct of a bison file
// becomes (symbols, their numbers, names and typed forms, productions, precedence), what is
// skipped, and where a fault is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar/grammar.h"
#include "tests/test_names.h"

namespace {

// A grammar read from text, failing the test on an error.
gram::Grammar read_ok(const std::string &text) {
    gram::Grammar g;
    int status = gram::read_text("t.y", text, g);
    std::string all;
    for (const gram::Diagnostic &d : g.diagnostics) all += gram::diagnostic_text(g, d) + "\n";
    EXPECT_EQ(status, 0) << all;
    return g;
}

// Every production as its text, "lhs -> rhs".
std::vector<std::string> productions(const gram::Grammar &g) {
    std::vector<std::string> out;
    for (size_t p = 0; p < g.productions.size(); ++p) out.push_back(gram::production_text(g, static_cast<int>(p)));
    return out;
}

std::vector<std::string> symbol_names(const gram::Grammar &g) {
    std::vector<std::string> out;
    for (const gram::Symbol &s : g.symbols) out.push_back(s.name);
    return out;
}

int symbol(const gram::Grammar &g, const std::string &name) {
    for (size_t s = 0; s < g.symbols.size(); ++s)
        if (g.symbols[s].name == name) return static_cast<int>(s);
    ADD_FAILURE() << "no symbol " << name;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// What a file becomes: the symbols in bison's numbering and the productions in its order.
// ---------------------------------------------------------------------------------------------

struct ReadCase {
    const char *name;
    const char *text;
    std::vector<std::string> symbols;      // in symbol-number order
    std::vector<std::string> productions;  // in production order
};

std::ostream &operator<<(std::ostream &out, const ReadCase &c) { return out << c.name; }

class GrammarRead : public testing::TestWithParam<ReadCase> {};

TEST_P(GrammarRead, SymbolsAndProductions) {
    const ReadCase &c = GetParam();
    gram::Grammar g = read_ok(c.text);
    EXPECT_EQ(symbol_names(g), c.symbols);
    EXPECT_EQ(productions(g), c.productions);
}

const std::vector<std::string> PREDEFINED = {"$end", "error", "$undefined"};

std::vector<std::string> with_predefined(std::vector<std::string> rest) {
    rest.insert(rest.begin(), PREDEFINED.begin(), PREDEFINED.end());
    return rest;
}

INSTANTIATE_TEST_SUITE_P(
    Gram, GrammarRead,
    testing::Values(
        // Tokens number in the order first seen (declared or written as literals), nonterminals
        // in the order their rules come; the first rule's left side is the start.
        ReadCase{"numbering_as_bison",
                 "%token B A\n%%\ns : A x '+' B ;\nx : 'c' | %empty ;\n",
                 with_predefined({"B", "A", "'+'", "'c'", "$accept", "s", "x"}),
                 {"$accept -> s", "s -> A x '+' B", "x -> 'c'", "x ->"}},
        ReadCase{"start_declared", "%start t\n%%\ns : 'a' ;\nt : s s ;\n",
                 with_predefined({"'a'", "$accept", "s", "t"}), {"$accept -> t", "s -> 'a'", "t -> s s"}},
        // A mid-rule action is an empty nonterminal whose rule comes just before its holder;
        // its name is @N when its value is used ($$ inside, or $N after), else $@N.
        ReadCase{"midrule_actions",
                 "%%\ns : 'a' { x(); } 'b' { $$ = 1; } 'c' { y($4); } | 'd' { z(); } 'e' { w($2); } ;\n",
                 with_predefined({"'a'", "'b'", "'c'", "'d'", "'e'", "$accept", "s", "$@1", "@2", "@3"}),
                 {"$accept -> s", "$@1 ->", "@2 ->", "s -> 'a' $@1 'b' @2 'c'", "@3 ->", "s -> 'd' @3 'e'"}},
        ReadCase{"final_action_is_no_midrule", "%%\ns : 'a' { x(); } ;\n", with_predefined({"'a'", "$accept", "s"}),
                 {"$accept -> s", "s -> 'a'"}},
        // fixed bugs
        // A $N beyond any int overflowed while the action was skipped (found by fuzzing).
        ReadCase{"huge_value_number", "%%\ns : 'a' { f(); } 'b' { g($99999999999999999999); } ;\n",
                 with_predefined({"'a'", "'b'", "$accept", "s", "$@1"}), {"$accept -> s", "$@1 ->", "s -> 'a' $@1 'b'"}},
        // A string alias names its token in rules and in reports.
        ReadCase{"aliases", "%token ARROW \"->\" ID\n%%\ns : ID \"->\" ID | ID ARROW ;\n",
                 with_predefined({"\"->\"", "ID", "$accept", "s"}),
                 {"$accept -> s", "s -> ID \"->\" ID", "s -> ID \"->\""}},
        ReadCase{"translated_alias", "%token NUM _(\"number\")\n%%\ns : NUM ;\n",
                 with_predefined({"\"number\"", "$accept", "s"}), {"$accept -> s", "s -> \"number\""}},
        // %token NAME 0 renames the end of input.
        ReadCase{"end_renamed", "%token END 0 \"end of file\"\n%%\ns : 'a' END ;\n",
                 {"\"end of file\"", "error", "$undefined", "'a'", "$accept", "s"}, {"$accept -> s", "s -> 'a' \"end of file\""}},
        // Character literals keep their written form as their name.
        ReadCase{"char_escapes", "%%\ns : '\\n' '\\'' '\\\\' '\\x41' '\\101' ;\n",
                 with_predefined({"'\\n'", "'\\''", "'\\\\'", "'\\x41'", "'\\101'", "$accept", "s"}),
                 {"$accept -> s", "s -> '\\n' '\\'' '\\\\' '\\x41' '\\101'"}},
        // Code is skipped whole, whatever braces its strings, characters and comments hold.
        ReadCase{"code_skipped",
                 "%{\n#include \"}\"\n%}\n%union { int i; struct { char c; } s; }\n"
                 "%code requires { struct x { int y; }; }\n%define api.value.type {double}\n"
                 "%param {int *count}\n%printer { fprintf(yyo, \"}\"); } <*>\n%destructor { free($$); } <s>\n"
                 "%type <i> s\n%expect 0\n%locations\n%define parse.error verbose\n%%\n"
                 "s : 'a' { if (x) { s = \"}\"; c = '}'; /* } */ // }\n } } ;\n%%\nint main() { return 0; }\n",
                 with_predefined({"'a'", "$accept", "s"}), {"$accept -> s", "s -> 'a'"}},
        // A ';' may come between alternatives; %empty and nothing are both empty.
        ReadCase{"semicolons_and_empty", "%%\ns : 'a' ; | %empty ;; | 'b' ;\nt : ;\n",
                 with_predefined({"'a'", "'b'", "$accept", "s", "t"}),
                 {"$accept -> s", "s -> 'a'", "s ->", "s -> 'b'", "t ->"}},
        // Rules of unreachable nonterminals go last, as bison moves them.
        ReadCase{"useless_rules_last", "%%\ns : 'a' ;\nu : 'u' ;\ns : 'b' ;\n",
                 with_predefined({"'a'", "'u'", "'b'", "$accept", "s", "u"}),
                 {"$accept -> s", "s -> 'a'", "s -> 'b'", "u -> 'u'"}},
        // The predefined error token.
        ReadCase{"error_token", "%%\ns : error ';' | 'x' ;\n", with_predefined({"';'", "'x'", "$accept", "s"}),
                 {"$accept -> s", "s -> error ';'", "s -> 'x'"}},
        // yacc's old names: %term for %token, %binary for %nonassoc.
        ReadCase{"old_directives", "%term A\n%binary '<'\n%error_verbose\n%%\ns : A '<' A ;\n",
                 with_predefined({"A", "'<'", "$accept", "s"}), {"$accept -> s", "s -> A '<' A"}},
        // A '/' that begins a comment is no pattern.
        ReadCase{"comment_not_pattern", "%token NUM /* a number */ ID // an identifier\n%%\ns : NUM ID ;\n",
                 with_predefined({"NUM", "ID", "$accept", "s"}), {"$accept -> s", "s -> NUM ID"}}),
    TestName());

// ---------------------------------------------------------------------------------------------
// How each token is typed in the input.
// ---------------------------------------------------------------------------------------------

TEST(GrammarTokens, FormsAndTexts) {
    gram::Grammar g = read_ok("%token NUM /[0-9]+/ ARROW \"->\" ID\n%%\ns : NUM \"->\" ID '\\n' REAL ;\n"
                              "%token REAL /[0-9]+\\.[0-9]+/ \"real number\"\n");
    // A pattern, then an alias: the alias names the token, the pattern reads it.
    struct {
        const char *name;
        gram::TokenForm form;
        const char *text;
    } rows[] = {
        {"NUM", gram::FORM_PATTERN, "[0-9]+"},
        {"\"real number\"", gram::FORM_PATTERN, "[0-9]+\\.[0-9]+"},
        {"\"->\"", gram::FORM_ALIAS, "->"},
        {"ID", gram::FORM_NAME, "ID"},
        {"'\\n'", gram::FORM_CHAR, "\n"},
    };
    for (const auto &row : rows) {
        const gram::Symbol &sym = g.symbols[static_cast<size_t>(symbol(g, row.name))];
        EXPECT_EQ(sym.form, row.form) << row.name;
        EXPECT_EQ(sym.text, row.text) << row.name;
    }
    const gram::Symbol &num = g.symbols[static_cast<size_t>(symbol(g, "NUM"))];
    const gram::Symbol &arrow = g.symbols[static_cast<size_t>(symbol(g, "\"->\""))];
    EXPECT_EQ(g.symbols[static_cast<size_t>(symbol(g, "'\\n'"))].code, '\n');
    EXPECT_EQ(num.code, 258);  // bison's numbers: named tokens from 258, in order
    EXPECT_EQ(arrow.code, 259);
    EXPECT_EQ(g.symbols[gram::ERROR_TOKEN].code, 256);
}

// A declared token number stays; the tokens without one ($undefined first) count on from the
// largest, as bison numbers them.
TEST(GrammarTokens, DeclaredNumbers) {
    gram::Grammar g = read_ok("%token A 300 B C 280\n%%\ns : A B C 'x' ;\n");
    EXPECT_EQ(g.symbols[gram::UNDEF_TOKEN].code, 301);
    EXPECT_EQ(g.symbols[static_cast<size_t>(symbol(g, "A"))].code, 300);
    EXPECT_EQ(g.symbols[static_cast<size_t>(symbol(g, "B"))].code, 302);
    EXPECT_EQ(g.symbols[static_cast<size_t>(symbol(g, "C"))].code, 280);
    EXPECT_EQ(g.symbols[static_cast<size_t>(symbol(g, "'x'"))].code, 'x');
}

// ---------------------------------------------------------------------------------------------
// Precedence: levels grow with each declaration; a production takes that of %prec's token or
// else of its last token (even one without precedence, as yacc does).
// ---------------------------------------------------------------------------------------------

TEST(GrammarPrecedence, LevelsAndProductions) {
    gram::Grammar g = read_ok(
        "%left '+' '-'\n%right '^'\n%nonassoc '<'\n%precedence NEG\n%%\n"
        "e : e '+' e | e '^' e | e '<' e | '-' e %prec NEG | e '+' ID | ID ;\n%token ID\n");
    auto sym = [&](const char *n) { return g.symbols[static_cast<size_t>(symbol(g, n))]; };
    EXPECT_EQ(sym("'+'").prec, 1);
    EXPECT_EQ(sym("'-'").prec, 1);
    EXPECT_EQ(sym("'^'").prec, 2);
    EXPECT_EQ(sym("'^'").assoc, gram::ASSOC_RIGHT);
    EXPECT_EQ(sym("'<'").assoc, gram::ASSOC_NONASSOC);
    EXPECT_EQ(sym("NEG").assoc, gram::ASSOC_PRECEDENCE);
    EXPECT_EQ(sym("ID").prec, 0);
    const auto &P = g.productions;
    EXPECT_EQ(P[1].prec, 1);
    EXPECT_EQ(P[2].prec, 2);
    EXPECT_EQ(P[3].assoc, gram::ASSOC_NONASSOC);
    EXPECT_EQ(P[4].prec, 4);  // %prec NEG
    EXPECT_EQ(P[4].prec_symbol, symbol(g, "NEG"));
    EXPECT_EQ(P[5].prec_symbol, symbol(g, "ID"));  // the last token, which has no level
    EXPECT_EQ(P[5].prec, 0);
}

TEST(GrammarPrecedence, NoDefaultPrec) {
    gram::Grammar g = read_ok("%no-default-prec\n%left '+'\n%%\ne : e '+' e | e '+' e %prec '+' | 'x' ;\n");
    EXPECT_EQ(g.productions[1].prec, 0);
    EXPECT_EQ(g.productions[2].prec, 1);
}

TEST(GrammarMidrule, HolderAndPlace) {
    gram::Grammar g = read_ok("%%\ns : 'a' { f(); } 'b' ;\n");
    ASSERT_EQ(g.productions.size(), 3u);
    EXPECT_EQ(g.productions[1].holder, 2);
    EXPECT_EQ(g.productions[2].holder, -1);
    EXPECT_EQ(g.productions[1].line, 2);
    EXPECT_EQ(g.productions[1].column, 9);
}

// ---------------------------------------------------------------------------------------------
// Faults: the place and the status. (Every fault's line against bison's: e2e_grammar_errors.)
// ---------------------------------------------------------------------------------------------

struct FaultCase {
    const char *name;
    const char *text;
    const char *first;  // the first diagnostic, as written
    int status;
};

std::ostream &operator<<(std::ostream &out, const FaultCase &c) { return out << c.name; }

class GrammarFault : public testing::TestWithParam<FaultCase> {};

TEST_P(GrammarFault, FirstDiagnostic) {
    const FaultCase &c = GetParam();
    gram::Grammar g;
    EXPECT_EQ(gram::read_text("t.y", c.text, g), c.status);
    ASSERT_FALSE(g.diagnostics.empty());
    EXPECT_EQ(gram::diagnostic_text(g, g.diagnostics[0]), c.first);
    EXPECT_EQ(g.errors > 0, c.status == 1);
}

INSTANTIATE_TEST_SUITE_P(
    Gram, GrammarFault,
    testing::Values(
        // errors
        FaultCase{"unterminated_action", "%%\ns : 'a' { f( ;\n", "t.y:2:9: error: missing '}' at end of file", 1},
        FaultCase{"tab_counts_to_eight", "%%\ns :\t\tx ;\n", "t.y:2:17: error: symbol 'x' is used, but is not defined as a token and has no rules", 1},
        FaultCase{"utf8_is_one_column", "%%\n/* é */ s : x ;\n", "t.y:2:13: error: symbol 'x' is used, but is not defined as a token and has no rules", 1},
        FaultCase{"unproductive", "%%\ns : 'a' | t ;\nt : t 'b' ;\n", "t.y:3:1: error: nonterminal t derives no string of tokens", 1},
        FaultCase{"bad_pattern", "%token N /a|*/\n%%\ns : N ;\n", "t.y:1:10: error: invalid pattern: nothing to repeat before '*'", 1},
        FaultCase{"pattern_on_literal", "%token 'a' /a/\n%%\ns : 'a' ;\n", "t.y:1:12: error: a character literal takes no pattern", 1},
        FaultCase{"two_patterns", "%token N /a/ N /b/\n%%\ns : N ;\n", "t.y:1:16: error: multiple patterns for token N", 1},
        FaultCase{"redefined_precedence", "%left '+'\n%right '+'\n%%\ns : '+' ;\n", "t.y:2:8: error: %associativity redefinition for '+'", 1},
        // warnings
        FaultCase{"unreachable", "%%\ns : 'a' ;\nt : 'b' ;\n", "t.y:3:1: warning: nonterminal useless in grammar: t", 0},
        FaultCase{"other_parser_asked", "%define lr.type ielr\n%%\ns : 'a' ;\n",
                  "t.y:1:17: warning: %define lr.type ielr is not built here: the tables are LALR(1)", 0},
        FaultCase{"prec_undeclared", "%%\ns : 'a' %prec X ;\n", "t.y:2:5: warning: token for %prec is not defined: X", 0}),
    TestName());

// Patterns that would exhaust the stack or the memory are refused where they are written.
TEST(GrammarFault, PatternsBeyondTheLimits) {
    struct {
        std::string pattern, message;
    } cases[] = {
        {std::string(600, '(') + "a" + std::string(600, ')'), "parentheses nested too deep"},
        {"(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)",
         "its automaton needs more than 20000 states"},
    };
    for (const auto &c : cases) {
        gram::Grammar g;
        EXPECT_EQ(gram::read_text("t.y", "%token T /" + c.pattern + "/\n%%\ns : T ;\n", g), 1);
        ASSERT_FALSE(g.diagnostics.empty());
        EXPECT_EQ(gram::diagnostic_text(g, g.diagnostics[0]), "t.y:1:10: error: invalid pattern: " + c.message);
    }
}

TEST(GrammarFault, EveryErrorReported) {
    gram::Grammar g;
    EXPECT_EQ(gram::read_text("t.y", "%%\ns : x ;\nt : y s ;\n", g), 1);
    ASSERT_EQ(g.errors, 2);
    EXPECT_EQ(g.diagnostics[0].line, 2);
    EXPECT_EQ(g.diagnostics[1].line, 3);
}

}  // namespace
