// harness.cpp: one parser run per child process. The child records through the stand-in and,
// at exit (also when the parser ends the program), writes the record to a file that the
// parent reads back.
#include "tests/harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "lex/lex.h"
#include "tests/scratch/scratch.h"

// yyparse of the parser under test; lrexpr's error count when the parser is lrexpr's (weak:
// llexpr's tests link no such variable).
int16_t yyparse();
// Weak, so its address is null when no definition is linked; write_record tests the address before
// it reads the value.
extern int16_t lr_error_count __attribute__((weak));

namespace harness {

namespace {

// The record stores these counts without their names, so the writer and the reader must both walk
// this one array in the same order. Outcome::count gives 0 for a kind not listed here, even when
// calls of that kind were recorded.
const char *const kCountKinds[] = {"comment", "code", "data", "bss", "error", "stacks",
                                   "refresh", "break", "init", "quit", "prompt", "token"};

// What the child's exit handler needs.
struct ChildState {
    // Kept at namespace scope because an atexit handler takes no arguments. If the body ends the
    // process itself, finished and result keep these defaults and the record says so.
    std::string record_path;
    bool finished = false;
    int result = -1;
} child;

// Raw bytes of a long: the reader is the parent of the forked writer, so size and byte order
// agree.
void put_int(FILE *f, long v) { fwrite(&v, sizeof v, 1, f); }

void put_str(FILE *f, const std::string &s) {
    // The length goes first, so a text may hold newlines or nul bytes: "a\n" is stored as the
    // number 2 and then two bytes.
    put_int(f, static_cast<long>(s.size()));
    fwrite(s.data(), 1, s.size(), f);
}

void put_strs(FILE *f, const std::vector<std::string> &v) {
    put_int(f, static_cast<long>(v.size()));
    for (const std::string &s : v) put_str(f, s);
}

// The exit handler of the child: the whole record.
void write_record() {
    FILE *f = fopen(child.record_path.c_str(), "wb");
    // With no file written, the parent's first get_int fails and read_record reports a test
    // failure.
    if (!f) return;
    put_int(f, child.finished);
    put_int(f, child.result);
    put_int(f, &lr_error_count ? lr_error_count : -1);
    put_int(f, standin::yylex_calls());
    for (const char *k : kCountKinds) put_int(f, standin::count(k));
    const std::vector<standin::Call> &calls = standin::calls();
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

// Reads the record back; ok turns false at a short read (a child that died writing it).
struct Reader {
    std::istream &in;
    // Once false it stays false; the loops test it, so a bad length cannot keep them running after
    // the data has ended.
    bool ok = true;
    long get_int() {
        long v = 0;
        if (!in.read(reinterpret_cast<char *>(&v), sizeof v)) ok = false;
        return v;
    }
    std::string get_str() {
        long n = get_int();
        if (!ok || n < 0) return {};
        std::string s(static_cast<size_t>(n), '\0');
        if (!in.read(s.data(), n)) ok = false;
        return s;
    }
    std::vector<std::string> get_strs() {
        long n = get_int();
        std::vector<std::string> v;
        for (long i = 0; ok && i < n; ++i) v.push_back(get_str());
        return v;
    }
};

// Must read the fields in exactly the order write_record puts them: nothing in the record marks
// where a field starts.
void read_record(const std::string &path, Outcome &run) {
    std::ifstream in(path, std::ios::binary);
    Reader rd{in};
    run.finished = rd.get_int() != 0;
    run.result = static_cast<int>(rd.get_int());
    run.error_count = static_cast<int>(rd.get_int());
    run.yylex_calls = rd.get_int();
    for (const char *k : kCountKinds) run.counts[k] = rd.get_int();
    long n = rd.get_int();
    for (long i = 0; rd.ok && i < n; ++i) {
        standin::Call c;
        c.kind = rd.get_str();
        c.text = rd.get_str();
        long ns = rd.get_int();
        for (long j = 0; rd.ok && j < ns; ++j) c.states.push_back(static_cast<int>(rd.get_int()));
        c.names = rd.get_strs();
        c.values = rd.get_strs();
        // A call cut off halfway is dropped, while the whole ones before it stay in run.calls.
        if (rd.ok) run.calls.push_back(std::move(c));
    }
    if (!rd.ok) ADD_FAILURE() << "the child's record is cut short";
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fresh path in the test's scratch directory.
std::string temp_path(const char *what) {
    // The counter keeps the paths of one process apart: a first parse gives 1_input, 2_record and
    // 3_stderr. The parent draws all of them before the fork, so both processes know the same
    // names.
    static int serial = 0;
    return scratch::path(std::to_string(++serial) + "_" + what);
}

std::string strip(std::string s) {
    // Takes off one newline at most: "a\n\n" becomes "a\n".
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

}  // namespace

std::vector<std::string> Outcome::texts(const std::string &kind) const {
    std::vector<std::string> out;
    for (const standin::Call &c : calls)
        if (c.kind == kind) out.push_back(strip(c.text));
    return out;
}

std::vector<std::string> Outcome::trace(const std::vector<std::string> &kinds) const {
    std::vector<std::string> out;
    // The calls are the outer loop, so lines come out in call order whatever the order of kinds; a
    // kind given twice yields its lines twice.
    for (const standin::Call &c : calls)
        for (const std::string &k : kinds)
            if (c.kind == k) out.push_back(k + "|" + strip(c.text));
    return out;
}

long Outcome::count(const std::string &kind) const {
    auto it = counts.find(kind);
    return it == counts.end() ? 0 : it->second;
}

Outcome in_child(const std::function<int()> &body, const Options &options) {
    Outcome run;
    std::string record = temp_path("record");
    std::string err = temp_path("stderr");
    // Text still buffered at the fork would be copied into the child and written a second time
    // when the child exits.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    if (pid == 0) {
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, 2);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, 1);  // the lexer's warnings would land in the test log
        standin::reset();
        standin::set_count_only(options.count_only);
        standin::set_token_comments(options.token_comments);
        standin::set_init_result(options.init_result);
        child.record_path = record;
        // Registered before the body runs, so a parser that calls exit inside it still leaves a
        // record. A child killed by a signal runs no exit handlers and leaves none.
        atexit(write_record);
        child.result = body();
        child.finished = true;
        // Calls exit rather than _exit, which would skip write_record; returning instead would let
        // the child carry on with the parent's tests.
        exit(0);
    }
    int wstatus = 0;
    // The record is complete only once the child has ended, so the wait comes before the reading.
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    read_record(record, run);
    run.err = slurp(err);
    unlink(record.c_str());
    unlink(err.c_str());
    return run;
}

Outcome parse(const std::string &input, const Options &options,
              const std::function<int()> &body) {
    std::string path = temp_path("input");
    {
        // The inner block closes the stream, which flushes the text to disk before the child opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    Outcome run = in_child(
        [&]() -> int {
            // Opened inside the child, so the parent's input system is left untouched. A failed
            // open shows up as status 99 with finished false and the message in err.
            if (ii_open(path.c_str()) < 0) {
                fprintf(stderr, "cannot open %s\n", path.c_str());
                exit(99);
            }
            return body ? body() : yyparse();
        },
        options);
    unlink(path.c_str());
    return run;
}

std::vector<std::string> code_after_declarations(const Outcome &run) {
    std::vector<std::string> code = run.texts("code");
    // Guards the begin() + 2 below: five code lines give the last three, fewer than two give an
    // empty list.
    if (code.size() < 2) return {};
    return {code.begin() + 2, code.end()};
}

// Row by row, token by token: the list a coverage build of a table-driven parser prints.
std::string coverage_list(int rows, int tokens, const std::function<bool(Entry)> &has_action,
                          const std::function<std::string(Entry)> &name,
                          const std::set<Entry> &reached, std::string *missing) {
    std::string list;
    missing->clear();
    for (int row = 0; row < rows; ++row)
        for (int token = 0; token < tokens; ++token) {
            Entry e{row, token};
            // Entries without an action are left out of both lists, and name is not called for
            // them.
            if (!has_action(e)) continue;
            std::string text = name(e);
            bool hit = reached.count(e) == 1;
            list += text;
            list += hit ? " reached\n" : " never reached\n";
            if (hit) continue;
            // The blank goes before each name but the first: with a and c never reached and b
            // reached, *missing ends as "a c".
            if (!missing->empty()) *missing += ' ';
            *missing += text;
        }
    return list;
}

}  // namespace harness
