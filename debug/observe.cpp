// observe.cpp: the run's observer. At every pause point it records what the stack window would
// show (the stacks, the lookahead) with the comment and code lines written since the previous
// pause, as one JSON object, and hands it on: to the trace writer (trace.cpp) for --trace, to
// the page (page.cpp) for --html, whose tree follows the stacks (tree.cpp). observe.h is what
// these files share.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "debug/observe.h"
#include "pc/pc.h"

static DbgEnv &E = dbg_env;
static const DbgGrammar &G = yy_grammar;

ObsRun obs_run;

// ORDER PAUSE_OPS: each op's part of a pause's object, its name and what comes after it
static const std::string op_parts[] = {",\"op\":\"show_stacks", ",\"op\":\"init", ",\"op\":\"next_token",
                                       ",\"op\":\"production_break", ",\"op\":\"yyerror"};

// The JSON text of one stack item, kept while the item stays as it was.
struct CachedItem {
    int16_t state = 0;
    const char *symbol = nullptr;
    unsigned char value[DBG_VALUE_COPY];  // the value element it was made from
};

// An item's JSON object, kept by the item it was made from (state, symbol name, value): an
// item that comes back, at any depth, is copied instead of made again. Direct-mapped.
struct ItemJson {
    bool valid = false;
    CachedItem item;
    std::string json;
};
constexpr int OBS_ITEM_JSONS = 1024;

// Items and moves as keys, for the delta trace's numbers: equal when made from the same.
static size_t value_bytes() { return static_cast<size_t>(std::min(dbg_env.value_size, DBG_VALUE_COPY)); }
struct ItemHash {
    size_t operator()(const CachedItem &c) const {
        return dbg_item_hash(c.state, c.symbol, c.value, static_cast<int>(value_bytes()));
    }
};
struct ItemSame {
    bool operator()(const CachedItem &a, const CachedItem &b) const {
        return a.state == b.state && a.symbol == b.symbol && memcmp(a.value, b.value, value_bytes()) == 0;
    }
};
static uint64_t move_hash(const ObsMove &m);
static bool same_move(const ObsMove &a, const ObsMove &b);
struct MoveHash {
    size_t operator()(const ObsMove &m) const { return move_hash(m); }
};
struct MoveSame {
    bool operator()(const ObsMove &a, const ObsMove &b) const { return same_move(a, b); }
};

// Copies of the parts of a pause's object, into room made for them beforehand. Most parts are
// short: up to 64 bytes are copied in place, in two or four overlapping pieces, which costs
// less than a call of memcpy.
template <size_t K> static void piece(char *p, const char *s) { memcpy(p, s, K); }
[[gnu::always_inline]] static inline char *put(char *p, const char *s, size_t n) {
    if (n <= 16) {
        if (n >= 8) {
            piece<8>(p, s);
            piece<8>(p + n - 8, s + n - 8);
        } else if (n >= 4) {
            piece<4>(p, s);
            piece<4>(p + n - 4, s + n - 4);
        } else if (n > 0) {
            p[0] = s[0];
            p[n / 2] = s[n / 2];
            p[n - 1] = s[n - 1];
        }
    } else if (n <= 32) {
        piece<16>(p, s);
        piece<16>(p + n - 16, s + n - 16);
    } else if (n <= 64) {
        piece<16>(p, s);
        piece<16>(p + 16, s + 16);
        piece<16>(p + n - 32, s + n - 32);
        piece<16>(p + n - 16, s + n - 16);
    } else {
        memcpy(p, s, n);
    }
    return p + n;
}
[[gnu::always_inline]] static inline char *put(char *p, const std::string &s) { return put(p, s.data(), s.size()); }
template <size_t N> static char *put(char *p, const char (&literal)[N]) { return put(p, literal, N - 1); }

// Text appended to at the speed of a copy (the comments since the previous pause).
struct ObsText {
    char *data = nullptr;
    size_t size = 0, cap = 0;
    void append(const char *s, size_t n) {
        if (size + n > cap) grow(size + n);
        put(data + size, s, n);
        size += n;
    }
    void grow(size_t need) {
        size_t more = std::max(need, 2 * cap + 256);
        char *grown = static_cast<char *>(realloc(data, more));
        if (!grown) throw std::bad_alloc();
        data = grown;
        cap = more;
    }
    std::string text() const { return std::string(data ? data : "", size); }
};

