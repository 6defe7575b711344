// ll_parser_test.cpp: llexpr's tables, its pushdown driver and its panic-mode recovery,
// checked call by call against the recording stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "debug/debug.h"
#include "lex/lex.h"
#include "ll/ll.h"
#include "tests/fixture.h"
#include "tests/harness.h"
#include "tests/scratch/scratch.h"
#include "tests/test_names.h"

using Lines = std::vector<std::string>;

namespace {

// The comment lines that follow the first syntax error message, up to the next expansion.
Lines after_first_error(const harness::Outcome &r) {
    Lines out;
    bool seen = false;
    int errors = 0;
    for (const standin::Call &c : r.calls) {
        std::string t = c.text;
        if (!t.empty() && t.back() == '\n') t.pop_back();
        if (c.kind == "error") {
            if (++errors == 2) seen = true;  // heading, then the message
            continue;
        }
        if (!seen || c.kind != "comment") continue;
        if (t.rfind("Applying", 0) == 0) break;
        out.push_back(t);
    }
    return out;
}

// The largest number of items any recorded stack picture showed.
size_t peak_depth(const harness::Outcome &r) {
    size_t peak = 0;
    for (const standin::Call &c : r.calls) peak = std::max(peak, c.states.size());
    return peak;
}

std::string parens(int n) { return std::string(n, '(') + "a" + std::string(n, ')') + ";"; }

std::string repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables and names.
// ---------------------------------------------------------------------------------------------

// Every nonterminal against every token: the production the grammar selects, or none.
TEST(LlTables, SelectEveryNonterminalAndToken) {
    constexpr int E = LL_ERROR;
    //                               _EOI_ PLUS TIMES NUM  LP  RP  SEMI
    const int expected[LL_NNONTERMS][LL_NTOKENS] = {
        /* stmt   */ {0, E, E, 1, 1, E, E},
        /* expr   */ {E, E, E, 2, 2, E, E},
        /* term   */ {E, E, E, 5, 5, E, E},
        /* expr'  */ {E, 3, E, E, E, 4, 4},
        /* factor */ {E, E, E, 8, 9, E, E},
        /* term'  */ {E, 7, 6, E, E, 7, 7},
    };
    for (int n = 0; n < LL_NNONTERMS; ++n)
        for (int t = 0; t < LL_NTOKENS; ++t)
            EXPECT_EQ(ll_select(n, t), expected[n][t])
                << ll_nonterm_names[n] << " on " << ll_symbol_name(static_cast<int16_t>(t));
}

// Both row forms: one production byte per token (count 0), or searched pairs; a null row,
// a 255 byte and a token missing from the pairs all mean no production.
TEST(LlTables, RowFormsAndMisses) {
    constexpr uint8_t direct[] = {0, 9, LL_ERROR, 3, 0};
    constexpr uint8_t pairs[] = {2, 4, 1, 2, 7};
    const struct {
        const uint8_t *row;
        int token, production;
    } cases[] = {
        {direct, 0, 9}, {direct, 1, LL_ERROR}, {direct, 2, 3}, {direct, 3, 0},
        {pairs, 4, 1},  {pairs, 2, 7},         {pairs, 3, LL_ERROR},
        {nullptr, 0, LL_ERROR},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ll_row_select(c.row, c.token), c.production)
            << (c.row == direct ? "direct" : c.row == pairs ? "pairs" : "null") << " " << c.token;
}

TEST(LlTables, SymbolNamesCoverAllThreeRanges) {
    const std::pair<int16_t, const char *> cases[] = {
        {0, "_EOI_"},  {3, "NUM_OR_ID"}, {6, "SEMI"},  {256, "stmt"},
        {259, "expr'"}, {261, "term'"},   {512, "{0}"}, {518, "{6}"},
    };
    for (auto [symbol, name] : cases) EXPECT_STREQ(ll_symbol_name(symbol), name) << symbol;
}

TEST(LlTables, SynchSetIsRpAndSemiOnly) {
    for (int16_t t = 0; t < LL_NTOKENS; ++t)
        EXPECT_EQ(ll_in_synch(t), t == LL_RP || t == LL_SEMI) << ll_symbol_name(t);
}

// Each production's announcement: every symbol followed by one blank, empty for an empty one.
TEST(LlTables, AnnounceEveryProduction) {
    const std::pair<int16_t, const char *> cases[LL_NPRODUCTIONS] = {
        {LL_STMT, "Applying stmt->\n"},
        {LL_STMT, "Applying stmt->{0} expr {1} SEMI stmt \n"},
        {LL_EXPR, "Applying expr->term expr' \n"},
        {LL_EXPR_P, "Applying expr'->PLUS {2} term {3} expr' \n"},
        {LL_EXPR_P, "Applying expr'->\n"},
        {LL_TERM, "Applying term->factor term' \n"},
        {LL_TERM_P, "Applying term'->TIMES {4} factor {5} term' \n"},
        {LL_TERM_P, "Applying term'->\n"},
        {LL_FACTOR, "Applying factor->NUM_OR_ID {6} \n"},
        {LL_FACTOR, "Applying factor->LP expr RP \n"},
    };
    for (int p = 0; p < LL_NPRODUCTIONS; ++p) {
        standin::reset();
        ll_announce(cases[p].first, p);
        ASSERT_EQ(standin::calls().size(), 1u) << p;
        EXPECT_EQ(standin::calls()[0].text, cases[p].second) << p;
    }
}

// ---------------------------------------------------------------------------------------------
// Traces.
// ---------------------------------------------------------------------------------------------

TEST(LlTrace, SingleStatementCommentsInOrder) {
    harness::Outcome r = harness::parse("a;");
    Lines expected;
    for (const TraceRow &row : read_trace("ll_worked_trace.txt"))
        expected.push_back(row.channel + "|" + row.text);
    ASSERT_EQ(expected.size(), 37u);
    EXPECT_EQ(r.trace({"comment", "code"}), expected);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.counts["quit"], 1);
}

