// lr_harness.cpp: the child-process runner of the parser tests. The child records through the
// stand-in and, at exit (also when the parser ends the program), writes the record to a file.
#include "tests/lr_harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "lex/lex.h"
#include "lr/lr.h"
#include "tests/scratch/scratch.h"

namespace lrtest {

namespace {

constexpr char FIELD = '\t';
constexpr char ITEM = '\x1f';

// What the child's exit handler needs.
struct ChildState {
    // Kept at namespace scope because a handler given to atexit takes no arguments.
    std::string record_path;
    bool finished = false;
    int result = 0;
} child;

std::string escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        // The backslash is doubled so that text already holding a backslash and an n does not come
        // back as a newline.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == ITEM) out += "\\u";
        else out += c;
    }
    return out;
}

std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to pair with and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        // Any other escaped character stands for itself, which is how a doubled backslash becomes
        // one again.
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'u' ? ITEM : c;
    }
    return out;
}

template <typename T>
std::string join(const std::vector<T> &items) {
    std::ostringstream out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out << ITEM;
        // The branch is chosen at compile time, as escape accepts strings but not the integers of
        // a state list.
        if constexpr (std::is_same_v<T, std::string>) out << escape(items[i]);
        else out << items[i];
    }
    return out.str();
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece is stored even when empty, so the result has at least one element and "K\t"
    // gives two. read_record relies on this when it looks at f[0] and counts fields.
    out.push_back(cur);
    return out;
}

// The exit handler of the child: the whole record, one line per item.
void write_record() {
    FILE *f = fopen(child.record_path.c_str(), "w");
    if (!f) return;
    fprintf(f, "R%c%d%c%d\n", FIELD, child.finished ? 1 : 0, FIELD, child.result);
    fprintf(f, "E%c%d\n", FIELD, lr_error_count);
    fprintf(f, "Y%c%ld\n", FIELD, standin::yylex_calls());
    // Counts travel apart from the calls, so they still arrive when count_only leaves no calls
    // stored.
    for (const char *kind : {"comment", "code", "data", "bss", "error", "stacks", "refresh",
                             "break", "init", "quit", "prompt", "token"})
        fprintf(f, "C%c%s%c%ld\n", FIELD, kind, FIELD, standin::count(kind));
    for (const standin::Call &c : standin::calls()) {
        std::string line = "K" + std::string(1, FIELD) + c.kind + FIELD + escape(c.text) + FIELD +
                           join(c.states) + FIELD + join(c.names) + FIELD + join(c.values);
        fprintf(f, "%s\n", line.c_str());
    }
    fclose(f);
}

void read_record(const std::string &path, Outcome &run) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = split(line, FIELD);
        if (f[0] == "R" && f.size() == 3) {
            run.finished = f[1] == "1";
            run.result = std::stoi(f[2]);
        } else if (f[0] == "E" && f.size() == 2) {
            run.error_count = std::stoi(f[1]);
        } else if (f[0] == "Y" && f.size() == 2) {
            run.yylex_calls = std::stol(f[1]);
        } else if (f[0] == "C" && f.size() == 3) {
            run.counts[f[1]] = std::stol(f[2]);
        } else if (f[0] == "K" && f.size() == 6) {
            standin::Call c;
            c.kind = f[1];
            c.text = unescape(f[2]);
            // An empty field means an empty list. Splitting it would give one empty string, on
            // which std::stoi throws.
            if (!f[3].empty())
                for (const std::string &s : split(f[3], ITEM)) c.states.push_back(std::stoi(s));
            if (!f[4].empty())
                for (const std::string &s : split(f[4], ITEM)) c.names.push_back(unescape(s));
            if (!f[5].empty())
                for (const std::string &s : split(f[5], ITEM)) c.values.push_back(unescape(s));
            run.calls.push_back(std::move(c));
        } else {
            ADD_FAILURE() << "bad record line: " << line;
        }
    }
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fresh path in the test's scratch directory.
std::string temp_path(const char *what) {
    // The number rises with each call, so two runs within one test get different file names.
    static int serial = 0;
    return scratch::path(std::to_string(++serial) + "_" + what);
}

std::string strip(std::string s) {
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
    // Calls form the outer loop, so the result follows the order of the run and not the order of
    // kinds.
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
    // Unflushed output would be copied by fork and printed a second time when the child exits.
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
        standin::reset();
        standin::set_count_only(options.count_only);
        standin::set_token_comments(options.token_comments);
        standin::set_init_result(options.init_result);
        child.record_path = record;
        // Registered before the body runs, because the body may call exit itself; finished then
        // stays false in the record.
        atexit(write_record);
        child.result = body();
        child.finished = true;
        // Ends the child here so it does not carry on with the parent's tests. The status is 0
        // even if the body returned 1; that value travels in result.
        exit(0);
    }
    int wstatus = 0;
    // Waiting first means the record is complete before it is read. A child killed by a signal
    // runs no exit handler, so the Outcome keeps its defaults.
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    read_record(record, run);
    run.err = slurp(err);
    unlink(record.c_str());
    unlink(err.c_str());
    return run;
}

Outcome parse(const std::string &input, const Options &options) {
    std::string path = temp_path("input");
    {
        // The inner block closes the stream, which flushes the text before the child opens the
        // file. Binary mode and an explicit size keep nul bytes.
        std::ofstream out(path, std::ios::binary);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
    }
    Outcome run = in_child(
        [&path]() -> int {
            if (ii_open(path.c_str()) < 0) {
                fprintf(stderr, "cannot open %s\n", path.c_str());
                // Shows up in the parent as status 99 with finished false, unlike a parse that
                // returns 1.
                exit(99);
            }
            return yyparse();
        },
        options);
    unlink(path.c_str());
    return run;
}

std::vector<std::string> code_after_declarations(const Outcome &run) {
    std::vector<std::string> code = run.texts("code");
    // Guards begin() + 2, which would pass the end when a run stopped before both declarations.
    if (code.size() < 2) return {};
    return {code.begin() + 2, code.end()};
}

}  // namespace lrtest