// The observer's own state.
static struct Observer {
    bool finished = false;           // the end (or fatal) is written
    bool quit = false;               // q or Ctrl-C ended the run
    ObsText comments;                // JSON strings of the lines since the previous step, with
    std::string output;              // a comma before each but the first
    std::string line_buf;            // the step being written
    // The members of a pause's object that change with each token: ","line":N,"lookahead":
    // {...} (null before the first token),"production":
    std::string token_part = "\",\"line\":0,\"lookahead\":null,\"production\":";
    long step_shown = 0;             // the step whose number step_digits hold
    char step_digits[24] = "0";
    size_t step_size = 1;
    // The stack as JSON, bottom item first, without its closing bracket; stack_ends[i] is its
    // length with i items, items[k] what the item at array index k was made from.
    std::string stack_json = "[";
    std::vector<size_t> stack_ends{1};
    std::vector<CachedItem> items;
    std::string last_error;          // the last yyerror message, for a stop without dbg_fatal
    // --trace-format=delta: each pause's changes. A stretch runs from one object with a whole
    // stack to the next; in it each item and move given whole is numbered in turn, and given by
    // its number when it comes again.
    bool delta = false;
    std::unordered_map<CachedItem, int, struct ItemHash, struct ItemSame> items_given;
    std::unordered_map<ObsMove, int, struct MoveHash, struct MoveSame> moves_given;
    int popped = 0;                  // items the last stack update took off
    std::string pushed;              // and the items it put on, as a JSON list's contents
    bool token_new = false;          // a token was fetched since the last pause
    size_t lookahead_at = 0;         // where ,"lookahead": begins in token_part
    std::string line_given = ",\"line\":0", lookahead_given;  // as last written
    int last_op = -1;
} O;

// Whole stacks in the delta trace: the first object's and every STACK_EVERY-th after it.
constexpr long STACK_EVERY = 4096;

// ---------------------------------------------------------------------------------------------
// JSON text.
// ---------------------------------------------------------------------------------------------

std::string obs_utf8(const char *s, size_t n) {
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

// The length of the valid UTF-8 character at s (n bytes left), 0 when there is none.
static size_t utf8_length(const unsigned char *s, size_t n) {
    const unsigned c = s[0];
    size_t len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || len > n) return 0;
    for (size_t i = 1; i < len; ++i)
        if ((s[i] & 0xC0) != 0x80) return 0;
    // overlong forms, surrogates and code points past U+10FFFF
    if ((c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] > 0x9F) || (c == 0xF0 && s[1] < 0x90) ||
        (c == 0xF4 && s[1] > 0x8F))
        return 0;
    return len;
}

std::string dbg_json_string_text(const char *s, size_t n) {
    std::string r;
    r.reserve(n);
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    for (size_t i = 0; i < n;) {
        if (size_t len = utf8_length(u + i, n - i)) {
            r.append(s + i, len);
            i += len;
        } else {
            r += obs_utf8(s + i, 1);
            ++i;
        }
    }
    return r;
}

// j with every string and key made valid (dbg_json_string_text).
static json valid_text(const json &j) {
    if (j.is_string()) {
        const std::string &s = j.get_ref<const std::string &>();
        return dbg_json_string_text(s.data(), s.size());
    }
    if (j.is_array()) {
        json out = json::array();
        for (const json &item : j) out.push_back(valid_text(item));
        return out;
    }
    if (j.is_object()) {
        json out = json::object();
        for (auto it = j.begin(); it != j.end(); ++it)
            out[dbg_json_string_text(it.key().data(), it.key().size())] = valid_text(it.value());
        return out;
    }
    return j;
}

std::string dbg_json_text(const json &j) {
    try {
        return j.dump();
    } catch (const json::type_error &) {  // a string that is not UTF-8
        return valid_text(j).dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

// The bytes a JSON string holds as they are: printable ASCII but the quote and the backslash.
static constexpr std::array<bool, 256> plain_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

// The library escapes s; text that needs no escaping (nearly every line of a run) is copied
// as it is, quotes and all in one append.
void obs_append_string(std::string &out, const char *s, size_t n) {
    size_t plain = 0;
    while (plain < n && plain_bytes[static_cast<unsigned char>(s[plain])]) ++plain;
    if (plain < n) {
        out += json(obs_utf8(s, n)).dump();
    } else if (n <= 256) {
        char quoted[258];
        quoted[0] = '"';
        memcpy(quoted + 1, s, n);
        quoted[n + 1] = '"';
        out.append(quoted, n + 2);
    } else {
        out += '"';
        out.append(s, n);
        out += '"';
    }
}
void obs_append_string(std::string &out, const char *s) { obs_append_string(out, s, strlen(s)); }

void obs_append_number(std::string &out, long v) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, static_cast<size_t>(r.ptr - digits));
}

