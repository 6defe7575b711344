// check.cpp: --check FILE. A student's hand-made Stack | Input | Action table for the run's
// input is read before the run, the real moves are taken from the parse itself as it runs
// (the parsers report each move through dbg_move, and every stack change and token reaches
// the environment), and at the end
// the two tables are compared row by row: the first row that differs is reported with what the
// parser does there and why, from the facts of facts.cpp, or "all rows agree".
//
// The real table has one row per move, with the stack before the move and the input from the
// lookahead on: bottom-up a row per shift, per reduction (its goto shows in the next row's
// stack) and the accept; top-down a row per expansion, per match and per action symbol run.
// A syntax error ends the table with an "error" row; what recovery does is not compared.
//
// The file: one row per line, three cells split by "|"; blank lines and lines starting with
// "#" are skipped, and the first row may be the header "stack | input | action". Cells are
// read as words: runs of letters (with "_" and "'"), runs of digits, "{n}", "->" (or an arrow)
// and single other characters, so spacing does not matter.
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

constexpr size_t CHECK_MAX_BYTES = 16u << 20;  // a table larger than this is not a hand-made one

namespace {

// What a row does.
enum MoveKind : char {
    MOVE_SHIFT = 's', MOVE_REDUCE = 'r', MOVE_ACCEPT = 'a', MOVE_EXPAND = 'e', MOVE_MATCH = 'm',
    MOVE_ACTION = 'c', MOVE_ERROR = 'x',
};

// One stack item of the real parse.
struct Item {
    int state;            // bottom-up: the state; top-down: the symbol's code
    std::string name;     // the symbol's name
    std::string lexeme;   // bottom-up: a shifted token's text
};

// One row of the real parse.
struct Move {
    std::vector<Item> stack;  // bottom item first
    size_t consumed;          // tokens shifted or matched before the move
    MoveKind kind;
    int value;                // shift: the state; reduce, expand: the production; match: the
                              // token; action: n of {n}
    long step;                // the last pause before the move (the page's step)
};

// One row of the student's table, as written.
struct Row {
    int line;                        // line in the file
    std::string text;                // the line itself
    std::vector<std::string> stack;  // its words, as the column reads them
    std::string input;               // without white space
    MoveKind kind;
    int value = -1;                  // the number given, or the production named; -1 none
    std::string named;               // a production written out that the grammar does not have,
                                     // or the token of "match TOKEN"
};

struct Token {
    int code;
    std::string lexeme;
};

struct Checker {
    std::string name;               // FILE
    std::vector<Row> rows;
    std::vector<Token> tokens;      // every token fetched, in order
    std::vector<Move> moves;        // the first of the real table's rows
    size_t counted = 0;             // all of them
    std::vector<Item> stack;        // the stack at the last change, bottom first
    size_t consumed = 0;            // tokens shifted or matched so far
    bool shifted = false;           // a shift was reported: its item is the next one pushed
    bool stopped = false;           // a syntax error ended the comparable part
} C;

// ---------------------------------------------------------------------------------------------
// Reading the file.
// ---------------------------------------------------------------------------------------------

// A file that is not such a table: one message naming the line, status 1.
[[noreturn]] void bad_file(int line, const std::string &why) {
    if (line > 0)
        fprintf(stderr, "%s: %s: line %d: %s\n", G.program, C.name.c_str(), line, why.c_str());
    else
        fprintf(stderr, "%s: %s: %s\n", G.program, C.name.c_str(), why.c_str());
    exit(1);
}

bool word_char(unsigned char c) { return isalpha(c) || c == '_' || c == '\''; }

// The words of a cell.
std::vector<std::string> words(const std::string &cell) {
    std::vector<std::string> out;
    size_t i = 0, n = cell.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(cell[i]);
        size_t j = i + 1;
        if (isspace(c)) {
            ++i;
            continue;
        }
        if (word_char(c))
            while (j < n && word_char(static_cast<unsigned char>(cell[j]))) ++j;
        else if (isdigit(c))
            while (j < n && isdigit(static_cast<unsigned char>(cell[j]))) ++j;
        else if (c == '{') {
            size_t close = cell.find('}', i);
            if (close != std::string::npos) j = close + 1;
        } else if (c == '-' && j < n && cell[j] == '>')
            ++j;
        else if (cell.compare(i, 3, "\xe2\x86\x92") == 0) {  // an arrow, in UTF-8
            out.push_back("->");
            i += 3;
            continue;
        } else if (cell.compare(i, 2, "\xce\xb5") == 0) {  // epsilon, in UTF-8
            out.push_back("epsilon");
            i += 2;
            continue;
        }
        out.push_back(cell.substr(i, j - i));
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

bool is_number(const std::string &w) { return !w.empty() && isdigit(static_cast<unsigned char>(w[0])); }

// The single character a token stands for ("the character +"), or none.
std::string token_text(int t) {
    const char *m = G.token_matches[t];
    const char *prefix = "the character ";
    if (strncmp(m, prefix, strlen(prefix)) == 0 && strlen(m) == strlen(prefix) + 1)
        return std::string(1, m[strlen(prefix)]);
    return "";
}

// Whether a word names the symbol: its name, or for a token the character it stands for.
bool names_symbol(const std::string &w, const char *name) {
    if (w == name) return true;
    for (int t = 0; t < G.tokens; ++t)
        if (strcmp(name, yy_token_names[t]) == 0) return !token_text(t).empty() && w == token_text(t);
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

// A production given by number: one the grammar has, else none (-1) with its text kept.
void production_number(Row &row) {
    if (row.value < G.productions) return;
    row.named = "(" + std::to_string(row.value) + ")";
    row.value = -1;
}

// The action column: false when it is none of the forms.
bool read_action(const std::string &cell, Row &row) {
    std::vector<std::string> w = words(cell);
    if (w.empty()) return false;
    std::string first = lower(w[0]);
    auto number_at = [&](size_t i) {
        if (i < w.size() && w[i] == "(" && i + 2 < w.size() && w[i + 2] == ")") ++i;
        return i < w.size() && is_number(w[i]) ? dbg_atoi(w[i].c_str()) : -1;
    };
    if (first == "error") {
        row.kind = MOVE_ERROR;
        return w.size() == 1;
    }
    if (G.kind == DBG_BOTTOM_UP) {
        if ((first == "accept" || first == "acc") && w.size() == 1) {
            row.kind = MOVE_ACCEPT;
            return true;
        }
        if (first == "shift" || first == "s") {
            row.kind = MOVE_SHIFT;
            row.value = number_at(1);
            return row.value >= 0 && w.size() == 2;
        }
        if (first == "reduce" || first == "r") {
            row.kind = MOVE_REDUCE;
            size_t at = w.size() > 1 && lower(w[1]) == "by" ? 2 : 1;
            row.value = number_at(at);
            if (row.value >= 0) {
                production_number(row);
                return true;  // a production written out after the number is not read
            }
            row.value = production_named(w, at);
            if (row.value < 0) row.named = joined(w, at);
            return at + 1 < w.size() && w[at + 1] == "->";
        }
        return false;
    }
    if (first == "expand") {
        row.kind = MOVE_EXPAND;
        row.value = number_at(1);
        if (row.value >= 0) {
            production_number(row);
            return true;
        }
        row.value = production_named(w, 1);
        if (row.value < 0) row.named = joined(w, 1);
        return w.size() > 2 && w[2] == "->";
    }
    if (w.size() > 1 && w[1] == "->") {
        row.kind = MOVE_EXPAND;
        row.value = production_named(w, 0);
        if (row.value < 0) row.named = joined(w);
        return true;
    }
    if (first == "match") {
        row.kind = MOVE_MATCH;
        if (w.size() == 2) row.named = w[1];
        return w.size() <= 2;
    }
    if (first == "action" || w[0][0] == '{') {
        row.kind = MOVE_ACTION;
        const std::string &a = first == "action" ? (w.size() == 2 ? w[1] : "") : w[0];
        if (a.size() < 3 || a[0] != '{' || a.back() != '}' || !isdigit(static_cast<unsigned char>(a[1])))
            return false;
        row.value = dbg_atoi(a.c_str() + 1);
        return w.size() == (first == "action" ? 2u : 1u);
    }
    return false;
}

// The stack column: bottom-up it must alternate states and symbols from a state.
bool read_stack(const std::string &cell, Row &row) {
    row.stack = words(cell);
    std::vector<std::string> &s = row.stack;
    if (G.kind == DBG_BOTTOM_UP) {
        if (!s.empty() && s[0] == "$") s.erase(s.begin());
        if (s.size() % 2 == 0) return false;
        for (size_t i = 0; i < s.size(); i += 2)
            if (!is_number(s[i])) return false;
        return true;
    }
    if (!s.empty() && s.back() == "$") s.pop_back();
    return true;
}

// Splits a line at "|": the cells, trimmed.
std::vector<std::string> cells(const std::string &line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = line.find('|', from)) != std::string::npos; from = at + 1)
        out.push_back(trimmed(line.substr(from, at - from)));
    out.push_back(trimmed(line.substr(from)));
    return out;
}

const char *action_forms() {
    return G.kind == DBG_BOTTOM_UP
               ? "shift N (sN), reduce N (rN) or reduce with the production written out, accept (acc)"
               : "expand N or the production written out, match, match TOKEN, action {n}";
}

void read_rows(const std::string &text) {
    int line = 0;
    size_t from = 0;
    bool first_row = true;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        std::string raw = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        from = nl == std::string::npos ? text.size() : nl + 1;
        ++line;
        std::string t = trimmed(raw);
        if (t.empty() || t[0] == '#') continue;
        if (memchr(t.data(), '\0', t.size())) bad_file(line, "holds a NUL byte: not a text file");
        std::vector<std::string> c = cells(t);
        if (c.size() != 3)
            bad_file(line, "a row has three columns separated by \"|\": stack | input | action");
        if (first_row && lower(c[0]) == "stack" && lower(c[1]) == "input" && lower(c[2]) == "action") {
            first_row = false;
            continue;
        }
        first_row = false;
        Row row;
        row.line = line;
        row.text = t;
        if (!read_stack(c[0], row))
            bad_file(line, G.kind == DBG_BOTTOM_UP
                               ? "the stack column alternates states and symbols, bottom first: 0 e 4 STAR 7"
                               : "the stack column is unreadable");
        for (char ch : c[1])
            if (!isspace(static_cast<unsigned char>(ch))) row.input += ch;
        if (row.input.empty() || row.input.back() != '$')
            bad_file(line, "the input column ends with $");
        if (!read_action(c[2], row))
            bad_file(line, std::string("the action \"") + c[2] + "\" is none of " + action_forms());
        C.rows.push_back(row);
    }
    if (C.rows.empty()) bad_file(0, "has no rows: one line per move, stack | input | action");
}

}  // namespace

