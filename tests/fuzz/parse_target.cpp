// parse_target.cpp: a program's parser (whichever is linked) with the recording stand-in for
// the debugger, on arbitrary bytes as its input file. Each input runs in a child: the parsers
// keep their stacks and temporaries in statics and end the process on some inputs.
#include <cstdlib>

#include "lex/lex.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/standin/standin.h"

int16_t yyparse();

namespace {

void parse(const uint8_t *, size_t) {
    standin::reset();
    if (ii_open("input") < 0) std::abort();
    yyparse();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::write_file("input", data, size);
    fuzz::run_in_child(parse, data, size, 2);
    return 0;
}
