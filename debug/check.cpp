// check.cpp: --check FILE. A student's hand-made Stack | Input | Action table for the run's
// input is read and checked for its form before the run; then each real move, as the parser
// reports it (dbg_move), is compared with the table's next row while the run goes on, and the
// first row that differs is reported with what the parser does there and why, from the facts
// of facts.cpp, or "all rows agree". Everything is told from the grammar's description
// (yy_grammar), so any program that describes its grammar can be checked.
//
// The real table has one row per move, with the stack before the move and the input from the
// lookahead on: bottom-up a row per shift, per reduction (its goto shows in the next row's
// stack) and the accept; top-down a row per expansion, per match and per action symbol run.
// A syntax error ends the table with an "error" row; what recovery does is not compared.
//
// Bounded in memory and time whatever the input: only the file's text, the stack at the last
// pause and the few moves a report quotes are kept, never a copy per move. The input column is
// checked without keeping the input: row 1's against the whole input as it is read, and each
// later row's against the row before it less the token the move between them consumed (when a
// later row's link fails, row 1 decides which of the two is wrong). Once the report is decided
// nothing more is compared, and a run that writes no other file ends there.
//
// The file: one row per line, three cells split by "|" (a Markdown table's outer bars, its
// |---| line and a leading row-number column are allowed; a line without "|" may split its
// cells with tabs, as a table copied from a page does); blank lines and lines starting with "#"
// are skipped, the first row may be a header naming the columns, and a UTF-8 byte order mark
// starts no row. Cells are read as words: runs of letters (with "_" and "'"), runs of digits,
// "{n}", an arrow ("->", "=>", "::=", "→") and single other characters (a UTF-8 character
// whole), so spacing does not matter.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "debug/env.h"
#include "pc/pc.h"

static DbgEnv &E = dbg_env;
static const DbgGrammar &G = yy_grammar;

using json = nlohmann::ordered_json;

constexpr size_t CHECK_MAX_BYTES = 2u << 20;  // a table larger than this is not a hand-made one
constexpr size_t CELL_WORDS = 4096;           // words a cell may have: more than any stack
constexpr size_t SHOWN_INPUT = 120;           // characters of the real input a report quotes
constexpr size_t SHOWN_LINE = 200;            // characters of the student's line a report quotes
constexpr int LEFT_OUT_MOVES = 3;             // later moves a differing row is looked for among
constexpr int END_ROWS = 2;                   // rows after the last move that may say it ended

namespace {

// What a row does.
enum MoveKind : char {
    MOVE_SHIFT = 's', MOVE_REDUCE = 'r', MOVE_ACCEPT = 'a', MOVE_EXPAND = 'e', MOVE_MATCH = 'm',
    MOVE_ACTION = 'c', MOVE_ERROR = 'x',
    MOVE_END = 'z',  // the student's only: "accepted", or no action, after the last move
};

// One stack item of the real parse.
struct Item {
    int state;            // bottom-up: the state; top-down: the symbol's code
    const char *name;     // the symbol's name, from the grammar's tables
    std::string lexeme;   // bottom-up: a shifted token's text
};

// One row of the real parse, kept only for the rows a report quotes.
struct Move {
    std::vector<Item> stack;  // bottom item first
    MoveKind kind = MOVE_ERROR;
    int value = -1;           // shift: the state; reduce, expand, accept: the production;
                              // match: the token; action: n of {n}
    int look = 0;             // the lookahead token
    std::string lexeme;       // its lexeme
    long step = -1;           // the last pause before the move (the page's step)
};

// One row of the student's table, as written.
struct Row {
    int line = 0;                    // line in the file
    std::string text;                // the line itself
    std::vector<std::string> stack;  // its words, as the column reads them
    std::string input;               // without white space
    MoveKind kind = MOVE_END;
    int value = -1;                  // the number given, or the production named; -1 none
    std::string named;               // a production written out that the grammar does not have,
                                     // or the token of "match TOKEN"
    std::string contradiction;       // a number and a production written out that disagree
};

// What a report says of its row.
struct Verdict {
    long row = -1;          // from 1; -1 none yet
    std::string kind;       // stack, goto, input, action, left_out, extra, missing
    std::string says;       // the first line after "row N: "
    bool quotes_move = false;
    Move move;              // the real row it quotes
    bool quotes_row = false;
    Row yours;              // the student's row it quotes
    std::string shown;      // the real input from the move's lookahead on, up to SHOWN_INPUT
    bool shown_more = false, shown_done = false;
    long step = -1;
};

// The file.
struct Table {
    std::string name;               // FILE
    std::string text;               // all of it
    size_t at = 0;                  // where the next row is looked for
    int line = 0;                   // lines before it
    bool header_seen = false;       // the first row is behind
    bool known = false;             // its device and inode, once it is open
    uint64_t dev = 0, ino = 0;
} T;

struct Checker {
    // The real parse.
    std::vector<Item> stack;        // at the last pause, bottom first
    bool shifted = false;           // a shift was reported: its item is the next one pushed
    int look = -1;                  // the token fetched and not yet consumed, -1 none
    std::string look_lexeme;
    bool ended = false;             // end of input was read
    long moves = 0;                 // moves compared so far
    MoveKind prev_kind = MOVE_END;  // the move before, and its value
    int prev_value = -1;
    std::string consumed;           // the lexeme the move before consumed, without white space
    std::string shifted_lexeme;     // the lexeme of the last shift

    // The rows.
    Row row;                        // the row compared last
    std::string prev_input;         // the input column of the row before it
    bool comparing = true;          // rows are still compared move by move
    bool tail = false;              // an error row agreed: the rows after it are not compared
    Move first_move;                // move 1, which an input verdict of row 1 quotes
    Row first_row;

    // Row 1's input column against the whole input, as it is read.
    std::string first_input;        // without white space, its "$" included
    size_t first_at = 0;            // characters of it matched so far
    int first_agrees = 0;           // 1 agrees, -1 differs, 0 not known yet
    std::string head;               // the input's first characters, for that verdict
    bool head_more = false;

