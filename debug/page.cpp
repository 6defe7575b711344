// page.cpp: the page of --html FILE. It keeps each step's object, captures the input as the
// lexer reads it so that a step can point at its lookahead's text, and at the end writes one
// self-contained step-through page from the template page.html built into the program.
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
//    "left_out": null, or what a page too long for PAGE_MAX_BYTES leaves out:
//                {"steps": the steps after the last kept, "input": bytes of input},
//    "end": the trace's end object, or null after q or Ctrl-C,
//    "tree": the tree's nodes (tree.cpp),
//    "check": with --check only, {"row": the first row that differs or null, "step": the
//             page's step of that row's move or null, "report": the report's text}}
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/observe.h"
#include "lex/lex.h"
#include "pc/pc.h"

extern const char dbg_page_template[];  // page.html, built into the program

// What a page keeps of a run, its steps and its input together, in bytes of the page they make
// (so that it opens and moves quickly); later steps and input are left out (and the page says
// so), so that an endless input (/dev/zero) or a huge run stays within bounds of memory, time
// and page size.
constexpr size_t PAGE_MAX_BYTES = 32u << 20;

static struct Page {
    std::string name;                 // --html FILE, empty when not asked for
    std::string steps;                // each step's object with "pos" and "cell", comma-joined
    long kept = 0;                    // steps kept
    bool full = false;                // PAGE_MAX_BYTES reached: no more steps or input are kept
    std::string input;                // the bytes read from the input files
    size_t input_cost = 0;            // their length in the page's JSON string
    long long input_cut = 0;          // bytes read (or left unread) past the cap
    size_t search_from = 0;           // where the next lexeme's text is looked for
    long pos = -1;                    // offset of the lookahead's lexeme in input, -1 unknown
    int input_fd = -1;                // the last input file's descriptor
    // The reduction or expansion under way, for the cell: bottom-up, from a reduction's start
    // until its goto; top-down, the pauses still to come in the expansion (its pop, its pushes).
    bool reducing = false;
    int expansion_pauses = 0;
    int expansion_nonterminal = -1;
} P;

// Room left for steps and input.
static size_t room() {
    size_t used = P.steps.size() + P.input_cost;
    return used < PAGE_MAX_BYTES ? PAGE_MAX_BYTES - used : 0;
}

// A byte's length in the page's JSON string: a control character is \uXXXX, a byte 128-255
// two bytes of UTF-8, "<" \u003c.
static size_t cost(unsigned char c) {
    if (c == '<' || (c < 0x20 && c != '\n' && c != '\t' && c != '\r' && c != '\b' && c != '\f')) return 6;
    return c >= 0x80 || c < 0x20 || c == '"' || c == '\\' ? 2 : 1;
}

// Keeps input bytes for the page while there is room; the rest is counted.
static void keep_input(const char *bytes, size_t n) {
    size_t left = room(), kept = 0;
    while (kept < n && !P.full) {
        size_t c = cost(static_cast<unsigned char>(bytes[kept]));
        if (c > left) {
            P.full = true;
            break;
        }
        left -= c;
        P.input_cost += c;
        ++kept;
    }
    P.input.append(bytes, kept);
    if (kept < n) P.input_cut += static_cast<long long>(n - kept);
}

// Reads from the input file and keeps a copy of what fits for the page.
static int capture_read(int fd, void *dest, unsigned count) {
    int got = pc::file_read(fd, dest, count);
    if (got > 0) keep_input(static_cast<const char *>(dest), static_cast<size_t>(got));
    return got;
}

// Opens an input file; its tokens are looked for from the end of what was read before.
static int capture_open(const char *name, int flags) {
    int fd = pc::file_open(name, flags);
    if (fd >= 0) {
        P.input_fd = fd;
        P.search_from = P.input.size();
    }
    return fd;
}

void obs_page_want(const char *name) {
    P.name = name;
    // Address space only: memory is taken as the bytes are written, and never twice over
    // when a string grows.
    P.input.reserve(PAGE_MAX_BYTES);
    P.steps.reserve(PAGE_MAX_BYTES);
    ii_set_routines(capture_open, nullptr, capture_read);  // before the input file is opened
}

bool obs_page_on() { return !P.name.empty() && !P.full; }

const char *dbg_obs_page_name() { return P.name.empty() ? nullptr : P.name.c_str(); }

bool obs_page_check(const char *input) { return obs_whole_check(P.name, "page", input); }

void obs_page_forget() { P.name.clear(); }

void obs_page_token() {
    if (!obs_page_on()) return;
    P.pos = -1;
    const std::string &lexeme = obs_run.lexeme;
    if (obs_run.token == 0 || lexeme.empty()) return;
    size_t at = P.input.find(lexeme, P.search_from);
    if (at == std::string::npos) return;
    P.pos = static_cast<long>(at);
    P.search_from = at + lexeme.size();
}

void obs_page_production(int production) {
    if (yy_grammar.kind == DBG_BOTTOM_UP) {
        P.reducing = true;
        return;
    }
    const char *const *names = nullptr;
    P.expansion_nonterminal = yy_grammar.left(production);
    P.expansion_pauses = yy_grammar.right(production, &names) + 1;
}

