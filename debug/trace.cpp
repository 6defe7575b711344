// trace.cpp: the trace writer of --trace FILE. Each pause's object is one JSON line; an
// interactive run writes each line at once, before any key is read; a noninteractive run, which
// reads none, writes whole lines in batches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "debug/observe.h"
#include "pc/pc.h"

constexpr size_t FLUSH_BYTES = 1 << 16;  // noninteractive: trace lines kept before a write
constexpr int64_t FLUSH_MS = 50;         // ... or this long

static struct TraceWriter {
    std::string name;       // --trace FILE, empty when not asked for
    int fd = -1;            // the trace, -1 when none is open (or it failed)
    bool emptied = false;   // its old contents are gone: done before the first write
    off_t whole = 0;        // bytes written, all of them whole lines
    char *out = nullptr;    // lines not written yet (whole lines only), made in place
    size_t kept = 0, cap = 0;
    int64_t flushed_ms = 0; // clock of the last write
    bool tried = false;     // opened, or refused, once
} T;
void obs_trace_want(const char *name) { T.name = name; }

bool obs_trace_on() { return T.fd >= 0; }

int dbg_obs_trace_fd() { return T.fd; }

// Opened without waiting (a FIFO without a reader is refused, ENXIO) and without emptying it:
// a name typed at the start-up prompt may yet turn out to be the trace, and is refused then
// with its contents whole. The input and the page are refused as the trace.
bool obs_trace_open(const char *input) {
    T.flushed_ms = dbg_now_ms();
    if (T.name.empty()) return true;
    if (T.tried) return T.fd >= 0;  // a name refused once stays refused
    T.tried = true;
    DbgRunFile other = obs_is_input_file(T.name.c_str(), input) ? DBG_INPUT_FILE : dbg_run_file(T.name.c_str());
    if (other == DBG_INPUT_FILE || other == DBG_PAGE_FILE || other == DBG_SUMMARY_FILE) {
        fprintf(stderr, "%s: %s: is %s; the trace is not written over it\n", yy_grammar.program,
                T.name.c_str(), other == DBG_INPUT_FILE ? "the input file" : dbg_run_file_text(other));
        if (other == DBG_PAGE_FILE) obs_page_forget();  // nor the page over the trace
        if (other == DBG_SUMMARY_FILE) obs_summary_forget();  // nor the summary
        return false;
    }
    T.fd = pc::open_nonblocking(T.name.c_str(), O_WRONLY | O_CREAT, 0666);
    if (T.fd < 0) {
        obs_report(T.name, errno);
        return false;
    }
    return true;
}

// A failed write: the lines written whole stay and the rest of a cut line goes (a regular file
// is cut back to them), the failure is reported once, and the trace ends.
static void fail(int err) {
    struct stat st;
    if (fstat(T.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int ignored = ftruncate(T.fd, T.whole);
        (void)ignored;
    }
    obs_report(T.name, err);
    close(T.fd);
    T.fd = -1;
    T.kept = 0;
}

// Writes the lines kept so far.
static void write_out() {
    if (T.fd < 0 || T.kept == 0) return;
    if (!T.emptied) {
        T.emptied = true;
        struct stat st;
        if (fstat(T.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(T.fd, 0) != 0) {
            fail(errno);
            return;
        }
    }
    size_t done = obs_write_all(T.fd, T.out, T.kept);
    if (done < T.kept) {
        int err = errno;
        const char *last_line = done == 0 ? nullptr : static_cast<const char *>(memrchr(T.out, '\n', done));
        if (last_line) T.whole += static_cast<off_t>(last_line + 1 - T.out);
        fail(err);
        return;
    }
    T.whole += static_cast<off_t>(T.kept);
    T.kept = 0;
    T.flushed_ms = dbg_now_ms();
}

char *obs_trace_room(size_t n) {
    if (T.fd < 0) return nullptr;
    if (T.kept + n > T.cap) {
        write_out();
        if (T.fd < 0) return nullptr;
        if (n > T.cap) {
            size_t cap = std::max(n, FLUSH_BYTES + (FLUSH_BYTES >> 2));
            char *grown = static_cast<char *>(realloc(T.out, cap));
            if (!grown) throw std::bad_alloc();
            T.out = grown;
            T.cap = cap;
        }
    }
    return T.out + T.kept;
}

// The clock is read every 64th step.
void obs_trace_put(const char *end) {
    T.kept = static_cast<size_t>(end - T.out);
    if (dbg_env.interactive || T.kept >= FLUSH_BYTES ||
        ((obs_run.steps & 63) == 0 && dbg_now_ms() - T.flushed_ms >= FLUSH_MS))
        write_out();
}

void obs_trace_line(const std::string &text) {
    char *p = obs_trace_room(text.size() + 1);
    if (!p) return;
    memcpy(p, text.data(), text.size());
    p[text.size()] = '\n';
    obs_trace_put(p + text.size() + 1);
}

void obs_trace_close() {
    write_out();
    if (T.fd >= 0 && close(T.fd) != 0) obs_report(T.name, errno);
    T.fd = -1;
}