    // A row looked for among the next moves, as one with rows left out before it.
    bool looking = false;
    Verdict plain;                  // the verdict if it is not found
    Move lost;                      // the first move it did not match
    std::vector<Move> after;        // the moves after that one

    Verdict v;                      // the first row found to differ
    bool decided = false;
    std::string report;             // the report once decided: empty when every row agrees
    long report_row = -1, report_step = -1;
    std::string report_kind;
    bool reported = false;          // it was printed
} C;

// ---------------------------------------------------------------------------------------------
// Reading the file.
// ---------------------------------------------------------------------------------------------

void report_at_exit();  // at a stop before the end (the comparing part below)

// A file that is not such a table: the message naming the line, and the run does not start.
[[noreturn]] void bad_file(int line, const std::string &why) {
    std::string text = line > 0 ? T.name + ": line " + std::to_string(line) + ": " + why : T.name + ": " + why;
    fprintf(stderr, "%s: %s\n", G.program, text.c_str());
    dbg_obs_not_started(text.c_str(), nullptr);
}

// The length of the UTF-8 character at s[i], 1 for a byte that starts none.
size_t utf8_length(const std::string &s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    if (n == 1 || i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// The arrows and the epsilon a cell may spell, as the words they stand for.
const struct Spelled {
    const char *text, *word;
} spelled[] = {{"->", "->"}, {"=>", "->"}, {"::=", "->"}, {"\xe2\x86\x92", "->"}, {"\xe2\x87\x92", "->"},
               {"\xce\xb5", "epsilon"}};

const Spelled *spelled_at(const std::string &cell, size_t i) {
    for (const Spelled &s : spelled)
        if (cell.compare(i, strlen(s.text), s.text) == 0) return &s;
    return nullptr;
}

// Letters, "_", "'" and UTF-8 characters of more than one byte (but an arrow or epsilon) make
// words: the length of such a character at s[i], else 0.
size_t word_char_at(const std::string &s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (isalpha(c) || c == '_' || c == '\'') return 1;
    size_t n = utf8_length(s, i);
    return n > 1 && !spelled_at(s, i) ? n : 0;
}

// The length of a quoted symbol at s[i] as a grammar file names it, else 0: a character
// literal ('=', '\n') or a string alias ("->"), which would else split at its punctuation.
size_t quoted_at(const std::string &s, size_t i) {
    char q = s[i];
    if (q == '\'') {
        size_t close = i + 1 < s.size() && s[i + 1] == '\\' ? i + 3 : i + 2;
        return close < s.size() && s[close] == '\'' && s[i + 1] != '\'' ? close - i + 1 : 0;
    }
    if (q != '"') return 0;
    for (size_t k = i + 1; k < s.size() && !isspace(static_cast<unsigned char>(s[k])); ++k)
        if (s[k] == '"') return k > i + 1 ? k - i + 1 : 0;
    return 0;
}

// The words of a cell, in one pass; no more than CELL_WORDS and one.
std::vector<std::string> words(const std::string &cell) {
    std::vector<std::string> out;
    size_t i = 0, n = cell.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(cell[i]);
        if (isspace(c)) {
            ++i;
            continue;
        }
        if (const Spelled *s = spelled_at(cell, i)) {
            out.push_back(s->word);
            i += strlen(s->text);
            continue;
        }
        size_t j = i + 1;
        if (size_t k = quoted_at(cell, i)) {
            j = i + k;
        } else if (size_t k = word_char_at(cell, i)) {
            for (j = i + k; j < n && (k = word_char_at(cell, j)) > 0;) j += k;
        } else if (isdigit(c)) {
            while (j < n && isdigit(static_cast<unsigned char>(cell[j]))) ++j;
        } else if (c == '{') {  // {n}: digits only, else "{" alone
            size_t k = j;
            while (k < n && isdigit(static_cast<unsigned char>(cell[k]))) ++k;
            if (k > j && k < n && cell[k] == '}') j = k + 1;
        }
        out.push_back(cell.substr(i, j - i));
        if (out.size() > CELL_WORDS) break;
        i = j;
    }
    return out;
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string without_space(const std::string &s) {
    std::string out;
    for (char ch : s)
        if (!isspace(static_cast<unsigned char>(ch))) out += ch;
    return out;
}

bool is_number(const std::string &w) { return !w.empty() && isdigit(static_cast<unsigned char>(w[0])); }

// A text a message quotes: a long one is cut (at a character's start) and ends with "...".
std::string shortened(const std::string &s, size_t most = SHOWN_LINE) {
    if (s.size() <= most) return s;
    size_t n = most;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n) + " ...";
}

std::string in_quotes(const std::string &s) { return "\"" + shortened(s) + "\""; }

// The single character a token stands for ("the character +"), or none.
std::string token_text(int t) {
    const char *m = G.token_matches[t];
    const char *prefix = "the character ";
    if (strncmp(m, prefix, strlen(prefix)) == 0 && strlen(m) == strlen(prefix) + 1)
        return std::string(1, m[strlen(prefix)]);
    return "";
}

// Whether a word names the symbol: its name, or for a token the character it stands for,
// bare or quoted ('+').
bool names_symbol(const std::string &w, const char *name) {
    if (w == name) return true;
    for (int t = 0; t < G.tokens; ++t)
        if (strcmp(name, yy_token_names[t]) == 0) {
            std::string c = token_text(t);
            return !c.empty() && (w == c || w == "'" + c + "'");
        }
    return false;
}

// The production a written-out right side names, or -1. Action symbols may be left out.
int production_named(const std::vector<std::string> &w, size_t from) {
    if (w.size() < from + 2 || w[from + 1] != "->") return -1;
    std::vector<std::string> rhs(w.begin() + static_cast<long>(from) + 2, w.end());
    if (rhs == std::vector<std::string>{"(", "empty", ")"} || rhs == std::vector<std::string>{"empty"} ||
        rhs == std::vector<std::string>{"epsilon"})
        rhs.clear();
    for (int pass = 0; pass < 2; ++pass)
        for (int p = 0; p < G.productions; ++p) {
            if (w[from] != G.nonterminal_names[G.left(p)]) continue;
            const char *const *names = nullptr;
            int n = G.right(p, &names);
            std::vector<const char *> want;
            for (int i = 0; i < n; ++i)
                if (pass == 0 || names[i][0] != '{') want.push_back(names[i]);
            if (want.size() != rhs.size()) continue;
            bool same = true;
            for (size_t i = 0; i < rhs.size() && same; ++i) same = names_symbol(rhs[i], want[i]);
            if (same) return p;
        }
    return -1;
}

std::string joined(const std::vector<std::string> &w, size_t from = 0) {
    std::string s;
    for (size_t i = from; i < w.size(); ++i) s += (i > from ? " " : "") + w[i];
    return s;
}

std::string production_text(int p) { return "(" + std::to_string(p) + ") " + dbg_production_text(p); }

const char *action_forms() {
    return G.kind == DBG_BOTTOM_UP
               ? "shift N (sN, shift to N), reduce N (rN, reduce by N) or with the production written out, "
                 "accept (acc)"
               : "expand N (apply N) or the production written out, match, match TOKEN, action {n}";
}

// The production of an expansion or a reduction from word i on: a number (maybe in
// parentheses), the production written out, or both, which must agree. false: neither.
bool read_production(const std::vector<std::string> &w, size_t i, Row &row, std::string &why) {
    if (i < w.size() && lower(w[i]) == "by") ++i;
    size_t at = i;
    bool parens = i + 2 < w.size() && w[i] == "(" && is_number(w[i + 1]) && w[i + 2] == ")";
    if (parens || (i < w.size() && is_number(w[i]))) {
        row.value = dbg_atoi(w[parens ? i + 1 : i].c_str());
        i += parens ? 3 : 1;
        if (row.value >= G.productions) {
            row.named = "(" + w[parens ? at + 1 : at] + ")";
            row.value = -1;
        }
        if (i == w.size()) return true;
        if (i + 1 >= w.size() || w[i + 1] != "->") {
            why = in_quotes(w[i]) + " after the number is no production written out";
            return false;
        }
        int p = production_named(w, i);
        if (row.value >= 0 && p != row.value)
            row.contradiction = production_text(row.value) + " is not " + joined(w, i);
        return true;
    }
    if (i + 1 < w.size() && w[i + 1] == "->") {
        row.value = production_named(w, i);
        if (row.value < 0) row.named = joined(w, i);
        return true;
    }
    why = i < w.size() ? in_quotes(w[i]) + " is no production number and no production written out"
                       : "a production number or the production written out is missing";
    return false;
}

// The action column; why says what is wrong when it is none of the forms.
bool read_action(const std::string &cell, Row &row, std::string &why) {
    std::vector<std::string> w = words(cell);
    row.kind = MOVE_END;
    if (w.size() > CELL_WORDS) {
        why = "it has more than " + std::to_string(CELL_WORDS) + " words";
        return false;
    }
    if (w.empty()) return true;  // only an end row may leave it empty
    std::string first = lower(w[0]);
    auto only = [&](size_t n) {
        if (w.size() <= n) return true;
        std::vector<std::string> action(w.begin(), w.begin() + static_cast<long>(n));
        why = in_quotes(joined(w, n)) + " after " + in_quotes(joined(action)) + " is more than the action";
        return false;
    };
    if (first == "error") {
        row.kind = MOVE_ERROR;
        return only(1);
    }
    if (first == "accepted" || first == "rejected") {  // the page's end row, maybe with the errors
        size_t i = 1;
        if (i < w.size() && w[i] == ",") ++i;
        if (i < w.size() && is_number(w[i])) ++i;
        if (i < w.size() && lower(w[i]) == "syntax") ++i;
        if (i < w.size() && (lower(w[i]) == "error" || lower(w[i]) == "errors")) ++i;
        return only(i == 2 ? 1 : i);
    }
    if ((first == "accept" || first == "acc")) {
        row.kind = G.kind == DBG_BOTTOM_UP ? MOVE_ACCEPT : MOVE_END;
        return only(1);
    }
    if (G.kind == DBG_BOTTOM_UP) {
        if (first == "shift" || first == "s") {
            row.kind = MOVE_SHIFT;
            size_t i = 1;
            if (i < w.size() && lower(w[i]) == "to") ++i;
            if (i < w.size() && lower(w[i]) == "state") ++i;
            bool parens = i + 2 < w.size() && w[i] == "(" && is_number(w[i + 1]) && w[i + 2] == ")";
            if (!parens && (i >= w.size() || !is_number(w[i]))) {
                why = i < w.size() ? in_quotes(w[i]) + " stands where the state shifted to goes"
                                   : "the state shifted to is missing";
                return false;
            }
            row.value = dbg_atoi(w[parens ? i + 1 : i].c_str());
            return only(i + (parens ? 3 : 1));
        }
        if (first == "reduce" || first == "r") {
            row.kind = MOVE_REDUCE;
            return read_production(w, 1, row, why);
        }
        why = in_quotes(w[0]) + " is no action";
        return false;
    }
    if (first == "expand" || first == "apply") {
        row.kind = MOVE_EXPAND;
        return read_production(w, 1, row, why);
    }
    if (w.size() > 1 && w[1] == "->") {
        row.kind = MOVE_EXPAND;
        return read_production(w, 0, row, why);
    }
    if (first == "match") {
        row.kind = MOVE_MATCH;
        if (w.size() == 2) row.named = w[1];
        return only(2);
    }
    if (first == "action" || w[0][0] == '{') {
        row.kind = MOVE_ACTION;
        size_t at = first == "action" ? 1 : 0;
        const std::string a = at < w.size() ? w[at] : "";
        if (a.size() < 3 || a[0] != '{' || a.back() != '}') {
            why = a.empty() ? "the action symbol {n} is missing" : in_quotes(a) + " is no action symbol {n}";
            return false;
        }
        row.value = dbg_atoi(a.c_str() + 1);
        return only(at + 1);
    }
    why = in_quotes(w[0]) + " is no action";
    return false;
}

// The stack column: bottom-up states and symbols alternate from a state (the last state may
// be missing, which the comparison tells); "$" alone or first stands for the bottom.
bool read_stack(const std::string &cell, Row &row, std::string &why) {
    row.stack = words(cell);
    std::vector<std::string> &s = row.stack;
    if (s.size() > CELL_WORDS) {
        why = "the stack column has more than " + std::to_string(CELL_WORDS) + " words, more than any stack holds";
        return false;
    }
    if (G.kind == DBG_BOTTOM_UP) {
        if (s.size() == 1 && s[0] == "$") s[0] = "0";
        if (!s.empty() && s[0] == "$") s.erase(s.begin());
        for (size_t i = 0; i < s.size(); i += 2)
            if (!is_number(s[i])) {
                why = "the stack column alternates states and symbols, bottom first (0 e 4 STAR 7): " +
                      in_quotes(s[i]) + " in " + in_quotes(trimmed(cell)) + " stands where a state goes";
                return false;
            }
        return true;
    }
    if (!s.empty() && s.back() == "$") s.pop_back();
    return true;
}

// Whether a cell is a Markdown table's rule: dashes, maybe with colons.
bool is_rule(const std::string &cell) {
    return !cell.empty() && cell.find_first_not_of("-: ") == std::string::npos && cell.find('-') != std::string::npos;
}

// Splits a line into its cells, trimmed: at "|" (a Markdown row's outer bars dropped when
// three cells or more remain), or at tabs when it has no "|" (the cells of a table copied
// from a page, an empty last one kept).
std::vector<std::string> cells(std::string line) {
    bool bars = line.find('|') != std::string::npos;
    char bar = bars || line.find('\t') == std::string::npos ? '|' : '\t';
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = line.find(bar, from)) != std::string::npos; from = at + 1)
        out.push_back(trimmed(line.substr(from, at - from)));
    out.push_back(trimmed(line.substr(from)));
    if (bar == '|' && out.size() >= 5 && out.front().empty() && out.back().empty()) {
        out.erase(out.begin());
        out.pop_back();
    }
    return out;
}