TEST(LlTrace, EmptyInputAcceptsWithoutCode) {
    harness::Outcome r = harness::parse("");
    const Lines expected = {"comment|push stmt", "comment|Read _EOI_ <>",
                            "comment|Applying stmt->", "comment|pop stmt"};
    EXPECT_EQ(r.trace({"comment", "code", "error"}), expected);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.counts["quit"], 1);
}

// Every push and pop repaints incrementally with a picture; every action is followed by a
// full repaint; every expansion is offered to the production breakpoint.
TEST(LlTrace, StackReportsAndProductionBreaks) {
    harness::Outcome r = harness::parse("a+b;");
    long pushes = 0, pops = 0, actions = 0;
    for (const std::string &c : r.texts("comment")) {
        pushes += c.rfind("push ", 0) == 0;
        pops += c.rfind("pop ", 0) == 0;
        actions += c.rfind("pop {", 0) == 0;
    }
    Lines stacks = r.texts("stacks");
    EXPECT_EQ(static_cast<long>(stacks.size()), pushes + pops);
    EXPECT_TRUE(std::all_of(stacks.begin(), stacks.end(), [](auto &s) { return s == "0,1"; }));
    EXPECT_EQ(r.counts["refresh"], actions);
    // stmt(1) expr(2) term(5) factor(8) term'(7) expr'(3) term(5) factor(8) term'(7)
    // expr'(4), then stmt(0) at the end.
    const Lines breaks = {"1", "2", "5", "8", "7", "3", "5", "8", "7", "4", "0"};
    EXPECT_EQ(r.texts("break"), breaks);
}

