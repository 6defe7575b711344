// observe.cpp: the run's observer. At every pause point it records what the stack window would
// show (the stacks, the lookahead) with the comment and code lines written since the previous
// pause. --trace writes each pause at once as one JSON line; --html keeps them and writes one
// self-contained step-through page at the end, from the template page.html built into the
// program.
//
// The page's data: the template holds the marker @RUN_DATA@ once, inside
// <script id="run-data" type="application/json">. It is replaced by one JSON object, with every
// "<" written as \u003c so that the data cannot end the script element:
//   {"program": "lrexpr"|"llexpr",
//    "input": the text read (bytes 128-255 as U+0080..U+00FF, so a byte offset is an index),
//    "grammar": the --grammar=json object,
//    "steps": [the --trace object of each pause, plus
//              "pos": [offset, length] of the lookahead's lexeme in "input", or null, and
//              "cell": the table cell consulted next, or null: bottom-up {"state", "token"}
//                      (action) or {"state", "nonterminal"} (goto); top-down
//                      {"nonterminal", "token"}],
//    "end": the trace's end object, or null after q or Ctrl-C,
//    "tree": [{"id", "symbol", "text" (lexeme or null), "born" (step), "parent" (id or null),
//              "adopted" (step or null)}]}
// The tree at step k is every node born at k or before, with its parent where adopted <= k.
// Bottom-up: a leaf is born at its shift, a left side at the push of its goto state, adopting
// the handle. Top-down: the start symbol is born at its push, an expansion's right side at the
// pause after the expansion, as children of the expanded node; a token's text is its match.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "debug/env.h"
#include "lex/lex.h"
#include "pc/pc.h"

using json = nlohmann::ordered_json;

static DbgEnv &E = dbg_env;
static const DbgGrammar &G = yy_grammar;

extern const char dbg_page_template[];  // page.html, built into the program

// ORDER PAUSE_OPS
static const char *const op_names[] = {"show_stacks", "init", "next_token", "production_break",
                                       "yyerror"};

constexpr size_t FLUSH_BYTES = 1 << 16;  // noninteractive: trace lines kept before a write
constexpr int64_t FLUSH_MS = 50;         // ... or this long
constexpr size_t PAGE_MAX_BYTES = 64u << 20;  // step data a page keeps; later steps are left out

// The JSON text of one stack item, kept while the item stays as it was.
struct CachedItem {
    int16_t state = 0;
    const char *symbol = nullptr;
    unsigned char value[DBG_VALUE_COPY];  // the value element it was made from
};

// One node of the parse tree.
struct Node {
    std::string symbol;
    std::string text;   // the lexeme of a token
    bool has_text = false;
    long born = 0;      // step at which it exists first
    int parent = -1;
    long adopted = -1;  // step at which it got its parent
};

// The observer's whole state.
static struct Observer {
    std::string trace_name;          // --trace FILE, empty when not asked for
    std::string html_name;           // --html FILE, empty when not asked for
    FILE *trace = nullptr;
    std::string out;                 // trace lines not written yet (whole lines only)
    int64_t flushed_ms = 0;          // clock of the last write
    bool finished = false;           // the end (or fatal) is written
    bool quit = false;               // q or Ctrl-C ended the run

    long steps = 0;                  // pauses so far
    std::string comments, output;    // JSON strings of the lines since the previous step, with
                                     // a comma before each but the first
    std::string partial;             // a comment line not ended yet
    std::string line_buf;            // the step being written
    std::string lookahead_json;      // the lookahead object, made once per token
    // The stack as JSON, bottom item first, without its closing bracket; stack_ends[i] is its
    // length with i items, items[k] what the item at array index k was made from.
    std::string stack_json = "[";
    std::vector<size_t> stack_ends{1};
    std::vector<CachedItem> items;
    std::string last_error;          // the last yyerror message, for a stop without dbg_fatal

    int token = -1;                  // the last token fetched, -1 before the first
    std::string lexeme;              // its lexeme
    int line = 0;                    // its line

