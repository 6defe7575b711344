// pd.h: parsedbg, the parser debugger for a grammar of the user's own. Its tables are made at
// start from a bison grammar file (grammar/); the shift/reduce driver runs over them and reports
// every move to the debugging environment as lrexpr's does, or with --ll the top-down driver
// runs over the LL(1) table as llexpr's does. Owns the tables' run-time form, the parse stacks
// and the parse tree it writes as its code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int16_t PD_NO_ENTRY = 32767;  // an action or goto entry that is an error
constexpr int PD_MAX_STATES = 32000;    // states a table may have (entries are 16-bit)
constexpr int PD_STACK_DEPTH = 10000;   // entries in each of the three stacks
constexpr int PD_VALUE_TEXT = 52;       // characters of a value the stack window shows

// A value-stack element: the text a symbol covers (a token its lexeme, a nonterminal its
// tokens' lexemes joined by blanks), its first PD_VALUE_TEXT characters; cut when it is
// longer. 64 bytes, so the environment copies it whole.
struct PdValue {
    char text[62];   // nul-terminated
    uint8_t length;  // characters in text
    uint8_t cut;     // 1: the covered text goes on after them
};
static_assert(sizeof(PdValue) == 64, "a value element is copied whole");

// ---------------------------------------------------------------------------------------------
// The tables, made once at start. Token codes are 0..tokens-1 (0 is the end of input);
// nonterminals are numbered 0..nonterminals-1, 0 the one production 0 reduces to.
// ---------------------------------------------------------------------------------------------

struct PdTables {
    std::string file;                            // the grammar file's name
    int tokens = 0, nonterminals = 0, productions = 0, states = 0;
    std::vector<std::string> token_names;        // as bison's report names them; 0 is _EOI_
    std::vector<std::string> token_matches;      // what each token's lexemes are, in words
    std::vector<std::string> nonterminal_names;
    std::vector<int> left;                       // by production: the left side's nonterminal
    std::vector<std::vector<int>> right;         // by production: token codes, nonterminals as
                                                 // tokens + their number
    // Action values by state and token: > 0 shift and enter that state, < 0 reduce by
    // production -v, 0 accept (production 0), PD_NO_ENTRY an error.
    std::vector<int16_t> action;
    std::vector<int16_t> go_to;                  // by state and nonterminal; PD_NO_ENTRY none
    std::vector<int> precedence;                 // by token: 0 none, higher binds tighter
    std::vector<char> associativity;             // by token: 'l', 'r', 'n' or 0
    std::vector<int> production_precedence;      // by production (its %prec or last token's)
    int error_token = -1;                        // the code of `error` when the grammar uses it
    // Derived for the environment: names as C strings, right sides as names and as text.
    std::vector<const char *> token_name_ptrs, token_match_ptrs, nonterminal_name_ptrs;
    std::vector<std::vector<const char *>> right_names;
    std::vector<std::string> right_texts;        // "e PLUS e", as reductions are narrated
};
extern PdTables pd;

// Reads the grammar file and makes the tables (LALR(1), or with top_down the LL(1) table) and
// the token automaton (handed to yylex). A bad grammar: its messages (FILE:LINE:COLUMN: ...) on
// standard error and false; warnings and conflicts go to standard error either way.
bool pd_load(const char *file, bool top_down = false);
// The run-time names and the environment's description, from pd's tables.
void pd_describe();

// The driver: 0 accepted; 1 gave up at start or recovery failed.
int16_t yyparse();

// ---------------------------------------------------------------------------------------------
// Top-down (--ll).
// ---------------------------------------------------------------------------------------------

namespace gram {
struct Grammar;
}
struct DbgGrammar;

struct PdLlTables {
    std::vector<int> select;   // nonterminal * tokens + token -> production, -1 an error
    std::vector<bool> synch;   // by token: in some nonterminal's FOLLOW (end of input aside)
    int start = 0;             // the start symbol, as a stack entry (tokens + its number)
    std::string more_json;     // --grammar=json's "conflicts" and "left_recursion"
};
extern PdLlTables pd_ll;
// The environment's description, filled in by pd_describe.
extern DbgGrammar &pd_description;

// The LL(1) table of the grammar read; its conflicts and left recursion on standard error.
// False when the grammar has too many symbols for the stack's entries.
bool pd_ll_tables(const gram::Grammar &g);
// After pd_describe: the description made top-down.
void pd_describe_top_down();
// The top-down driver: 0 accepted; 1 gave up at start or recovery failed.
int16_t pd_ll_parse();
// --rewrite: the grammar file transformed toward LL(1), to standard output; the exit status.
int pd_rewrite(const char *file);
