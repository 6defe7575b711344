// Tests of yylex with the bottom-up program's automaton: tokens, longest match, skipped
// characters, line numbers, the end of input and the buffer's limits.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "lr/lr.h"
#include "tests/lex_testing.h"
#include "tests/test_names.h"

using namespace lextest;

namespace {

// The program's token codes under the grammar's names.
constexpr int EOI = LR_EOI, ID = LR_ID, NUM = LR_NUM, PLUS = LR_PLUS, STAR = LR_STAR, LP = LR_LP,
              RP = LR_RP;

// Reads of real files that hand out a few bytes at a time, as the console hands out lines;
// the file is short of its end until all is read.
int few_bytes(int fd, void *dest, unsigned count) { return pc::file_read(fd, dest, count < 7 ? count : 7); }

// ---------------------------------------------------------------------------------------------
// Token sequences
// ---------------------------------------------------------------------------------------------

struct LexCase {
    const char *name;
    std::string input;
    std::vector<Tok> tokens;
};

std::ostream &operator<<(std::ostream &os, const LexCase &c) { return os << c.name; }

using LrLex = LexTest;

class Lr : public LexTest, public ::testing::WithParamInterface<LexCase> {};

TEST_P(Lr, Tokens) { EXPECT_EQ(lex_bytes(GetParam().input), GetParam().tokens); }

const LexCase lr_cases[] = {
    {"worked_example", "a+b*3\n",
     {{ID, "a", 1, 1}, {PLUS, "+", 1, 1}, {ID, "b", 1, 1}, {STAR, "*", 1, 1}, {NUM, "3", 1, 1}}},
    {"all_single_characters", "()*+",
     {{LP, "(", 1, 1}, {RP, ")", 1, 1}, {STAR, "*", 1, 1}, {PLUS, "+", 1, 1}}},
    {"letters_then_digits", "ab12", {{ID, "ab", 2, 1}, {NUM, "12", 2, 1}}},
    {"digits_then_letters", "12ab", {{NUM, "12", 2, 1}, {ID, "ab", 2, 1}}},
    {"underscore_is_dropped", "x_y", {{ID, "x", 1, 1}, {ID, "y", 1, 1}}},
    {"upper_case_and_semicolon_dropped", "ABC;d;E", {{ID, "d", 1, 1}}},
    {"longest_match", "abc+", {{ID, "abc", 3, 1}, {PLUS, "+", 1, 1}}},
    {"longest_number", "007*", {{NUM, "007", 3, 1}, {STAR, "*", 1, 1}}},
    {"empty_file", "", {}},
    {"only_newline", "\n", {}},
    {"only_skipped_characters", " \t\nXYZ_;\r\n", {}},
    {"no_trailing_newline", "a+b", {{ID, "a", 1, 1}, {PLUS, "+", 1, 1}, {ID, "b", 1, 1}}},
    {"line_numbers", "a\n\nb\n  (\n",
     {{ID, "a", 1, 1}, {ID, "b", 1, 3}, {LP, "(", 1, 4}}},
    {"binary_bytes", std::string("\x80" "ab\0\xff" "12\xc8+\x01\x7f" "c", 13),
     {{ID, "ab", 2, 1}, {NUM, "12", 2, 1}, {PLUS, "+", 1, 1}, {ID, "c", 1, 1}}},
    {"nul_ends_a_token", std::string("ab\0cd", 5), {{ID, "ab", 2, 1}, {ID, "cd", 2, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Lex, Lr, ::testing::ValuesIn(lr_cases),
                         TestName());

// Every byte value alone: letters and digits are tokens, so are the four operators, and
// every other code (128 to 255 included) starts no token.
TEST_F(LrLex, EveryByteAloneLr) {
    for (int b = 0; b < 256; ++b) {
        std::vector<Tok> got = lex_bytes(std::string(1, static_cast<char>(b)));
        std::string text(1, static_cast<char>(b));
        std::vector<Tok> want;
        if (b >= 'a' && b <= 'z') want = {{ID, text, 1, 1}};
        else if (b >= '0' && b <= '9') want = {{NUM, text, 1, 1}};
        else if (b == '+') want = {{PLUS, text, 1, 1}};
        else if (b == '*') want = {{STAR, text, 1, 1}};
        else if (b == '(') want = {{LP, text, 1, 1}};
        else if (b == ')') want = {{RP, text, 1, 1}};
        EXPECT_EQ(got, want) << "byte " << b;
    }
}

// ---------------------------------------------------------------------------------------------
// The end of the input and the token's text
// ---------------------------------------------------------------------------------------------

TEST_F(LrLex, EndOfInputIsRepeatedWithAnEmptyText) {
    TempFile f("ab\n");
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(yylex(), ID);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(yylex(), EOI);
        EXPECT_STREQ(yytext, "");
        EXPECT_EQ(yyleng, 0);
        EXPECT_EQ(yylineno, 1);  // not changed at end of input
    }
}

TEST_F(LrLex, OnlyNewlineEndsOnLineTwo) {
    TempFile f("\n");
    ASSERT_GE(ii_open(f.path()), 0);
    EXPECT_EQ(yylex(), EOI);
    EXPECT_EQ(ii_lineno(), 2);
}

TEST_F(LrLex, TokenTextIsTerminatedInTheBufferUntilTheNextCall) {
    TempFile f("abc+d");
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(yylex(), ID);
    const ii_test_view v = ii_test_state();
    EXPECT_GE(yytext, v.buffer);
    EXPECT_LT(yytext, v.buffer_end);
    EXPECT_STREQ(yytext, "abc");
    EXPECT_EQ(ii_peek_text(1), '+');
    const char *first = yytext;
    ASSERT_EQ(yylex(), PLUS);
    EXPECT_EQ(std::string(first, 4), "abc+");  // the nul was taken back out
    EXPECT_STREQ(yytext, "+");
}

TEST_F(LrLex, LexInputReadsOneMoreCharacterIntoTheToken) {
    TempFile f("ab+c");
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(yylex(), ID);
    EXPECT_EQ(lex_input(), '+');
    EXPECT_STREQ(yytext, "ab+");
    EXPECT_EQ(yyleng, 3);
    ASSERT_EQ(yylex(), ID);
    EXPECT_STREQ(yytext, "c");
    EXPECT_EQ(lex_input(), 0);  // at the end: nothing read, the token unchanged
    EXPECT_EQ(yyleng, 1);
}

// A token that ends at the refill point of a full buffer: no room for the character, so
// lex_input reads nothing and leaves the token as it was.
TEST_F(LrLex, LexInputWithAFullBufferLeavesTheToken) {
    const std::string word = std::string(3056, 'w');  // from byte 1 to 16 short of the data end
    TempFile f(word + "+" + std::string(100, 'x'));
    ASSERT_GE(ii_open(f.path()), 0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(yylex(), ID);
    EXPECT_EQ(lex_input(), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(yyleng, 3056);
    EXPECT_EQ(yytext, word);
    EXPECT_EQ(yylineno, 1);
}

TEST_F(LrLex, HooksReportEndOfInputAndDoNothing) {
    EXPECT_EQ(yywrap(), 1);
    yylex_startup();
}

// ---------------------------------------------------------------------------------------------
// Long input
// ---------------------------------------------------------------------------------------------

TEST_F(LrLex, LexemeTooLongKeepsTheLastSeventeenLetters) {
    std::string word;
    for (int i = 0; i < 3 * 1024 + 1; ++i) word += static_cast<char>('a' + i % 26);
    ::testing::internal::CaptureStdout();
    std::vector<Tok> got = lex_bytes(word);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Line 1, lexeme too long. Discarding extra characters.\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (Tok{ID, word.substr(word.size() - 17), 17, 1}));
}

TEST_F(LrLex, LinesLongerThanTheBufferKeepEveryToken) {
    std::string line, want_text;
    for (int i = 0; i < 2500; ++i) line += "ab+";
    std::vector<Tok> got = lex_bytes(line + "\n" + line + "\nz");
    ASSERT_EQ(got.size(), 2u * 5000 + 1);
    for (size_t i = 0; i < 10000; ++i) {
        Tok want = (i % 2 == 0) ? Tok{ID, "ab", 2, static_cast<int>(i / 5000 + 1)}
                                : Tok{PLUS, "+", 1, static_cast<int>(i / 5000 + 1)};
        ASSERT_EQ(got[i], want) << "token " << i;
    }
    EXPECT_EQ(got.back(), (Tok{ID, "z", 1, 3}));
}

TEST_F(LrLex, LineNumbersGoPast32767) {
    std::vector<Tok> got = lex_bytes("a" + std::string(40000, '\n') + "x\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].line, 1);
    EXPECT_EQ(got[1], (Tok{ID, "x", 1, 40001}));
    EXPECT_EQ(ii_lineno(), 40002);
}

TEST_F(LrLex, LargeFileTokensMatchTheText) {
    // Numbers 0..N-1 separated by varied gaps, spanning many refills.
    std::string text;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(i);
        text += (i % 7 == 0) ? "\n" : (i % 3 == 0 ? "  ;" : " ");
    }
    std::vector<Tok> got = lex_bytes(text);
    ASSERT_EQ(got.size(), static_cast<size_t>(count));
    int line = 1;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(got[i], (Tok{NUM, std::to_string(i), static_cast<int>(std::to_string(i).size()), line}));
        if (i % 7 == 0) ++line;
    }
}

// ---------------------------------------------------------------------------------------------
// fixed bugs
// ---------------------------------------------------------------------------------------------

// Opening a file while a token was terminated put its hidden character just past the buffer;
// and the first character of the new file was then skipped as if it started no token.
TEST_F(LrLex, NewFileWhileATokenIsCurrent) {
    TempFile first("abc+d");
    TempFile second("xy*z");
    ASSERT_GE(ii_open(first.path()), 0);
    ASSERT_EQ(yylex(), ID);
    ASSERT_EQ(ii_test_state().saved_char, '+');
    ASSERT_GE(ii_open(second.path()), 0);
    std::vector<Tok> got = lex_all();
    EXPECT_TRUE(guards_clean());
    EXPECT_EQ(got, (std::vector<Tok>{{ID, "xy", 2, 1}, {STAR, "*", 1, 1}, {ID, "z", 1, 1}}));
}

// A parser marks each shifted token as the previous lexeme. When more than a buffer's worth of
// skipped characters followed it, no refill had room and yylex looped for ever.
TEST_F(LrLex, LongGapAfterThePreviousLexemeIsCrossed) {
    TempFile f("a" + std::string(5000, ' ') + std::string(3000, 'Z') + "+b");
    ASSERT_GE(ii_open(f.path()), 0);
    alarm(20);  // a hang ends the test program instead of stalling the suite
    ASSERT_EQ(yylex(), ID);
    ii_mark_prev();
    EXPECT_EQ(yylex(), PLUS);
    EXPECT_EQ(std::string(ii_prev_text(), ii_prev_length()), "a");  // still readable
    EXPECT_EQ(ii_prev_lineno(), 1);
    ii_mark_prev();
    EXPECT_EQ(yylex(), ID);
    EXPECT_STREQ(yytext, "b");
    EXPECT_EQ(std::string(ii_prev_text(), ii_prev_length()), "+");
    EXPECT_EQ(yylex(), EOI);
    alarm(0);
}

// The same gap ending in a token that crosses the refill point: the token was reported as too
// long and lost its first characters, though it was short.
TEST_F(LrLex, TokenAtTheRefillPointAfterALongGapIsWhole) {
    const std::string word = "bcdefghijklmnopqrstuvwxyz";
    TempFile f("a" + std::string(3050, ' ') + word);
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(yylex(), ID);
    ii_mark_prev();
    ::testing::internal::CaptureStdout();
    int code = yylex();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(code, ID);
    EXPECT_EQ(yytext, word);
    EXPECT_EQ(std::string(ii_prev_text(), ii_prev_length()), "a");
}

// With a previous lexeme as long as the gap allows no move, both lexemes are given up.
TEST_F(LrLex, LongGapAfterAVeryLongPreviousLexeme) {
    TempFile f(std::string(2000, 'q') + std::string(3000, ' ') + "+");
    ASSERT_GE(ii_open(f.path()), 0);
    alarm(20);
    ASSERT_EQ(yylex(), ID);
    ii_mark_prev();
    EXPECT_EQ(yylex(), PLUS);
    EXPECT_EQ(yylex(), EOI);
    alarm(0);
}

// ---------------------------------------------------------------------------------------------
// The periodic check
// ---------------------------------------------------------------------------------------------

int interrupts = 0;
void count_interrupt(int) { ++interrupts; }

// In a child: lexes path with Ctrl-Cs typed ahead, reports on standard error the tokens after
// the first and the periodic checks that found a Ctrl-C meanwhile, and exits with 0 when there
// were at least `least`.
[[noreturn]] void count_checks_after_first_token(const char *path, int least) {
    int null = open("/dev/null", O_RDONLY);  // no key is read from the test's own input
    dup2(null, 0);
    std::signal(SIGINT, count_interrupt);  // Ctrl-C, no routine set: SIGINT
    const unsigned char ctrl_c[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    pc::feed_keys(ctrl_c, 8);
    ii_open(path);
    yylex();
    int before = interrupts, tokens = 0;
    while (yylex() != EOI) ++tokens;
    fprintf(stderr, "%d tokens, checks %d\n", tokens, interrupts - before);
    _exit(interrupts - before >= least ? 0 : 1);
}

// Input that is all skipped characters reaches no pause point, so besides each refill yylex
// makes the periodic check at every 256th skipped character: there a Ctrl-C typed ahead is
// seen. pc::poll acts at every 64th call, so 255 or 256 checks of yylex and about 21 refills
// give four checks or five; refills alone would give one at most. One long run of blanks, and
// short runs between tokens. In a child process, so that the keyboard's state (the Ctrl-Cs,
// the end of standard input) stays there.
TEST_F(LrLex, LongRunsOfBlanksCheckForCtrlC) {
    std::string short_runs = "a";
    for (int i = 0; i < 256; ++i) short_runs += std::string(255, ' ') + "b";
    const struct {
        std::string text;
        int tokens;  // after the first
    } cases[] = {{"a" + std::string(64 * 256 * 4, ' ') + "b", 1}, {short_runs, 256}};
    for (const auto &c : cases) {
        TempFile f(c.text);
        EXPECT_EXIT(count_checks_after_first_token(f.path(), 4), ::testing::ExitedWithCode(0),
                    std::to_string(c.tokens) + " tokens, checks [45]\n");
    }
}

// ---------------------------------------------------------------------------------------------
// The refill rule at the block boundary
// ---------------------------------------------------------------------------------------------

// Reads of at most half a block, as a pipe may give them: every read is short of the request.
int half_blocks(int fd, void *dest, unsigned count) { return pc::file_read(fd, dest, count < 512 ? count : 512); }

// An identifier of `letters` letters at file offset `at`, behind blanks and followed by 1200
// more, so that the input goes on past the refill that the identifier crosses.
struct RefillCase {
    const char *name;
    bool short_reads;  // reads of 512 bytes (half_blocks) instead of whole blocks
    int at;            // file offset of the identifier's first letter
    int letters;       // its length
    bool warned;       // "lexeme too long" is reported
    int kept;          // letters of the token returned: the identifier's tail
};

std::ostream &operator<<(std::ostream &os, const RefillCase &c) { return os << c.name; }

class Refill : public LexTest, public ::testing::WithParamInterface<RefillCase> {};

// Whole blocks. The first read puts file byte f at buffer offset f + 1 (behind the newline
// that stands before line 1) and ends at buffer offset 3073. The refill comes when the read
// position reaches 3073 - 16, file byte 3056; its left edge is the identifier's start, at
// buffer offset at + 1. Below 1024 the refill returns -1: the warning, and the forced flush
// keeps the letters from file byte 3056 on, at + letters - 3056 of them. From 1024 on the
// refill discards the blanks and the identifier is whole.
//
// Half blocks. Every read ends at a file offset that is a multiple of 512, so refills come at
// file bytes 512n - 16 and keep 512n - at bytes from the identifier's start. There is no room
// when no block fits behind them (more than 3104 - 1024 = 2080 bytes): the first such refill
// inside the identifier warns, and the tail from its file byte on is kept. A left edge near
// the buffer start is no reason to warn here: after short reads it always is.
const RefillCase refill_cases[] = {
    {"whole_960",          false, 960,  2100, true,  4},     // 960 + 2100 - 3056
    {"whole_991",          false, 991,  2100, true,  35},
    {"whole_992",          false, 992,  2100, true,  36},
    {"whole_1022",         false, 1022, 2100, true,  66},    // left edge 1023: one short
    {"whole_1023",         false, 1023, 2100, false, 2100},  // left edge 1024
    {"whole_1040",         false, 1040, 2100, false, 2100},
    {"whole_1040_long",    false, 1040, 3000, false, 3000},  // next refill at 4080, past its end
    {"half_960",           true,  960,  2100, true,  4},     // at 3056: 3072 - 960 = 2112 kept
    {"half_991",           true,  991,  2100, true,  35},    // 2081 kept
    {"half_992",           true,  992,  2100, false, 2100},  // 2080 kept: a block fits
    {"half_1022",          true,  1022, 2100, false, 2100},
    {"half_1040",          true,  1040, 2100, false, 2100},
    {"half_1040_long",     true,  1040, 3000, true,  472},   // at 3568: 2544 kept; 4040 - 3568
    {"half_short_lexeme",  true,  500,  20,   false, 20},
};

TEST_P(Refill, WarnsAndKeepsTheTail) {
    const RefillCase &c = GetParam();
    std::string word;
    for (int i = 0; i < c.letters; ++i) word += static_cast<char>('a' + i % 26);
    TempFile f(std::string(static_cast<size_t>(c.at), ' ') + word + std::string(1200, ' '));
    if (c.short_reads) ii_set_routines(nullptr, nullptr, half_blocks);
    ASSERT_GE(ii_open(f.path()), 0);
    ::testing::internal::CaptureStdout();
    std::vector<Tok> got = lex_all();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              c.warned ? "Line 1, lexeme too long. Discarding extra characters.\n" : "");
    EXPECT_EQ(got, (std::vector<Tok>{{ID, word.substr(word.size() - static_cast<size_t>(c.kept)), c.kept, 1}}));
}

INSTANTIATE_TEST_SUITE_P(Lex, Refill, ::testing::ValuesIn(refill_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The same with short reads: every refill near the front gave "lexeme too long".
TEST_F(LrLex, DeviceWithShortReadsGivesEveryToken) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "(ab+" + std::to_string(i) + ")*c\n";
    const std::vector<Tok> want = lex_bytes(text);
    ASSERT_EQ(want.size(), 300u * 7);
    ii_test_reset();
    TempFile f(text);
    ii_set_routines(nullptr, nullptr, few_bytes);
    ASSERT_GE(ii_open(f.path()), 0);
    ::testing::internal::CaptureStdout();
    std::vector<Tok> got = lex_all();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(got, want);
}

}  // namespace
