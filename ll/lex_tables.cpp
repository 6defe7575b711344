// lex_tables.cpp: llexpr's automaton (identifiers and numbers as one token, + * ( ) ;), its
// accept mapping and the lexeme variables that yylex sets.
//
// yylex looks up one transition per character:
//     next = next_state[row_map[state] * classes + class_map[c]]
// where N (LEX_NO_STATE) means no transition. An accept byte of 0 marks a state that does not
// accept; 4 accepts with no anchor (1 would anchor to a line start, 2 to a line end).
#include <iterator>

#include "lex/lex.h"
#include "ll/ll.h"

// The current lexeme; yylex points yytext into the input buffer.
const char *yytext = "";
int yyleng = 0;
int yylineno = 0;

namespace {

constexpr int NSTATES = 8;  // ORDER LL_LEX_STATES: rows of row_map, accept, tokens
constexpr int NCLASSES = 8;
constexpr int NROWS = 4;
constexpr int16_t N = LEX_NO_STATE;

// Classes: 0 starts no token, 1 (, 2 ), 3 *, 4 +, 5 a digit, 6 ;, 7 a lower-case letter or _.
// Codes 128 to 255 are class 0.
//                                   _0 _1 _2 _3 _4 _5 _6 _7 _8 _9 _A _B _C _D _E _F
const uint8_t class_map[256] = {
    /* 0_ control          */         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 1_ control          */         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 2_  !"#$%&'()*+,-./ */         0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0,
    /* 3_ 0123456789:;<=>? */         5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 6, 0, 0, 0, 0,
    /* 4_ @ABCDEFGHIJKLMNO */         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 5_ PQRSTUVWXYZ[\]^_ */         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7,
    /* 6_ `abcdefghijklmno */         0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    /* 7_ pqrstuvwxyz{|}~  */         7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0,
};

// State -> row of next_state (the five single-character states share row 2).
//                                   0  1  2  3  4  5  6  7
const int16_t row_map[NSTATES] = {0, 1, 2, 2, 2, 2, 2, 3};

//                                          other (  )  *  +  digit ;  letter
const int16_t next_state[NROWS * NCLASSES] = {
    /* row 0: state 0, start              */  N, 6, 5, 4, 3, 7, 2, 1,
    /* row 1: state 1, in an identifier   */  N, N, N, N, N, N, N, 1,
    /* row 2: states 2-6, after ; + * ) ( */  N, N, N, N, N, N, N, N,
    /* row 3: state 7, in a number        */  N, N, N, N, N, 7, N, N,
};

//                                   0  1  2  3  4  5  6  7
const uint8_t accept[NSTATES] = {0, 4, 4, 4, 4, 4, 4, 4};

// The token each state accepts; -1 for the start state, which accepts nothing.
constexpr int ll_lex_tokens[] = {
    /* 0 start      */ -1,
    /* 1 identifier */ LL_NUM_OR_ID,
    /* 2 ;          */ LL_SEMI,
    /* 3 +          */ LL_PLUS,
    /* 4 *          */ LL_TIMES,
    /* 5 )          */ LL_RP,
    /* 6 (          */ LL_LP,
    /* 7 number     */ LL_NUM_OR_ID,
};

static_assert(std::size(row_map) == NSTATES && std::size(accept) == NSTATES &&
              std::size(ll_lex_tokens) == NSTATES, "ORDER LL_LEX_STATES");

// The token for an accepting state, or -1.
int accept_token(int state) {
    if (state < 0 || state >= NSTATES) return -1;
    return ll_lex_tokens[state];
}

const LexTables tables = {NSTATES, NCLASSES, class_map, row_map, next_state, accept, accept_token};

// Handed to yylex before main runs, in every program and test that links these tables.
[[maybe_unused]] const bool installed = (lex_use_tables(&tables), true);

}  // namespace
