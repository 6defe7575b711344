// ll_bench.cpp: llexpr's lexer, parser and action routines on one large input, with every
// code line formatted to a file, against the peer program on the same input in the same run.
// Usage: bench_ll INPUT [PEER_PROGRAM] [RUNS]; prints the best time of each and the ratio.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lex/lex.h"
#include "ll/ll.h"
#include "tests/standin/standin.h"

namespace {

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Runs body in a child (the parser runs once per process) and times it. The child's exit
// status is body's result and the count it returns comes back through a pipe. Returns the
// wall time, or a negative value on failure.
template <class Body> double time_in_child(Body body, long *count) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return -1;
    double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fd[0]);
        long n = 0;
        int result = body(&n);
        if (write(pipe_fd[1], &n, sizeof n) != sizeof n) _exit(92);
        _exit(result);
    }
    close(pipe_fd[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = now() - start;
    if (read(pipe_fd[0], count, sizeof *count) != sizeof *count) *count = -1;
    close(pipe_fd[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return elapsed;
}

// One parse of the whole input, code lines formatted to code_path; counts the code lines.
double time_ours(const char *input, const char *code_path, long *code_lines) {
    return time_in_child([&](long *n) {
        FILE *code = fopen(code_path, "w");
        if (!code) _exit(90);
        standin::reset();
        standin::set_count_only(true, code);
        if (ii_open(input) < 0) _exit(91);
        int result = yyparse();
        fclose(code);
        *n = standin::count("code");
        return result;
    }, code_lines);
}

// The lexer alone over the same input: the share of the pipeline that is yylex.
double time_lexer(const char *input, long *tokens) {
    return time_in_child([&](long *n) {
        if (ii_open(input) < 0) _exit(91);
        while (yylex() != 0) ++*n;
        return 0;
    }, tokens);
}

// The peer program with its code lines on standard output, sent to a file.
double time_peer(const char *peer, const char *input, const char *code_path) {
    double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(code_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(90);
        dup2(fd, 1);
        execl(peer, peer, input, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return elapsed;
}

long count_lines(const char *path) {
    FILE *f = fopen(path, "r");
    if (!f) return -1;
    long n = 0;
    for (int c; (c = getc(f)) != EOF;) n += c == '\n';
    fclose(f);
    return n;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s INPUT [PEER_PROGRAM] [RUNS]\n", argv[0]);
        return 2;
    }
    const char *input = argv[1];
    const char *peer = argc > 2 ? argv[2] : nullptr;
    int runs = argc > 3 ? atoi(argv[3]) : 3;
    struct stat st;
    if (stat(input, &st) != 0) {
        perror(input);
        return 2;
    }
    double mb = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    std::string ours_code = std::string(input) + ".ours.code";
    std::string peer_code = std::string(input) + ".peer.code";

    double best_ours = 1e30, best_peer = 1e30, best_lex = 1e30;
    long lines = 0, tokens = 0;
    for (int i = 0; i < runs; ++i) {
        double l = time_lexer(input, &tokens);
        if (l < 0) {
            fprintf(stderr, "yylex failed on %s\n", input);
            return 1;
        }
        best_lex = std::min(best_lex, l);
        double t = time_ours(input, ours_code.c_str(), &lines);
        if (t < 0) {
            fprintf(stderr, "llexpr parse failed on %s\n", input);
            return 1;
        }
        best_ours = std::min(best_ours, t);
        if (peer) {
            double p = time_peer(peer, input, peer_code.c_str());
            if (p < 0) {
                fprintf(stderr, "%s failed on %s\n", peer, input);
                return 1;
            }
            best_peer = std::min(best_peer, p);
        }
    }
    printf("input            %.1f MB, best of %d\n", mb, runs);
    printf("yylex alone      %8.3f s  %7.1f MB/s  %ld tokens\n", best_lex, mb / best_lex, tokens);
    printf("llexpr (stand-in) %8.3f s  %7.1f MB/s  %ld code lines\n", best_ours, mb / best_ours,
           lines);
    if (peer) {
        printf("peer_ll          %8.3f s  %7.1f MB/s  %ld code lines\n", best_peer,
               mb / best_peer, count_lines(peer_code.c_str()));
        printf("ratio            %.2f (llexpr time / peer time)\n", best_ours / best_peer);
    }
    unlink(ours_code.c_str());
    unlink(peer_code.c_str());
    return 0;
}
