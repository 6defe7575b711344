// program.cpp: what parsedbg supplies to the debugging environment by name: the value hook,
// the channel streams and its description of the grammar, all made from the tables read at
// start.
#include <cstdio>
#include <cstring>

#include "debug/debug.h"
#include "pd/pd.h"

// Keeps the tables and presents them in the form of callbacks and raw pointers that the
// description takes. The accessors left, right, action and go_to index pd anew at each call, while
// pd_describe stores pointers into pd's own strings and vectors. It must therefore run after the
// tables are filled, and again after any change that moves their storage. Until then the names are
// null and the counts zero. yy_grammar and pd_description are the same object, read-only through
// the first and writable through the second.
PdTables pd;

// The parse tree is the code; all three channels stay on standard output.
FILE *yy_code_stream = stdout;
FILE *yy_data_stream = stdout;
FILE *yy_bss_stream = stdout;

int yy_highest_temporary = -1;  // parsedbg names no temporaries

const char *const *yy_token_names = nullptr;

// A value's text; one cut short ends in "...", within the stack window's column.
const char *yy_value_text(const void *value, const char *) {
    // Shared by all calls: the text of one cut value lasts only until the next cut value is
    // formatted.
    static char buffer[PD_VALUE_TEXT + 1];
    const PdValue *v = static_cast<const PdValue *>(value);
    if (!v->cut) return v->text;
    // At most 52 - 3 = 49 characters are kept, so with the dots and the nul the 53-byte buffer is
    // exactly filled.
    int keep = v->length < PD_VALUE_TEXT - 3 ? v->length : PD_VALUE_TEXT - 3;
    memcpy(buffer, v->text, static_cast<size_t>(keep));
    strcpy(buffer + keep, "...");
    return buffer;
}



namespace {

int left(int p) { return pd.left[static_cast<size_t>(p)]; }

int right(int p, const char *const **names) {
    // The names stay pd's property, and an empty right side gives a count of 0.
    const auto &r = pd.right_names[static_cast<size_t>(p)];
    *names = r.data();
    return static_cast<int>(r.size());
}

int action(int state, int token, int *n) {
    // Rows are states: with 10 tokens, state 3 and token 4 are at 3 * 10 + 4 = 34.
    int16_t v = pd.action[static_cast<size_t>(state) * static_cast<size_t>(pd.tokens) + static_cast<size_t>(token)];
    // Tested before the sign, since 32767 would otherwise pass for a shift. An error or an accept
    // leaves *n unset.
    if (v == PD_NO_ENTRY) return 0;
    if (v == 0) return 'a';
    *n = v > 0 ? v : -v;
    return v > 0 ? 's' : 'r';
}

int go_to(int state, int nonterminal) {
    int16_t v = pd.go_to[static_cast<size_t>(state) * static_cast<size_t>(pd.nonterminals) +
                         static_cast<size_t>(nonterminal)];
    return v == PD_NO_ENTRY ? -1 : v;
}

const char usage_options[] =
    "      --state N         with --grammar: show only state N\n"
    "      --ll              parse top-down with the grammar's LL(1) table\n"
    "      --rewrite         print the grammar transformed toward LL(1), and stop\n"
    "\n"
    "GRAMMAR is a bison grammar file; INPUT is typed as bison names the tokens: an\n"
    "identifier token by its name, a character literal as its character, an aliased\n"
    "token as its alias's text, a token declared with a /pattern/ as that pattern\n"
    "matches. With --grammar, GRAMMAR alone is enough.\n";

DbgGrammar description = {
    "parsedbg", DBG_BOTTOM_UP, 0, nullptr, 0, nullptr, 0, left, right, 0, action, go_to, nullptr,
    nullptr, nullptr, "GRAMMAR [INPUT]",
    "Runs the LALR(1) parser of a bison grammar, or with --ll its LL(1) parser, inside a full-screen\n"
    "parser debugger.",
    usage_options, nullptr, true,
};

}  // namespace

const DbgGrammar &yy_grammar = description;
DbgGrammar &pd_description = description;

// The C strings, the right sides' names and texts, and the description, from pd's tables.
void pd_describe() {
    auto c_strings = [](const std::vector<std::string> &from, std::vector<const char *> &to) {
        to.clear();
        // These pointers hold only while the source strings stay unmodified and in place.
        for (const std::string &s : from) to.push_back(s.c_str());
    };
    c_strings(pd.token_names, pd.token_name_ptrs);
    c_strings(pd.token_matches, pd.token_match_ptrs);
    c_strings(pd.nonterminal_names, pd.nonterminal_name_ptrs);
    // Starting from empty entries keeps a repeated call from appending to the old names.
    pd.right_names.assign(static_cast<size_t>(pd.productions), {});
    pd.right_texts.assign(static_cast<size_t>(pd.productions), {});
    for (size_t p = 0; p < static_cast<size_t>(pd.productions); ++p)
        for (int s : pd.right[p]) {
            // With 5 tokens, symbol 7 is nonterminal 2. Both pointer lists must already be built
            // here.
            const char *name = s < pd.tokens ? pd.token_name_ptrs[static_cast<size_t>(s)]
                                             : pd.nonterminal_name_ptrs[static_cast<size_t>(s - pd.tokens)];
            pd.right_names[p].push_back(name);
            if (!pd.right_texts[p].empty()) pd.right_texts[p] += ' ';
            pd.right_texts[p] += name;
        }
    yy_token_names = pd.token_name_ptrs.data();
    description.tokens = pd.tokens;
    description.token_matches = pd.token_match_ptrs.data();
    description.nonterminals = pd.nonterminals;
    description.nonterminal_names = pd.nonterminal_name_ptrs.data();
    description.productions = pd.productions;
    description.rows = pd.states;
    description.precedence = pd.precedence.data();
    description.associativity = pd.associativity.data();
    description.production_precedence = pd.production_precedence.data();
}
