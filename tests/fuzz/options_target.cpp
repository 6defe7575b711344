// options_target.cpp: the command line of a whole program (whichever parser is linked), its
// words byte strings: the bytes split at each NUL into words, the options and the names
// they take, for the file names in particular names that are not UTF-8. A small bundled
// input is there as "in". Each input runs in a child of its own, in the scratch directory.
//
// A '/' never reaches the program: the names stay in the scratch directory, so no trace,
// page or summary lands anywhere else.
#include <cstdlib>
#include <string>
#include <vector>

#include "debug/debug.h"
#include "tests/fuzz/fuzz_support.h"

int16_t yyparse();

namespace {

constexpr size_t MAX_WORDS = 16;

std::string bundled;  // the input file's text

void run_options(const uint8_t *data, size_t size) {
    std::vector<std::string> words{"program"};
    words.emplace_back();
    for (size_t i = 0; i < size && words.size() <= MAX_WORDS; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back().push_back(data[i] == '/' ? '_' : static_cast<char>(data[i]));
    }
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = dbg_get_args(static_cast<int>(words.size()), argv.data());
    (void)argc;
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
    fuzz::run_in_child(run_options, data, size, 2);
    return 0;
}
