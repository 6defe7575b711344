// internal.h: what the files of grammar/ share and nobody else sees: the reader's raw symbols
// and rules, handed to finish.cpp, which numbers them as bison does and checks them, and the
// pattern compiler's check, used by the reader.
#pragma once

#include <string>
#include <vector>

#include "grammar/grammar.h"

namespace gram {

enum SymbolClass { CLASS_NONE, CLASS_TOKEN, CLASS_NTERM };

// A symbol as the reader knows it: by name, with the order in which it got its class.
struct Pending {
    std::string name;               // as written ('+' with its quotes, "alias" with its own)
    int line = 0, column = 0;       // first seen
    int declared_line = 0, declared_column = 0;  // first %token naming it
    int prec_line = 0, prec_column = 0;          // its precedence declaration
    SymbolClass cls = CLASS_NONE;
    int order = -1;                 // token: order of becoming one (-1: predefined error)
    int nterm_order = -1;           // nonterminal: order of becoming one
    TokenForm form = FORM_NAME;
    std::string typed;              // FORM_CHAR: the character
    std::string alias;              // "alias" as written, empty when none
    std::string typed_alias;        // its text
    std::string pattern;            // /pattern/'s text, empty when none
    int prec = 0;
    Assoc assoc = ASSOC_NONE;
    bool used = false;              // in a rule's right side or %prec
    bool has_rules = false;
    bool is_end = false;            // declared with number 0: the end of input's own name
    int user_code = -1;             // the token number the declaration gives it, -1 none
    bool declared = false;          // named by %token or a precedence declaration
    int def_line = 0, def_column = 0;  // nonterminal: its first rule's left side
};

// One symbol of a right side, where it was written.
struct RawSymbol {
    int symbol;  // index into the pending symbols
    int line, column;
};

struct RawRule {
    int lhs = -1;                          // pending index
    std::vector<RawSymbol> rhs;
    int line = 0, column = 0;              // the ':' or '|' before it
    int prec_symbol = -1;                  // %prec's symbol (pending index)
    int prec_line = 0, prec_column = 0;
    int empty_line = 0, empty_column = 0;  // %empty
    bool midrule = false;
    int holder_index = -1;                 // midrule: index of its holder in the raw rules
    std::vector<int> midrules;             // raw rule indexes of its mid-rule actions
    std::vector<int> mid_positions;        // their positions in rhs (0-based)
    std::vector<std::pair<int, std::vector<int>>> code_refs;  // (position, $N named) per action
};

struct ReadResult {
    std::vector<Pending> pending;
    std::vector<RawRule> rules;
    int start_symbol = -1;
    int start_line = 0, start_column = 0;
    int first_rule_lhs = -1;
    bool default_prec = true;
    int end_line = 0, end_column = 0;  // where the rules end
};

// Numbers the symbols and rules as bison does, checks them, and fills the grammar.
void finish_grammar(Grammar &g, ReadResult &res);
// Whether a pattern (its text between the slashes) is a valid regular expression; *why when not.
bool pattern_valid(const std::string &pattern, std::string *why);

}  // namespace gram
