// check_target.cpp: --check on a hand-made table with its input, whichever parser is linked.
// The bytes before the first NUL are the table, those after it the input; without a NUL the
// table is checked against a small bundled input. Each input runs in a child of its own, in
// the scratch directory.
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/debug.h"
#include "tests/fuzz/fuzz_support.h"

int16_t yyparse();

namespace {

std::string bundled;  // the input file's text

void run_check(const uint8_t *data, size_t size) {
    const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, size));
    size_t table = nul ? static_cast<size_t>(nul - data) : size;
    fuzz::write_file("t", data, table);
    if (nul)
        fuzz::write_file("in", nul + 1, size - table - 1);
    else
        fuzz::write_file("in", reinterpret_cast<const uint8_t *>(bundled.data()), bundled.size());
    char prog[] = "program", check[] = "--check", name[] = "t", input[] = "in";
    char *argv[] = {prog, check, name, input, nullptr};
    dbg_get_args(4, argv);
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
    fuzz::run_in_child(run_check, data, size, 2);
    return 0;
}
