// lex_tables.cpp: lrexpr's automaton (identifiers, numbers, + * ( ) ), its accept mapping and
// the lexeme variables that yylex sets.
//
// yylex looks up one transition per character:
//     next = next_state[row_map[state] * classes + class_map[c]]
// where N (LEX_NO_STATE) means no transition. An accept byte of 0 marks a state that does not
// accept; 4 accepts with no anchor (1 would anchor to a line start, 2 to a line end).
#include <iterator>

#include "lex/lex.h"
#include "lr/lr.h"

// The current lexeme; yylex points yytext into the input buffer.
const char *yytext = "";
int yyleng = 0;
int yylineno = 0;

namespace {

constexpr int NSTATES = 7;  // ORDER LR_LEX_STATES: rows of row_map, accept, tokens
constexpr int NCLASSES = 7;
constexpr int NROWS = 4;
constexpr int16_t N = LEX_NO_STATE;

// Classes: 0 starts no token, 1 (, 2 ), 3 *, 4 +, 5 a digit, 6 a lower-case letter.
// Codes 128 to 255 are class 0.
//                                   _0 _1 _2 _3 _4 _5 _6 _7 _8 _9 _A _B _C _D _E _F
const uint8_t class_map[256] = {
    /* 0_ control          */         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 1_ control          */         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 2_  !"#$%&'()*+,-./ */         0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0,
    /* 3_ 0123456789:;<=>? */         5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0,
    /* 4_ @ABCDEFGHIJKLMNO */         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 5_ PQRSTUVWXYZ[\]^_ */         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 6_ `abcdefghijklmno */         0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    /* 7_ pqrstuvwxyz{|}~  */         6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 0, 0, 0, 0,
};

// State -> row of next_state (the four single-character states share row 3).
//                                   0  1  2  3  4  5  6
const int16_t row_map[NSTATES] = {0, 1, 2, 3, 3, 3, 3};

//                                          other (  )  *  +  digit letter
const int16_t next_state[NROWS * NCLASSES] = {
    /* row 0: state 0, start              */  N, 6, 5, 4, 3, 2, 1,
    /* row 1: state 1, in an identifier   */  N, N, N, N, N, N, 1,
    /* row 2: state 2, in a number        */  N, N, N, N, N, 2, N,
    /* row 3: states 3-6, after + * ) (   */  N, N, N, N, N, N, N,
};

//                                   0  1  2  3  4  5  6
const uint8_t accept[NSTATES] = {0, 4, 4, 4, 4, 4, 4};

// The token each state accepts (codes of lr.h); -1 for the start state, which accepts nothing.
constexpr int lr_lex_tokens[] = {
    /* 0 start      */ -1,
    /* 1 identifier */ LR_ID,
    /* 2 number     */ LR_NUM,
    /* 3 +          */ LR_PLUS,
    /* 4 *          */ LR_STAR,
    /* 5 )          */ LR_RP,
    /* 6 (          */ LR_LP,
};

static_assert(std::size(row_map) == NSTATES && std::size(accept) == NSTATES &&
              std::size(lr_lex_tokens) == NSTATES, "ORDER LR_LEX_STATES");

// The token for an accepting state, or -1.
int accept_token(int state) {
    if (state < 0 || state >= NSTATES) return -1;
    return lr_lex_tokens[state];
}

const LexTables tables = {NSTATES, NCLASSES, class_map, row_map, next_state, accept, accept_token};

// Handed to yylex before main runs, in every program and test that links these tables.
[[maybe_unused]] const bool installed = (lex_use_tables(&tables), true);

}  // namespace
