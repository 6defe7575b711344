// trace.cpp: the trace writer of --trace FILE. Each pause's object is one JSON line, made in
// place in the writer's buffer. A single-step run writes each line at once, before its key is
// read; go mode keeps the lines until it has 64 KB or waits for a key (the key that stops it,
// the prompt, a delay), and writes them then; a noninteractive run, which reads none, writes whole lines in batches, and hands them to
// a writer thread that writes one batch while the parser makes the next: the bytes are the
// same, and the kernel's copying of them no longer adds to the parser's time.
//
// The writer thread only writes: its signals are blocked (the handlers run in the main thread
// and only record them), and a failed write is only kept there; the main thread reports it
// and cuts the file back at its next hand-over or at the close, which waits for every batch.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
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

constexpr size_t FLUSH_BYTES = 1 << 20;  // noninteractive: trace lines kept before a write
constexpr size_t SHARED_FLUSH_BYTES = 1 << 16;  // ... where the program's streams write too, and in go mode
constexpr int64_t FLUSH_MS = 50;         // ... or this long
constexpr int BATCHES = 4;               // buffers: one being made, the others written or free

struct Batch {
    char *data = nullptr;  // whole lines only
    size_t size = 0, cap = 0;
};

static struct TraceWriter {
    std::string name;       // --trace FILE, empty when not asked for
    int fd = -1;            // the trace, -1 when none is open (or it failed)
    bool emptied = false;   // its old contents are gone: done before the first write
    off_t whole = 0;        // bytes written, all of them whole lines
    Batch batches[BATCHES];
    int current = 0;        // the batch the lines are made in
    bool shared = false;    // where standard output or error or the screen write too
    FILE *stream = nullptr; // the stream whose file the trace is (not a terminal), or null
    bool in_stream = false; // written through that stream's descriptor (its regular file)
    size_t flush_bytes = FLUSH_BYTES;
    int64_t flushed_ms = 0; // clock of the last hand-over or write
    bool tried = false;     // opened, or refused, once
} T;

// The writer thread and what it shares with the main thread, under the lock. The batches are
// handed over in turn: the `queued` batches before `current` (in a circle) are the thread's,
// the oldest first; `current` and the rest are the main thread's.
static struct WriterThread {
    pthread_t thread;
    bool running = false;   // started and not joined
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t work = PTHREAD_COND_INITIALIZER;  // a batch was queued, or the end
    pthread_cond_t done = PTHREAD_COND_INITIALIZER;  // a batch was written
    int queued = 0;
    int next = 0;           // the batch the thread writes next
    bool ending = false;    // no batch comes after those queued
    int err = 0;            // the first failed write's errno; the thread stops at it
} W;

static bool shared_with_a_stream();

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
    if (other == DBG_INPUT_FILE || other == DBG_PAGE_FILE || other == DBG_SUMMARY_FILE || other == DBG_CHECK_FILE) {
        fprintf(stderr, "%s: %s: is %s; the trace is not written over it\n", yy_grammar.program,
                T.name.c_str(), other == DBG_INPUT_FILE ? "the input file" : dbg_run_file_text(other));
        if (other == DBG_PAGE_FILE) obs_page_forget();  // nor the page over the trace
        if (other == DBG_SUMMARY_FILE) obs_summary_forget();  // nor the summary
        return false;
    }
    struct stat st;
    const int saved_errno = errno;  // a name that does not exist yet is no failure
    const int standard = stat(T.name.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? obs_standard_stream(st) : -1;
    errno = saved_errno;
    // The file of standard output or error: written through the stream's own descriptor, after
    // what the stream wrote, never emptied nor cut back.
    T.in_stream = standard >= 0;
    T.emptied = T.in_stream;
    T.fd = T.in_stream ? dup(standard) : pc::open_nonblocking(T.name.c_str(), O_WRONLY | O_CREAT, 0666);
    if (T.fd < 0) {
        obs_report(T.name, errno);
        return false;
    }
    const int saved = errno;  // the probing is no failure of the program's
    T.shared = shared_with_a_stream();
    errno = saved;
    T.flush_bytes = T.shared ? SHARED_FLUSH_BYTES : FLUSH_BYTES;
    return true;
}

