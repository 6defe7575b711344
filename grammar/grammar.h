// grammar.h: a yacc/bison grammar file read as it is, its LALR(1) tables built and numbered as
// bison builds and numbers them, and the DFA that reads its tokens. Pure computation: every
// result lives in the caller's Grammar, Tables and Dfa; nothing here prints, draws or exits.
//
// Symbols are numbered as bison numbers them: tokens first (0 end of input, "$end" unless a
// %token NAME 0 names it, 1 "error", 2 "$undefined", then the grammar's tokens in the order
// first seen, a character literal from its first mention anywhere), then the nonterminals
// ($accept first, then in the order their rules, or mid-rule actions, first appear). A
// nonterminal's index is its symbol number minus ntokens. Production 0 is $accept -> START;
// the rules follow in the order written, a mid-rule action's empty rule ($@N) just before the
// rule that holds it, and rules of unreachable nonterminals last, as bison moves them.
//
// States are bison's, in bison's order, except its final `$accept: START $end .` state: we
// accept on reducing production 0 on end of input. Bison's state number n is ours for
// n < Tables::bison_final, ours + 1 above it.
//
// Functions return 0 on success and 1 when the grammar has errors (the diagnostics say which).
//
// Usage:
//     gram::Grammar g;
//     int status = gram::read_file("calc.y", g);
//     for (const gram::Diagnostic &d : g.diagnostics)
//         fprintf(stderr, "%s\n", gram::diagnostic_text(g, d).c_str());
//     if (status != 0) return 1;
//     gram::Tables t;
//     gram::build_tables(g, t);
//     if (std::string w = gram::conflicts_text(g, t); !w.empty()) fprintf(stderr, "%s\n", w.c_str());
//     const gram::Entry &e = t.states[0].actions[token];    // 's' 7, 'r' 3, 'a', or 0 error
//     gram::Dfa dfa;
//     gram::build_lexer(g, dfa);                             // typed tokens: names, 'c', "alias", /re/
//     gram::LlTable ll;
//     gram::build_ll_table(g, ll);                           // top-down: ll.select(n, token)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gram {

// ---------------------------------------------------------------------------------------------
// Sets of symbols (tokens, usually), sized at run time.
// ---------------------------------------------------------------------------------------------

struct Bits {
    std::vector<uint64_t> words;

