// lr_codegen_test.cpp: lrexpr's code generation: the code lines of whole expressions, the
// temporary pool and its limit, the actions one by one, and the names the program supplies.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "debug/debug.h"
#include "lr/lr.h"
#include "tests/harness.h"
#include "tests/test_names.h"

namespace {

using harness::Outcome;

struct CodeCase {
    const char *name;
    const char *input;
    std::vector<std::string> code;  // after the two declaration lines
};

std::ostream &operator<<(std::ostream &out, const CodeCase &c) { return out << c.name; }

class LrCode : public testing::TestWithParam<CodeCase> {};

TEST_P(LrCode, Lines) {
    const CodeCase &c = GetParam();
    Outcome run = harness::parse(std::string(c.input) + "\n");
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.texts("error").empty());
    std::vector<std::string> code = run.texts("code");
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(code[0], "public word t0, t1, t2, t3;");
    EXPECT_EQ(code[1], "public word t4, t5, t6, t7;");
    EXPECT_EQ(harness::code_after_declarations(run), c.code);
}

const CodeCase code_cases[] = {
        CodeCase{"sum_and_product", "a+b*3",
                 {"t0 = _a", "t1 = _b", "t2 = 3", "t1 *= t2", "t0 += t1"}},
        CodeCase{"parenthesised_sums",
                 "(a+b)*(c+d)",
                 {"t0 = _a", "t1 = _b", "t0 += t1", "t1 = _c", "t2 = _d", "t1 += t2", "t0 *= t1"}},
        CodeCase{"products_summed",
                 "a*b+c*d",
                 {"t0 = _a", "t1 = _b", "t0 *= t1", "t1 = _c", "t2 = _d", "t1 *= t2", "t0 += t1"}},
        CodeCase{"plus_is_left_associative", "a+b+c",
                 {"t0 = _a", "t1 = _b", "t0 += t1", "t1 = _c", "t0 += t1"}},
        CodeCase{"star_is_left_associative", "a*b*c",
                 {"t0 = _a", "t1 = _b", "t0 *= t1", "t1 = _c", "t0 *= t1"}},
        CodeCase{"number_times_sum", "12*(x+7)",
                 {"t0 = 12", "t1 = _x", "t2 = 7", "t1 += t2", "t0 *= t1"}},
        CodeCase{"redundant_parentheses", "((x))", {"t0 = _x"}},
    // rows the coverage list asked for: a number after LP and before PLUS, PLUS after RP,
    // STAR after LP e and RP after e STAR e
    CodeCase{"number_then_plus_in_parentheses", "(7+a)+(b)",
             {"t0 = 7", "t1 = _a", "t0 += t1", "t1 = _b", "t0 += t1"}},
    CodeCase{"product_in_parentheses", "(a*b)*c",
             {"t0 = _a", "t1 = _b", "t0 *= t1", "t1 = _c", "t0 *= t1"}},
        CodeCase{"number_kept_as_written", "007", {"t0 = 007"}},
        CodeCase{"long_identifier", "abcdefghijklmnopqrstuvwxyz",
                 {"t0 = _abcdefghijklmnopqrstuvwxyz"}},
        CodeCase{"eight_live_temporaries",
                 "a+(b+(c+(d+(e+(f+(g+h))))))",
                 {"t0 = _a", "t1 = _b", "t2 = _c", "t3 = _d", "t4 = _e", "t5 = _f", "t6 = _g",
                  "t7 = _h", "t6 += t7", "t5 += t6", "t4 += t5", "t3 += t4", "t2 += t3",
                  "t1 += t2", "t0 += t1"}},
};

INSTANTIATE_TEST_SUITE_P(Lr, LrCode, testing::ValuesIn(code_cases), TestName());

// The (state, token) pairs of the action table that a run looked up, read from its trace: the
// driver looks up the top state and the lookahead after every token read, after every goto
// pushed ("    push e (g)") and after every successful recovery (the state then on top).
std::set<harness::Entry> looked_up(const Outcome &run) {
    std::set<harness::Entry> pairs;
    int top = -1, lookahead = -1;
    bool recovered = false;
    for (const standin::Call &c : run.calls) {
        if (c.kind == "stacks" && !c.states.empty()) {
            top = c.states.back();
            if (recovered) pairs.insert({top, lookahead});
            recovered = false;
        }
        if (c.kind != "comment") continue;
        int g = 0;
        if (c.text.rfind("Read ", 0) == 0) {
            std::string name = c.text.substr(5, c.text.find(' ', 5) - 5);
            for (int t = 0; t < LR_NTOKENS; ++t)
                if (name == yy_token_names[t]) lookahead = t;
            pairs.insert({top, lookahead});
        } else if (sscanf(c.text.c_str(), "    push e (%d)", &g) == 1) {
            pairs.insert({g, lookahead});
        } else if (c.text == "Error recovery successful\n") {
            recovered = true;
        }
    }
    return pairs;
}

