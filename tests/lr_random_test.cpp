// lr_random_test.cpp: random expressions that need at most eight temporaries compile to code
// that, run on 16-bit words, computes the expression's value into t0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

// A generated expression: its text, its value and the temporaries it needs at once.
struct Expr {
    std::string text;
    uint16_t value;
    int need;
};

// Each identifier stands for a word derived from its letters.
uint16_t identifier_value(const std::string &name) {
    uint16_t v = 7;
    for (char c : name) v = static_cast<uint16_t>(v * 31 + c);
    return v;
}

class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    Expr expr(int depth) { return chain(depth, '+'); }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string blank() {
        static const char *const seps[] = {"", "", "", " ", "\n", "\t", "  "};
        return seps[pick(0, 6)];
    }

    // x1 op x2 op ...: the left operand's name is held while each right operand is computed.
    Expr chain(int depth, char op) {
        int n = depth > 28 ? 1 : pick(1, 3);
        Expr e = op == '+' ? chain(depth + 1, '*') : factor(depth + 1);
        for (int i = 1; i < n; ++i) {
            Expr r = op == '+' ? chain(depth + 1, '*') : factor(depth + 1);
            e.text += blank() + op + blank() + r.text;
            e.value = static_cast<uint16_t>(op == '+' ? e.value + r.value : e.value * r.value);
            e.need = std::max(e.need, r.need + 1);
        }
        return e;
    }

    Expr factor(int depth) {
        int kind = pick(0, 9);
        if (depth < 28 && kind < 3) {
            Expr inner = expr(depth + 1);
            return {"(" + blank() + inner.text + blank() + ")", inner.value, inner.need};
        }
        if (kind < 7) {
            std::string name;
            for (int i = pick(1, 5); i > 0; --i) name += static_cast<char>('a' + pick(0, 25));
            return {name, identifier_value(name), 1};
        }
        std::string digits;
        for (int i = pick(1, 5); i > 0; --i) digits += static_cast<char>('0' + pick(0, 9));
        return {digits, static_cast<uint16_t>(std::stoul(digits)), 1};
    }

    std::mt19937 rng_;
};

// Runs the code lines on 16-bit words; t0's value, or a failure for a line it cannot read.
testing::AssertionResult run_code(const std::vector<std::string> &lines, uint16_t *t0) {
    std::map<std::string, uint16_t> temps;
    for (const std::string &line : lines) {
        std::istringstream in(line);
        std::string dest, op, src;
        if (!(in >> dest >> op >> src)) return testing::AssertionFailure() << "line: " << line;
        uint16_t value;
        if (src[0] == '_') value = identifier_value(src.substr(1));
        else if (src[0] == 't') value = temps.at(src);
        else value = static_cast<uint16_t>(std::stoul(src));
        if (op == "=") temps[dest] = value;
        else if (op == "+=") temps.at(dest) = static_cast<uint16_t>(temps.at(dest) + value);
        else if (op == "*=") temps.at(dest) = static_cast<uint16_t>(temps.at(dest) * value);
        else return testing::AssertionFailure() << "operator: " << line;
    }
    if (!temps.count("t0")) return testing::AssertionFailure() << "no t0";
    *t0 = temps["t0"];
    return testing::AssertionSuccess();
}

TEST(LrRandom, CompiledExpressionsComputeTheirValues) {
    Generator gen(20261222);
    int compiled = 0, deepest = 0;
    while (compiled < 60) {
        Expr e = gen.expr(0);
        if (e.need > 8) continue;
        ++compiled;
        deepest = std::max(deepest, e.need);
        SCOPED_TRACE(e.text);
        harness::Outcome run = harness::parse(e.text + "\n");
        ASSERT_TRUE(run.finished) << run.err;
        ASSERT_EQ(run.result, 0);
        ASSERT_TRUE(run.texts("error").empty());
        std::vector<std::string> code = harness::code_after_declarations(run);
        ASSERT_FALSE(code.empty());
        uint16_t value = 0;
        ASSERT_TRUE(run_code(code, &value));
        EXPECT_EQ(value, e.value);
        // The last line always leaves the result in t0.
        EXPECT_EQ(code.back().substr(0, 3), "t0 ");
    }
    // The sample reaches deep into the pool.
    EXPECT_GE(deepest, 7) << "deepest " << deepest;
}

}  // namespace