// While the start symbol is pushed it has null fields; afterwards it holds "-" twice.
TEST(LlTrace, StartSymbolValueNullThenDash) {
    harness::Outcome r = harness::parse("+a;");
    std::vector<const standin::Call *> pictures;
    for (const standin::Call &c : r.calls)
        if (c.kind == "stacks") pictures.push_back(&c);
    ASSERT_GE(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]->names, Lines{"stmt"});
    EXPECT_EQ(pictures[0]->values, Lines{"[(null),(null)]"});
    EXPECT_EQ(pictures[1]->names, Lines{"stmt"});  // the picture of the syntax error
    EXPECT_EQ(pictures[1]->values, Lines{"[-,-]"});
}

TEST(LlTrace, InitDeclinedReadsNothing) {
    harness::Options o;
    o.init_result = 0;
    harness::Outcome r = harness::parse("a;", o);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.counts["init"], 1);
    EXPECT_EQ(r.counts["token"], 0);
    EXPECT_EQ(r.counts["comment"], 0);
    EXPECT_EQ(r.counts["quit"], 0);
}

// After acceptance the lexeme variables hold the end of input that followed the last match:
// an empty text on the last match's line (line 0 when nothing was matched).
TEST(LlTrace, AcceptanceLeavesTheLexemeOfTheEnd) {
    const std::pair<const char *, const char *> cases[] = {
        {"a;\n b ;\n", "[] 0 2"},
        {"", "[] 0 0"},
    };
    for (auto [input, lexeme] : cases) {
        harness::Outcome r = harness::parse(input, {}, [] {
            int result = yyparse();
            dbg_code("[%s] %d %d\n", yytext ? yytext : "(null)", yyleng, yylineno);
            return result;
        });
        EXPECT_EQ(r.result, 0) << input;
        ASSERT_FALSE(r.texts("code").empty()) << input;
        EXPECT_EQ(r.texts("code").back(), lexeme) << input;
    }
}

// fixed bugs
// A new input file opened while the parse pauses at the pop of an action symbol forgets the
// previous lexeme; putting its hidden character back then wrote through a null pointer.
static std::string g_switch_to;  // the file the pause hook opens

static void open_at_first_action_pop(const std::vector<standin::Call> &calls) {
    static bool done = false;
    size_t n = calls.size();
    if (done || n < 2 || calls[n - 2].text != "pop {6}\n") return;
    done = true;
    ASSERT_GE(ii_open(g_switch_to.c_str()), 0);
}

TEST(LlTrace, InputChangedAtActionPopGoesOnWithTheNewFile) {
    g_switch_to = scratch::file("switch_input.txt", "b;\n");
    harness::Outcome r = harness::parse("a;\n", {}, [] {
        standin::set_pause_hook(open_at_first_action_pop);
        return static_cast<int>(yyparse());
    });
    remove(g_switch_to.c_str());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.result, 0);
    // The lookahead ";" was read from the first file; the next statement comes from the new one.
    EXPECT_EQ(r.texts("code"), (Lines{"t0=a", "t0=b"}));
}

// ---------------------------------------------------------------------------------------------
// Syntax errors and recovery.
// ---------------------------------------------------------------------------------------------

struct ErrorCase {
    const char *name;
    const char *input;
    Lines errors;        // headings and messages, in order
    Lines recovery;      // comments after the first error, up to the next expansion
    Lines code;
    int result;
};

// Failures name the case, not its bytes.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

class LlErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(LlErrors, ReportRecoverAndResult) {
    const ErrorCase &c = GetParam();
    harness::Outcome r = harness::parse(c.input);
    EXPECT_EQ(r.texts("error"), c.errors);
    EXPECT_EQ(after_first_error(r), c.recovery);
    EXPECT_EQ(r.texts("code"), c.code);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.counts["quit"], c.result == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ll, LlErrors,
    testing::Values(
        // The heading runs from the previous lexeme to the end of the lookahead's lexeme.
        ErrorCase{"extra_operand", "a b; c;",
                  {"ERROR, line 1 near <a b>", "Unexpected NUM_OR_ID"},
                  {"pop term'", "pop expr'", "pop {1}", "Advance past NUM_OR_ID",
                   "Read SEMI <;>", "pop SEMI", "Advance past SEMI", "Read NUM_OR_ID <c>"},
                  {"t0=a", "t1=c"}, 0},
        // The heading's line is the previous lexeme's, not the lookahead's.
        ErrorCase{"error_on_later_line", "a\n\n b;",
                  {"ERROR, line 1 near <a\n\n b>", "Unexpected NUM_OR_ID"},
                  {"pop term'", "pop expr'", "pop {1}", "Advance past NUM_OR_ID",
                   "Read SEMI <;>", "pop SEMI", "Advance past SEMI", "Read _EOI_ <>"},
                  {"t0=a"}, 0},
        ErrorCase{"missing_rp", "(a;",
                  {"ERROR, line 1 near <a;>", "RP expected"},
                  {"Advance past SEMI", "Read _EOI_ <>"},
                  {"t0=a"}, 1},
        ErrorCase{"leading_plus", "+a;",
                  {"ERROR, line 1 near <+>", "Unexpected PLUS"},
                  {"pop stmt"},
                  {}, 1},
        ErrorCase{"no_semicolon", "a",
                  {"ERROR, line 1 near <a>", "Unexpected _EOI_"},
                  {"pop term'", "pop expr'", "pop {1}"},
                  {"t0=a"}, 1},
        ErrorCase{"empty_statement", "a;;",
                  {"ERROR, line 1 near <;>", "Unexpected SEMI"},
                  {"pop stmt"},
                  {"t0=a"}, 1},
        ErrorCase{"recover_inside_parens", "(a b)*c;",
                  {"ERROR, line 1 near <a b>", "Unexpected NUM_OR_ID"},
                  {"pop term'", "pop expr'", "Advance past NUM_OR_ID", "Read RP <)>",
                   "pop RP", "Advance past RP", "Read TIMES <*>"},
                  {"t0=a", "t1=c", "t0*=t1"}, 0}),
    TestName());

// Twenty-five errors are recovered from; the twenty-sixth ends the parse on the spot.
TEST(LlErrorLimit, TwentySixthErrorEndsParse) {
    const std::string bad = "(a b);";  // one error, recovered at RP, no temporary lost
    harness::Outcome ok = harness::parse(repeat(bad, 25) + "z;");
    EXPECT_EQ(ok.result, 0);
    EXPECT_EQ(ok.counts["error"], 2 * 25);
    EXPECT_EQ(ok.texts("code").back(), "t0=z");

    harness::Outcome r = harness::parse(repeat(bad, 26) + "z;");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.counts["error"], 2 * 26);
    EXPECT_EQ(r.counts["quit"], 0);
    // Nothing is popped or skipped after the last error report.
    size_t last_error = 0;
    for (size_t i = 0; i < r.calls.size(); ++i)
        if (r.calls[i].kind == "error") last_error = i;
    for (size_t i = last_error + 1; i < r.calls.size(); ++i)
        EXPECT_NE(r.calls[i].kind, "comment") << r.calls[i].text;
}

// ---------------------------------------------------------------------------------------------
// Stack depth.
// ---------------------------------------------------------------------------------------------

TEST(LlStack, FortyNestedParenthesesFit) {
    harness::Outcome r = harness::parse(parens(40));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(peak_depth(r), 127u);
    EXPECT_EQ(r.texts("code"), Lines{"t0=a"});
}

TEST(LlStack, FortyOneNestedParenthesesOverflow) {
    harness::Outcome r = harness::parse(parens(41));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.result, -1);
    ASSERT_FALSE(r.texts("error").empty());
    EXPECT_EQ(r.texts("error").back(), "Stack overflow");
    EXPECT_EQ(peak_depth(r), 128u);
    EXPECT_EQ(r.counts["quit"], 0);
}