    // The page only.
    std::vector<std::string> steps_json;  // each step's object with "pos" and "cell"
    size_t page_bytes = 0;           // their length
    bool page_full = false;          // PAGE_MAX_BYTES reached: no more steps are kept
    std::string input;               // the bytes read from the input files
    size_t search_from = 0;          // where the next lexeme's text is looked for
    long pos = -1;                   // offset of the lookahead's lexeme in input, -1 unknown
    int input_fd = -1;               // the last input file's descriptor
    std::vector<std::pair<dev_t, ino_t>> inputs;  // every regular input file opened
    std::vector<Node> tree;
    std::vector<int> mirror;         // node of the stack item at each array index, -1 none
    int prev_depth = 0;              // stack depth at the previous step
    int production = -1;             // the reduction or expansion under way
    bool reducing = false;           // bottom-up: between a reduction and its goto push
    int expanding = 0;               // top-down: 2 before the pop, 1 while pushing, 0 none
    int expand_nonterminal = -1;     // top-down: the nonterminal being expanded
    std::vector<int> children;       // top-down: the expansion's nodes, in reading order
    size_t pushed = 0;               // top-down: how many of them are on the stack
} O;

// Text for JSON: bytes 128-255 become U+0080..U+00FF, so the result is always UTF-8.
static std::string utf8(const char *s, size_t n) {
    std::string r;
    r.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            r += static_cast<char>(c);
        } else {
            r += static_cast<char>(0xC0 | (c >> 6));
            r += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return r;
}
static std::string utf8(const std::string &s) { return utf8(s.data(), s.size()); }

// Appends s (bytes) as a JSON string. The library escapes it; text that needs no escaping
// (printable ASCII without quote or backslash: nearly every line of a run) is copied as it is.
static void append_string(std::string &out, const char *s, size_t n) {
    bool plain = true;
    for (size_t i = 0; i < n && plain; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    }
    if (plain) {
        out += '"';
        out.append(s, n);
        out += '"';
    } else {
        out += json(utf8(s, n)).dump();
    }
}
static void append_string(std::string &out, const char *s) { append_string(out, s, strlen(s)); }

// Appends a number.
static void append_number(std::string &out, long v) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, static_cast<size_t>(r.ptr - digits));
}

// Appends one more JSON string to a list kept without its brackets.
static void append_to_list(std::string &list, const char *s, size_t n) {
    if (!list.empty()) list += ',';
    append_string(list, s, n);
}

// ---------------------------------------------------------------------------------------------
// Options and files.
// ---------------------------------------------------------------------------------------------

// Reads from the input file and keeps a copy of every byte for the page.
static int capture_read(int fd, void *dest, unsigned count) {
    int got = pc::file_read(fd, dest, count);
    if (got > 0) O.input.append(static_cast<const char *>(dest), static_cast<size_t>(got));
    return got;
}

// Opens an input file; its tokens are looked for from the end of what was read before.
static int capture_open(const char *name, int flags) {
    int fd = pc::file_open(name, flags);
    if (fd >= 0) {
        O.input_fd = fd;
        O.search_from = O.input.size();
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) O.inputs.emplace_back(st.st_dev, st.st_ino);
    }
    return fd;
}

int dbg_obs_want_trace(const char *name) {
    if (!name || !*name) return 1;
    O.trace_name = name;
    E.observe = 1;
    return 0;
}

int dbg_obs_want_html(const char *name) {
    if (!name || !*name) return 1;
    O.html_name = name;
    E.observe = 1;
    ii_set_routines(capture_open, nullptr, capture_read);  // before the input file is opened
    return 0;
}

