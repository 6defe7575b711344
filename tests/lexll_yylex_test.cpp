// Tests of yylex with the top-down program's automaton: one token for identifiers and
// numbers, the semicolon, longest match, skipped characters, line numbers, long input.
#include <string>
#include <vector>

#include "ll/ll.h"
#include "tests/lex_testing.h"
#include "tests/test_names.h"

using namespace lextest;

namespace {

// The program's token codes under the grammar's names.
constexpr int EOI = LL_EOI, PLUS = LL_PLUS, TIMES = LL_TIMES, NUM_OR_ID = LL_NUM_OR_ID, LP = LL_LP,
              RP = LL_RP, SEMI = LL_SEMI;

// Tok holds the token code, its text, its length and the line it was read on, in that order. An
// empty token list means that the input must yield nothing.
struct LexCase {
    const char *name;
    std::string input;
    std::vector<Tok> tokens;
};

// A failing case prints its name, so raw input such as the row with NUL and high bytes stays out
// of the log.
std::ostream &operator<<(std::ostream &os, const LexCase &c) { return os << c.name; }

using LlLex = LexTest;

// LexTest is already a fixture, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class Ll : public LexTest, public ::testing::WithParamInterface<LexCase> {};

TEST_P(Ll, Tokens) { EXPECT_EQ(lex_bytes(GetParam().input), GetParam().tokens); }

// Identifiers and numbers share one code but never one token, so a1 gives two. The binary row
// passes its length, 9, because a NUL inside would otherwise end the string early, and its literal
// is split after \xff so that the digit 9 does not join the hex escape.
const LexCase ll_cases[] = {
    {"statement", "a+b*3;\n",
     {{NUM_OR_ID, "a", 1, 1}, {PLUS, "+", 1, 1}, {NUM_OR_ID, "b", 1, 1}, {TIMES, "*", 1, 1},
      {NUM_OR_ID, "3", 1, 1}, {SEMI, ";", 1, 1}}},
    {"all_single_characters", "()*+;",
     {{LP, "(", 1, 1}, {RP, ")", 1, 1}, {TIMES, "*", 1, 1}, {PLUS, "+", 1, 1}, {SEMI, ";", 1, 1}}},
    {"underscore_in_identifier", "x_y", {{NUM_OR_ID, "x_y", 3, 1}}},
    {"leading_underscore", "_a_", {{NUM_OR_ID, "_a_", 3, 1}}},
    {"letter_then_digit", "a1", {{NUM_OR_ID, "a", 1, 1}, {NUM_OR_ID, "1", 1, 1}}},
    {"digit_then_letter", "12ab", {{NUM_OR_ID, "12", 2, 1}, {NUM_OR_ID, "ab", 2, 1}}},
    {"semicolons", ";;", {{SEMI, ";", 1, 1}, {SEMI, ";", 1, 1}}},
    {"longest_match", "abc+", {{NUM_OR_ID, "abc", 3, 1}, {PLUS, "+", 1, 1}}},
    {"upper_case_dropped", "AbC", {{NUM_OR_ID, "b", 1, 1}}},
    {"empty_file", "", {}},
    {"only_newline", "\n", {}},
    {"no_trailing_newline", "a;b", {{NUM_OR_ID, "a", 1, 1}, {SEMI, ";", 1, 1}, {NUM_OR_ID, "b", 1, 1}}},
    {"line_numbers", "a;\n\nb;\n",
     {{NUM_OR_ID, "a", 1, 1}, {SEMI, ";", 1, 1}, {NUM_OR_ID, "b", 1, 3}, {SEMI, ";", 1, 3}}},
    {"binary_bytes", std::string("\x80x_\0\xff" "9\xc8;\x7f", 9),
     {{NUM_OR_ID, "x_", 2, 1}, {NUM_OR_ID, "9", 1, 1}, {SEMI, ";", 1, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Lex, Ll, ::testing::ValuesIn(ll_cases),
                         TestName());

// Every byte value alone: letters, the underscore and digits give NUM_OR_ID, the five
// operators their tokens, every other code (128 to 255 included) nothing.
TEST_F(LlLex, EveryByteAloneLl) {
    for (int b = 0; b < 256; ++b) {
        // The count-and-character constructor makes byte 0 a one-byte input rather than an empty
        // one.
        std::vector<Tok> got = lex_bytes(std::string(1, static_cast<char>(b)));
        std::string text(1, static_cast<char>(b));
        std::vector<Tok> want;
        if ((b >= 'a' && b <= 'z') || b == '_' || (b >= '0' && b <= '9')) want = {{NUM_OR_ID, text, 1, 1}};
        else if (b == '+') want = {{PLUS, text, 1, 1}};
        else if (b == '*') want = {{TIMES, text, 1, 1}};
        else if (b == '(') want = {{LP, text, 1, 1}};
        else if (b == ')') want = {{RP, text, 1, 1}};
        else if (b == ';') want = {{SEMI, text, 1, 1}};
        EXPECT_EQ(got, want) << "byte " << b;
    }
}

// yylex is called directly here because the lists from lex_bytes carry no end token. Reading past
// the end must stay harmless, with yytext and yyleng reset each time instead of keeping the
// semicolon.
TEST_F(LlLex, EndOfInputIsRepeatedWithAnEmptyText) {
    TempFile f("a;");
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(yylex(), NUM_OR_ID);
    ASSERT_EQ(yylex(), SEMI);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(yylex(), EOI);
        EXPECT_STREQ(yytext, "");
        EXPECT_EQ(yyleng, 0);
    }
}

TEST_F(LlLex, LexemeTooLongKeepsTheLastSeventeenCharacters) {
    std::string word;
    // 3073 characters without a break. Underscores recur every 5 places and letters every 26, so
    // the pattern repeats only after 130, and a tail taken from a slightly wrong place would not
    // match.
    for (int i = 0; i < 3 * 1024 + 1; ++i) word += (i % 5 == 0) ? '_' : static_cast<char>('a' + i % 26);
    ::testing::internal::CaptureStdout();
    std::vector<Tok> got = lex_bytes(word);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Line 1, lexeme too long. Discarding extra characters.\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Tok{NUM_OR_ID, word.substr(word.size() - 17), 17, 1}));
}

TEST_F(LlLex, LongNumberOnALaterLineReportsItsLine) {
    std::string digits(4000, '7');
    ::testing::internal::CaptureStdout();
    std::vector<Tok> got = lex_bytes("a;\n\n" + digits + ";");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Line 3, lexeme too long. Discarding extra characters.\n");
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].code, NUM_OR_ID);
    EXPECT_LT(got[2].leng, 4000);
    EXPECT_EQ(got[2].text, std::string(got[2].leng, '7'));
    EXPECT_EQ(got[3], (Tok{SEMI, ";", 1, 3}));
}

TEST_F(LlLex, StatementsOnManyLines) {
    std::string text;
    const int count = 45000;  // past 32767 lines
    for (int i = 0; i < count; ++i) text += "v_" + std::to_string(i % 10) + ";\n";
    std::vector<Tok> got = lex_bytes(text);
    ASSERT_EQ(got.size(), 3u * count);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(got[3 * i], (Tok{NUM_OR_ID, "v_", 2, i + 1}));
        ASSERT_EQ(got[3 * i + 1], (Tok{NUM_OR_ID, std::to_string(i % 10), 1, i + 1}));
        ASSERT_EQ(got[3 * i + 2], (Tok{SEMI, ";", 1, i + 1}));
    }
}

}  // namespace
