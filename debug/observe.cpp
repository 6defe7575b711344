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

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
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
    std::vector<std::string> comments, output;  // lines since the previous step
    std::string partial;             // a comment line not ended yet
    std::string last_error;          // the last yyerror message, for a stop without dbg_fatal

    int token = -1;                  // the last token fetched, -1 before the first
    std::string lexeme;              // its lexeme
    int line = 0;                    // its line

    // The page only.
    std::vector<std::string> steps_json;  // each step's object with "pos" and "cell"
    std::string input;               // the bytes read from the input files
    size_t search_from = 0;          // where the next lexeme's text is looked for
    long pos = -1;                   // offset of the lookahead's lexeme in input, -1 unknown
    int input_fd = -1;               // the last input file's descriptor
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
    O.out.clear();
    if (n == 0 || fflush(O.trace) != 0) {
        report(O.trace_name, errno);
        fclose(O.trace);
        O.trace = nullptr;
    }
    O.flushed_ms = dbg_now_ms();
}

// One trace line. Interactive runs write it at once, before any key is read; a noninteractive
// run, which reads none, writes whole lines in batches.
static void trace_line(const json &j) {
    if (!O.trace) return;
    O.out += j.dump();
    O.out += '\n';
    if (E.interactive || O.out.size() >= FLUSH_BYTES || dbg_now_ms() - O.flushed_ms >= FLUSH_MS)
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
        O.partial.append(s, static_cast<size_t>(nl - s));
        O.comments.push_back(utf8(O.partial));
        O.partial.clear();
        s = nl + 1;
    }
}

void dbg_obs_code(const DbgText &t) {
    int n = t.len;
    if (n > 0 && t.text[n - 1] == '\n') --n;
    O.output.push_back(utf8(t.text, static_cast<size_t>(n)));
}

void dbg_obs_token(int token, const char *lexeme) {
    O.token = token;
    O.lexeme = lexeme;
    O.line = yylineno;
    if (O.html_name.empty()) return;
    O.pos = -1;
    if (token == 0 || O.lexeme.empty()) return;
    size_t at = O.input.find(O.lexeme, O.search_from);
    if (at == std::string::npos) return;
    O.pos = static_cast<long>(at);
    O.search_from = at + O.lexeme.size();
}

void dbg_obs_production(int production) {
    O.production = production;
    if (O.html_name.empty()) return;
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

// The stacks bottom to top, with the texts the stack window shows.
static json stack_items(int n) {
    json items = json::array();
    for (int i = 1; i <= n; ++i) {
        int k = E.depth - i;
        const char *symbol = E.symbol_base[k];
        const char *value = yy_value_text(E.value_base + static_cast<long>(k) * E.value_size, symbol);
        json item = json::object();
        if (G.kind == DBG_BOTTOM_UP) item["state"] = E.state_base[k];
        item["symbol"] = utf8(symbol ? symbol : "(null)", symbol ? strlen(symbol) : 6);
        item["value"] = value ? utf8(value, strlen(value)) : "(null)";
        items.push_back(std::move(item));
    }
    return items;
}

void dbg_obs_pause(DbgPauseOp op, int redraw) {
    ++O.steps;
    const int n = E.state_base ? dbg_stack_depth() : 0;
    json step = {{"step", O.steps}, {"op", op_names[op]}, {"line", O.line}};
    if (O.token >= 0)
        step["lookahead"] = {{"token", token_name()}, {"lexeme", utf8(O.lexeme)}};
    else
        step["lookahead"] = nullptr;
    if (op == DBG_OP_PRODUCTION_BREAK)
        step["production"] = O.production;
    else
        step["production"] = nullptr;
    step["stack"] = stack_items(n);
    step["comments"] = std::move(O.comments);
    step["output"] = std::move(O.output);
    O.comments.clear();
    O.output.clear();
    trace_line(step);
    if (O.html_name.empty()) return;
    json cell = n > 0 || op != DBG_OP_INIT ? follow_stack(n, redraw) : json(nullptr);
    if (O.pos >= 0 && O.token > 0)
        step["pos"] = {O.pos, O.lexeme.size()};
    else
        step["pos"] = nullptr;
    step["cell"] = std::move(cell);
    O.steps_json.push_back(step.dump());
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
static void write_page(const json &end) {
    if (O.html_name.empty()) return;
    read_rest_of_input();
    std::string tree = "[";
    for (size_t i = 0; i < O.tree.size(); ++i) {
        const Node &n = O.tree[i];
        json node = {{"id", i}, {"symbol", utf8(n.symbol)}};
        node["text"] = n.has_text ? json(utf8(n.text)) : json(nullptr);
        node["born"] = n.born;
        node["parent"] = n.parent >= 0 ? json(n.parent) : json(nullptr);
        node["adopted"] = n.parent >= 0 ? json(n.adopted) : json(nullptr);
        tree += (i ? "," : "") + node.dump();
    }
    tree += "]";
    std::string steps = "[";
    for (size_t i = 0; i < O.steps_json.size(); ++i) steps += (i ? "," : "") + O.steps_json[i];
    steps += "]";
    std::string data = "{\"program\":" + json(G.program).dump() + ",\"input\":" +
                       json(utf8(O.input)).dump() + ",\"grammar\":" + dbg_grammar_json() +
                       ",\"steps\":" + steps + ",\"end\":" + end.dump() + ",\"tree\":" + tree + "}";
    // "<" appears only inside strings, where \u003c reads the same: nothing can end the script.
    std::string safe;
    safe.reserve(data.size());
    for (char c : data) {
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    }
    std::string page = dbg_page_template;
    size_t at = page.find("@RUN_DATA@");
    if (at != std::string::npos) page.replace(at, strlen("@RUN_DATA@"), safe);
    FILE *f = fopen(O.html_name.c_str(), "w");
    if (!f) {
        report(O.html_name, errno);
        return;
    }
    size_t n = fwrite(page.data(), 1, page.size(), f);
    int err = errno;
    if (n != page.size() || fflush(f) != 0) report(O.html_name, err ? err : errno);
    if (fclose(f) != 0) report(O.html_name, errno);
}

// The last line of the trace, then the page; once.
static void finish(const json &end, bool trace_it) {
    if (O.finished) return;
    O.finished = true;
    if (trace_it) trace_line(end);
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
    if (!O.partial.empty()) O.comments.push_back(utf8(O.partial));
    O.partial.clear();
    json end = {{"end", true}, {"accepted", result == 0}, {"errors", E.syntax_errors},
                {"comments", std::move(O.comments)}, {"output", std::move(O.output)}};
    finish(end, true);
}

void dbg_obs_fatal(const DbgText &t) {
    finish({{"end", true}, {"fatal", message(t.text, static_cast<size_t>(t.len))}}, true);
}

void dbg_obs_quit() { O.quit = true; }

// Any other way out: q and Ctrl-C leave complete lines and no end line; a stop after a
// syntax error report (no temporaries left, a full stack) is fatal with that report.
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