// The table cell the parser consults after the pause, with the stack n deep.
static json next_cell(int n, int redraw) {
    const DbgGrammar &G = yy_grammar;
    const ObsMove &m = obs_run.move;
    const int token = obs_run.token;
    const char *token_name = token >= 0 ? yy_token_names[token] : "";
    const int top = dbg_env.depth - n;
    if (G.kind == DBG_BOTTOM_UP) {
        if (m.kind == DBG_MOVE_GOTO) P.reducing = false;
        if (n == 0) return nullptr;
        if (P.reducing && obs_run.production >= 0)
            return {{"state", dbg_env.state_base[top]},
                    {"nonterminal", G.nonterminal_names[G.left(obs_run.production)]}};
        if (token < 0 || m.kind == DBG_MOVE_SHIFT || redraw) return nullptr;  // a token comes first
        return {{"state", dbg_env.state_base[top]}, {"token", token_name}};
    }
    if ((m.kind == DBG_MOVE_EXPAND || m.kind == DBG_MOVE_PUSH) && P.expansion_pauses > 0)
        --P.expansion_pauses;
    // After a match the lookahead is used up: the next token is read before any cell is.
    if (token < 0 || m.kind == DBG_MOVE_MATCH || m.kind == DBG_MOVE_RECOVER) return nullptr;
    if (P.expansion_pauses > 0)
        return {{"nonterminal", G.nonterminal_names[P.expansion_nonterminal]}, {"token", token_name}};
    int nt = n > 0 ? G.stack_nonterminal(dbg_env.state_base[top]) : -1;
    if (nt < 0) return nullptr;
    return {{"nonterminal", G.nonterminal_names[nt]}, {"token", token_name}};
}

void obs_page_step(std::string &object, int n, int redraw) {
    obs_tree_move(n);
    json cell = n > 0 || obs_run.steps > 1 ? next_cell(n, redraw) : json(nullptr);
    object += ",\"pos\":";
    if (P.pos >= 0 && obs_run.token > 0) {
        object += '[';
        obs_append_number(object, P.pos);
        object += ',';
        obs_append_number(object, static_cast<long>(obs_run.lexeme.size()));
        object += ']';
    } else {
        object += "null";
    }
    object += ",\"cell\":";
    object += dbg_json_text(cell);
    object += '}';
    if (object.size() + 1 > room()) {
        P.full = true;
        return;
    }
    if (P.kept++) P.steps += ',';
    P.steps += object;
}

// The rest of a regular input file, which the parse did not need to read, as far as it fits.
static void read_rest_of_input() {
    struct stat st;
    if (P.input_fd < 0 || fstat(P.input_fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    char block[1 << 14];
    ssize_t got;
    while (!P.full && (got = read(P.input_fd, block, sizeof block)) > 0) keep_input(block, static_cast<size_t>(got));
    off_t at = lseek(P.input_fd, 0, SEEK_CUR);
    if (at >= 0 && at < st.st_size) P.input_cut += st.st_size - at;
}

// The page file as it is written: a buffer of its own, written with write(2), so that a signal
// during a write to a FIFO loses nothing, and the first failure is kept.
struct PageOut {
    int fd = -1;
    std::string buffer;
    int err = 0;

    void flush() {
        if (err == 0 && obs_write_all(fd, buffer.data(), buffer.size()) < buffer.size()) err = errno ? errno : EIO;
        buffer.clear();
    }
    void put(const char *s, size_t n) {
        buffer.append(s, n);
        if (buffer.size() >= (1 << 16)) flush();
    }
    void put(const char *s) { put(s, strlen(s)); }
    // A piece of the page's data. "<" appears only inside its strings, where \u003c reads the
    // same, so nothing in the data can end the script element or open a comment.
    void data(const std::string &text) {
        size_t from = 0;
        for (size_t at; (at = text.find('<', from)) != std::string::npos; from = at + 1) {
            put(text.data() + from, at - from);
            put("\\u003c");
        }
        put(text.data() + from, text.size() - from);
    }
};

// The input as one JSON string, made a block at a time: a block's escapes are at most six
// times its length, where the whole input at once could be.
static void put_input(PageOut &out) {
    constexpr size_t BLOCK = 1 << 16;
    out.put("\"");
    for (size_t at = 0; at < P.input.size(); at += BLOCK) {
        std::string text = json(obs_utf8(P.input.data() + at, std::min(BLOCK, P.input.size() - at))).dump();
        out.data(text.substr(1, text.size() - 2));
    }
    out.put("\"");
}

// The page's data in place of the template's marker.
static void put_page(PageOut &out, const json &end) {
    const char *page = dbg_page_template;
    const char *marker = strstr(page, "@RUN_DATA@");
    if (!marker) {
        out.put(page);
        return;
    }
    out.put(page, static_cast<size_t>(marker - page));
    out.data("{\"program\":" + json(yy_grammar.program).dump() + ",\"input\":");
    put_input(out);
    out.data(",\"grammar\":" + dbg_grammar_json() + ",\"steps\":[");
    out.data(P.steps);
    json left_out = nullptr;
    if (P.full) left_out = {{"steps", obs_run.steps - P.kept}, {"input", P.input_cut}};
    out.data("],\"left_out\":" + left_out.dump() + ",\"end\":" + dbg_json_text(end) + ",\"tree\":" + obs_tree_json());
    if (dbg_env.check) out.data(",\"check\":" + dbg_chk_json());
    out.data("}");
    out.put(marker + strlen("@RUN_DATA@"));
}

// The page, written whole (obs_whole_open).
void obs_page_write(const json &end) {
    if (P.name.empty()) return;
    read_rest_of_input();
    if (P.full)
        fprintf(stderr, "%s: %s: the run is too long for one page; it shows the first %ld steps "
                "and %zu bytes of the input\n", yy_grammar.program, P.name.c_str(), P.kept, P.input.size());
    ObsWholeFile file;
    if (!obs_whole_open(P.name, file)) return;
    PageOut out;
    out.fd = file.fd;
    put_page(out, end);
    out.flush();
    obs_whole_close(P.name, file, out.err);
}
