// standin.cpp: the recording stand-in for the debugger's side of the parser contract.
#include "tests/standin/standin.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "debug/debug.h"

namespace {

// The top of the state and symbol stacks is held as the address of the parser's own pointer, so
// each read through it sees where the stack stands at that moment.
struct Descriptors {
    const int16_t *state_base = nullptr;
    int16_t *const *state_top = nullptr;
    const char *const *symbol_base = nullptr;
    const char **const *symbol_top = nullptr;
    const unsigned char *value_base = nullptr;
    int value_size = 0;
    int depth = 0;
};

// Every kind of call, so that counting is an array increment (large inputs count millions).
const char *const kKinds[] = {"comment", "code", "data", "bss", "error", "stacks", "refresh",
                              "break", "init", "quit", "prompt", "token", "move", "channel?"};
constexpr int kNumKinds = sizeof kKinds / sizeof kKinds[0];

// A name that matches no entry falls to the last slot, "channel?", so the result is usable as an
// index whatever is passed.
int kind_index(const char *kind) {
    for (int i = 0; i < kNumKinds; ++i)
        if (std::strcmp(kKinds[i], kind) == 0) return i;
    return kNumKinds - 1;
}

// Kind indexes used on the hot paths.
enum { K_COMMENT, K_CODE, K_DATA, K_BSS, K_ERROR, K_STACKS, K_REFRESH, K_BREAK, K_INIT, K_QUIT,
       // The order must stay that of kKinds, because these values index both it and the counters.
       // Code, data and bss must also stay adjacent, since dbg_segment_out adds the channel number
       // to K_CODE.
       K_PROMPT, K_TOKEN, K_MOVE, K_UNKNOWN };

struct State {
    std::vector<standin::Call> calls;   // the record
    long counts[kNumKinds] = {};        // calls by kind
    bool count_only = false;            // large inputs: count, do not store
    FILE *code_file = nullptr;          // count-only: code lines formatted here
    int init_result = 1;                // what dbg_init returns
    bool token_comments = true;         // "Advance past" / "Read" comments
    bool abort = false;                 // dbg_next_token returns 0 without reading
    void (*pause_hook)(const std::vector<standin::Call> &) = nullptr;  // runs at each pause
    long yylex_calls = 0;
    // -1 means no token has been read since the last reset; 0 is a real token value here.
    int last_token = -1;
    Descriptors d;
} S;

// Text beyond 255 characters is cut off, which limits each record made from a format string.
std::string format(const char *fmt, va_list ap) {
    char buf[256];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

// Records the stacks as the environment would read them, through the descriptors.
void fill_stacks(standin::Call &c) {
    // Null until dbg_init has run, and again after reset, so a call recorded then carries no
    // stacks.
    if (!S.d.state_base) return;
    // The stacks grow downwards: with depth 100 and the top pointer at base + 97, top is 97 and
    // the loop visits 99, 98, 97, oldest entry first.
    int top = static_cast<int>(*S.d.state_top - S.d.state_base);
    for (int k = S.d.depth - 1; k >= top; --k) {
        c.states.push_back(S.d.state_base[k]);
        const char *name = S.d.symbol_base[k];
        c.names.push_back(name ? name : "(null)");
        // The type of a value is unknown here, so its address is worked out in bytes from
        // value_size.
        const char *v = yy_value_text(S.d.value_base + static_cast<long>(k) * S.d.value_size, name);
        c.values.push_back(v ? v : "(null)");
    }
}

void record(int kind, const char *fmt, va_list ap) {
    ++S.counts[kind];
    // Counting comes first, so the counters hold in both modes; in count-only mode the arguments
    // are never formatted.
    if (S.count_only) return;
    standin::Call c;
    c.kind = kKinds[kind];
    c.text = format(fmt, ap);
    S.calls.push_back(std::move(c));
}

// With stacks set, the stack contents are copied into the call now, since the parser changes them
// as it goes on.
void record_text(int kind, std::string text, bool stacks = false) {
    ++S.counts[kind];
    if (S.count_only) return;
    standin::Call c;
    c.kind = kKinds[kind];
    c.text = std::move(text);
    if (stacks) fill_stacks(c);
    S.calls.push_back(std::move(c));
}

void comment(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    record(K_COMMENT, fmt, ap);
    va_end(ap);
}

// Removes one final newline at most; earlier ones stay in the text.
std::string strip(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

}  // namespace

namespace standin {

// Clears the record, counters, abort flag and descriptors. The count-only mode, code file, init
// result, token comments and pause hook stay as they were set, so a caller that changed them must
// set them back.
void reset() {
    S.calls.clear();
    for (long &c : S.counts) c = 0;
    S.yylex_calls = 0;
    S.last_token = -1;
    S.abort = false;
    S.d = Descriptors{};
}

// This is the live record, not a copy: it grows with later calls, and reset empties it.
const std::vector<Call> &calls() { return S.calls; }

std::vector<std::string> texts(const std::string &kind) {
    std::vector<std::string> out;
    for (const Call &c : S.calls)
        if (c.kind == kind) out.push_back(strip(c.text));
    return out;
}

// Entries come in the order of the calls, not of kinds. A code line "x\n" becomes "code|x", and a
// kind listed twice yields its entries twice.
std::vector<std::string> trace(const std::vector<std::string> &kinds) {
    std::vector<std::string> out;
    for (const Call &c : S.calls)
        for (const std::string &k : kinds)
            if (c.kind == k) out.push_back(k + "|" + strip(c.text));
    return out;
}

// The file stays the caller's: nothing here closes it, so it must remain open while the mode is
// on.
void set_count_only(bool on, FILE *code_file) {
    S.count_only = on;
    S.code_file = code_file;
}

long count(const std::string &kind) {
    return S.counts[kind_index(kind.c_str())];
}

void set_init_result(int result) { S.init_result = result; }
void set_token_comments(bool on) { S.token_comments = on; }
long yylex_calls() { return S.yylex_calls; }
void set_abort(bool on) { S.abort = on; }
void set_pause_hook(void (*hook)(const std::vector<Call> &)) { S.pause_hook = hook; }

}  // namespace standin

// ---------------------------------------------------------------------------------------------
// The environment's operations.
// ---------------------------------------------------------------------------------------------

int dbg_get_args(int argc, char **) { return argc; }

int dbg_init(const int16_t *state_base, int16_t *const *state_top,
             const char *const *symbol_base, const char **const *symbol_top,
             const void *value_base, int value_size, int depth) {
    // Only the addresses are kept, so the parser's stacks must outlive every later call that
    // records them.
    S.d = Descriptors{state_base, state_top, symbol_base, symbol_top,
                      static_cast<const unsigned char *>(value_base), value_size, depth};
    record_text(K_INIT, "");
    return S.init_result;
}

void dbg_quit() { record_text(K_QUIT, ""); }

void dbg_segment_out(int channel, const char *format, va_list args) {
    // Channels 0, 1 and 2 become code, data and bss; any other number is recorded as "channel?".
    int kind = channel >= 0 && channel < 3 ? K_CODE + channel : K_UNKNOWN;
    // Written straight to the file, a line escapes the length limit of format.
    if (S.count_only && S.code_file && channel == 0) {
        ++S.counts[K_CODE];
        vfprintf(S.code_file, format, args);
        return;
    }
    record(kind, format, args);
}

// The length decides how much is taken, so the text needs no terminating zero.
void dbg_code_text(const char *text, int length) {
    if (S.count_only && S.code_file) {
        ++S.counts[K_CODE];
        fwrite(text, 1, static_cast<size_t>(length), S.code_file);
        return;
    }
    record_text(K_CODE, std::string(text, static_cast<size_t>(length)));
}

int16_t dbg_comment_on = 1;  // the stand-in records every comment

// Recorded as dbg_comment records, the text formatted every time.
void (dbg_comment_kept)(DbgKeptComment *, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    record(K_COMMENT, format, ap);
    va_end(ap);
}

// The parentheses round the name keep a function-like macro of the same name from expanding here.
void (dbg_comment)(const char *format, ...) {
    if (S.count_only) {  // the commonest call of a large run: count it and nothing else
        ++S.counts[K_COMMENT];
        return;
    }
    va_list ap;
    va_start(ap, format);
    record(K_COMMENT, format, ap);
    va_end(ap);
}

// One call adds two "error" records, heading then message, and one "stacks" record; the pause hook
// does not run for it.
void yyerror(const char *format, ...) {
    char heading[256];
    snprintf(heading, sizeof heading, "ERROR, line %d near <%s>\n", yylineno,
             yytext ? yytext : "(null)");
    record_text(K_ERROR, heading);
    va_list ap;
    va_start(ap, format);
    record(K_ERROR, format, ap);
    va_end(ap);
    record_text(K_STACKS, "0,1", true);
}

void dbg_prompt(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    record(K_PROMPT, format, ap);
    va_end(ap);
}

int32_t dbg_stacks_quiet = 0;  // the stand-in records every call

void (dbg_show_stacks)(int redraw, int picture) {
    if (S.count_only) {
        ++S.counts[K_STACKS];
        return;
    }
    record_text(K_STACKS, std::to_string(redraw) + "," + std::to_string(picture), true);
    // Runs after the call is stored, so the hook finds this pause as the last element. Count-only
    // mode returns earlier and never reaches it.
    if (S.pause_hook) S.pause_hook(S.calls);
}

void dbg_refresh_stacks() {
    if (S.count_only) {
        ++S.counts[K_REFRESH];
        return;
    }
    record_text(K_REFRESH, "", true);
}

int16_t dbg_next_token() {
    bool talk = S.token_comments && !S.count_only;
    // Must precede yylex, so that leaving the old token is recorded before anything the scanner
    // does.
    if (S.last_token >= 0 && talk) comment("Advance past %s\n", yy_token_names[S.last_token]);
    int16_t token = 0;
    // On abort the caller gets 0, as at end of input, and yylex_calls stays unchanged though the
    // token counter below still rises.
    if (!S.abort) {
        ++S.yylex_calls;
        token = yylex();
    }
    S.last_token = token;
    if (talk) comment("Read %s <%s>\n", yy_token_names[token], token == 0 ? "" : yytext);
    // Tokens are only counted, never stored, so texts("token") is empty while count("token") is
    // not.
    ++S.counts[K_TOKEN];
    return token;
}

void dbg_production_break(int production) {
    if (S.count_only) {
        ++S.counts[K_BREAK];
        return;
    }
    record_text(K_BREAK, std::to_string(production));
}

int16_t dbg_move_on = 1;  // the stand-in records every move
int16_t dbg_code_on = 1;  // the stand-in records every code line

void (dbg_move)(DbgMoveKind kind, int state, int token, int production, const char *symbol) {
    if (S.count_only) {
        ++S.counts[K_MOVE];
        return;
    }
    // Indexed by kind without a check, so the order must match DbgMoveKind.
    static const char *const names[] = {"shift", "reduce", "goto", "accept", "expand", "match",
                                        "push", "pop", "action", "error", "recover", "discard"};
    // A negative token or null symbol leaves its field empty: kind 1, state 4, token -1,
    // production 2 and no symbol give "reduce,4,,2,".
    record_text(K_MOVE, std::string(names[kind]) + "," + std::to_string(state) + "," +
                            (token >= 0 ? yy_token_names[token] : "") + "," +
                            std::to_string(production) + "," + (symbol ? symbol : ""));
}

void dbg_fatal(const char *format, ...) {
    // Taken before any output, which could change errno; an errno of 2 exits with 2, and 0 exits
    // with 1.
    int status = errno ? errno : 1;
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fflush(stderr);
    exit(status);
}
