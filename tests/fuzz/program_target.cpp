// program_target.cpp: a whole program (whichever parser is linked), headless, on an arbitrary
// key stream over a small bundled input. Each input runs in a child of its own, in the
// scratch directory; the keys end as a key stream does, which ends the program.
//
// A '/' never reaches the program: file names typed by the fuzzer stay in the scratch
// directory, so no log or screen dump lands anywhere else.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/debug.h"
#include "pc/pc.h"
#include "tests/fuzz/fuzz_support.h"

int16_t yyparse();

namespace {

std::string bundled;  // the input file's text

void run_program(const uint8_t *data, size_t size) {
    std::string keys;
    for (size_t i = 0; i < size; ++i)
        if (data[i] != '/') keys.push_back(static_cast<char>(data[i]));
    pc::feed_keys(reinterpret_cast<const unsigned char *>(keys.data()), static_cast<int>(keys.size()));
    char prog[] = "program", name[] = "in";
    char *argv[] = {prog, name, nullptr};
    dbg_get_args(2, argv);
    exit(dbg_end(yyparse()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    bundled = fuzz::read_file(FUZZ_BUNDLED_INPUT);
    fuzz::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::clean("");
    fuzz::write_file("in", reinterpret_cast<const uint8_t *>(bundled.data()), bundled.size());
    fuzz::run_in_child(run_program, data, size, 1);
    return 0;
}
