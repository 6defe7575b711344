// ll_codegen_test.cpp: llexpr's action routines, the temporaries and the code they write,
// including random statements whose code is run by a small evaluator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "debug/debug.h"
#include "ll/ll.h"
#include "tests/harness.h"
#include "tests/test_names.h"

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Code lines.
// ---------------------------------------------------------------------------------------------

struct CodeCase {
    const char *name;
    const char *input;
    Lines code;
};

// Failures name the case, not its bytes.
void PrintTo(const CodeCase &c, std::ostream *os) { *os << c.name; }

class LlCode : public testing::TestWithParam<CodeCase> {};

TEST_P(LlCode, Lines) {
    harness::Outcome r = harness::parse(GetParam().input);
    EXPECT_EQ(r.texts("code"), GetParam().code);
    EXPECT_EQ(r.result, 0);
}

const CodeCase code_cases[] = {
        CodeCase{"leaf", "a;", {"t0=a"}},
        CodeCase{"times_binds_tighter", "a+b*3;", {"t0=a", "t1=b", "t2=3", "t1*=t2", "t0+=t1"}},
        CodeCase{"times_then_plus", "a*b+c;", {"t0=a", "t1=b", "t0*=t1", "t1=c", "t0+=t1"}},
        CodeCase{"parenthesised_sum", "(a+b)*c;", {"t0=a", "t1=b", "t0+=t1", "t1=c", "t0*=t1"}},
        CodeCase{"parens_inside_product", "a*(b+c)*d;",
                 {"t0=a", "t1=b", "t2=c", "t1+=t2", "t0*=t1", "t1=d", "t0*=t1"}},
        CodeCase{"underscore_and_number", "x_y*12;", {"t0=x_y", "t1=12", "t0*=t1"}},
        CodeCase{"each_statement_starts_at_t0", "a;b;", {"t0=a", "t0=b"}},
        // The discarded {1} keeps t0 taken for the rest of the run.
        CodeCase{"error_keeps_temporary", "a b; c; d;", {"t0=a", "t1=c", "t1=d"}},
        CodeCase{"ten_temporaries", "a+(b+(c+(d+(e+(f+(g+(h+(i+j))))))));",
                 {"t0=a", "t1=b", "t2=c", "t3=d", "t4=e", "t5=f", "t6=g", "t7=h", "t8=i",
                  "t9=j", "t8+=t9", "t7+=t8", "t6+=t7", "t5+=t6", "t4+=t5", "t3+=t4",
                  "t2+=t3", "t1+=t2", "t0+=t1"}},
        CodeCase{"lexeme_is_exactly_the_token", "abcdef*12345+g;",
                 {"t0=abcdef", "t1=12345", "t0*=t1", "t1=g", "t0+=t1"}},
};

INSTANTIATE_TEST_SUITE_P(Ll, LlCode, testing::ValuesIn(code_cases), TestName());

// The (nonterminal, token) entries of the parse table that a run used: every expansion
// ("Applying X->...") selected the production for X and the lookahead last read.
static std::set<harness::Entry> expansions(const harness::Outcome &r) {
    std::set<harness::Entry> pairs;
    int lookahead = -1;
    for (const std::string &c : r.texts("comment")) {
        if (c.rfind("Read ", 0) == 0) {
            std::string name = c.substr(5, c.find(' ', 5) - 5);
            for (int t = 0; t < LL_NTOKENS; ++t)
                if (name == yy_token_names[t]) lookahead = t;
        } else if (c.rfind("Applying ", 0) == 0) {
            std::string name = c.substr(9, c.find("->") - 9);
            for (int n = 0; n < LL_NNONTERMS; ++n)
                if (name == ll_nonterm_names[n]) pairs.insert({n, lookahead});
        }
    }
    return pairs;
}

// Coverage: every entry of the parse table is used by some input of the code cases; the
// list of entries never reached names the next test row.
TEST(LlCoverage, TheInputsReachEveryTableEntry) {
    std::set<harness::Entry> reached;
    for (const CodeCase &c : code_cases) {
        std::set<harness::Entry> pairs = expansions(harness::parse(c.input));
        reached.insert(pairs.begin(), pairs.end());
    }
    std::string missing;
    std::string list = harness::coverage_list(
        LL_NNONTERMS, LL_NTOKENS,
        [](harness::Entry e) { return ll_select(e.first, e.second) != LL_ERROR; },
        [](harness::Entry e) {
            return std::string("(") + ll_nonterm_names[e.first] + ", " + yy_token_names[e.second] + ")";
        },
        reached, &missing);
    RecordProperty("coverage", list);
    EXPECT_EQ(missing, "") << list;
}