// Whether the cells name the columns: stack, input, action, maybe after a row-number heading.
bool is_header(const std::vector<std::string> &c) {
    if (c.size() != 3 && c.size() != 4) return false;
    size_t k = c.size() - 3;
    if (k == 1 && is_number(c[0])) return false;
    return lower(c[k]).find("stack") != std::string::npos && lower(c[k + 1]).find("input") != std::string::npos &&
           lower(c[k + 2]).find("action") != std::string::npos;
}

// The next row from T.at on: false at the end of the file. A line that is not a row ends the
// run through bad_file: the whole file was read so once before the run.
bool next_row(Row &row) {
    while (T.at < T.text.size()) {
        size_t nl = T.text.find('\n', T.at);
        size_t end = nl == std::string::npos ? T.text.size() : nl;
        std::string raw = T.text.substr(T.at, end - T.at);
        std::string t = trimmed(raw);
        T.at = nl == std::string::npos ? T.text.size() : nl + 1;
        int line = ++T.line;
        if (t.empty() || t[0] == '#') continue;
        if (memchr(t.data(), '\0', t.size())) bad_file(line, "holds a NUL byte: not a text file");
        std::vector<std::string> c = cells(raw);
        bool rule = true;
        for (const std::string &cell : c) rule = rule && (is_rule(cell) || cell.empty());
        if (rule && c.size() > 1) continue;
        bool first = !T.header_seen;
        T.header_seen = true;
        if (first && is_header(c)) continue;
        if (c.size() == 4 && (is_number(c[0]) || c[0].empty())) c.erase(c.begin());  // row numbers
        if (c.size() != 3)
            bad_file(line, "a row has three columns separated by \"|\", stack | input | action; this one has " +
                               std::to_string(c.size()) + ": " + shortened(t));
        row = Row();
        row.line = line;
        row.text = shortened(t);
        std::string why;
        if (!read_stack(c[0], row, why)) bad_file(line, why);
        row.input = without_space(c[1]);
        if (row.input.empty() || row.input.back() != '$')
            bad_file(line, "the input column ends with $: " +
                               (c[1].empty() ? std::string("it is empty") : in_quotes(c[1])));
        if (!read_action(c[2], row, why))
            bad_file(line, "the action " + in_quotes(c[2]) + " is none of " + action_forms() + ": " + why);
        return true;
    }
    return false;
}

}  // namespace