// Whether a name is the input file itself, which a trace or a page must never replace.
static bool is_input_file(const char *name, const char *input) {
    struct stat out, in;
    if (!input || stat(name, &out) != 0 || stat(input, &in) != 0) return false;
    return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

// A failed open or write: the reason on standard error.
static void report(const std::string &name, int err) {
    fprintf(stderr, "%s: %s: %s\n", G.program, name.c_str(), strerror(err ? err : EIO));
}

static void finish_at_exit();

void dbg_obs_start(const char *input) {
    if (!E.observe) return;
    if (!O.trace_name.empty()) {
        if (is_input_file(O.trace_name.c_str(), input)) {
            fprintf(stderr, "%s: %s: is the input file; the trace is not written over it\n",
                    G.program, O.trace_name.c_str());
            exit(1);
        }
        O.trace = fopen(O.trace_name.c_str(), "w");
        if (!O.trace) {
            report(O.trace_name, errno);
            exit(1);
        }
    }
    if (!O.html_name.empty() && is_input_file(O.html_name.c_str(), input)) {
        fprintf(stderr, "%s: %s: is the input file; the page is not written over it\n",
                G.program, O.html_name.c_str());
        exit(1);
    }
    O.flushed_ms = dbg_now_ms();
    atexit(finish_at_exit);
}

// Writes the trace lines kept so far; a failure is reported once and ends the trace.
static void write_trace() {
    if (!O.trace || O.out.empty()) return;
    size_t n = fwrite(O.out.data(), 1, O.out.size(), O.trace);
    bool short_write = n != O.out.size();
    O.out.clear();
    if (short_write || fflush(O.trace) != 0) {
        report(O.trace_name, errno);
        fclose(O.trace);
        O.trace = nullptr;
    }
    O.flushed_ms = dbg_now_ms();
}

// One trace line. Interactive runs write it at once, before any key is read; a noninteractive
// run, which reads none, writes whole lines in batches (the clock is read every 64th line).
static void trace_line(const std::string &text) {
    if (!O.trace) return;
    O.out += text;
    O.out += '\n';
    if (E.interactive || O.out.size() >= FLUSH_BYTES ||
        ((O.steps & 63) == 0 && dbg_now_ms() - O.flushed_ms >= FLUSH_MS))
        write_trace();
}

// ---------------------------------------------------------------------------------------------
// What the parser writes between pauses.
// ---------------------------------------------------------------------------------------------

void dbg_obs_comment(const DbgText &t) {
    const char *s = t.text, *end = t.text + t.len;
    while (s < end) {
        const char *nl = static_cast<const char *>(memchr(s, '\n', static_cast<size_t>(end - s)));
        if (!nl) {
            O.partial.append(s, static_cast<size_t>(end - s));
            return;
        }
        if (O.partial.empty()) {
            append_to_list(O.comments, s, static_cast<size_t>(nl - s));
        } else {
            O.partial.append(s, static_cast<size_t>(nl - s));
            append_to_list(O.comments, O.partial.data(), O.partial.size());
            O.partial.clear();
        }
        s = nl + 1;
    }
}

void dbg_obs_code(const DbgText &t) {
    int n = t.len;
    if (n > 0 && t.text[n - 1] == '\n') --n;
    append_to_list(O.output, t.text, static_cast<size_t>(n));
}

void dbg_obs_token(int token, const char *lexeme) {
    O.token = token;
    O.lexeme = lexeme;
    O.line = yylineno;
    O.lookahead_json = "{\"token\":";
    append_string(O.lookahead_json, yy_token_names[token]);
    O.lookahead_json += ",\"lexeme\":";
    append_string(O.lookahead_json, O.lexeme.data(), O.lexeme.size());
    O.lookahead_json += '}';
    if (O.html_name.empty() || O.page_full) return;
    O.pos = -1;
    if (token == 0 || O.lexeme.empty()) return;
    size_t at = O.input.find(O.lexeme, O.search_from);
    if (at == std::string::npos) return;
    O.pos = static_cast<long>(at);
    O.search_from = at + O.lexeme.size();
}

void dbg_obs_production(int production) {
    O.production = production;
    if (O.html_name.empty() || O.page_full) return;
    if (G.kind == DBG_BOTTOM_UP) {
        O.reducing = true;
        return;
    }
    // The expansion's right side is born at the next pause, under the node on top.
    int n = dbg_stack_depth();
    int parent = n > 0 ? O.mirror[E.depth - n] : -1;
    O.expanding = 2;
    O.expand_nonterminal = G.left(production);
    O.children.clear();
    O.pushed = 0;
    const char *names[DBG_MAX_RHS];
    int count = G.right(production, names);
    for (int i = 0; i < count; ++i) {
        Node node;
        node.symbol = names[i];
        node.born = node.adopted = O.steps + 1;
        node.parent = parent;
        O.children.push_back(static_cast<int>(O.tree.size()));
        O.tree.push_back(node);
    }
}

// ---------------------------------------------------------------------------------------------
// The pauses.
// ---------------------------------------------------------------------------------------------

// A new node of the tree, born now.
static int new_node(const char *symbol) {
    Node node;
    node.symbol = symbol ? symbol : "(null)";
    node.born = O.steps;
    O.tree.push_back(node);
    return static_cast<int>(O.tree.size() - 1);
}

// The name of the token last fetched.
static const char *token_name() { return O.token >= 0 ? yy_token_names[O.token] : ""; }

// Bottom-up: an item was pushed at index k; true when it was a shift.
static bool bottom_up_push(int k) {
    const char *name = E.symbol_base[k];
    if (O.reducing && O.production >= 0 && name &&
        strcmp(name, G.nonterminal_names[G.left(O.production)]) == 0) {
        // The left side adopts the handle, whose items sat at k (leftmost) up to k - len + 1.
        int node = new_node(name);
        const char *names[DBG_MAX_RHS];
        int len = G.right(O.production, names);
        for (int i = 0; i < len && k - i >= 0; ++i) {
            int child = O.mirror[k - i];
            if (child < 0) continue;
            O.tree[child].parent = node;
            O.tree[child].adopted = O.steps;
        }
        O.mirror[k] = node;
        O.reducing = false;
        return false;
    }
    if (O.token >= 0 && name && strcmp(name, token_name()) == 0) {
        int node = new_node(name);
        O.tree[node].text = O.lexeme;
        O.tree[node].has_text = true;
        O.mirror[k] = node;
        return true;
    }
    O.mirror[k] = -1;  // the start state
    return false;
}

// Top-down: an item was pushed at index k.
static void top_down_push(int k) {
    if (O.expanding && O.pushed < O.children.size()) {
        // Pushed last symbol first.
        O.mirror[k] = O.children[O.children.size() - 1 - O.pushed];
        if (++O.pushed == O.children.size()) O.expanding = 0;
        return;
    }
    int node = new_node(E.symbol_base[k]);
    O.tree[node].born = O.steps;
    O.mirror[k] = node;
}

// Follows the stack from the previous step to this one for the tree; returns the cell the
// parser consults next.
static json follow_stack(int n, int redraw) {
    if (O.mirror.empty()) O.mirror.assign(static_cast<size_t>(E.depth), -1);
    const int top = E.depth - n;  // array index of the top item
    bool shifted = false;
    if (n == O.prev_depth + 1) {
        if (G.kind == DBG_BOTTOM_UP)
            shifted = bottom_up_push(top);
        else
            top_down_push(top);
    } else if (n < O.prev_depth && G.kind == DBG_TOP_DOWN) {
        int old = E.depth - O.prev_depth;  // the item popped last
        if (O.prev_depth - n == 1 && E.state_base[old] == O.token && O.token > 0 &&
            O.mirror[old] >= 0 && !O.tree[O.mirror[old]].has_text) {
            O.tree[O.mirror[old]].text = O.lexeme;  // a matched token
            O.tree[O.mirror[old]].has_text = true;
        }
        if (O.expanding == 2) O.expanding = O.children.empty() ? 0 : 1;
    }
    O.prev_depth = n;

    if (G.kind == DBG_BOTTOM_UP) {
        if (n == 0) return nullptr;
        if (O.reducing && O.production >= 0)
            return {{"state", E.state_base[top]},
                    {"nonterminal", G.nonterminal_names[G.left(O.production)]}};
        if (O.token < 0 || shifted || redraw) return nullptr;  // a token is fetched first
        return {{"state", E.state_base[top]}, {"token", token_name()}};
    }
    if (O.token < 0) return nullptr;
    if (O.expanding)
        return {{"nonterminal", G.nonterminal_names[O.expand_nonterminal]}, {"token", token_name()}};
    int nt = n > 0 ? G.stack_nonterminal(E.state_base[top]) : -1;
    if (nt < 0) return nullptr;
    return {{"nonterminal", G.nonterminal_names[nt]}, {"token", token_name()}};
}

// Brings stack_json up to the stacks as they are: items that changed since the last step, and
// all above them, are made again; the others are kept. An item is taken as unchanged while its
// state, its name and the bytes of its value element are.
static void update_stack_json(int n) {
    if (O.items.empty()) O.items.resize(static_cast<size_t>(E.depth));
    const size_t vsize = static_cast<size_t>(std::min(E.value_size, DBG_VALUE_COPY));
    int same = 0;  // items from the bottom that are as they were
    const int cached = static_cast<int>(O.stack_ends.size()) - 1;
    while (same < n && same < cached) {
        int k = E.depth - 1 - same;
        const CachedItem &c = O.items[static_cast<size_t>(k)];
        const unsigned char *v = E.value_base + static_cast<long>(k) * E.value_size;
        if (c.state != E.state_base[k] || c.symbol != E.symbol_base[k] || memcmp(c.value, v, vsize) != 0)
            break;
        ++same;
    }
    O.stack_json.resize(O.stack_ends[static_cast<size_t>(same)]);
    O.stack_ends.resize(static_cast<size_t>(same) + 1);
    for (int i = same; i < n; ++i) {
        int k = E.depth - 1 - i;
        const char *symbol = E.symbol_base[k];
        const unsigned char *v = E.value_base + static_cast<long>(k) * E.value_size;
        const char *value = yy_value_text(v, symbol);
        std::string &out = O.stack_json;
        if (i > 0) out += ',';
        out += '{';
        if (G.kind == DBG_BOTTOM_UP) {
            out += "\"state\":";
            append_number(out, E.state_base[k]);
            out += ',';
        }
        out += "\"symbol\":";
        append_string(out, symbol ? symbol : "(null)");
        out += ",\"value\":";
        append_string(out, value ? value : "(null)");
        out += '}';
        O.stack_ends.push_back(out.size());
        CachedItem &c = O.items[static_cast<size_t>(k)];
        c.state = E.state_base[k];
        c.symbol = symbol;
        memcpy(c.value, v, vsize);
    }
}

void dbg_obs_pause(DbgPauseOp op, int redraw) {
    ++O.steps;
    if (!O.trace && (O.html_name.empty() || O.page_full)) {
        O.comments.clear();  // nobody takes the step any more
        O.output.clear();
        return;
    }
    const int n = E.state_base ? dbg_stack_depth() : 0;
    std::string &line = O.line_buf;
    line.clear();
    line += "{\"step\":";
    append_number(line, O.steps);
    line += ",\"op\":\"";
    line += op_names[op];
    line += "\",\"line\":";
    append_number(line, O.line);
    line += ",\"lookahead\":";
    line += O.token >= 0 ? O.lookahead_json : "null";
    line += ",\"production\":";
    if (op == DBG_OP_PRODUCTION_BREAK)
        append_number(line, O.production);
    else
        line += "null";
    line += ",\"stack\":";
    update_stack_json(n);
    line += O.stack_json;
    line += "],\"comments\":[";
    line += O.comments;
    line += "],\"output\":[";
    line += O.output;
    line += "]}";
    O.comments.clear();
    O.output.clear();
    trace_line(line);
    if (O.html_name.empty() || O.page_full) return;
    json cell = n > 0 || op != DBG_OP_INIT ? follow_stack(n, redraw) : json(nullptr);
    line.pop_back();  // the closing brace: the page's step has two more members
    line += ",\"pos\":";
    if (O.pos >= 0 && O.token > 0) {
        line += '[';
        append_number(line, O.pos);
        line += ',';
        append_number(line, static_cast<long>(O.lexeme.size()));
        line += ']';
    } else {
        line += "null";
    }
    line += ",\"cell\":";
    line += cell.dump();
    line += '}';
    O.steps_json.push_back(line);
    O.page_bytes += line.size();
    O.page_full = O.page_bytes >= PAGE_MAX_BYTES;
}

// ---------------------------------------------------------------------------------------------
// The end.
// ---------------------------------------------------------------------------------------------

// The rest of a regular input file, which the parse did not need to read.
static void read_rest_of_input() {
    struct stat st;
    if (O.input_fd < 0 || fstat(O.input_fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    char block[1 << 14];
    ssize_t got;
    while ((got = read(O.input_fd, block, sizeof block)) > 0) O.input.append(block, static_cast<size_t>(got));
}

// The page: the template with the run's data in place of its marker.
// Writes a piece of the page's data. "<" appears only inside its strings, where \u003c reads
// the same, so nothing in the data can end the script element or open a comment.
static void put_data(FILE *f, const std::string &text) {
    size_t from = 0;
    for (size_t at; (at = text.find('<', from)) != std::string::npos; from = at + 1) {
        fwrite(text.data() + from, 1, at - from, f);
        fputs("\\u003c", f);
    }
    fwrite(text.data() + from, 1, text.size() - from, f);
}

// The tree as JSON.
static std::string tree_json() {
    std::string tree = "[";
    for (size_t i = 0; i < O.tree.size(); ++i) {
        const Node &n = O.tree[i];
        json node = {{"id", i}, {"symbol", utf8(n.symbol)}};
        node["text"] = n.has_text ? json(utf8(n.text)) : json(nullptr);
        node["born"] = n.born;
        node["parent"] = n.parent >= 0 ? json(n.parent) : json(nullptr);
        node["adopted"] = n.parent >= 0 ? json(n.adopted) : json(nullptr);
        if (i) tree += ',';
        tree += node.dump();
    }
    return tree + "]";
}

// The page: the template with the run's data in place of its marker, written piece by piece.
static void write_page(const json &end) {
    if (O.html_name.empty()) return;
    if (O.page_full)
        fprintf(stderr, "%s: %s: the run is too long for one page; it shows the first %zu steps\n",
                G.program, O.html_name.c_str(), O.steps_json.size());
    // An input named at the start-up prompt or at i is checked only now, before emptying.
    struct stat st;
    if (stat(O.html_name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::find(O.inputs.begin(), O.inputs.end(), std::make_pair(st.st_dev, st.st_ino)) != O.inputs.end()) {
        fprintf(stderr, "%s: %s: is an input file; the page is not written over it\n", G.program,
                O.html_name.c_str());
        return;
    }
    read_rest_of_input();
    FILE *f = fopen(O.html_name.c_str(), "w");
    if (!f) {
        report(O.html_name, errno);
        return;
    }
    const char *page = dbg_page_template;
    const char *marker = strstr(page, "@RUN_DATA@");
    const size_t before = marker ? static_cast<size_t>(marker - page) : strlen(page);
    fwrite(page, 1, before, f);
    if (marker) {
        put_data(f, "{\"program\":" + json(G.program).dump() + ",\"input\":");
        put_data(f, json(utf8(O.input)).dump());
        put_data(f, ",\"grammar\":" + dbg_grammar_json() + ",\"steps\":[");
        for (size_t i = 0; i < O.steps_json.size(); ++i) {
            if (i) fputc(',', f);
            put_data(f, O.steps_json[i]);
        }
        put_data(f, "],\"end\":" + end.dump() + ",\"tree\":" + tree_json() + "}");
        fputs(marker + strlen("@RUN_DATA@"), f);
    }
    bool failed = ferror(f) != 0;
    int err = failed ? errno : 0;
    if (fflush(f) != 0 && !failed) failed = true, err = errno;
    if (fclose(f) != 0 && !failed) failed = true, err = errno;
    if (failed) report(O.html_name, err);
}

// The last line of the trace, then the page; once.
static void finish(const json &end, bool trace_it) {
    if (O.finished) return;
    O.finished = true;
    if (trace_it) trace_line(end.dump());
    write_trace();
    if (O.trace && fclose(O.trace) != 0) report(O.trace_name, errno);
    O.trace = nullptr;
    write_page(end);
}

// Lines without their newline: the message of a stop.
static std::string message(const char *s, size_t n) {
    while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) --n;
    return utf8(s, n);
}

void dbg_obs_end(int result) {
    if (!O.partial.empty()) append_to_list(O.comments, O.partial.data(), O.partial.size());
    O.partial.clear();
    json end = {{"end", true}, {"accepted", result == 0}, {"errors", E.syntax_errors},
                {"comments", json::parse("[" + O.comments + "]")},
                {"output", json::parse("[" + O.output + "]")}};
    finish(end, true);
}

void dbg_obs_fatal(const DbgText &t) {
    finish({{"end", true}, {"fatal", message(t.text, static_cast<size_t>(t.len))}}, true);
}

void dbg_obs_quit() { O.quit = true; }

// Any other way out: a shutdown (q, Ctrl-C) leaves complete lines and no end line; a stop after
// a syntax error report (no temporaries left, a full stack) is fatal with that report.
static void finish_at_exit() {
    if (O.finished) return;
    if (O.quit) {
        finish(nullptr, false);
        return;
    }
    finish({{"end", true}, {"fatal", O.last_error.empty() ? "the program stopped" : O.last_error}}, true);
}

// yyerror's message, kept for a stop that follows it.
void dbg_obs_error(const DbgText &t) {
    O.last_error = message(t.text, static_cast<size_t>(t.len));
    dbg_obs_comment(t);
}