// ---------------------------------------------------------------------------------------------
// The routines one by one: each routine's own entry as it stands when the routine runs, which
// is the top of the last stack picture taken before it.
// ---------------------------------------------------------------------------------------------

struct Step {
    std::string routine;
    std::string own;   // yy_value_text of the routine's own entry
    std::string code;  // the code line it wrote, or empty
};

static std::vector<Step> routine_steps(const harness::Outcome &r) {
    std::vector<Step> steps;
    const standin::Call *last_picture = nullptr;
    std::string pending_code;
    for (const standin::Call &c : r.calls) {
        if (c.kind == "stacks" || c.kind == "refresh") {
            last_picture = &c;
        } else if (c.kind == "code") {
            pending_code = c.text.substr(0, c.text.size() - 1);
        } else if (c.kind == "comment" && c.text.rfind("pop {", 0) == 0 && last_picture) {
            std::string routine = c.text.substr(4, 3);
            EXPECT_EQ(last_picture->names.back(), routine);
            steps.push_back({routine, last_picture->values.back(), pending_code});
            pending_code.clear();
        }
    }
    return steps;
}

TEST(LlRoutines, StepByStepForSumAndProduct) {
    harness::Outcome r = harness::parse("a+b*3;");
    const std::vector<Step> expected = {
        {"{0}", "[-,-]", ""},        {"{6}", "[t0,t0]", "t0=a"}, {"{2}", "[t0,t0]", ""},
        {"{6}", "[t1,t1]", "t1=b"},  {"{4}", "[t1,t1]", ""},     {"{6}", "[t2,t2]", "t2=3"},
        {"{5}", "[t1,t2]", "t1*=t2"}, {"{3}", "[t0,t1]", "t0+=t1"}, {"{1}", "[-,t0]", ""},
    };
    std::vector<Step> got = routine_steps(r);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].routine, expected[i].routine) << "step " << i + 1;
        EXPECT_EQ(got[i].own, expected[i].own) << "step " << i + 1;
        EXPECT_EQ(got[i].code, expected[i].code) << "step " << i + 1;
    }
}

// {0}, {2} and {4} hand their temporary to the operand (distance 1) and to the closing
// routine (distance 2): the pictures after {2} show it on both.
TEST(LlRoutines, TakenTemporaryReachesOperandAndCloser) {
    harness::Outcome r = harness::parse("a+b;");
    const standin::Call *after = nullptr;
    bool popped_two = false;
    for (const standin::Call &c : r.calls) {
        if (c.kind == "comment" && c.text == "pop {2}\n") popped_two = true;
        if (popped_two && c.kind == "refresh") {
            after = &c;
            break;
        }
    }
    ASSERT_NE(after, nullptr);
    size_t n = after->names.size();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(after->names[n - 1], "term");
    EXPECT_EQ(after->values[n - 1], "[t0,t1]");
    EXPECT_EQ(after->names[n - 2], "{3}");
    EXPECT_EQ(after->values[n - 2], "[t0,t1]");
}

// ---------------------------------------------------------------------------------------------
// The pool.
// ---------------------------------------------------------------------------------------------

// Names come from the front and go back in front of the free ones.
TEST(LlPool, MostRecentlyFreedFirst) {
    harness::Outcome r = harness::parse("", {}, [] {
        std::string got;
        const char *a = tmp_new(), *b = tmp_new(), *c = tmp_new();
        got += std::string(a) + b + c + ",";
        tmp_free(c);
        tmp_free(b);
        got += std::string(tmp_new()) + ",";  // b again
        const char *d = tmp_new();           // c again
        got += d;
        // Three are taken now, so the next one handed out is t3.
        dbg_code("%s|%s\n", got.c_str(), tmp_new());
        return 0;
    });
    EXPECT_EQ(r.texts("code"), Lines{"t0t1t2,t1,t2|t3"});
}

struct ExhaustCase {
    const char *name;
    std::string input;
    size_t code_lines;  // written before the process ended
};

// Failures name the case, not its bytes.
void PrintTo(const ExhaustCase &c, std::ostream *os) { *os << c.name; }

class LlExhausted : public testing::TestWithParam<ExhaustCase> {};

