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
//    "end": the trace's end object, or null after q or Ctrl-C,
//    "tree": the tree's nodes (tree.cpp),
//    "check": with --check only, {"row": the first row that differs or null, "step": the
//             page's step of that row's move or null, "report": the report's text}}
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "debug/observe.h"
#include "lex/lex.h"
#include "pc/pc.h"

extern const char dbg_page_template[];  // page.html, built into the program

constexpr size_t PAGE_MAX_BYTES = 32u << 20;  // step data a page keeps (so that it opens and moves quickly); later steps are left out

static struct Page {
    std::string name;                 // --html FILE, empty when not asked for
    std::vector<std::string> steps;   // each step's object with "pos" and "cell"
    size_t bytes = 0;                 // their length
    bool full = false;                // PAGE_MAX_BYTES reached: no more steps are kept
    std::string input;                // the bytes read from the input files
    size_t search_from = 0;           // where the next lexeme's text is looked for
    long pos = -1;                    // offset of the lookahead's lexeme in input, -1 unknown
    int input_fd = -1;                // the last input file's descriptor
    std::vector<std::pair<dev_t, ino_t>> inputs;  // every regular input file opened
} P;

// Reads from the input file and keeps a copy of every byte for the page.
static int capture_read(int fd, void *dest, unsigned count) {
    int got = pc::file_read(fd, dest, count);
    if (got > 0) P.input.append(static_cast<const char *>(dest), static_cast<size_t>(got));
    return got;
}

// Opens an input file; its tokens are looked for from the end of what was read before.
static int capture_open(const char *name, int flags) {
    int fd = pc::file_open(name, flags);
    if (fd >= 0) {
        P.input_fd = fd;
        P.search_from = P.input.size();
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) P.inputs.emplace_back(st.st_dev, st.st_ino);
    }
    return fd;
}

void obs_page_want(const char *name) {
    P.name = name;
    ii_set_routines(capture_open, nullptr, capture_read);  // before the input file is opened
}

bool obs_page_on() { return !P.name.empty() && !P.full; }

const char *dbg_obs_page_name() { return P.name.empty() ? nullptr : P.name.c_str(); }

bool obs_page_check(const char *input) { return obs_keep_off_input(P.name, "page", input); }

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

// The reduction or expansion under way, for the cell: bottom-up, true from a reduction's
// start until its goto; top-down, the pauses still to come in the expansion (its pop and its
// pushes).
static bool reducing = false;
static int expansion_pauses = 0;
static int expansion_nonterminal = -1;

void obs_page_production(int production) {
    if (yy_grammar.kind == DBG_BOTTOM_UP) {
        reducing = true;
        return;
    }
    const char *names[DBG_MAX_RHS];
    expansion_nonterminal = yy_grammar.left(production);
    expansion_pauses = yy_grammar.right(production, names) + 1;
}

// The table cell the parser consults after the pause, with the stack n deep.
static json next_cell(int n, int redraw) {
    const DbgGrammar &G = yy_grammar;
    const ObsMove &m = obs_run.move;
    const int token = obs_run.token;
    const char *token_name = token >= 0 ? yy_token_names[token] : "";
    const int top = dbg_env.depth - n;
    if (G.kind == DBG_BOTTOM_UP) {
        if (m.kind == DBG_MOVE_GOTO) reducing = false;
        if (n == 0) return nullptr;
        if (reducing && obs_run.production >= 0)
            return {{"state", dbg_env.state_base[top]},
                    {"nonterminal", G.nonterminal_names[G.left(obs_run.production)]}};
        if (token < 0 || m.kind == DBG_MOVE_SHIFT || redraw) return nullptr;  // a token comes first
        return {{"state", dbg_env.state_base[top]}, {"token", token_name}};
    }
    if ((m.kind == DBG_MOVE_EXPAND || m.kind == DBG_MOVE_PUSH) && expansion_pauses > 0)
        --expansion_pauses;
    if (token < 0) return nullptr;
    if (expansion_pauses > 0)
        return {{"nonterminal", G.nonterminal_names[expansion_nonterminal]}, {"token", token_name}};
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
    object += cell.dump();
    object += '}';
    P.steps.push_back(object);
    P.bytes += object.size();
    P.full = P.bytes >= PAGE_MAX_BYTES;
}

// The rest of a regular input file, which the parse did not need to read.
static void read_rest_of_input() {
    struct stat st;
    if (P.input_fd < 0 || fstat(P.input_fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    char block[1 << 14];
    ssize_t got;
    while ((got = read(P.input_fd, block, sizeof block)) > 0) P.input.append(block, static_cast<size_t>(got));
}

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

// The page: the template with the run's data in place of its marker, written piece by piece.
void obs_page_write(const json &end) {
    if (P.name.empty()) return;
    if (P.full)
        fprintf(stderr, "%s: %s: the run is too long for one page; it shows the first %zu steps\n",
                yy_grammar.program, P.name.c_str(), P.steps.size());
    // An input named at the start-up prompt or at i is checked only now, before emptying.
    struct stat st;
    if (stat(P.name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::find(P.inputs.begin(), P.inputs.end(), std::make_pair(st.st_dev, st.st_ino)) != P.inputs.end()) {
        fprintf(stderr, "%s: %s: is an input file; the page is not written over it\n",
                yy_grammar.program, P.name.c_str());
        return;
    }
    read_rest_of_input();
    FILE *f = fopen(P.name.c_str(), "w");
    if (!f) {
        obs_report(P.name, errno);
        return;
    }
    const char *page = dbg_page_template;
    const char *marker = strstr(page, "@RUN_DATA@");
    const size_t before = marker ? static_cast<size_t>(marker - page) : strlen(page);
    fwrite(page, 1, before, f);
    if (marker) {
        put_data(f, "{\"program\":" + json(yy_grammar.program).dump() + ",\"input\":");
        put_data(f, json(obs_utf8(P.input)).dump());
        put_data(f, ",\"grammar\":" + dbg_grammar_json() + ",\"steps\":[");
        for (size_t i = 0; i < P.steps.size(); ++i) {
            if (i) fputc(',', f);
            put_data(f, P.steps[i]);
        }
        put_data(f, "],\"end\":" + end.dump() + ",\"tree\":" + obs_tree_json());
        if (dbg_env.check) put_data(f, ",\"check\":" + dbg_chk_json());
        put_data(f, "}");
        fputs(marker + strlen("@RUN_DATA@"), f);
    }
    bool failed = ferror(f) != 0;
    int err = failed ? errno : 0;
    if (fflush(f) != 0 && !failed) failed = true, err = errno;
    if (fclose(f) != 0 && !failed) failed = true, err = errno;
    if (failed) obs_report(P.name, err);
}