// Appends a string literal, its length known when compiling (+= would measure it each time).
template <size_t N> static void add(std::string &out, const char (&literal)[N]) { out.append(literal, N - 1); }

// Appends one more JSON string to a list kept without its brackets.
static void append_to_list(std::string &list, const char *s, size_t n) {
    if (!list.empty()) list += ',';
    obs_append_string(list, s, n);
}

void obs_report(const std::string &name, int err) {
    fprintf(stderr, "%s: %s: %s\n", G.program, name.c_str(), strerror(err ? err : EIO));
    E.write_failed = 1;
}

size_t obs_write_all(int fd, const char *p, size_t n) { return pc::file_write(fd, p, n); }

// The directory a file's temporary file goes in, and its own name there.
static void split_path(const std::string &path, std::string &dir, std::string &base) {
    size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a file could not be written whole where it is named (0: it can): a directory, or a place
// where no file can be made.
// The place is the one obs_whole_open writes in: a link's file's directory, not the link's.
static int place_error(const std::string &name) {
    struct stat st;
    std::string where = name;
    if (stat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return 0;  // a FIFO or a device is written without waiting
        if (obs_standard_stream(st) >= 0) return 0;  // written through the stream
        if (char *real = realpath(name.c_str(), nullptr)) {
            where = real;
            free(real);
        }
    } else if (errno != ENOENT) {
        return errno;
    }
    std::string dir, base;
    split_path(where, dir, base);
    if (stat(dir.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool obs_whole_check(std::string &name, const char *what, const char *input) {
    if (!obs_keep_off_input(name, what, input)) return false;
    if (name.empty()) return true;
    const int saved = errno;  // the probing is no failure of the program's
    int err = place_error(name);
    errno = saved;
    if (err == 0) return true;
    obs_report(name, err);
    name.clear();
    return false;
}

int obs_standard_stream(const struct stat &st) {
    for (int fd = 1; fd <= 2; ++fd) {
        struct stat open;
        if (fstat(fd, &open) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino) return fd;
    }
    return -1;
}

bool obs_whole_open(const std::string &name, ObsWholeFile &f) {
    f = ObsWholeFile();
    f.target = name;
    struct stat st;
    bool exists = stat(name.c_str(), &st) == 0;
    int standard = exists ? obs_standard_stream(st) : -1;
    if (standard >= 0) {
        fflush(standard == 1 ? stdout : stderr);  // what the stream wrote comes first
        f.fd = dup(standard);
    } else if (exists && !S_ISREG(st.st_mode)) {
        f.fd = pc::open_nonblocking(name.c_str(), O_WRONLY, 0);
    } else {
        if (char *real = exists ? realpath(name.c_str(), nullptr) : nullptr) {
            f.target = real;
            free(real);
        }
        std::string dir, base;
        split_path(f.target, dir, base);
        // ".NAME.XXXXXX", NAME cut short where the whole would be longer than a name may be
        const long longest = pathconf(dir.c_str(), _PC_NAME_MAX);
        const size_t room = static_cast<size_t>(longest > 8 ? longest : 255) - 8;
        f.temp = dir + "/." + base.substr(0, room) + ".XXXXXX";
        f.fd = mkstemp(f.temp.data());
        mode_t mask = umask(0);
        umask(mask);
        if (f.fd >= 0) {
            fchmod(f.fd, exists ? st.st_mode & 07777 : 0666 & ~mask);
            pc::remove_on_signal(f.temp.c_str());  // a second signal's default action leaves no temporary file
        }
    }
    if (f.fd >= 0) return true;
    obs_report(name, errno);
    return false;
}

void obs_whole_close(const std::string &name, ObsWholeFile &f, int err) {
    if (close(f.fd) != 0 && err == 0) err = errno;
    f.fd = -1;
    if (err == 0 && !f.temp.empty() && rename(f.temp.c_str(), f.target.c_str()) != 0) err = errno;
    if (err != 0 && !f.temp.empty()) unlink(f.temp.c_str());
    if (!f.temp.empty()) pc::remove_on_signal(nullptr);
    if (err != 0) obs_report(name, err);
}

bool obs_is_input_file(const char *name, const char *input) {
    if (dbg_run_file(name) == DBG_INPUT_FILE) return true;
    // An input named but not open (the run did not start) is told by its name.
    const int saved = errno;  // the probing is no failure of the program's
    struct stat out, in;
    bool same = input && stat(name, &out) == 0 && stat(input, &in) == 0 && out.st_dev == in.st_dev &&
                out.st_ino == in.st_ino;
    errno = saved;
    return same;
}

bool obs_keep_off_input(std::string &name, const char *what, const char *input) {
    if (name.empty()) return true;
    const char *is = obs_is_input_file(name.c_str(), input) ? "the input file"
                     : dbg_run_file(name.c_str()) == DBG_CHECK_FILE ? "the check file" : nullptr;
    if (!is) return true;
    fprintf(stderr, "%s: %s: is %s; the %s is not written over it\n", G.program, name.c_str(), is, what);
    name.clear();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Options and the start.
// ---------------------------------------------------------------------------------------------

// One of the files the observer writes, asked for; lines: whether it takes the comments and the
// code lines (the trace and the page), beside the moves.
static int want(void (*asked)(const char *), const char *name, bool lines) {
    if (!name || !*name) return 1;
    asked(name);
    E.observe = 1;
    if (lines) E.observe_lines = 1;
    dbg_move_on = 1;
    return 0;
}

int dbg_obs_want_trace(const char *name) { return want(obs_trace_want, name, true); }
int dbg_obs_want_html(const char *name) { return want(obs_page_want, name, true); }
int dbg_obs_want_summary(const char *name) { return want(obs_summary_want, name, false); }

int dbg_obs_trace_format(const char *form) {
    if (!form || (strcmp(form, "delta") != 0 && strcmp(form, "full") != 0)) return 1;
    O.delta = strcmp(form, "delta") == 0;
    return 0;
}

static void finish_at_exit();
static void finish(const json &end, bool trace_it);
static json &with_last_lines(json &end);

void dbg_obs_start(const char *input) {
    if (!E.observe) return;
    bool trace_ok = obs_trace_open(input);
    bool page_ok = obs_page_check(input);
    bool summary_ok = obs_summary_check(input);
    if (!trace_ok || !page_ok || !summary_ok)
        dbg_obs_not_started("a file it writes cannot be written", input);
    atexit(finish_at_exit);
}

// The files of the run are still replaced, so that none is left from an earlier run: the trace
// by its end line, the page by a page of no steps that says so.
void dbg_obs_not_started(const char *reason, const char *input) {
    if (E.observe && !O.finished) {
        obs_trace_open(input);
        obs_page_check(input);
        obs_summary_check(input);
        json end = {{"format_version", DBG_JSON_FORMAT_VERSION}, {"end", true},
                    {"fatal", "the run did not start: " + dbg_json_string_text(reason, strlen(reason))}};
        finish(with_last_lines(end), true);
    }
    exit(1);
}

// ---------------------------------------------------------------------------------------------
// What the parser writes between pauses.
// ---------------------------------------------------------------------------------------------

// A comment's JSON string, kept by the place of the text it was made from while the text there
// stays the same: most comments are texts made once, handed over from the same place every
// time. Open addressing by the place; emptied when half full.
struct CommentJson {
    const char *at = nullptr;  // null: a free slot
    std::string text, json;    // json with a comma before it
};
constexpr size_t OBS_COMMENT_JSONS = 1024;

// Each call is one entry, without its final newline: the log joins the entries with a
// newline where they had one.
void dbg_obs_comment(const DbgText &t) {
    size_t n = static_cast<size_t>(t.len);
    if (n > 0 && t.text[n - 1] == '\n') --n;
    static std::vector<CommentJson> kept(OBS_COMMENT_JSONS);
    static size_t used = 0;
    size_t i = (reinterpret_cast<uintptr_t>(t.text) >> 3) * 0x9E3779B97F4A7C15u >> 54;  // 10 bits
    while (kept[i].at && kept[i].at != t.text) i = (i + 1) % OBS_COMMENT_JSONS;
    CommentJson *c = &kept[i];
    if (!c->at && ++used > OBS_COMMENT_JSONS / 2) {
        for (CommentJson &k : kept) k.at = nullptr;
        used = 1;
        c = &kept[(reinterpret_cast<uintptr_t>(t.text) >> 3) * 0x9E3779B97F4A7C15u >> 54];
    }
    if (c->at != t.text || c->text.size() != n || memcmp(c->text.data(), t.text, n) != 0) {
        c->at = t.text;
        c->text.assign(t.text, n);
        c->json.assign(1, ',');
        obs_append_string(c->json, t.text, n);
    }
    const size_t first = O.comments.size == 0 ? 1 : 0;  // no comma before the first
    O.comments.append(c->json.data() + first, c->json.size() - first);
}

void dbg_obs_code(const DbgText &t) {
    int n = t.len;
    if (n > 0 && t.text[n - 1] == '\n') --n;
    append_to_list(O.output, t.text, static_cast<size_t>(n));
}

void dbg_obs_token(int token, const char *lexeme) {
    obs_run.token = token;
    obs_run.line = yylineno;
    obs_summary_token(token);
    if (!E.observe_lines) return;  // only counted: no trace, no page
    obs_run.lexeme = lexeme;
    std::string &part = O.token_part;
    part.clear();
    add(part, "\",\"line\":");
    obs_append_number(part, obs_run.line);
    O.lookahead_at = part.size();
    add(part, ",\"lookahead\":{\"token\":");
    obs_append_string(part, yy_token_names[token]);
    add(part, ",\"lexeme\":");
    obs_append_string(part, obs_run.lexeme.data(), obs_run.lexeme.size());
    add(part, "},\"production\":");
    O.token_new = true;
    obs_page_token();
}

void dbg_obs_production(int production) {
    obs_run.production = production;
    if (obs_page_on()) obs_page_production(production);
}

int16_t dbg_move_on = 0;

void (dbg_move)(DbgMoveKind kind, int state, int token, int production, const char *symbol) {
    obs_run.move = ObsMove{kind, state, token, production, symbol};
    if (E.check) dbg_chk_move(kind, state, token, production, symbol);
    obs_summary_move(obs_run.move);
}

long dbg_obs_steps() { return obs_run.steps; }

// The move of the pause or the end, as its "action" member: {"kind", and of "state", "token"
// (its name), "production" and "symbol" those it has}, or null when no move was made.
static void append_action(std::string &out, const ObsMove &m) {
    static const char *const kinds[] = {"shift", "reduce", "goto", "accept", "expand", "match",
                                        "push", "pop", "action", "error", "recover", "discard"};
    if (m.kind < 0) {
        add(out, "null");
        return;
    }
    add(out, "{\"kind\":\"");
    out += kinds[m.kind];
    out += '"';
    if (m.state >= 0) {
        add(out, ",\"state\":");
        obs_append_number(out, m.state);
    }
    if (m.token >= 0) {
        add(out, ",\"token\":");
        obs_append_string(out, yy_token_names[m.token]);
    }
    if (m.production >= 0) {
        add(out, ",\"production\":");
        obs_append_number(out, m.production);
    }
    if (m.symbol) {
        add(out, ",\"symbol\":");
        obs_append_string(out, m.symbol);
    }
    out += '}';
}

// ---------------------------------------------------------------------------------------------
// The pauses.
// ---------------------------------------------------------------------------------------------

// Whether two value elements of n bytes are the same: compared a word at a time in place (a
// value is a few words; a call of memcmp costs more than comparing them).
static bool same_value(const unsigned char *a, const unsigned char *b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        memcpy(&x, a + i, 8);
        memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    return i == n || memcmp(a + i, b + i, n - i) == 0;
}

// How many of the first `limit` items from the bottom are as they were kept; VS: the value
// elements' size when it is one of the common ones (compared inline), else 0.
template <size_t VS> static int same_items(int limit) {
    const size_t vsize = VS ? VS : static_cast<size_t>(std::min(E.value_size, DBG_VALUE_COPY));
    const long k = E.depth - 1;
    const int16_t *state = E.state_base + k;
    const char *const *symbol = E.symbol_base + k;
    const unsigned char *v = E.value_base + k * E.value_size;
    const CachedItem *c = O.items.data() + k;
    int same = 0;
    for (; same < limit; ++same, --state, --symbol, v -= E.value_size, --c) {
        if (c->state != *state || c->symbol != *symbol) break;
        if (VS ? memcmp(c->value, v, VS) != 0 : !same_value(c->value, v, vsize)) break;
    }
    return same;
}

// Brings stack_json up to the stacks as they are: items that changed since the last step, and
// all above them, are made again; the others are kept. An item is taken as unchanged while its
// state, its name and the bytes of its value element are.
// The delta trace's push: the item whole the first time in the stretch, else its number.
[[gnu::noinline]] static void push_delta(const ItemJson &j) {
    if (!O.pushed.empty()) O.pushed += ',';
    auto [given, first] = O.items_given.try_emplace(j.item, static_cast<int>(O.items_given.size()));
    if (first)
        O.pushed += j.json;
    else
        obs_append_number(O.pushed, given->second);
}

// numbered: the delta trace's push is made too, its items numbered.
static void update_stack_json(int n, bool numbered) {
    if (O.items.empty()) O.items.resize(static_cast<size_t>(E.depth));
    const size_t vsize = static_cast<size_t>(std::min(E.value_size, DBG_VALUE_COPY));
    const int cached = static_cast<int>(O.stack_ends.size()) - 1;
    // items from the bottom that are as they were
    const int same = vsize == 16 ? same_items<16>(std::min(n, cached))
                   : vsize == 8  ? same_items<8>(std::min(n, cached))
                                 : same_items<0>(std::min(n, cached));
    O.stack_json.resize(O.stack_ends[static_cast<size_t>(same)]);
    O.stack_ends.resize(static_cast<size_t>(same) + 1);
    O.popped = cached - same;
    O.pushed.clear();
    static std::vector<ItemJson> jsons(OBS_ITEM_JSONS);
    for (int i = same; i < n; ++i) {
        int k = E.depth - 1 - i;
        const char *symbol = E.symbol_base[k];
        const unsigned char *v = E.value_base + static_cast<long>(k) * E.value_size;
        ItemJson &j = jsons[dbg_item_hash(E.state_base[k], symbol, v, static_cast<int>(vsize)) % OBS_ITEM_JSONS];
        if (!j.valid || j.item.state != E.state_base[k] || j.item.symbol != symbol ||
            !same_value(j.item.value, v, vsize)) {
            const char *value = yy_value_text(v, symbol);
            std::string &out = j.json;
            out.clear();
            out += '{';
            if (G.kind == DBG_BOTTOM_UP) {
                add(out, "\"state\":");
                obs_append_number(out, E.state_base[k]);
                out += ',';
            }
            add(out, "\"symbol\":");
            obs_append_string(out, symbol ? symbol : "(null)");
            add(out, ",\"value\":");
            obs_append_string(out, value ? value : "(null)");
            out += '}';
            j.valid = true;
            j.item.state = E.state_base[k];
            j.item.symbol = symbol;
            memcpy(j.item.value, v, vsize);
        }
        if (numbered) push_delta(j);
        std::string &out = O.stack_json;
        if (i > 0) out += ',';
        out += j.json;
        O.stack_ends.push_back(out.size());
        CachedItem &c = O.items[static_cast<size_t>(k)];
        c.state = E.state_base[k];
        c.symbol = symbol;
        memcpy(c.value, v, vsize);
    }
}

// A move's "action" member, kept by the move it was made from: the moves of a run are few, and
// nearly every pause's is one made before. Open addressing; emptied when half full.
struct ActionJson {
    ObsMove move;
    std::string json;  // ,"action":{...},"stack": (empty: a free slot)
};
constexpr size_t OBS_ACTION_JSONS = 1024;

static bool same_move(const ObsMove &a, const ObsMove &b) {
    return a.kind == b.kind && a.state == b.state && a.token == b.token && a.production == b.production &&
           a.symbol == b.symbol;
}

static uint64_t move_hash(const ObsMove &m) {
    uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(m.kind)) << 32 | static_cast<uint32_t>(m.state)) *
                 0x9E3779B97F4A7C15u;
    h = (h ^ (static_cast<uint64_t>(static_cast<uint32_t>(m.token)) << 32 | static_cast<uint32_t>(m.production))) *
        0x9E3779B97F4A7C15u;
    return (h ^ reinterpret_cast<uintptr_t>(m.symbol)) * 0x9E3779B97F4A7C15u;
}

static const std::string &action_json(const ObsMove &m) {
    static std::vector<ActionJson> kept(OBS_ACTION_JSONS);
    static size_t used = 0;
    size_t i = move_hash(m) >> 54;  // 10 bits: OBS_ACTION_JSONS slots
    while (!kept[i].json.empty() && !same_move(kept[i].move, m)) i = (i + 1) % OBS_ACTION_JSONS;
    ActionJson &a = kept[i];
    if (a.json.empty()) {
        if (++used > OBS_ACTION_JSONS / 2) {
            for (ActionJson &k : kept) k.json.clear();
            used = 1;
        }
        a.move = m;
        add(a.json, ",\"action\":");
        append_action(a.json, m);
        add(a.json, ",\"stack\":");
    }
    return a.json;
}

constexpr size_t NUMBER_ROOM = 20;  // the digits of a long
static char *put_number(char *p, long v) {
    if (v < 0 || v >= 100000000) return std::to_chars(p, p + NUMBER_ROOM, v).ptr;
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    unsigned u = static_cast<unsigned>(v);
    const int digits = u < 10 ? 1 : u < 100 ? 2 : u < 1000 ? 3 : u < 10000 ? 4 : u < 100000 ? 5 : u < 1000000 ? 6
                     : u < 10000000 ? 7 : 8;
    char *q = p + digits;
    while (u >= 100) {
        q -= 2;
        memcpy(q, pairs + (u % 100) * 2, 2);
        u /= 100;
    }
    if (u >= 10)
        memcpy(q - 2, pairs + u * 2, 2);
    else
        q[-1] = static_cast<char>('0' + u);
    return p + digits;
}

// The step number's digits: the last step's counted on by one, or made again.
static const char *step_digits(long step) {
    if (step != O.step_shown + 1 || step <= 0) {
        O.step_size = static_cast<size_t>(put_number(O.step_digits, step) - O.step_digits);
    } else {
        size_t i = O.step_size;
        while (i > 0 && O.step_digits[i - 1] == '9') O.step_digits[--i] = '0';
        if (i > 0) {
            ++O.step_digits[i - 1];
        } else {  // all nines: one digit more
            O.step_digits[0] = '1';
            O.step_digits[O.step_size++] = '0';
        }
    }
    O.step_shown = step;
    return O.step_digits;
}

// The delta trace's object of a pause: what changed since the previous one. Members left out
// are as they were (op, line, lookahead, stack; the step is one more) or null or empty
// (production, action, comments, output); a move or an item given before in the stretch is
// given by its number.
[[gnu::noinline]] static char *put_delta(char *p, DbgPauseOp op, const std::string &action, bool whole) {
    char *start = p;
    static const std::string first =  // the first object says the format's version and form
        ",\"format_version\":" + std::to_string(DBG_JSON_FORMAT_VERSION) + ",\"format\":\"delta\"";
    if (obs_run.steps == 1) p = put(p, first);
    if (whole) {
        p = put(p, ",\"step\":");
        p = put_number(p, obs_run.steps);
    }
    if (op != O.last_op) {
        O.last_op = op;
        p = put(p, op_parts[op]);
        *p++ = '"';
    }
    if (O.token_new) {  // token_part: ","line":N,"lookahead":{...},"production":
        O.token_new = false;
        const std::string &t = O.token_part;
        const size_t at = O.lookahead_at, end = t.size() - (sizeof ",\"production\":" - 1);
        if (O.line_given.compare(0, std::string::npos, t, 1, at - 1) != 0) {
            O.line_given.assign(t, 1, at - 1);
            p = put(p, O.line_given);
        }
        if (O.lookahead_given.compare(0, std::string::npos, t, at, end - at) != 0) {
            O.lookahead_given.assign(t, at, end - at);
            p = put(p, O.lookahead_given);
        }
    }
    if (op == DBG_OP_PRODUCTION_BREAK) {
        p = put(p, ",\"production\":");
        p = put_number(p, obs_run.production);
    }
    if (obs_run.move.kind >= 0) {
        auto [given, first] = O.moves_given.try_emplace(obs_run.move, static_cast<int>(O.moves_given.size()));
        if (first) {
            p = put(p, action.data(), action.size() - 9);  // without ,"stack":
        } else {
            p = put(p, ",\"action\":");
            p = put_number(p, given->second);
        }
    }
    if (whole) {
        p = put(p, ",\"stack\":");
        p = put(p, O.stack_json);
        *p++ = ']';
    } else {
        if (O.popped > 0) {
            p = put(p, ",\"pop\":");
            p = put_number(p, O.popped);
        }
        if (!O.pushed.empty()) {
            p = put(p, ",\"push\":[");
            p = put(p, O.pushed);
            *p++ = ']';
        }
    }
    if (O.comments.size > 0) {
        p = put(p, ",\"comments\":[");
        p = put(p, O.comments.data, O.comments.size);
        *p++ = ']';
    }
    if (!O.output.empty()) {
        p = put(p, ",\"output\":[");
        p = put(p, O.output);
        *p++ = ']';
    }
    if (p == start) *p++ = '{';
    else *start = '{';
    return put(p, "}\n");
}

// Each pause's object is made in place: in the trace's buffer when there is a trace, else in
// line_buf, for the page. The delta trace's object is made in its buffer, and the page's in
// line_buf.
void dbg_obs_pause(DbgPauseOp op, int redraw) {
    ++obs_run.steps;
    if (!obs_trace_on() && !obs_page_on()) {
        O.comments.size = 0;  // nobody takes the step any more
        O.output.clear();
        obs_run.move = ObsMove{};
        return;
    }
    const int n = E.state_base ? dbg_stack_depth() : 0;
    const bool delta = O.delta && obs_trace_on();
    const bool whole = delta && (obs_run.steps - 1) % STACK_EVERY == 0;
    if (whole) {  // a new stretch: numbers start again
        O.items_given.clear();
        O.moves_given.clear();
    }
    update_stack_json(n, delta && !whole);
    const std::string &action = action_json(obs_run.move);
    const std::string &op_part = op_parts[op];
    static const std::string first_opening =  // the first object says the format's version
        "{\"format_version\":" + std::to_string(DBG_JSON_FORMAT_VERSION) + ",\"step\":";
    const size_t room = 64 + first_opening.size() + 2 * NUMBER_ROOM + op_part.size() + O.token_part.size() + action.size() +
                        O.stack_json.size() + O.comments.size + O.output.size() +
                        (delta ? O.pushed.size() : 0);
    std::string &line = O.line_buf;
    const bool page = obs_page_on();
    if (delta) {
        if (char *at = obs_trace_room(room)) obs_trace_put(put_delta(at, op, action, whole));
        if (!page) {
            O.comments.size = 0;
            O.output.clear();
            obs_run.move = ObsMove{};
            return;
        }
    }
    char *start = delta ? nullptr : obs_trace_room(room);
    const bool traced = start != nullptr;
    if (!traced) {  // the page's only
        line.resize(room);
        start = line.data();
    }
    char *p = obs_run.steps == 1 ? put(start, first_opening) : put(start, "{\"step\":");
    const char *step = step_digits(obs_run.steps);  // before O.step_size is read
    p = put(p, step, O.step_size);
    p = put(p, op_part);
    p = put(p, O.token_part);
    p = op == DBG_OP_PRODUCTION_BREAK ? put_number(p, obs_run.production) : put(p, "null");
    p = put(p, action);
    p = put(p, O.stack_json);
    p = put(p, "],\"comments\":[");
    p = put(p, O.comments.data, O.comments.size);
    p = put(p, "],\"output\":[");
    p = put(p, O.output);
    p = put(p, "]}\n");
    O.comments.size = 0;
    O.output.clear();
    if (traced) {
        if (page) line.assign(start, static_cast<size_t>(p - start));
        obs_trace_put(p);
    } else {
        line.resize(static_cast<size_t>(p - start));
    }
    if (page) {
        line.resize(line.size() - 2);  // the closing brace and the newline: the page's step has more members
        obs_page_step(line, n, redraw);
    }
    obs_run.move = ObsMove{};
}

// ---------------------------------------------------------------------------------------------
// The end.
// ---------------------------------------------------------------------------------------------

// The last line of the trace, then the page; once.
static void finish(const json &end, bool trace_it) {
    if (O.finished) return;
    O.finished = true;
    if (trace_it) obs_trace_line(dbg_json_text(end));
    obs_trace_close();
    obs_page_write(end);
    obs_summary_write(end);
}

// Lines without their newline: the message of a stop.
static std::string message(const char *s, size_t n) {
    while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) --n;
    return obs_utf8(s, n);
}

// The members every end object has after its own: the move, the comments and the code lines
// since the last pause.
static json &with_last_lines(json &end) {
    std::string text;
    append_action(text, obs_run.move);
    end["action"] = json::parse(text);
    end["comments"] = json::parse("[" + O.comments.text() + "]");
    end["output"] = json::parse("[" + O.output + "]");
    return end;
}

void dbg_obs_end(int result) {
    json end = {{"end", true}, {"accepted", result == 0}, {"errors", E.syntax_errors}};
    finish(with_last_lines(end), true);
}

void dbg_obs_fatal(const DbgText &t) {
    json end = {{"end", true}, {"fatal", message(t.text, static_cast<size_t>(t.len))}, {"errors", E.syntax_errors}};
    finish(with_last_lines(end), true);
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
    json end = {{"end", true}, {"fatal", O.last_error.empty() ? "the program stopped" : O.last_error},
                {"errors", E.syntax_errors}};  // a stop after a report counts that report, as the summary does
    finish(with_last_lines(end), true);
}

void dbg_obs_shutdown() {
    O.quit = true;
    finish_at_exit();
}

// yyerror's message, kept for a stop that follows it.
void dbg_obs_error(const DbgText &t) {
    O.last_error = message(t.text, static_cast<size_t>(t.len));
    dbg_obs_comment(t);
}