// An eleventh temporary ends the run with an error and status 1.
TEST_P(LlExhausted, EleventhTemporaryEndsRun) {
    harness::Outcome r = harness::parse(GetParam().input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.result, -1);
    Lines errors = r.texts("error");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Expression too complex");
    EXPECT_EQ(r.texts("code").size(), GetParam().code_lines);
    EXPECT_EQ(r.counts["quit"], 0);
}

static std::string nested(int operands, char op) {
    std::string s;
    for (int i = 0; i < operands - 1; ++i) s += std::string(1, char('a' + i)) + op + "(";
    s += std::string(1, char('a' + operands - 1));
    return s + std::string(operands - 1, ')') + ";";
}

static std::string lost_then(int lost, const std::string &tail) {
    std::string s;
    for (int i = 0; i < lost; ++i) s += "a b;";
    return s + tail;
}

INSTANTIATE_TEST_SUITE_P(
    Ll, LlExhausted,
    testing::Values(ExhaustCase{"eleven_nested_operands", nested(11, '+'), 10},
                    ExhaustCase{"eleven_nested_factors", nested(11, '*'), 10},
                    // Each error discards a {1}, so ten errors leave no name for the next statement.
                    ExhaustCase{"lost_to_recovery", lost_then(10, "z;"), 10}),
    TestName());

// Nine names lost still leave one for a single-leaf statement.
TEST(LlPool, NineLostStillCompiles) {
    harness::Outcome r = harness::parse(lost_then(9, "z;"));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.texts("code").back(), "t9=z");
}

// ---------------------------------------------------------------------------------------------
// Program-supplied names for the debugger.
// ---------------------------------------------------------------------------------------------

TEST(LlSupplied, ValueTextShowsNullFieldsExplicitly) {
    const struct {
        ll_value v;
        const char *text;
    } cases[] = {
        {{"-", "-"}, "[-,-]"},
        {{"t0", "t9"}, "[t0,t9]"},
        {{nullptr, nullptr}, "[(null),(null)]"},
        {{"t1", nullptr}, "[t1,(null)]"},
    };
    for (const auto &c : cases) EXPECT_STREQ(yy_value_text(&c.v, "expr"), c.text);
}

TEST(LlSupplied, ChannelsReachTheirSegments) {
    standin::reset();
    dbg_code("%s=%d\n", "c", 0);
    dbg_data("%s=%d\n", "d", 1);
    dbg_bss("%s=%d\n", "b", 2);
    EXPECT_EQ(standin::trace({"code", "data", "bss"}),
              (Lines{"code|c=0", "data|d=1", "bss|b=2"}));
    EXPECT_EQ(yy_code_stream, stdout);
    EXPECT_EQ(yy_data_stream, stdout);
    EXPECT_EQ(yy_bss_stream, stdout);
}

TEST(LlSupplied, TokenNames) {
    const Lines expected = {"_EOI_", "PLUS", "TIMES", "NUM_OR_ID", "LP", "RP", "SEMI"};
    for (size_t t = 0; t < expected.size(); ++t) EXPECT_EQ(yy_token_names[t], expected[t]);
}

// ---------------------------------------------------------------------------------------------
// Random statements: the generated code, run by a small evaluator, gives each statement's
// value. Arithmetic wraps at 64 bits on both sides.
// ---------------------------------------------------------------------------------------------

namespace {

struct Expr {
    std::string text;
    uint64_t value;
    int need;  // temporaries taken at once
};

class Gen {
public:
    explicit Gen(unsigned seed) : rnd_(seed) {
        for (int i = 0; i < 12; ++i) {
            std::string name;
            int len = pick(1, 6);
            for (int k = 0; k < len; ++k) name += "abcdefghijklmnopqrstuvwxyz_"[pick(0, 26)];
            vars_[name] = rnd_() % 1000;
        }
    }
    Expr statement() {
        for (;;) {
            Expr e = expr(0);
            if (e.need <= TMP_POOL_SIZE) return e;
        }
    }
    const std::map<std::string, uint64_t> &vars() const { return vars_; }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd_); }
    std::string gap() {
        static const char *const gaps[] = {"", "", "", " ", "\n", "\t", "  "};
        return gaps[pick(0, 6)];
    }
    Expr chain(int d, char op, Expr (Gen::*sub)(int)) {
        int n = d >= 6 ? 1 : pick(1, 3);
        Expr e = (this->*sub)(d + 1);
        for (int i = 1; i < n; ++i) {
            Expr r = (this->*sub)(d + 1);
            e.text += gap() + op + gap() + r.text;
            e.value = op == '+' ? e.value + r.value : e.value * r.value;
            e.need = std::max(e.need, r.need + 1);
        }
        return e;
    }
    Expr expr(int d) { return chain(d, '+', &Gen::term); }
    Expr term(int d) { return chain(d, '*', &Gen::factor); }
    Expr factor(int d) {
        if (d < 6 && pick(0, 4) == 0) {
            Expr e = expr(d + 1);
            e.text = "(" + gap() + e.text + gap() + ")";
            return e;
        }
        if (pick(0, 2) == 0) {
            uint64_t n = static_cast<uint64_t>(pick(0, 99999));
            return {std::to_string(n), n, 1};
        }
        auto it = vars_.begin();
        std::advance(it, pick(0, static_cast<int>(vars_.size()) - 1));
        return {it->first, it->second, 1};
    }

    std::mt19937 rnd_;
    std::map<std::string, uint64_t> vars_;
};