    explicit Bits(int n = 0) : words(static_cast<size_t>((n + 63) / 64), 0) {}
    bool test(int i) const { return (words[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1; }
    void set(int i) { words[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63); }
    void reset(int i) { words[static_cast<size_t>(i) >> 6] &= ~(uint64_t{1} << (i & 63)); }
    // Adds every member of o (of the same size); whether any was new.
    bool unite(const Bits &o);
    bool intersects(const Bits &o) const;
    bool empty() const;
    int count() const;
    // The members, in increasing order.
    std::vector<int> list() const;
};

// ---------------------------------------------------------------------------------------------
// Diagnostics: one per error or warning, in the order found. The line is the one bison names
// for the same fault; columns count characters from 1, a tab going to the next multiple of 8.
// ---------------------------------------------------------------------------------------------

struct Diagnostic {
    bool error;           // an error (the grammar is not usable) or a warning
    int line, column;     // 1-based; 0 for a fault of the whole file
    std::string message;  // e.g. "symbol x is used, but is not defined as a token and has no rules"
};

// ---------------------------------------------------------------------------------------------
// The grammar.
// ---------------------------------------------------------------------------------------------

enum Assoc : uint8_t {
    ASSOC_NONE,        // no precedence declared
    ASSOC_LEFT,        // %left
    ASSOC_RIGHT,       // %right
    ASSOC_NONASSOC,    // %nonassoc
    ASSOC_PRECEDENCE,  // %precedence: a level, no associativity
};

// How the user types a token in the input.
enum TokenForm : uint8_t {
    FORM_NONE,     // not typed: $end (the end of the input), error, $undefined
    FORM_NAME,     // an identifier token, typed as its name: NUM
    FORM_CHAR,     // a character literal, typed as the character: '+'
    FORM_ALIAS,    // a token with a string alias, typed as the alias's text: "->"
    FORM_PATTERN,  // a token declared with a pattern: %token NUM /[0-9]+/
};

struct Symbol {
    std::string name;     // as bison's report names it: NUM, '+', '\n', "->", $@1, $accept
    bool token;           // a token or a nonterminal
    int line, column;     // its first declaration or use; 0 for the predefined ones
    // Tokens only.
    TokenForm form;
    std::string text;     // what is typed: the name, the character, the alias's text, the pattern
    int prec;             // precedence level, 0 none; later declarations bind tighter
    Assoc assoc;
    bool used;            // appears in a rule (or %prec)
    int code = -1;        // tokens: bison's token number (0 end, 256 error, 'c' its code, 258...)
};

struct Production {
    int lhs;               // symbol number of the left side
    std::vector<int> rhs;  // symbol numbers of the right side; empty for ε
    int prec_symbol;       // the token whose precedence it takes (%prec, else the last token), -1
    int prec;              // that token's level, 0 none
    Assoc assoc;           // that token's associativity
    int line, column;      // where the alternative starts (its first symbol, or its `:`/`|`)
    int holder;            // for a mid-rule action's rule: the production holding it, else -1
    bool useful;           // false for the rules of unreachable nonterminals (kept, never used)
};

struct Grammar {
    std::string file;                      // the name diagnostics give
    std::vector<Symbol> symbols;           // tokens, then nonterminals (numbering above)
    int ntokens = 0;                       // tokens among symbols
    int start = -1;                        // the start symbol (symbol number)
    std::vector<Production> productions;   // 0 is $accept -> start
    std::vector<Diagnostic> diagnostics;   // errors and warnings, in the order found
    int errors = 0;                        // errors among diagnostics
    bool uses_error = false;               // the error token appears in a rule

    bool is_token(int symbol) const { return symbol < ntokens; }
    int nnonterminals() const { return static_cast<int>(symbols.size()) - ntokens; }
};

constexpr int END_TOKEN = 0;     // end of input
constexpr int ERROR_TOKEN = 1;   // the predefined error token
constexpr int UNDEF_TOKEN = 2;   // bison's $undefined: never read, never in a rule

// Reads a grammar file; 0, or 1 when it cannot be read or has errors (diagnostics say). The
// file is opened without waiting (a FIFO without a writer reads as empty); a directory, an
// unreadable file or one past 64 MB gets "cannot open file 'F': reason" with no line.
int read_file(const std::string &path, Grammar &g);
// Reads a grammar from text, named file in diagnostics; 0 or 1 as read_file.
int read_text(const std::string &file, const std::string &text, Grammar &g);
// "FILE:LINE:COLUMN: error: MESSAGE" (or "warning:"), as a compiler writes it.
std::string diagnostic_text(const Grammar &g, const Diagnostic &d);
// "e -> e '+' e"; an empty right side gives "e ->".
std::string production_text(const Grammar &g, int production);
// "e -> e . '+' e".
std::string item_text(const Grammar &g, int production, int dot);

// Nullable, FIRST and FOLLOW of every nonterminal (by nonterminal index; sets over tokens).
struct Sets {
    std::vector<bool> nullable;
    std::vector<Bits> first;
    std::vector<Bits> follow;  // FOLLOW(start) holds end of input
};
Sets compute_sets(const Grammar &g);

// ---------------------------------------------------------------------------------------------
// LALR(1) tables.
// ---------------------------------------------------------------------------------------------

// An entry of the action table ('s', 'r', 'a', or 0 for an error) or of the goto table ('g').
struct Entry {
    char kind = 0;     // 's' shift, 'r' reduce, 'a' accept (reduce production 0), 'g' goto, 0 error
    int value = -1;    // 's'/'g': the next state; 'r'/'a': the production
    int item = -1;     // the state's item behind it (index into State::items), -1 none
    int conflict = -1; // index into State::conflicts when a conflict decided it, else -1
};

// How a conflict was settled. ORDER SETTLED
enum Settled : uint8_t {
    SETTLED_PRECEDENCE,  // the token's and the production's levels differ
    SETTLED_LEFT,        // same level, %left: reduce
    SETTLED_RIGHT,       // same level, %right: shift
    SETTLED_NONASSOC,    // same level, %nonassoc: an error entry
    SETTLED_DEFAULT,     // not settled by precedence: shift over reduce, or the earlier production
};

// A token on which a state could do two things.
struct Conflict {
    int token;
    bool reduce_reduce;   // two reductions; else a shift and a reduction
    Settled rule;         // how it was settled (SETTLED_DEFAULT: unsettled, counted as bison does)
    char chosen;          // 's', 'r' or 0: %nonassoc's error, which also overrides every other
                          // reduction on the token (a reduce/reduce conflict there keeps none)
    int item;             // the kept item (shift item, or the reduction kept) ...
    int other;            // ... and the other one (indexes into State::items)
    int production;       // the reduction involved (s/r), or the one kept (r/r)
    int dropped;          // r/r: the production dropped, else -1
};

struct Item {
    int production;
    int dot;
    bool kernel;
    Bits lookaheads;      // the item's LALR(1) lookaheads (over tokens)
};

struct State {
    int symbol = -1;                  // the symbol shifted or gone to on entry; -1 for state 0
    std::vector<Item> items;          // kernel items first (bison's order), then the closure's
    int nkernel = 0;
    std::vector<Entry> actions;       // by token
    std::vector<Entry> gotos;         // by nonterminal index
    std::vector<Conflict> conflicts;  // in token order; unsettled ones have rule SETTLED_DEFAULT
    std::vector<std::pair<int, int>> transitions;  // (symbol, state) in bison's order (no $end to
                                                   // bison's final state)
};

struct Tables {
    std::vector<State> states;
    int shift_reduce = 0;     // unsettled conflicts, counted as bison counts them
    int reduce_reduce = 0;
    int bison_final = -1;     // bison's number of its final state (see the opening comment)
};

// Builds the tables of a grammar read without errors; 0.
int build_tables(const Grammar &g, Tables &t);
// "FILE: conflicts: 1 shift/reduce, 2 reduce/reduce", or "" when there is no unsettled one.
std::string conflicts_text(const Grammar &g, const Tables &t);
// A shortest string of symbols leading from state 0 to the state.
std::vector<int> shortest_path(const Tables &t, int state);

// ---------------------------------------------------------------------------------------------
// The lexer: one DFA for every typed token (names, character literals, aliases, patterns);
// longest match, a tie to a literal text over a pattern, then to the earlier declaration.
// Blanks and line ends that are not tokens themselves are matched by skipping states.
// ---------------------------------------------------------------------------------------------

constexpr int DFA_NONE = -1;  // no transition; an accept of nothing
constexpr int DFA_SKIP = -2;  // an accept that skips what was matched (blanks, line ends)
constexpr int DFA_MAX_STATES = 20000;  // a pattern (or all tokens) needing more is refused

struct Dfa {
    int nclasses = 0;                 // byte classes
    std::array<int, 256> class_of{};  // byte -> class
    std::vector<int> next;            // state * nclasses + class -> state, or DFA_NONE
    std::vector<int> accept;          // state -> token, DFA_SKIP, or DFA_NONE
    int start = 0;                    // the start state

    int nstates() const { return static_cast<int>(accept.size()); }
    int step(int state, unsigned char c) const {
        return next[static_cast<size_t>(state) * static_cast<size_t>(nclasses) +
                    static_cast<size_t>(class_of[c])];
    }
};

// The longest match of the DFA at the start of text (size bytes): its length, 0 when nothing
// matches; *token is the token matched (or DFA_SKIP).
size_t dfa_match(const Dfa &d, const char *text, size_t size, int *token);
// Builds the DFA of a grammar read without errors (each pattern is checked when read); 0, or
// 1 (d left empty) when all the tokens together need more than DFA_MAX_STATES states.
int build_lexer(const Grammar &g, Dfa &d);

// ---------------------------------------------------------------------------------------------
// The LL(1) table, from nullable, FIRST and FOLLOW over every production (FOLLOW($accept) is
// end of input). A cell that more than one production claims is a conflict; the earliest of
// them is kept, so that a parse can still be stepped. Production 0's row ($accept) is there
// for completeness: a top-down parse starts with START on the stack.
// ---------------------------------------------------------------------------------------------

enum LlConflictKind : uint8_t {
    LL_FIRST_FIRST,   // every production of the cell can begin with the token
    LL_FIRST_FOLLOW,  // one of them enters the cell by being nullable, the token in FOLLOW
};

struct LlConflict {
    int nonterminal;               // nonterminal index
    int token;
    std::vector<int> productions;  // every production of the cell, in order; the first is kept
    LlConflictKind kind;
    std::string reason;            // in words: "both (3) and (4) can begin with ID: ..."
};

struct LlTable {
    Sets sets;                       // over every production, unreachable ones too
    int ntokens = 0;
    std::vector<int> cells;          // nonterminal index * ntokens + token -> production, -1
    std::vector<char> why;           // ... and how it got there: 'f' FIRST, 'F' FOLLOW, 0
    std::vector<LlConflict> conflicts;            // in row, then token order
    std::vector<std::vector<int>> left_recursion; // cycles of nonterminal indices: [a] for
                                                  // a -> a x, [a, b] for a -> b x, b -> a y
    std::vector<std::vector<int>> left_recursion_productions;  // each cycle's productions

    int select(int nonterminal, int token) const {
        return cells[static_cast<size_t>(nonterminal) * static_cast<size_t>(ntokens) + static_cast<size_t>(token)];
    }
};

// Builds the LL(1) table of a grammar read without errors; 0.
int build_ll_table(const Grammar &g, LlTable &t);
// One cycle of left recursion from the productions that make it (left_recursion_productions):
// "e -> e PLUS t", or "a -> b x, b -> a y".
std::string left_recursion_text(const Grammar &g, const std::vector<int> &productions);
// "FILE: not LL(1): 2 conflicts, left recursion in e" and a line per conflict and cycle, or
// "" for an LL(1) grammar.
std::string ll_conflicts_text(const Grammar &g, const LlTable &t);

// The grammar transformed toward LL(1) as the text of a grammar file that loads again:
// precedence made into layers of nonterminals, left recursion removed, common prefixes factored
// out, a comment per step; its first line says whether it is LL(1) now and what is left.
std::string rewrite_ll(const Grammar &g);

}  // namespace gram
