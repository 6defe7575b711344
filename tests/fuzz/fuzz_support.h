// fuzz_support.h: what the libFuzzer targets share: a scratch directory to work in, and one
// run of a piece of the programs in a child process of its own.
//
// The parsers and the debugger keep their state in statics for the whole run, and end the
// process on some inputs (too many temporaries, a full stack, the end of the keys), so each
// input runs in a fresh child. The child's coverage counters are copied back into the
// parent's, so libFuzzer is guided by what the child reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Makes a scratch directory, changes into it, and sets the environment every target needs
// (headless display, standard output to /dev/null). Call once, from LLVMFuzzerInitialize.
void init();

// Writes bytes to a file of the scratch directory.
void write_file(const std::string &name, const uint8_t *data, size_t size);

// The whole text of a file (a bundled input), read before init; aborts when it cannot be read.
std::string read_file(const char *path);

// Removes every file of the scratch directory except keep.
void clean(const std::string &keep);

// Runs body in a child: it may return or call exit. A child that a sanitizer stopped, or that
// died of a signal other than its time limit (seconds), aborts the parent, so libFuzzer keeps
// the input as a crash.
void run_in_child(void (*body)(const uint8_t *data, size_t size), const uint8_t *data,
                  size_t size, int seconds);

}  // namespace fuzz