// A failed write: the lines written whole stay and the rest of a cut line goes (a regular file
// is cut back to them), the failure is reported once, and the trace ends.
static void fail(int err) {
    struct stat st;
    if (!T.in_stream && fstat(T.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int ignored = ftruncate(T.fd, T.whole);
        (void)ignored;
    }
    obs_report(T.name, err);
    close(T.fd);
    T.fd = -1;
    for (Batch &b : T.batches) b.size = 0;
}

// Writes a batch; false (errno telling) when a write failed, with whole counting the lines
// that were written whole.
static bool write_batch(Batch &b) {
    size_t done = obs_write_all(T.fd, b.data, b.size);
    if (done < b.size) {
        const int err = errno;
        const char *last_line = done == 0 ? nullptr : static_cast<const char *>(memrchr(b.data, '\n', done));
        if (last_line) T.whole += static_cast<off_t>(last_line + 1 - b.data);
        errno = err;
        return false;
    }
    T.whole += static_cast<off_t>(b.size);
    b.size = 0;
    return true;
}

static void *writer_main(void *) {
    pthread_mutex_lock(&W.lock);
    for (;;) {
        while (W.queued == 0 && !W.ending) pthread_cond_wait(&W.work, &W.lock);
        if (W.queued == 0 || W.err) break;
        Batch &b = T.batches[W.next];
        pthread_mutex_unlock(&W.lock);
        const bool ok = write_batch(b);
        const int err = errno;
        pthread_mutex_lock(&W.lock);
        if (!ok) W.err = err ? err : EIO;
        W.next = (W.next + 1) % BATCHES;
        --W.queued;
        pthread_cond_signal(&W.done);
        if (!ok) break;
    }
    pthread_mutex_unlock(&W.lock);
    return nullptr;
}

// Before the first write: the file's old contents go (false: it failed, and is reported).
static bool empty_once() {
    if (T.emptied) return true;
    T.emptied = true;
    struct stat st;
    if (fstat(T.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(T.fd, 0) != 0) {
        fail(errno);
        return false;
    }
    return true;
}

// Waits for every batch handed over to be written and ends the thread; a failure it met is
// reported then, and the trace ends.
static void stop_thread() {
    if (!W.running) return;
    pthread_mutex_lock(&W.lock);
    W.ending = true;
    pthread_cond_signal(&W.work);
    pthread_mutex_unlock(&W.lock);
    pthread_join(W.thread, nullptr);
    W.running = false;
    W.ending = false;
    W.queued = 0;  // all written, or dropped after a failure
    if (W.err) fail(W.err);
}

// Whether the trace is where the program writes otherwise too: the terminal, or the file of
// standard output or error (--trace /dev/stdout). A thread's write there could come between the
// pieces of theirs and cut lines, so such a trace is written by the main thread, in batches of
// the size it always had.
static bool shared_with_a_stream() {
    struct stat st;
    if (isatty(T.fd) || fstat(T.fd, &st) != 0) return true;
    for (int fd = 1; fd <= 2; ++fd) {
        struct stat other;
        if (fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
            T.stream = fd == 1 ? stdout : stderr;
            return true;
        }
    }
    return false;
}

// The thread starts with every signal blocked, so that none is handled there.
static bool start_thread() {
    if (T.shared) return false;
    W.next = T.current;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    W.running = pthread_create(&W.thread, nullptr, writer_main, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return W.running;
}

// Writes the lines kept so far: at once, or, in a noninteractive run, by handing them to the
// writer thread; the next lines go to a batch that is free, waited for if need be.
static void write_out(bool at_once) {
    Batch &b = T.batches[T.current];
    if (T.fd < 0 || b.size == 0 || !empty_once()) return;
    T.flushed_ms = dbg_now_ms();
    if (at_once || (!W.running && !start_thread())) {
        stop_thread();
        // What the stream holds goes first: it ends with a whole line, and the stream's own
        // writes of a block could otherwise end inside one, with the trace's lines after it.
        if (T.stream) fflush(T.stream);
        if (T.fd >= 0 && !write_batch(T.batches[T.current])) fail(errno);
        return;
    }
    pthread_mutex_lock(&W.lock);
    ++W.queued;
    pthread_cond_signal(&W.work);
    T.current = (T.current + 1) % BATCHES;
    while (W.queued == BATCHES && !W.err) pthread_cond_wait(&W.done, &W.lock);
    const bool failed = W.err != 0;
    pthread_mutex_unlock(&W.lock);
    if (failed) stop_thread();
}

char *obs_trace_room(size_t n) {
    if (T.fd < 0) return nullptr;
    Batch *b = &T.batches[T.current];
    if (b->size + n > b->cap) {
        write_out(dbg_env.interactive);
        if (T.fd < 0) return nullptr;
        b = &T.batches[T.current];
        if (b->size + n > b->cap) {  // the batch is empty now
            size_t cap = std::max(n, FLUSH_BYTES + (FLUSH_BYTES >> 2));
            char *grown = static_cast<char *>(realloc(b->data, cap));
            if (!grown) throw std::bad_alloc();
            b->data = grown;
            b->cap = cap;
        }
    }
    return b->data + b->size;
}

// The clock is read every 64th step of a noninteractive run.
void obs_trace_put(const char *end) {
    Batch &b = T.batches[T.current];
    b.size = static_cast<size_t>(end - b.data);
    if (dbg_env.interactive ? dbg_env.single_step || b.size >= SHARED_FLUSH_BYTES
                            : b.size >= T.flush_bytes ||
                                  ((obs_run.steps & 63) == 0 && dbg_now_ms() - T.flushed_ms >= FLUSH_MS))
        write_out(dbg_env.interactive);
}

void dbg_obs_before_key() {
    if (dbg_env.interactive) write_out(true);
}

void obs_trace_line(const std::string &text) {
    char *p = obs_trace_room(text.size() + 1);
    if (!p) return;
    memcpy(p, text.data(), text.size());
    p[text.size()] = '\n';
    obs_trace_put(p + text.size() + 1);
}

// The last lines are written at once, after the batches handed over.
void obs_trace_close() {
    write_out(true);
    if (T.fd >= 0 && close(T.fd) != 0) obs_report(T.name, errno);
    T.fd = -1;
}
