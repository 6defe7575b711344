// lr_bench.cpp: times lrexpr's lexer, parser and code generation on one input file. The
// recording stand-in runs in count-only mode: code lines are formatted into a file, comments
// and stack updates are only counted.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "lex/lex.h"
#include "lr/lr.h"
#include "tests/standin/standin.h"

// bench_lr INPUT [CODE_FILE]: one parse; the code goes to CODE_FILE (default /dev/null).
int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s INPUT [CODE_FILE]\n", argv[0]);
        return 2;
    }
    const char *code_name = argc > 2 ? argv[2] : "/dev/null";
    FILE *code = fopen(code_name, "w");
    if (!code) {
        perror(code_name);
        return 1;
    }
    static char code_buffer[1 << 16];
    setvbuf(code, code_buffer, _IOFBF, sizeof code_buffer);
    standin::reset();
    standin::set_count_only(true, code);
    if (ii_open(argv[1]) < 0) {
        perror(argv[1]);
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    int result = yyparse();
    fflush(code);
    auto stop = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(stop - start).count();
    printf("bench_lr: %.3f s  result %d  tokens %ld  code lines %ld  comments %ld  "
           "stack updates %ld\n",
           seconds, result, standin::count("token"), standin::count("code"),
           standin::count("comment"), standin::count("stacks"));
    fclose(code);
    return result;
}