// Coverage: every entry of the action table is looked up by some input of the code cases
// (with a+*b for the recovery); the list of entries never reached names the next test row.
TEST(LrCoverage, TheInputsReachEveryActionEntry) {
    std::vector<std::string> inputs = {"a+*b"};
    for (const CodeCase &c : code_cases) inputs.push_back(c.input);
    std::set<harness::Entry> reached;
    for (const std::string &input : inputs) {
        Outcome run = harness::parse(input + "\n");
        ASSERT_TRUE(run.finished) << input;
        std::set<harness::Entry> pairs = looked_up(run);
        reached.insert(pairs.begin(), pairs.end());
    }
    std::string missing;
    std::string list = harness::coverage_list(
        LR_NSTATES, LR_NTOKENS,
        [](harness::Entry e) { return lr_action_lookup(e.first, e.second) != LR_NO_ENTRY; },
        [](harness::Entry e) {
            return "(" + std::to_string(e.first) + ", " + yy_token_names[e.second] + ")";
        },
        reached, &missing);
    RecordProperty("coverage", list);
    EXPECT_EQ(missing, "") << list;
}

TEST(LrTemporaries, NinthLiveTemporaryIsTooComplex) {
    Outcome run = harness::parse("a+(b+(c+(d+(e+(f+(g+(h+i)))))))\n");
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.texts("error"),
              (std::vector<std::string>{"ERROR, line 1 near <i>", "Expression too complex"}));
    EXPECT_EQ(harness::code_after_declarations(run),
              (std::vector<std::string>{"t0 = _a", "t1 = _b", "t2 = _c", "t3 = _d", "t4 = _e",
                                        "t5 = _f", "t6 = _g", "t7 = _h"}));
    EXPECT_EQ(run.count("quit"), 0);
    // The reduction of i was under way: its comment is the last one.
    std::vector<std::string> comments = run.texts("comment");
    ASSERT_FALSE(comments.empty());
    EXPECT_EQ(comments.back(), "Reduce by (5) e->ID");
}

// Names are handed out lowest first and come back on top of the pool.
TEST(LrTemporaries, PoolGivesBackOnTop) {
    Outcome run = harness::in_child([] {
        std::string got;
        const char *a = lr_tmp_new(), *b = lr_tmp_new(), *c = lr_tmp_new();
        got += std::string(a) + b + c;
        lr_tmp_free(c);
        lr_tmp_free(b);
        got += lr_tmp_new();
        // A name given back out of order is the next one handed out.
        lr_tmp_free(a);
        got += lr_tmp_new();
        dbg_code("%s\n", got.c_str());
        return 0;
    });
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.texts("code"), std::vector<std::string>{"t0t1t2t1t0"});
}

// The actions against a hand-made value stack: three entries, the top one first ($3, $2, $1).
TEST(LrActions, EachProduction) {
    Outcome run = harness::in_child([] {
        const char *t0 = lr_tmp_new(), *t1 = lr_tmp_new(), *t2 = lr_tmp_new();
        YYSTYPE values[3] = {t2, t1, t0};
        int results = 0;
        lr_result = values[2];
        results += lr_action(3, values);
        dbg_code("LP e RP gives %s\n", lr_result);
        results += lr_action(2, values);
        results += lr_action(0, values);
        yytext = "42";
        results += lr_action(4, values);
        yytext = "x";
        results += lr_action(5, values);
        return results;
    });
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.result, 0);
    // e STAR e gives t2 back, so the NUM takes it again; the ID takes t3.
    EXPECT_EQ(run.texts("code"), (std::vector<std::string>{"LP e RP gives t1", "t0 *= t2",
                                                           "t2 = 42", "t3 = _x"}));
    EXPECT_EQ(run.texts("comment"), std::vector<std::string>{"Production 0: no action"});
}

// Each channel entry point reaches its own channel of the environment.
TEST(LrProgram, ChannelsReachTheirSegments) {
    Outcome run = harness::in_child([] {
        dbg_code("c%d\n", 0);
        dbg_data("d%s\n", "1");
        dbg_bss("b%c\n", '2');
        return 0;
    });
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.trace({"code", "data", "bss"}),
              (std::vector<std::string>{"code|c0", "data|d1", "bss|b2"}));
}

TEST(LrProgram, StreamsStayOnStandardOutput) {
    EXPECT_EQ(yy_code_stream, stdout);
    EXPECT_EQ(yy_data_stream, stdout);
    EXPECT_EQ(yy_bss_stream, stdout);
}

TEST(LrProgram, ValueTextShowsEmptyForNull) {
    YYSTYPE none = nullptr, name = "t5";
    EXPECT_STREQ(yy_value_text(&none, "ID"), "<empty>");
    EXPECT_STREQ(yy_value_text(&name, "e"), "t5");
}

TEST(LrProgram, TokenNamesCoverEveryCode) {
    std::vector<std::string> names(yy_token_names, yy_token_names + LR_NTOKENS);
    EXPECT_EQ(names, (std::vector<std::string>{"_EOI_", "ID", "NUM", "PLUS", "STAR", "LP", "RP"}));
}

}  // namespace