int dbg_chk_want(const char *name) {
    if (!name || !*name) return 1;
    C.name = name;
    int fd = pc::file_open(name, 0);
    if (fd < 0) {
        fprintf(stderr, "%s: %s: %s\n", G.program, name, strerror(errno));
        exit(1);
    }
    std::string text;
    char block[1 << 14];
    int got;
    while ((got = pc::file_read(fd, block, sizeof block)) > 0) {
        text.append(block, static_cast<size_t>(got));
        if (text.size() > CHECK_MAX_BYTES) bad_file(0, "is too large for a hand-made table");
    }
    int err = errno;
    pc::file_close(fd);
    if (got < 0) {
        fprintf(stderr, "%s: %s: %s\n", G.program, name, strerror(err ? err : EIO));
        exit(1);
    }
    read_rows(text);
    E.check = 1;
    dbg_move_on = 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The real moves, from the parse.
// ---------------------------------------------------------------------------------------------

// The stack as it is now, bottom first; items that did not change keep their lexemes.
static std::vector<Item> read_stack_now() {
    int n = dbg_stack_depth();
    std::vector<Item> now;
    for (int i = 0; i < n; ++i) {
        int k = E.depth - 1 - i;
        Item it{E.state_base[k], E.symbol_base[k] ? E.symbol_base[k] : "(null)", ""};
        if (static_cast<size_t>(i) < C.stack.size() && C.stack[static_cast<size_t>(i)].state == it.state &&
            C.stack[static_cast<size_t>(i)].name == it.name)
            it.lexeme = C.stack[static_cast<size_t>(i)].lexeme;
        now.push_back(it);
    }
    // The item a shift pushed holds the token it consumed.
    if (C.shifted && !now.empty() && C.consumed <= C.tokens.size())
        now.back().lexeme = C.tokens[C.consumed - 1].lexeme;
    C.shifted = false;
    return now;
}

// Moves past the table's last row and the one after it are only counted: the report needs
// no more, and a long input must not keep a stack copy per move.
static void record(MoveKind kind, int value) {
    if (++C.counted <= C.rows.size() + 1)
        C.moves.push_back({C.stack, C.consumed, kind, value, dbg_obs_steps()});
}

// Kept after a syntax error too: the rows before it show the input up to its end.
void dbg_chk_token(int token, const char *lexeme) { C.tokens.push_back({token, lexeme}); }

// The stack as the last pause showed it is the stack before the move being reported.
void dbg_chk_stacks() {
    if (E.state_base) C.stack = read_stack_now();
}

void dbg_chk_move(DbgMoveKind kind, int state, int token, int production, const char *symbol) {
    if (C.stopped) return;
    switch (kind) {
    case DBG_MOVE_SHIFT:
        record(MOVE_SHIFT, state);
        ++C.consumed;
        C.shifted = true;
        break;
    case DBG_MOVE_REDUCE: record(MOVE_REDUCE, production); break;
    case DBG_MOVE_ACCEPT:
        if (G.kind == DBG_BOTTOM_UP) record(MOVE_ACCEPT, 0);
        break;
    case DBG_MOVE_EXPAND: record(MOVE_EXPAND, production); break;
    case DBG_MOVE_MATCH:
        record(MOVE_MATCH, token);
        ++C.consumed;
        break;
    case DBG_MOVE_ACTION: record(MOVE_ACTION, symbol && symbol[0] == '{' ? dbg_atoi(symbol + 1) : -1); break;
    case DBG_MOVE_ERROR:
        record(MOVE_ERROR, -1);
        C.stopped = true;  // what recovery does is not compared
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Comparing.
// ---------------------------------------------------------------------------------------------

namespace {

std::string production_text(int p) { return "(" + std::to_string(p) + ") " + dbg_production_text(p); }

// The stack column of a real row, as the page's trace writes it.
std::string stack_text(const std::vector<Item> &s) {
    std::string t;
    if (G.kind == DBG_BOTTOM_UP) {
        for (size_t i = 0; i < s.size(); ++i)
            t += (i ? " " + s[i].name + " " : "") + std::to_string(s[i].state);
        return t;
    }
    for (size_t i = s.size(); i-- > 0;) t += s[i].name + " ";
    return t + "$";
}

std::string input_text(size_t consumed) {
    std::string t;
    for (size_t i = consumed; i < C.tokens.size(); ++i) t += C.tokens[i].lexeme;
    return t + "$";
}

int lookahead(const Move &m) { return m.consumed < C.tokens.size() ? C.tokens[m.consumed].code : 0; }
const char *lookahead_name(const Move &m) { return yy_token_names[lookahead(m)]; }

std::string action_text(const Move &m) {
    switch (m.kind) {
    case MOVE_SHIFT: return "shift " + std::to_string(m.value);
    case MOVE_REDUCE: return "reduce " + std::to_string(m.value);
    case MOVE_ACCEPT: return "accept";
    case MOVE_EXPAND: return "expand " + std::to_string(m.value);
    case MOVE_MATCH: return std::string("match ") + yy_token_names[m.value];
    case MOVE_ACTION: return "action {" + std::to_string(m.value) + "}";
    default: return "error";
    }
}

// Whether a student's stack word stands for a real item.
bool word_is(const std::string &w, const Item &it) {
    return names_symbol(w, it.name.c_str()) || (!it.lexeme.empty() && w == it.lexeme);
}

bool same_stack(const Row &r, const Move &m) {
    const std::vector<Item> &s = m.stack;
    if (s.empty()) return r.stack.empty();
    if (G.kind == DBG_BOTTOM_UP) {
        if (r.stack.size() != 2 * s.size() - 1) return false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (dbg_atoi(r.stack[2 * i].c_str()) != s[i].state) return false;
            if (i > 0 && !word_is(r.stack[2 * i - 1], s[i])) return false;
        }
        return true;
    }
    if (r.stack.size() != s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (!word_is(r.stack[i], s[s.size() - 1 - i])) return false;
    return true;
}

// Bottom-up: the top state is all that differs.
bool only_top_state_differs(const Row &r, const Move &m) {
    if (G.kind != DBG_BOTTOM_UP || r.stack.size() != 2 * m.stack.size() - 1) return false;
    Row copy = r;
    copy.stack.back() = std::to_string(m.stack.back().state);
    return same_stack(copy, m);
}

const DbgLrState &lr_state(int s) { return dbg_lr_facts().states[static_cast<size_t>(s)]; }

// Why a bottom-up entry is what it is: its item, and a settled conflict.
std::string lr_why(const Move &m) {
    int s = m.stack.back().state, t = lookahead(m);
    const DbgLrEntry &e = lr_state(s).actions[static_cast<size_t>(t)];
    std::string item = e.kind ? dbg_item_text(e.production, e.dot) : "";
    std::string why;
    if (m.kind == MOVE_SHIFT)
        why = "in state " + std::to_string(s) + " the item " + item + " calls for a shift";
    else
        why = "in state " + std::to_string(s) + " the completed item " + item + " has " +
              yy_token_names[t] + " among its lookaheads";
    for (const DbgConflict &c : lr_state(s).conflicts)
        if (c.token == t) {
            std::string settled = dbg_conflict_text(c);
            why += ", and " + settled.substr(settled.find(", ") + 2);
        }
    return why;
}

// What the parser does in a bottom-up row, in words.
std::string lr_does(const Move &m) {
    std::string where = "state " + std::to_string(m.stack.back().state) + " on " + lookahead_name(m);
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
    std::string t = yy_token_names[token];
    if (e.why == 'f') return t + " is in FIRST of " + dbg_production_text(p);
    return "the right side of " + dbg_production_text(p) + " is nullable and " + t + " is in FOLLOW(" +
           G.nonterminal_names[nonterminal] + ")";
}

// What the parser does in a top-down row, in words.
std::string ll_does(const Move &m) {
    if (m.stack.empty()) return std::string("the stack is empty: a syntax error on ") + lookahead_name(m);
    const Item &top = m.stack.back();
    switch (m.kind) {
    case MOVE_EXPAND: {
        int n = G.stack_nonterminal(top.state);
        return top.name + " on " + lookahead_name(m) + " expands by " + production_text(m.value) + ": " +
               ll_why(n, lookahead(m), m.value);
    }
    case MOVE_MATCH:
        return "the token " + top.name + " on top of the stack matches the lookahead " + lookahead_name(m);
    case MOVE_ACTION: return "the action symbol " + top.name + " on top of the stack runs";
    default:
        if (top.state < G.tokens)
            return "the token " + top.name + " on top of the stack does not match the lookahead " +
                   lookahead_name(m) + ": a syntax error";
        return top.name + " has no entry for " + lookahead_name(m) + ": a syntax error";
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
    default: return "you wrote a syntax error";
    }
}

bool same_action(const Row &r, const Move &m) {
    if (r.kind != m.kind) return false;
    switch (m.kind) {
    case MOVE_SHIFT:
    case MOVE_REDUCE:
    case MOVE_EXPAND: return r.value == m.value;
    case MOVE_MATCH: return r.named.empty() || names_symbol(r.named, yy_token_names[m.value]);
    case MOVE_ACTION: return r.value == m.value;
    default: return true;
    }
}

// The first line of the report for row n (from 1), or "" when it agrees.
std::string compare_row(size_t n, const Row &r, const Move &m) {
    std::string at = "row " + std::to_string(n) + ": ";
    if (!same_stack(r, m)) {
        if (n > 1 && C.moves[n - 2].kind == MOVE_REDUCE && only_top_state_differs(r, m)) {
            const Move &prev = C.moves[n - 2];
            int p = prev.value;
            const Item &below = m.stack[m.stack.size() - 2];
            const DbgLrEntry &g = lr_state(below.state).gotos[static_cast<size_t>(G.left(p))];
            return at + "after the reduction by " + production_text(p) + ", state " +
                   std::to_string(below.state) + " goes to state " + std::to_string(m.stack.back().state) +
                   " on " + G.nonterminal_names[G.left(p)] + ", not to state " + r.stack.back() +
                   ": its goto entry comes from the item " + dbg_item_text(g.production, g.dot);
        }
        return at + "the stack should be " + stack_text(m.stack) + ", not " + joined(r.stack);
    }
    if (r.input != input_text(m.consumed))
        return at + "the input still to read is " + input_text(m.consumed) + ", not " + r.input;
    if (same_action(r, m)) return "";
    if ((r.kind == MOVE_REDUCE || r.kind == MOVE_EXPAND) && r.value < 0)
        return at + r.named + " is not a production of the grammar";
    return at + you_did(r) + ", but " + does(m);
}

}  // namespace

// The comparison's outcome, made once at the end.
static struct Outcome {
    bool done = false;
    std::string report;  // empty when every row agrees
    long row = -1;       // the row it names
    long step = -1;      // the page's step of that row's move, -1 none
} R;

void dbg_chk_compare(int) {
    if (R.done) return;
    R.done = true;
    // A parse that gave up after an error did not read the rest of the input, which the rows
    // before the error show.
    while (C.tokens.empty() || C.tokens.back().code != 0) {
        int t = yylex();
        C.tokens.push_back({t, t == 0 ? "" : yytext ? yytext : ""});
    }
    std::string &report = R.report;
    size_t n = 0;
    for (; n < C.rows.size() && n < C.moves.size() && report.empty(); ++n)
        report = compare_row(n + 1, C.rows[n], C.moves[n]);
    auto real_row = [](const Move &m) {
        return "\n  the parse: " + stack_text(m.stack) + " | " + input_text(m.consumed) + " | " + action_text(m);
    };
    auto your_row = [](const Row &r) {
        return "\n  yours:     " + r.text + " (line " + std::to_string(r.line) + ")";
    };
    if (!report.empty()) {
        --n;
        report += real_row(C.moves[n]) + your_row(C.rows[n]);
        R.step = C.moves[n].step;
    } else if (C.rows.size() > C.moves.size()) {
        report = "row " + std::to_string(n + 1) + ": one row too many: the parse ended after row " +
                 std::to_string(C.counted) + your_row(C.rows[n]);
        R.step = dbg_obs_steps();
    } else if (C.moves.size() > C.rows.size()) {
        const Move &m = C.moves[n];
        report = "row " + std::to_string(n + 1) + ": missing: the table ends here, but the parse goes on: " +
                 does(m) + real_row(m);
        R.step = m.step;
    }
    if (!report.empty()) R.row = static_cast<long>(n) + 1;
}

std::string dbg_chk_json() {
    json j = {{"row", R.row > 0 ? json(R.row) : json(nullptr)},
              {"step", R.row > 0 && R.step > 0 ? json(R.step) : json(nullptr)},
              {"report", R.report.empty() ? "all rows agree" : R.report}};
    // The report quotes the student's line, which may not be UTF-8.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

int dbg_chk_end(int status) {
    bool agree = R.report.empty();
    printf("%s\n", agree ? "all rows agree" : R.report.c_str());
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: standard output: %s\n", G.program, strerror(errno ? errno : EIO));
        return 1;
    }
    return agree ? status : 4;
}