// Runs the code lines; a statement's value is t0 when the next statement starts (t0=...)
// and at the end. Returns the values in order; a malformed line fails the test.
std::vector<uint64_t> evaluate(const Lines &code, const std::map<std::string, uint64_t> &vars) {
    std::map<std::string, uint64_t> t;
    std::vector<uint64_t> results;
    for (const std::string &line : code) {
        size_t op = line.find_first_of("+*=");
        EXPECT_NE(op, std::string::npos) << line;
        if (op == std::string::npos) break;
        std::string dest = line.substr(0, op);
        if (line[op] == '=') {
            if (dest == "t0" && !t.empty()) results.push_back(t["t0"]);
            std::string src = line.substr(op + 1);
            uint64_t v;
            if (isdigit(static_cast<unsigned char>(src[0]))) {
                v = std::stoull(src);
            } else {
                auto it = vars.find(src);
                EXPECT_NE(it, vars.end()) << "unknown identifier in " << line;
                v = it == vars.end() ? 0 : it->second;
            }
            t[dest] = v;
        } else {
            EXPECT_EQ(line[op + 1], '=') << line;
            EXPECT_TRUE(t.count(dest) && t.count(line.substr(op + 2))) << "unset in " << line;
            uint64_t rhs = t[line.substr(op + 2)];
            t[dest] = line[op] == '+' ? t[dest] + rhs : t[dest] * rhs;
        }
    }
    if (!t.empty()) results.push_back(t["t0"]);
    return results;
}

}  // namespace

TEST(LlRandom, CompiledStatementsEvaluateToTheirValues) {
    Gen gen(20261222);
    std::string input;
    std::vector<uint64_t> expected;
    for (int i = 0; i < 300; ++i) {
        Expr e = gen.statement();
        input += e.text + (i % 3 ? ";" : " ;\n");
        expected.push_back(e.value);
    }
    harness::Options o;
    o.token_comments = false;
    harness::Outcome r = harness::parse(input, o);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.counts["error"], 0);
    EXPECT_EQ(evaluate(r.texts("code"), gen.vars()), expected);
}

// ---------------------------------------------------------------------------------------------
// A large input: megabytes of statements in count-only mode.
// ---------------------------------------------------------------------------------------------

// The recording stand-in is slow without optimisation and under the sanitizers, so those
// builds parse one megabyte; the optimised build (the one `make test` runs) parses all ten.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LL_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LL_TEST_SANITIZED 1
#endif
#if defined(__OPTIMIZE__) && !defined(LL_TEST_SANITIZED)
constexpr size_t kLargeBytes = 10u << 20;
#else
constexpr size_t kLargeBytes = 1u << 20;
#endif

TEST(LlLarge, TenMegabytesOfStatements) {
    Gen gen(7);
    std::string input;
    input.reserve(kLargeBytes + 1024);
    long statements = 0, code_lines = 0;
    while (input.size() < kLargeBytes) {
        Expr e = gen.statement();
        input += e.text + ";\n";
        ++statements;
        // One line per leaf and one per operator.
        for (char ch : e.text) code_lines += ch == '+' || ch == '*';
        bool in_leaf = false;
        for (char ch : e.text) {
            bool leaf_char = isalnum(static_cast<unsigned char>(ch)) || ch == '_';
            code_lines += leaf_char && !in_leaf;
            in_leaf = leaf_char;
        }
    }
    harness::Options o;
    o.count_only = true;
    harness::Outcome r = harness::parse(input, o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.counts["error"], 0);
    EXPECT_EQ(r.counts["code"], code_lines);
    EXPECT_EQ(r.counts["quit"], 1);
    EXPECT_GT(statements, static_cast<long>(kLargeBytes / 100));
}
