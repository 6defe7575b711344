// ll_harness.cpp: one parser run per child process; the child writes the stand-in's record
// to a file at exit (also when the parser ends the process), the parent reads it back.
#include "tests/ll_harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lex/lex.h"
#include "ll/ll.h"
#include "tests/scratch/scratch.h"

namespace llt {
namespace {

// Where the child writes its record, and what yyparse returned (-1 until it returns).
std::string g_dump_path;
int g_result = -1;

// dump writes the counts in this order and run reads them back in the same order, with no kind
// names in the file, so both must use this one list.
const char *const kCountKinds[] = {"code", "comment", "error", "stacks", "refresh",
                                   "break", "token", "quit", "init"};

// The length goes first, so text holding newlines or NUL bytes comes back unchanged. Sizes are
// written in native layout, which suits a reader in the same program.
void put_str(FILE *f, const std::string &s) {
    size_t n = s.size();
    fwrite(&n, sizeof n, 1, f);
    fwrite(s.data(), 1, n, f);
}

void put_int(FILE *f, long v) { fwrite(&v, sizeof v, 1, f); }

void put_strs(FILE *f, const std::vector<std::string> &v) {
    put_int(f, static_cast<long>(v.size()));
    for (const std::string &s : v) put_str(f, s);
}

// atexit in the child: the record, whatever way the process ends through exit.
void dump() {
    FILE *f = fopen(g_dump_path.c_str(), "wb");
    if (!f) return;
    put_int(f, g_result);
    for (const char *k : kCountKinds) put_int(f, standin::count(k));
    const auto &calls = standin::calls();
    put_int(f, static_cast<long>(calls.size()));
    for (const standin::Call &c : calls) {
        put_str(f, c.kind);
        put_str(f, c.text);
        put_int(f, static_cast<long>(c.states.size()));
        for (int s : c.states) put_int(f, s);
        put_strs(f, c.names);
        put_strs(f, c.values);
    }
    fclose(f);
}

// Once a read falls short, ok stays false and the loops over counted items stop, so a cut-off
// record cannot drive them on with a bad count.
struct Reader {
    std::istream &in;
    bool ok = true;
    long get_int() {
        long v = 0;
        if (!in.read(reinterpret_cast<char *>(&v), sizeof v)) ok = false;
        return v;
    }
    std::string get_str() {
        size_t n = 0;
        if (!in.read(reinterpret_cast<char *>(&n), sizeof n)) {
            ok = false;
            return {};
        }
        std::string s(n, '\0');
        if (!in.read(s.data(), static_cast<std::streamsize>(n))) ok = false;
        return s;
    }
    std::vector<std::string> get_strs() {
        long n = get_int();
        std::vector<std::string> v;
        for (long i = 0; ok && i < n; ++i) v.push_back(get_str());
        return v;
    }
};

// A fresh path in the test's scratch directory.
std::string temp_path(const char *tag) {
    // The number grows in the parent, before fork, so successive runs do not share names: the
    // first run uses 1_in and 2_rec, the next 3_in and 4_rec.
    static int serial = 0;
    return scratch::path(std::to_string(++serial) + "_" + tag);
}

// Must not return, or the forked copy would carry on with the parent's remaining tests.
[[noreturn]] void child(const std::string &input_path, const Options &o,
                        const std::function<int()> &body) {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);  // the lexer's warnings would land in the test log
    standin::reset();
    standin::set_count_only(o.count_only);
    standin::set_token_comments(o.token_comments);
    standin::set_init_result(o.init_result);
    // Registered before any parsing, so a parser that calls exit itself still leaves a record.
    atexit(dump);
    // _exit skips the atexit handlers, so an input that cannot be opened gives status 97 and no
    // record.
    if (ii_open(input_path.c_str()) < 0) _exit(97);
    g_result = body ? body() : yyparse();
    // Status 0 says only that the parser returned; its return value travels in the record as
    // g_result.
    exit(0);
}

}  // namespace

// Forking keeps the parser's globals and any exit call away from the test process. Memory changed
// in the child is not seen here, which is why results come back through a file. A given body runs
// in place of yyparse, after the input is opened.
Run run(const std::string &input, const Options &options, const std::function<int()> &body) {
    std::string input_path = temp_path("in");
    std::string dump_path = temp_path("rec");
    {
        // The inner scope closes the stream, so the whole input is on disk before the child opens
        // it.
        std::ofstream out(input_path, std::ios::binary);
        out << input;
    }
    g_dump_path = dump_path;
    // The child inherits a copy of unflushed stdio buffers, and its exit would flush that copy as
    // well.
    fflush(stdout);
    fflush(stderr);
    Run r;
    pid_t pid = fork();
    if (pid == 0) child(input_path, options, body);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // -1 stands for a child that did not end through exit, such as one killed by a signal.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;

    std::ifstream in(dump_path, std::ios::binary);
    Reader rd{in};
    // The reads from here on must mirror the order of writes in dump.
    r.result = static_cast<int>(rd.get_int());
    for (const char *k : kCountKinds) r.counts[k] = rd.get_int();
    long n = rd.get_int();
    for (long i = 0; rd.ok && i < n; ++i) {
        standin::Call c;
        c.kind = rd.get_str();
        c.text = rd.get_str();
        long ns = rd.get_int();
        for (long j = 0; rd.ok && j < ns; ++j) c.states.push_back(static_cast<int>(rd.get_int()));
        c.names = rd.get_strs();
        c.values = rd.get_strs();
        // A call cut off partway is dropped rather than kept with missing fields.
        if (rd.ok) r.calls.push_back(std::move(c));
    }
    unlink(input_path.c_str());
    unlink(dump_path.c_str());
    return r;
}

// Removes one newline at most, so "pop {2}\n" becomes "pop {2}" and text without one is unchanged.
static std::string strip(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Lines follow the order of the calls, not of kinds, so a test can check how different kinds
// interleave. A code call with text "t0=a\n" becomes "code|t0=a".
std::vector<std::string> trace(const Run &r, const std::vector<std::string> &kinds) {
    std::vector<std::string> out;
    for (const standin::Call &c : r.calls)
        for (const std::string &k : kinds)
            if (c.kind == k) out.push_back(k + "|" + strip(c.text));
    return out;
}

std::vector<std::string> texts(const Run &r, const std::string &kind) {
    std::vector<std::string> out;
    for (const standin::Call &c : r.calls)
        if (c.kind == kind) out.push_back(strip(c.text));
    return out;
}

}  // namespace llt
