// Tests of the console device: lines from the keyboard (typed ahead or piped), their echo at
// the BIOS cursor or through a program's echo routine, editing, Ctrl-Z ending the input, reads
// of any size, and its names.
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "pc_support.h"
#include "tests/test_names.h"

using pc_test::Child;
using pc_test::Outcome;
using pc_test::report;
using pc_test::run_child;
using pc_test::screen_row;

namespace {

// Reads the console until its end (at most `reads` reads of `chunk` bytes), reporting each
// read as [text] and file_eof after it, then what row 0 of the screen shows.
int read_console(const char *name, int reads, unsigned chunk) {
    int fd = pc::file_open(name, 0);
    if (fd < 0) {
        report("open failed");
        return 1;
    }
    std::string got;
    for (int i = 0; i < reads; ++i) {
        char buf[300];
        int n = pc::file_read(fd, buf, chunk);
        got += '[';
        got.append(buf, n > 0 ? static_cast<size_t>(n) : 0);
        got += ']';
        got += std::to_string(pc::file_eof(fd));
        if (n <= 0) break;
    }
    report(got + " screen:" + screen_row(0) + "|" + screen_row(1));
    return pc::file_close(fd) == 0 ? 0 : 1;
}

struct ConCase {
    const char *name;
    const char *device;
    std::string keys;          // typed ahead (fed), or piped when piped is set
    bool piped;
    unsigned chunk;            // bytes asked for by each read
    std::string expected;
};

// The report of a console line of n letters a, longer than a screen row.
std::string long_line(int n) {
    return "[" + std::string(n, 'a') + "\n]0[]1 screen:" + std::string(80, 'a') + "|" +
           std::string(80, 'a');
}

const ConCase con_cases[] = {
    {"OneLineThenCtrlZ", "CON", "ab\r\x1a", false, 100, "[ab\n]0[]1 screen:ab|^Z"},
    {"PipedKeys", "CON", "x+y\r\x1a", true, 100, "[x+y\n]0[]1 screen:x+y|^Z"},
    {"PipedLineFeeds", "CON", "x+y\nz\n\x1a", true, 100, "[x+y\n]0[z\n]0[]1 screen:x+y|z"},
    {"TwoLines", "CON", "a\rb\r\x1a", false, 100, "[a\n]0[b\n]0[]1 screen:a|b"},
    {"SmallReads", "CON", "abc\r\x1a", false, 2, "[ab]0[c\n]0[]1 screen:abc|^Z"},
    {"Backspace", "CON", "ax\bb\r\x1a", false, 100, "[ab\n]0[]1 screen:ab|^Z"},
    {"BackspaceOnEmptyLine", "CON", "\ba\r\x1a", false, 100, "[a\n]0[]1 screen:a|^Z"},
    {"EscStartsAgain", "CON", "ab\x1b" "c\r\x1a", false, 100, "[c\n]0[]1 screen:ab\\|c"},
    {"CtrlZInsideLineIgnored", "CON", "a\x1a" "b\r\x1a", false, 100, "[ab\n]0[]1 screen:ab|^Z"},
    {"ExtendedKeyDropped", "CON", std::string("\0;a\r\x1a", 5), false, 100, "[a\n]0[]1 screen:a|^Z"},
    {"EmptyLine", "CON", "\r\x1a", false, 100, "[\n]0[]1 screen:|^Z"},
    {"CtrlZAtOnce", "CON", "\x1a", false, 100, "[]1 screen:^Z|"},
    {"SmallLetters", "con", "q\r\x1a", false, 100, "[q\n]0[]1 screen:q|^Z"},
    {"DevTty", "/dev/tty", "t\r\x1a", false, 100, "[t\n]0[]1 screen:t|^Z"},
    {"LongestLine", "CON", std::string(255, 'a') + "\r\x1a", false, 300, long_line(255)},
    // the 256th character rings the bell and is not kept: the newline still fits
    {"LineFullRingsTheBell", "CON", std::string(256, 'a') + "\r\x1a", false, 300, long_line(255)},
};

class Console : public testing::TestWithParam<ConCase> {};

TEST_P(Console, ReadsLines) {
    const ConCase &k = GetParam();
    Child s;
    if (k.piped) s.keys = k.keys;
    Outcome r = run_child(s, [&] {
        if (!k.piped) pc::feed_keys(reinterpret_cast<const unsigned char *>(k.keys.data()), static_cast<int>(k.keys.size()));
        return read_console(k.device, 5, k.chunk);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.report, k.expected);
}

INSTANTIATE_TEST_SUITE_P(Pc, Console, testing::ValuesIn(con_cases),
                         TestName());

// After Ctrl-Z the console stays at its end; a new open reads lines again.
TEST(Console, EndStaysUntilReopened) {
    Outcome r = run_child(Child{}, [] {
        const unsigned char keys[] = {0x1a, 'n', '\r'};
        pc::feed_keys(keys, 3);
        int fd = pc::file_open("CON", 0);
        char buf[10];
        std::string got = std::to_string(pc::file_read(fd, buf, 10));
        got += std::to_string(pc::file_read(fd, buf, 10));
        got += std::to_string(pc::file_eof(fd));
        pc::file_close(fd);
        int again = pc::file_open("CON", 0);
        got += ' ';
        got += std::to_string(pc::file_eof(again));
        got += std::to_string(pc::file_read(again, buf, 10));
        report(got);
        return 0;
    });
    EXPECT_EQ(r.report, "001 02");
}

// Types keys as one console line and reads it; the BIOS cursor afterwards as "row,col".
std::string type_line(const std::string &keys) {
    pc::feed_keys(reinterpret_cast<const unsigned char *>(keys.data()), static_cast<int>(keys.size()));
    int fd = pc::file_open("CON", 0);
    char buf[10];
    pc::file_read(fd, buf, 10);
    int row, col;
    pc::detail::cursor(&row, &col);
    return std::to_string(row) + "," + std::to_string(col);
}

// Echo goes where the BIOS cursor is, and the cursor ends at the start of the next line.
TEST(Console, EchoAtTheBiosCursor) {
    Outcome r = run_child(Child{}, [] {
        pc::Regs at = {0x0200, 0, 0, 0x0A05};  // row 10, column 5
        pc::int10(at);
        std::string cursor = type_line("hi\r");
        report(screen_row(10) + "|" + cursor);
        return 0;
    });
    EXPECT_EQ(r.report, "     hi|11,0");
}

// A program's echo routine gets the line instead of the teletype: the screen is untouched.
TEST(Console, EchoThroughTheProgramsRoutine) {
    Outcome r = run_child(Child{}, [] {
        static std::string echoed;
        pc::set_console_echo([](int c) { echoed += static_cast<char>(c); });
        std::string cursor = type_line("hx\bi\r");
        report(echoed + "|" + screen_row(0) + "|" + cursor);
        return 0;
    });
    EXPECT_EQ(r.report, "hx\b \bi\n||0,0");
}

// The console is a descriptor like a file's: it is told apart, and ordinary files still work.
TEST(Console, FilesBesideIt) {
    Outcome r = run_child(Child{}, [] {
        int con = pc::file_open("CON", 0);
        int file = pc::file_open("/proc/self/exe", 0);
        int missing = pc::file_open("/nonexistent/file", 0);
        std::string got = std::to_string(con >= 0) + std::to_string(file >= 0 && file != con);
        got += std::to_string(missing) + std::to_string(pc::file_eof(file));
        got += std::to_string(pc::file_close(file));
        got += std::to_string(pc::file_close(con));
        report(got);
        return 0;
    });
    EXPECT_EQ(r.report, "11-1000");
}

}  // namespace
