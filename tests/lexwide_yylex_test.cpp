// yylex with an automaton sized at run time, as a grammar's token automaton is: more states
// than a byte can number, more classes than the two compilers use, and characters above 127.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lex_testing.h"

// The lexeme variables, which a program defines beside its tables.
const char *yytext = "";
int yyleng = 0;
int yylineno = 0;

namespace {

using lextest::Tok;

// Words of 'a' (class 1), each state counting the letters so far: state k accepts a word of
// k letters as token k, up to WIDE_STATES - 1; "\xc3\xa9" (class 2 then 3) after the word is
// token 9000 from any state, and ';' (class 4) alone token 9001.
constexpr int WIDE_STATES = 700;
constexpr int WIDE_CLASSES = 5;
constexpr int16_t E_ACUTE_1 = WIDE_STATES, E_ACUTE_2 = WIDE_STATES + 1, SEMI = WIDE_STATES + 2;
constexpr int ALL_STATES = WIDE_STATES + 3;

struct Wide {
    uint8_t class_map[256] = {};
    std::vector<int16_t> row_map, next_state;
    std::vector<uint8_t> accept;
    LexTables tables{};
    Wide() {
        class_map['a'] = 1;
        class_map[0xc3] = 2;
        class_map[0xa9] = 3;
        class_map[';'] = 4;
        for (int s = 0; s < ALL_STATES; ++s) {
            row_map.push_back(static_cast<int16_t>(s));
            int16_t row[WIDE_CLASSES] = {LEX_NO_STATE, LEX_NO_STATE, LEX_NO_STATE, LEX_NO_STATE, LEX_NO_STATE};
            if (s < WIDE_STATES - 1) row[1] = static_cast<int16_t>(s + 1);
            if (s < WIDE_STATES) row[2] = E_ACUTE_1;
            if (s == E_ACUTE_1) row[3] = E_ACUTE_2;
            if (s == 0) row[4] = SEMI;
            next_state.insert(next_state.end(), row, row + WIDE_CLASSES);
            accept.push_back(s == 0 || s == E_ACUTE_1 ? 0 : 4);
        }
        tables = {ALL_STATES, WIDE_CLASSES, class_map, row_map.data(), next_state.data(), accept.data(),
                  token_of};
    }
    static int token_of(int state) {
        if (state == E_ACUTE_2) return 9000;
        if (state == SEMI) return 9001;
        return state > 0 && state < WIDE_STATES ? state : -1;
    }
};

const Wide wide;

class LexWide : public lextest::LexTest {
  protected:
    void SetUp() override {
        LexTest::SetUp();
        lex_use_tables(&wide.tables);
    }
};

TEST_F(LexWide, StatesBeyondAByteAndCharactersAbove127) {
    std::string long_word(WIDE_STATES - 1, 'a');
    std::string input = "a " + long_word + " aaa\xc3\xa9;\n" + std::string(300, 'a') + "\n";
    std::vector<Tok> want = {
        {1, "a", 1, 1},
        {WIDE_STATES - 1, long_word, WIDE_STATES - 1, 1},
        {9000, "aaa\xc3\xa9", 5, 1},
        {9001, ";", 1, 1},
        {300, std::string(300, 'a'), 300, 2},
    };
    EXPECT_EQ(lextest::lex_bytes(input), want);
}

// The longest word the automaton has is followed at once by the next word.
TEST_F(LexWide, LongestMatchThenANewToken) {
    std::string input(WIDE_STATES + 5, 'a');
    std::vector<Tok> want = {{WIDE_STATES - 1, std::string(WIDE_STATES - 1, 'a'), WIDE_STATES - 1, 1},
                             {6, "aaaaaa", 6, 1}};
    EXPECT_EQ(lextest::lex_bytes(input), want);
}

}  // namespace
