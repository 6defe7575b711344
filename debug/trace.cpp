// trace.cpp: the trace writer of --trace FILE. Each pause's object is one JSON line; an
// interactive run writes each line at once, before any key is read; a noninteractive run, which
// reads none, writes whole lines in batches.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/observe.h"

constexpr size_t FLUSH_BYTES = 1 << 16;  // noninteractive: trace lines kept before a write
constexpr int64_t FLUSH_MS = 50;         // ... or this long

static struct TraceWriter {
    std::string name;       // --trace FILE, empty when not asked for
    FILE *file = nullptr;
    std::string out;        // lines not written yet (whole lines only)
    int64_t flushed_ms = 0; // clock of the last write
    bool tried = false;     // opened, or refused, once
} T;

void obs_trace_want(const char *name) { T.name = name; }

bool obs_trace_on() { return T.file != nullptr; }

int dbg_obs_trace_fd() { return T.file ? fileno(T.file) : -1; }

bool obs_trace_open(const char *input) {
    T.flushed_ms = dbg_now_ms();
    if (T.name.empty()) return true;
    if (T.tried) return T.file != nullptr;  // a name refused once stays refused
    T.tried = true;
    if (obs_is_input_file(T.name.c_str(), input)) {
        fprintf(stderr, "%s: %s: is the input file; the trace is not written over it\n",
                yy_grammar.program, T.name.c_str());
        return false;
    }
    T.file = fopen(T.name.c_str(), "w");
    if (!T.file) {
        obs_report(T.name, errno);
        return false;
    }
    return true;
}

// Writes the lines kept so far; a failure is reported once and ends the trace.
static void write_out() {
    if (!T.file || T.out.empty()) return;
    size_t n = fwrite(T.out.data(), 1, T.out.size(), T.file);
    bool short_write = n != T.out.size();
    T.out.clear();
    if (short_write || fflush(T.file) != 0) {
        obs_report(T.name, errno);
        fclose(T.file);
        T.file = nullptr;
    }
    T.flushed_ms = dbg_now_ms();
}

// The clock is read every 64th step.
void obs_trace_line(const std::string &text) {
    if (!T.file) return;
    T.out += text;
    T.out += '\n';
    if (dbg_env.interactive || T.out.size() >= FLUSH_BYTES ||
        ((obs_run.steps & 63) == 0 && dbg_now_ms() - T.flushed_ms >= FLUSH_MS))
        write_out();
}

void obs_trace_close() {
    write_out();
    if (T.file && fclose(T.file) != 0) obs_report(T.name, errno);
    T.file = nullptr;
}
