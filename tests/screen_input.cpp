// Tests of keyboard input: wgetch in cbreak mode (keys, extended keys, Ctrl-Z, echo, newline
// mode) and in cooked mode (the line editor, its bell, its capacity, the mode it leaves).
#include <unistd.h>

#include <csignal>

#include "screen_util.h"

using namespace screen_test;

namespace {

// A read past the keys a test typed would wait on the real keyboard or end the run as
// Ctrl-C does; either way it must not pass unnoticed.
void out_of_keys(int) {
    static const char msg[] = "screen_input: a test read more keys than it typed\n";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(3);
}

class Input : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        old_ = std::signal(SIGINT, out_of_keys);
        ASSERT_EQ(pc::kbhit(), 0) << "keys left over from another test";
        w_ = win(3, 20, 5, 5);
    }
    void TearDown() override {
        EXPECT_EQ(pc::kbhit(), 0) << "keys typed but not read";
        std::signal(SIGINT, old_);
        ScreenTest::TearDown();
    }
    // Types the bytes of keys, nul bytes included.
    static void type(const std::string &keys) {
        pc::feed_keys(reinterpret_cast<const unsigned char *>(keys.data()),
                      static_cast<int>(keys.size()));
    }
    // wgetch n times.
    std::vector<int> read(int n) {
        std::vector<int> got;
        for (int i = 0; i < n; ++i) got.push_back(scr::wgetch(w_));
        return got;
    }
    std::pair<int, int> cursor() const { return {w_->row, w_->col}; }
    scr::WINDOW *w_ = nullptr;

private:
    void (*old_)(int) = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Cbreak mode.
// ---------------------------------------------------------------------------------------------

struct CbreakCase {
    const char *name;
    std::string keys;
    bool nl, echo;
    std::vector<int> results;
    const char *row0;      // the window's first row afterwards (it held "..........")
    int end_row, end_col;  // window cursor afterwards (it was at (0, 2))
};

class Cbreak : public Input, public ::testing::WithParamInterface<CbreakCase> {};

