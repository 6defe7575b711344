// debug_support.h: shared fixture of the environment's unit tests: a fresh environment on the
// emulated screen, keys typed ahead, screen rows read from video memory, and a parser's three
// stacks that the tests push and pop by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "debug/env.h"
#include "pc/pc.h"
#include "screen/screen.h"
#include "tests/scratch/scratch.h"

// A table row prints as its name, so test listings stay readable.
#define DBG_PRINTS_AS_NAME(Case) \
    [[maybe_unused]] void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

namespace dbgtest {

// 80 characters of a screen row, as video memory holds them.
std::string screen_row(int row);
// Columns [col, col + width) of a screen row, trailing blanks dropped.
std::string screen_text(int row, int col, int width);
// A row of a window: its width in characters from the window's origin, trailing blanks dropped.
std::string window_row(const scr::WINDOW *win, int row);
// Keys typed ahead; dbg_getkey reads them before standard input.
void type(const std::string &keys);
// Everything written to a stream opened with tmpfile.
std::string file_text(FILE *f);
// A file of the given text in the test's scratch directory, which is the working directory
// while an Env test runs; returns its name, relative, so that replies typed with it stay short
// whatever TMPDIR is.
std::string temp_file(const std::string &name, const std::string &text);
// Reads a whole file by name ("" when it is missing).
std::string read_file(const std::string &name);

// Inside a death test's statement: the program is now meant to end.
void allow_exit();

// The stack line the window shows for one item.
std::string stack_line(int state, const std::string &symbol, const std::string &value);

// A fresh environment; the program must not end while a test is running.
class Env : public ::testing::Test {
protected:
    static constexpr int DEPTH = 64;

    int16_t states[DEPTH] = {};
    const char *symbols[DEPTH] = {};
    const char *values[DEPTH] = {};  // lrexpr's value element: a temporary's name or null
    int16_t *state_top = states + DEPTH;
    const char **symbol_top = symbols + DEPTH;

    std::deque<std::string> names;   // storage for the symbol and value texts pushed
    std::string old_cwd;             // the working directory before the test

    void SetUp() override;
    void TearDown() override;

    // dbg_init with these stacks, the given stack height and an input already open; the first
    // pause is answered with a blank.
    void start(int rows = DBG_DEFAULT_ROWS);
    // Pushes one item (value empty means a null element), without calling the environment.
    void push(int state, const std::string &symbol, const std::string &value = "");
    // Pops n items.
    void pop(int n);
    // Stack window rows, trailing blanks dropped.
    std::vector<std::string> stack_rows();
};

}  // namespace dbgtest