int dbg_chk_want(const char *name) {
    if (!name || !*name) return 1;
    T.name = name;
    E.check = 1;
    dbg_move_on = 1;
    return 0;
}

bool dbg_chk_is_file(uint64_t dev, uint64_t ino) { return T.known && T.dev == dev && T.ino == ino; }

void dbg_chk_start() {
    if (!E.check) return;
    int fd = pc::file_open(T.name.c_str(), 0);
    if (fd < 0) bad_file(0, strerror(errno));
    struct stat st;
    if (fstat(fd, &st) == 0) {
        T.known = true;
        T.dev = st.st_dev;
        T.ino = st.st_ino;
        if (S_ISDIR(st.st_mode)) bad_file(0, strerror(EISDIR));
    }
    char block[1 << 14];
    int got;
    while ((got = pc::file_read(fd, block, sizeof block)) > 0) {
        T.text.append(block, static_cast<size_t>(got));
        if (T.text.size() > CHECK_MAX_BYTES) bad_file(0, "is too large for a hand-made table");
    }
    int err = errno;
    pc::file_close(fd);
    if (got < 0) bad_file(0, strerror(err ? err : EIO));
    if (T.text.compare(0, 3, "\xef\xbb\xbf") == 0) T.text.erase(0, 3);  // a byte order mark
    Row row;
    long rows = 0;
    while (next_row(row))
        if (++rows == 1) C.first_row = row;
    if (rows == 0) bad_file(0, "has no rows: one line per move, stack | input | action");
    atexit(report_at_exit);
    C.first_input = std::move(C.first_row.input);
    C.first_row.input = shortened(C.first_input, SHOWN_INPUT);
    T.at = 0;
    T.line = 0;
    T.header_seen = false;
}

