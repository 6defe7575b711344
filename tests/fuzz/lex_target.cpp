// lex_target.cpp: the input system and a program's lexer (whichever tables are linked) on
// arbitrary bytes. The first byte chooses how many bytes each read gives (0: all asked for),
// so short reads, as from a pipe or the console, are covered too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "debug/debug.h"
#include "lex/lex.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr long MAX_TOKENS = 1000000;  // far more than any input of libFuzzer's sizes gives

int memfd = -1;        // the input's text
unsigned chunk = 0;    // bytes a read gives at most, 0 for all

int open_text(const char *, int) { return dup(memfd); }
int read_some(int fd, void *dest, unsigned count) {
    return static_cast<int>(read(fd, dest, chunk && count > chunk ? chunk : count));
}

}  // namespace

// The input system's fatal stops are internal errors: a crash for the fuzzer.
void dbg_fatal(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::init();
    memfd = memfd_create("fuzz_input", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    chunk = data[0] % 8 == 0 ? 0 : data[0] % 8 * 37;
    ftruncate(memfd, 0);
    pwrite(memfd, data + 1, size - 1, 0);
    ii_test_reset();
    ii_set_routines(open_text, nullptr, read_some);
    if (ii_open("input") < 0) std::abort();
    for (long n = 0; n < MAX_TOKENS && yylex() != 0; ++n) {
        if (yyleng < 0 || (yyleng > 0 && !yytext)) std::abort();
        ii_mark_prev();  // as the parsers do after each token
    }
    return 0;
}