TEST_P(Cbreak, ReadsOneKeyAtATime) {
    const CbreakCase &k = GetParam();
    scr::wprintw(w_, "..........");
    scr::wmove(w_, 0, 2);
    scr::cbreak();
    if (!k.nl) scr::nonl();
    if (!k.echo) scr::noecho();
    type(k.keys);
    EXPECT_EQ(read(static_cast<int>(k.results.size())), k.results);
    EXPECT_EQ(row_text(5, 5, 14), k.row0);
    EXPECT_EQ(cursor(), std::make_pair(k.end_row, k.end_col));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Cbreak,
    ::testing::Values(
        CbreakCase{"letter_echoed", "a", true, true, {'a'}, "..a.......", 0, 3},
        CbreakCase{"letter_no_echo", "a", true, false, {'a'}, "..........", 0, 2},
        CbreakCase{"high_byte", "\x82", true, true, {130}, "..\x82.......", 0, 3},
        CbreakCase{"enter_newline_mode", "\r", true, true, {10}, "..        ", 1, 0},
        CbreakCase{"enter_no_newline_mode", "\r", false, true, {13}, "..........", 0, 0},
        CbreakCase{"f1_not_echoed", std::string("\0;", 2), true, true, {-197}, "..........", 0, 2},
        CbreakCase{"f11_high_scan_code", std::string("\0\x85", 2), true, true, {-123},
                   "..........", 0, 2},
        CbreakCase{"ctrl_at_scan_code_not_mapped", std::string("\0\3", 2), true, true, {-253},
                   "..........", 0, 2},
        CbreakCase{"ctrl_z_end_of_input", "\x1a", true, true, {-1}, "..........", 0, 2},
        CbreakCase{"backspace_echoed", "\b", true, true, {8}, "..........", 0, 1},
        CbreakCase{"several", std::string("x\0Hy", 4), true, true, {'x', -184, 'y'}, "..xy......",
                   0, 4}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Cooked mode.
// ---------------------------------------------------------------------------------------------

// a, b, backspace, c, Enter: a, c and newline, then a new line is read.
TEST_F(Input, CookedLineWithBackspace) {
    type("ab\bc\r");
    EXPECT_EQ(read(3), (std::vector<int>{'a', 'c', 10}));
    EXPECT_EQ(row_text(5, 5, 9), "ac   ");
    EXPECT_EQ(cursor(), std::make_pair(1, 0));
    EXPECT_EQ(pc::kbhit(), 0);
    type("x\r");
    EXPECT_EQ(read(2), (std::vector<int>{'x', 10}));
}

TEST_F(Input, CookedWithoutNewlineModeEndsWith13) {
    scr::nonl();
    type("q\r");
    EXPECT_EQ(read(2), (std::vector<int>{'q', 13}));
}

// Newline mode is looked at when the terminator is handed out, not when it was read.
TEST_F(Input, CookedNewlineModeAppliesWhenHandedOut) {
    scr::nonl();
    type("q\r");
    EXPECT_EQ(scr::wgetch(w_), 'q');
    scr::nl();
    EXPECT_EQ(scr::wgetch(w_), 10);
}

TEST_F(Input, CookedNoEchoShowsNothing) {
    scr::noecho();
    type("hi\r");
    EXPECT_EQ(read(3), (std::vector<int>{'h', 'i', 10}));
    EXPECT_EQ(row_text(5, 5, 9), "     ");
    EXPECT_EQ(cursor(), std::make_pair(0, 0));
}

// Backspace on an empty line: the bell on standard output, a space on the screen, and the line
// stays empty.
TEST_F(Input, CookedBackspaceOnEmptyLineRingsBell) {
    scr::wprintw(w_, "> ");
    type("\ba\r");
    ::testing::internal::CaptureStdout();
    std::vector<int> got = read(2);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, (std::vector<int>{'a', 10}));
    EXPECT_EQ(out, "\a");
    EXPECT_EQ(row_text(5, 5, 9), "> a  ");
}

// Extended keys and Ctrl-Z are stored by their low byte and not echoed.
TEST_F(Input, CookedStoresExtendedKeysAndCtrlZ) {
    type(std::string("\0;\x1a\r", 4));
    EXPECT_EQ(read(3), (std::vector<int>{59, 255, 10}));
    EXPECT_EQ(row_text(5, 5, 9), "     ");
}

// The line holds 126 characters; more are refused with the bell and taken off the screen.
TEST_F(Input, CookedLineStopsAtCapacity) {
    scr::scrollok(w_, 1);
    type(std::string(200, 'a') + "\r");
    ::testing::internal::CaptureStdout();
    std::vector<int> got = read(126);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, std::vector<int>(126, 'a'));
    EXPECT_EQ(scr::wgetch(w_), 10);
    EXPECT_EQ(out, std::string(74, '\a'));
    // 126 characters in a 20-column window: six full rows' worth, scrolled in a 3-row window.
    EXPECT_EQ(cursor(), std::make_pair(2, 0));
    EXPECT_EQ(row_text(6, 5, 24), std::string(6, 'a') + std::string(14, ' '));
}

// A backspace at capacity makes room again.
TEST_F(Input, CookedBackspaceAtCapacityMakesRoom) {
    scr::noecho();
    type(std::string(130, 'b') + "\bz\r");
    ::testing::internal::CaptureStdout();
    std::vector<int> got = read(127);
    ::testing::internal::GetCapturedStdout();
    std::vector<int> want(125, 'b');
    want.push_back('z');
    want.push_back(10);
    EXPECT_EQ(got, want);
}

// After a cooked line cbreak is off again: the next line is still read whole.
TEST_F(Input, CbreakOffAgainAfterCookedLine) {
    type("k\r");
    EXPECT_EQ(read(2), (std::vector<int>{'k', 10}));
    type("zq\b\r");
    EXPECT_EQ(read(2), (std::vector<int>{'z', 10})) << "q was erased before the line was handed out";
}

// A cbreak read in the middle of a line leaves the rest for the next cooked call.
TEST_F(Input, CbreakInBetweenKeepsTheRestOfTheLine) {
    type("abc\r");
    EXPECT_EQ(scr::wgetch(w_), 'a');
    type("x");
    scr::cbreak();
    EXPECT_EQ(scr::wgetch(w_), 'x');
    scr::nocbreak();
    EXPECT_EQ(read(3), (std::vector<int>{'b', 'c', 10}));
}

}  // namespace