// ---------------------------------------------------------------------------------------------
// Comparing.
// ---------------------------------------------------------------------------------------------

namespace {

// The stack column of a real row, as the page's trace writes it.
std::string stack_text(const std::vector<Item> &s) {
    std::string t;
    if (G.kind == DBG_BOTTOM_UP) {
        for (size_t i = 0; i < s.size(); ++i)
            t += (i ? " " + std::string(s[i].name) + " " : "") + std::to_string(s[i].state);
        return t;
    }
    for (size_t i = s.size(); i-- > 0;) t += std::string(s[i].name) + " ";
    return t + "$";
}

std::string shown_input(const std::string &text, bool more) { return text + (more ? " ..." : "") + "$"; }

const char *token_name(int t) { return t >= 0 && t < G.tokens ? yy_token_names[t] : "?"; }

std::string action_text(const Move &m) {
    switch (m.kind) {
    case MOVE_SHIFT: return "shift " + std::to_string(m.value);
    case MOVE_REDUCE: return "reduce " + std::to_string(m.value);
    case MOVE_ACCEPT: return "accept";
    case MOVE_EXPAND: return "expand " + std::to_string(m.value);
    case MOVE_MATCH: return std::string("match ") + token_name(m.value);
    case MOVE_ACTION: return "action {" + std::to_string(m.value) + "}";
    default: return "error";
    }
}

// A move as a row would name it, in words: "reduce by (5) e -> ID".
std::string move_words(const Move &m) {
    switch (m.kind) {
    case MOVE_REDUCE: return "reduce by " + production_text(m.value);
    case MOVE_EXPAND: return "expand by " + production_text(m.value);
    default: return action_text(m);
    }
}

// Whether a student's stack word stands for a real item.
bool word_is(const std::string &w, const Item &it) {
    return names_symbol(w, it.name) || (!it.lexeme.empty() && w == it.lexeme);
}

// Whether the row's stack is the real one; top_state false: bottom-up, the row ends with the
// top item's symbol, without its state.
bool same_stack(const std::vector<std::string> &r, const std::vector<Item> &s, bool top_state = true) {
    if (s.empty()) return r.empty();
    if (G.kind == DBG_BOTTOM_UP) {
        if (r.size() != 2 * s.size() - (top_state ? 1 : 2)) return false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (i > 0 && !word_is(r[2 * i - 1], s[i])) return false;
            if ((top_state || i + 1 < s.size()) && dbg_atoi(r[2 * i].c_str()) != s[i].state) return false;
        }
        return true;
    }
    if (r.size() != s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (!word_is(r[i], s[s.size() - 1 - i])) return false;
    return true;
}

const DbgLrState &lr_state(int s) { return dbg_lr_facts().states[static_cast<size_t>(s)]; }

// Why a bottom-up entry is what it is: its item, and a settled conflict on the lookahead.
std::string lr_why(const Move &m) {
    int s = m.stack.back().state, t = m.look;
    const DbgLrEntry &e = lr_state(s).actions[static_cast<size_t>(t)];
    std::string item = e.kind ? dbg_item_text(e.production, e.dot) : "";
    std::string why;
    if (m.kind == MOVE_SHIFT)
        why = "in state " + std::to_string(s) + " the item " + item + " calls for a shift";
    else
        why = "in state " + std::to_string(s) + " the completed item " + item + " has " + token_name(t) +
              " among its lookaheads";
    for (const DbgConflict &c : lr_state(s).conflicts)
        if (c.token == t) {
            std::string settled = dbg_conflict_text(c);
            why += ", and " + settled.substr(settled.find(", ") + 2);
        }
    return why;
}

// What the parser does in a bottom-up row, in words.
std::string lr_does(const Move &m) {
    std::string where = "state " + std::to_string(m.stack.back().state) + " on " + token_name(m.look);
    switch (m.kind) {
    case MOVE_SHIFT: return where + " shifts to state " + std::to_string(m.value) + ": " + lr_why(m);
    case MOVE_REDUCE: return where + " reduces by " + production_text(m.value) + ": " + lr_why(m);
    case MOVE_ACCEPT: return where + " accepts: " + lr_why(m);
    default: return where + " is an error: the table has no entry there";
    }
}

// Why a top-down entry is what it is.
std::string ll_why(int nonterminal, int token, int p) {
    const DbgLlEntry &e = dbg_ll_facts().entries[static_cast<size_t>(nonterminal)][static_cast<size_t>(token)];
    std::string t = token_name(token);
    if (e.why == 'f') return t + " is in FIRST of " + dbg_production_text(p);
    return "the right side of " + dbg_production_text(p) + " is nullable and " + t + " is in FOLLOW(" +
           G.nonterminal_names[nonterminal] + ")";
}

// What the parser does in a top-down row, in words.
std::string ll_does(const Move &m) {
    if (m.stack.empty()) return std::string("the stack is empty: a syntax error on ") + token_name(m.look);
    const Item &top = m.stack.back();
    std::string name = top.name;
    switch (m.kind) {
    case MOVE_EXPAND:
        return name + " on " + token_name(m.look) + " expands by " + production_text(m.value) + ": " +
               ll_why(G.stack_nonterminal(top.state), m.look, m.value);
    case MOVE_MATCH:
        return "the token " + name + " on top of the stack matches the lookahead " + token_name(m.look) + " <" +
               m.lexeme + ">";
    case MOVE_ACTION: return "the action symbol " + name + " on top of the stack runs";
    default:
        if (top.state < G.tokens)
            return "the token " + name + " on top of the stack does not match the lookahead " +
                   token_name(m.look) + ": a syntax error";
        return name + " has no entry for " + token_name(m.look) + ": a syntax error";
    }
}

std::string does(const Move &m) { return G.kind == DBG_BOTTOM_UP ? lr_does(m) : ll_does(m); }

// What the student wrote the row does, in words.
std::string you_did(const Row &r) {
    switch (r.kind) {
    case MOVE_SHIFT: return "you shifted to state " + std::to_string(r.value);
    case MOVE_REDUCE: return "you reduced by " + production_text(r.value);
    case MOVE_ACCEPT: return "you accepted";
    case MOVE_EXPAND: return "you expanded by " + production_text(r.value);
    case MOVE_MATCH: return "you matched" + (r.named.empty() ? "" : " " + r.named);
    case MOVE_ACTION: return "you ran the action {" + std::to_string(r.value) + "}";
    case MOVE_END: return "you ended the parse";
    default: return "you wrote a syntax error";
    }
}

bool same_action(const Row &r, const Move &m) {
    // The accept is the reduction by its production (production 0 of a bottom-up grammar).
    if (m.kind == MOVE_ACCEPT && r.kind == MOVE_REDUCE) return r.value == m.value && r.contradiction.empty();
    if (r.kind != m.kind || !r.contradiction.empty()) return false;
    switch (m.kind) {
    case MOVE_SHIFT:
    case MOVE_REDUCE:
    case MOVE_EXPAND:
    case MOVE_ACTION: return r.value == m.value;
    case MOVE_MATCH: return r.named.empty() || names_symbol(r.named, token_name(m.value)) || r.named == m.lexeme;
    default: return true;
    }
}

// The row's verdict on its stack and action (its input is checked apart), "" when it agrees.
std::string stack_or_action(const Row &r, const Move &m, std::string &kind) {
    if (!same_stack(r.stack, m.stack)) {
        kind = "stack";
        if (G.kind == DBG_BOTTOM_UP && C.prev_kind == MOVE_REDUCE && m.stack.size() >= 2) {
            int p = C.prev_value;
            const Item &below = m.stack[m.stack.size() - 2];
            std::string goes = ", state " + std::to_string(below.state) + " goes to state " +
                               std::to_string(m.stack.back().state) + " on " + G.nonterminal_names[G.left(p)];
            if (same_stack(r.stack, m.stack, false)) {
                kind = "goto";
                return "after the reduction by " + production_text(p) + " the parser pushes state " +
                       std::to_string(m.stack.back().state) + ": the goto entry of state " +
                       std::to_string(below.state) + " on " + G.nonterminal_names[G.left(p)];
            }
            std::vector<std::string> other = r.stack;
            if (!other.empty()) other.back() = std::to_string(m.stack.back().state);
            if (same_stack(other, m.stack)) {
                kind = "goto";
                const DbgLrEntry &g = lr_state(below.state).gotos[static_cast<size_t>(G.left(p))];
                return "after the reduction by " + production_text(p) + goes + ", not to state " + r.stack.back() +
                       ": its goto entry comes from the item " + dbg_item_text(g.production, g.dot);
            }
        }
        return "the stack should be " + stack_text(m.stack) + ", not " + joined(r.stack);
    }
    if (same_action(r, m)) return "";
    kind = "action";
    if ((r.kind == MOVE_REDUCE || r.kind == MOVE_EXPAND) && r.value < 0)
        return r.named + " is not a production of the grammar";
    if (!r.contradiction.empty()) return "your action contradicts itself: " + r.contradiction;
    return you_did(r) + ", but " + does(m);
}

// The move now, with the stack at the last pause.
Move move_now(MoveKind kind, int value) {
    Move m;
    m.stack = C.stack;
    m.kind = kind;
    m.value = value;
    m.look = C.look >= 0 ? C.look : 0;
    m.lexeme = C.look >= 0 ? C.look_lexeme : "";
    m.step = dbg_obs_steps();
    return m;
}

// A verdict on row n of the move m: its real input is gathered from the lookahead on.
void verdict(Verdict &v, long n, const std::string &kind, const std::string &says, const Move *m, const Row *r) {
    v = Verdict();
    v.row = n;
    v.kind = kind;
    v.says = says;
    if (m) {
        v.quotes_move = true;
        v.move = *m;
        v.step = m->step;
        v.shown = m->lexeme;
        v.shown_done = C.ended;
    } else {
        v.step = dbg_obs_steps();
        v.shown_done = true;
    }
    if (r) {
        v.quotes_row = true;
        v.yours = *r;
        v.yours.input = shortened(r->input, SHOWN_INPUT);
    }
}

// Some later text of the input, for the verdict's quote.
void gather(Verdict &v, const char *text, bool end) {
    if (v.row < 0 || v.shown_done) return;
    if (end) {
        v.shown_done = true;
        return;
    }
    for (const char *p = text; *p; ++p) {
        if (v.shown.size() >= SHOWN_INPUT) {
            v.shown_more = v.shown_done = true;
            return;
        }
        v.shown += *p;
    }
}

// The report, once (ending a run that writes nothing else, unless at_exit: the run is ending).
void decide(const Verdict *v, bool at_exit = false) {
    if (C.decided) return;
    C.decided = true;
    C.comparing = false;
    C.looking = false;
    if (v) {
        std::string says = v->kind == "input" ? "the input still to read is " + shown_input(v->shown, v->shown_more) +
                                                    ", not " + v->yours.input
                                              : v->says;
        C.report = "row " + std::to_string(v->row) + ": " + says;
        if (v->quotes_move)
            C.report += "\n  the parse: " + stack_text(v->move.stack) + " | " + shown_input(v->shown, v->shown_more) +
                        " | " + action_text(v->move);
        if (v->quotes_row)
            C.report += "\n  yours:     " + v->yours.text + " (line " + std::to_string(v->yours.line) + ")";
        C.report_row = v->row;
        C.report_step = v->step;
        C.report_kind = v->kind;
    }
    if (!E.observe && !at_exit) exit(dbg_chk_end(dbg_exit_status()));
}

// Row 1's input, told as its verdict.
Verdict first_input_verdict() {
    Verdict v;
    verdict(v, 1, "input", "", &C.first_move, &C.first_row);
    v.shown = C.head;
    v.shown_more = C.head_more;
    return v;
}

// Decides what can be decided: row 1's input, once known, settles every verdict found (end:
// the run is over and the input read to its end).
void settle(bool end) {
    if (C.decided) return;
    if (C.looking) {
        if (!end) return;
        C.v = C.plain;
        C.looking = false;
    }
    if (C.first_agrees < 0) {
        if (!C.head_more && !C.ended && !end) return;
        if (C.v.row == 1 && C.v.kind != "input" && C.v.kind != "action" && (C.v.shown_done || end)) {
            decide(&C.v);  // its stack, which comes first
        } else if (C.v.row != 1 || C.v.shown_done || end) {
            Verdict v = first_input_verdict();
            decide(&v);
        }
        return;
    }
    if (C.first_agrees == 0 && !end) return;
    if (C.v.row > 0) {
        if (C.v.shown_done || end) decide(&C.v);
        return;
    }
    if (end) decide(nullptr);
}

// A run that stops before its end (a fatal error, a signal) tells a row found to differ, with
// what it has read of the input; the status stays the stop's.
void report_at_exit() {
    if (C.reported) return;
    if (!C.decided) {
        if (C.first_agrees < 0) {
            Verdict v = first_input_verdict();
            v.shown_more = !C.ended;
            decide(&v, true);
        } else if (C.v.row > 0 || C.looking) {
            Verdict v = C.looking ? C.plain : C.v;
            v.shown_more = v.shown_more || !C.ended;
            decide(&v, true);
        }
    }
    if (!C.report.empty()) printf("%s\n", C.report.c_str());
}

// Row 1's input column, its next characters compared with the input's.
void first_input_reads(const char *text, bool end) {
    for (const char *p = text; *p; ++p) {
        if (isspace(static_cast<unsigned char>(*p))) continue;
        if (C.head.size() < SHOWN_INPUT)
            C.head += *p;
        else
            C.head_more = true;
        if (C.first_agrees != 0) continue;
        if (C.first_at + 1 >= C.first_input.size() || C.first_input[C.first_at] != *p)
            C.first_agrees = -1;  // the column ends (its "$") before the input does, or differs
        else
            ++C.first_at;
    }
    if (end && C.first_agrees == 0) C.first_agrees = C.first_at + 1 == C.first_input.size() ? 1 : -1;
}

// The verdict of row n found at move m (before its neighbours are looked at).
void differs(long n, const std::string &kind, const std::string &says, const Move &m) {
    C.comparing = false;
    // A row too many: the next row is this move.
    Row next;
    size_t at = T.at;
    int line = T.line;
    bool have = next_row(next);
    T.at = at;
    T.line = line;
    std::string ignored;
    if (have && next.kind != MOVE_END && stack_or_action(next, m, ignored).empty()) {
        verdict(C.v, n, "extra", "a row too many: the parse makes no such move here, and goes on as your row " +
                                     std::to_string(n + 1) + " says",
                &m, &C.row);
        return;
    }
    verdict(C.plain, n, kind, says, &m, &C.row);
    if (kind == "stack" || kind == "goto") {  // perhaps rows were left out before this one
        C.looking = true;
        C.lost = m;
        C.after.clear();
    } else {
        C.v = C.plain;
    }
}

// A move after a differing row, which that row may be.
void look_further(const Move &m) {
    std::string ignored;
    if (stack_or_action(C.row, m, ignored).empty()) {
        std::string left = move_words(C.lost);
        for (const Move &a : C.after) left += ", then " + move_words(a);
        verdict(C.v, C.plain.row, "left_out", "you left out: " + left, &C.lost, &C.row);
        C.v.shown = C.plain.shown;
        C.v.shown_more = C.plain.shown_more;
        C.v.shown_done = C.plain.shown_done;
        C.looking = false;
        return;
    }
    C.after.push_back(m);
    if (static_cast<int>(C.after.size()) >= LEFT_OUT_MOVES) {
        C.v = C.plain;
        C.looking = false;
    }
}

// A move of the real table: compared with the next row.
void compared(MoveKind kind, int value) {
    if (C.decided || C.tail) return;
    Move m = move_now(kind, value);
    if (C.looking) {
        look_further(m);
        settle(false);
        return;
    }
    if (!C.comparing) return;
    long n = ++C.moves;
    if (n == 1) C.first_move = m;
    if (!next_row(C.row)) {
        verdict(C.v, n, "missing", "missing: the table ends here, but the parse goes on: " + does(m), &m, nullptr);
        C.comparing = false;
        settle(false);
        return;
    }
    std::string kind_said;
    std::string says = stack_or_action(C.row, m, kind_said);
    // The input column: row 1's against the whole input, each later one against the row before.
    bool input_ok = n == 1 || (C.prev_input.size() == C.consumed.size() + C.row.input.size() &&
                               C.prev_input.compare(0, C.consumed.size(), C.consumed) == 0 &&
                               C.prev_input.compare(C.consumed.size(), std::string::npos, C.row.input) == 0);
    if (!says.empty() && kind_said != "action") {
        differs(n, kind_said, says, m);
    } else if (!input_ok) {
        // Wrong here unless row 1 is wrong, which settle tells.
        verdict(C.v, n, "input", "", &m, &C.row);  // its words once the input is known
        C.comparing = false;
    } else if (!says.empty()) {
        differs(n, kind_said, says, m);
    } else if (kind == MOVE_ERROR) {
        C.tail = true;  // what recovery does is not compared
        C.comparing = false;
    }
    C.prev_input = std::move(C.row.input);
    C.prev_kind = kind;
    C.prev_value = value;
    C.consumed.clear();
    settle(false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The real moves, from the parse.
// ---------------------------------------------------------------------------------------------

// Whether the stack is still needed: rows are compared, or looked for further on.
static bool stack_wanted() { return !C.decided && (C.comparing || C.looking); }

// The stack as the last pause showed it is the stack before the move being reported; items
// that did not change keep their lexemes, and the item a shift pushed holds the token it
// consumed.
void dbg_chk_stacks() {
    if (!E.state_base || !stack_wanted()) return;
    int n = dbg_stack_depth();
    C.stack.resize(static_cast<size_t>(std::min<long>(n, static_cast<long>(C.stack.size()))));
    for (int i = 0; i < n; ++i) {
        int k = E.depth - 1 - i;
        const char *name = E.symbol_base[k] ? E.symbol_base[k] : "(null)";
        size_t at = static_cast<size_t>(i);
        if (at < C.stack.size() && C.stack[at].state == E.state_base[k] && C.stack[at].name == name) continue;
        C.stack.resize(at);
        C.stack.push_back({E.state_base[k], name, ""});
    }
    if (C.shifted && !C.stack.empty()) C.stack.back().lexeme = C.shifted_lexeme;
    C.shifted = false;
}

void dbg_chk_token(int token, const char *lexeme) {
    if (C.ended || C.decided) return;
    C.look = token;
    C.look_lexeme = token == 0 ? "" : lexeme;
    if (token == 0) C.ended = true;
    first_input_reads(C.look_lexeme.c_str(), token == 0);
    gather(C.v, C.look_lexeme.c_str(), token == 0);
    gather(C.plain, C.look_lexeme.c_str(), token == 0);
    settle(false);
}

void dbg_chk_move(DbgMoveKind kind, int state, int token, int production, const char *symbol) {
    switch (kind) {
    case DBG_MOVE_SHIFT:
    case DBG_MOVE_MATCH:
        compared(kind == DBG_MOVE_SHIFT ? MOVE_SHIFT : MOVE_MATCH, kind == DBG_MOVE_SHIFT ? state : token);
        C.consumed = without_space(C.look_lexeme);
        C.shifted = kind == DBG_MOVE_SHIFT;
        C.shifted_lexeme = C.look_lexeme;
        C.look = -1;
        break;
    case DBG_MOVE_REDUCE: compared(MOVE_REDUCE, production); break;
    case DBG_MOVE_ACCEPT:
        if (G.kind == DBG_BOTTOM_UP) compared(MOVE_ACCEPT, production);
        break;
    case DBG_MOVE_EXPAND: compared(MOVE_EXPAND, production); break;
    case DBG_MOVE_ACTION: compared(MOVE_ACTION, symbol && symbol[0] == '{' ? dbg_atoi(symbol + 1) : -1); break;
    case DBG_MOVE_ERROR: compared(MOVE_ERROR, -1); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The end.
// ---------------------------------------------------------------------------------------------

// Whether a row after the last move only says that the parse ended: its action accept,
// "accepted" or none, no input left, and the stack as the parse left it (bottom-up also with
// the accepting production's handle reduced to its left side, the stack a textbook shows).
static bool is_end_row(const Row &r) {
    if (r.kind != MOVE_END && r.kind != MOVE_ACCEPT) return false;
    if (r.input != "$") return false;
    if (same_stack(r.stack, C.stack)) return true;
    if (G.kind != DBG_BOTTOM_UP || C.prev_kind != MOVE_ACCEPT) return false;
    const char *const *names = nullptr;
    size_t n = static_cast<size_t>(G.right(C.prev_value, &names));
    if (C.stack.size() <= n) return false;
    std::vector<Item> reduced(C.stack.begin(), C.stack.end() - static_cast<long>(n));
    reduced.push_back({-1, G.nonterminal_names[G.left(C.prev_value)], ""});
    return same_stack(r.stack, reduced, false);
}

void dbg_chk_compare(int) {
    if (C.decided) return;
    if (C.comparing && !C.tail) {  // the rows after the last move
        Row r;
        int ends = 0;
        for (long n = C.moves + 1; next_row(r); ++n) {
            if (++ends <= END_ROWS && is_end_row(r)) continue;
            verdict(C.v, n, "extra", "one row too many: the parse ended after row " + std::to_string(C.moves),
                    nullptr, &r);
            break;
        }
        C.comparing = false;
    }
    // A parse that gave up after an error did not read the rest of the input, which row 1 and
    // the quotes show: read as much as they need.
    while (!C.decided && !C.ended) {
        int t = yylex();
        dbg_chk_token(t, t == 0 ? "" : yytext ? yytext : "");
    }
    settle(true);
}

std::string dbg_chk_json() {
    json j = {{"agree", C.report.empty()},
              {"row", C.report_row > 0 ? json(C.report_row) : json(nullptr)},
              {"step", C.report_row > 0 && C.report_step > 0 ? json(C.report_step) : json(nullptr)},
              {"kind", C.report_row > 0 ? json(C.report_kind) : json(nullptr)},
              {"report", C.report.empty() ? "all rows agree" : C.report}};
    // The report quotes the student's line, which may not be UTF-8.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

int dbg_chk_end(int status) {
    bool agree = C.report.empty();
    C.reported = true;
    printf("%s\n", agree ? "all rows agree" : C.report.c_str());
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: standard output: %s\n", G.program, strerror(errno ? errno : EIO));
        return 1;
    }
    if (E.write_failed || status != 0) return 1;  // a trace, page or summary not written (reported)
    return agree ? 0 : 4;
}
