// pd_target.cpp: parsedbg's lexer and parser, headless with --batch, on an arbitrary input to
// a bundled grammar that uses error (yacc's recovery) and patterns. Each input runs in a child
// of its own, in the scratch directory.
#include <cstdlib>
#include <string>

#include "debug/debug.h"
#include "pd/pd.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string grammar;  // the grammar file's text

void run_program(const uint8_t *data, size_t size) {
    fuzz::write_file("in", data, size);
    if (!pd_load("g.y")) abort();  // the bundled grammar is good
    pd_describe();
    char prog[] = "parsedbg", batch[] = "--batch", name[] = "in";
    char *argv[] = {prog, batch, name, nullptr};
    dbg_get_args(3, argv);
    exit(dbg_end(yyparse()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    grammar = fuzz::read_file(FUZZ_BUNDLED_GRAMMAR);
    fuzz::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::clean("");
    fuzz::write_file("g.y", reinterpret_cast<const uint8_t *>(grammar.data()), grammar.size());
    fuzz::run_in_child(run_program, data, size, 1);
    return 0;
}
