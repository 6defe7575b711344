// Tests of DOS console input on piped standard input: bytes as they stand, extended keys,
// keys typed ahead, Ctrl-C at a read, at a key test and at the periodic check, the end of
// the input, the key test's short wait, and descriptors closed at start.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "pc/pc.h"
#include "pc_support.h"
#include "tests/test_names.h"

using pc_test::report;
using pc_test::Outcome;
using pc_test::run_child;
using pc_test::Child;

namespace {

volatile sig_atomic_t interrupts = 0;  // SIGINTs seen by the child's handler

void count_interrupt(int) { interrupts = interrupts + 1; }

// Each key read, as "n " (and "^C " for every SIGINT that came before it).
std::string read_keys(int count) {
    std::string got;
    for (int i = 0; i < count; ++i) {
        int seen = interrupts;
        int c = pc::dos_getch();
        for (int k = seen; k < interrupts; ++k) got += "^C ";
        got += std::to_string(c) + " ";
    }
    return got;
}

struct ReadCase {
    const char *name;
    std::string fed;         // keys typed ahead with feed_keys
    std::string piped;       // standard input
    int count;               // keys read
    const char *expected;    // what read_keys gives
};

const ReadCase read_cases[] = {
    {"BytesAsTheyStand", "", "a\r\x1b\x7f", 4, "97 13 27 127 "},
    {"ExtendedKey", "", std::string("\0;x", 3), 3, "0 59 120 "},
    {"HighBytes", "", "\x82\xb3", 2, "130 179 "},
    {"FedBeforePiped", "kl", "p", 3, "107 108 112 "},
    {"FedInOrder", std::string("\0H\r", 3), "", 3, "0 72 13 "},
    {"CtrlCAtReadRaisesAndReadsOn", "", "x\x03y", 2, "120 ^C 121 "},
    {"CtrlCFedAtRead", "\x03z", "", 1, "^C 122 "},
    {"CtrlAtIsNotCtrlC", "", std::string("\0\x03q", 3), 3, "0 3 113 "},
    {"ScanCodeZeroThenCtrlC", "", std::string("\0\0\x03q", 4), 3, "0 0 ^C 113 "},
    {"CtrlZIsAKey", "", "\x1a", 1, "26 "},
};

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, GivesKeys) {
    const ReadCase &k = GetParam();
    Child s;
    s.keys = k.piped;
    Outcome r = run_child(s, [&] {
        std::signal(SIGINT, count_interrupt);
        pc::feed_keys(reinterpret_cast<const unsigned char *>(k.fed.data()), static_cast<int>(k.fed.size()));
        report(read_keys(k.count));
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.report, k.expected);
}

INSTANTIATE_TEST_SUITE_P(Pc, Read, testing::ValuesIn(read_cases),
                         TestName());

// ---------------------------------------------------------------------------------------------
// Key test and periodic check
// ---------------------------------------------------------------------------------------------

// A Ctrl-C next in line is acted on by the key test, which then looks at the key behind it.
TEST(KeyTest, CtrlCNextRaisesThenSeesTheRest) {
    Child s;
    s.keys = "\x03y";
    Outcome r = run_child(s, [] {
        std::signal(SIGINT, count_interrupt);
        int hit = pc::kbhit();
        report(std::to_string(interrupts) + " " + std::to_string(hit) + " " + read_keys(1));
        return 0;
    });
    EXPECT_EQ(r.report, "1 1 121 ");
}

// A key test finds the scan code of Ctrl-@ waiting without taking it for Ctrl-C.
TEST(KeyTest, ScanCodeThreeIsNoCtrlC) {
    Child s;
    s.keys = std::string("\0\x03", 2);
    Outcome r = run_child(s, [] {
        std::signal(SIGINT, count_interrupt);
        int first = pc::dos_getch();
        int hit = pc::kbhit();
        report(std::to_string(first) + " " + std::to_string(hit) + " " + read_keys(1));
        return 0;
    });
    EXPECT_EQ(r.report, "0 1 3 ");
}

// At the end of piped input a key test finds no key, again and again, and the run goes on.
TEST(KeyTest, EndOfInputFindsNoKey) {
    Child s;
    s.keys = "a";
    Outcome r = run_child(s, [] {
        std::signal(SIGINT, count_interrupt);
        std::string got = read_keys(1);
        for (int i = 0; i < 3; ++i) got += std::to_string(pc::kbhit());
        report(got + " sigint " + std::to_string(interrupts));
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.report, "97 000 sigint 0");
}

// The periodic check finds a Ctrl-C anywhere among the keys typed ahead; the keys typed
// before it go with it, those after it stay.
TEST(Poll, FindsCtrlCAmongTypedAhead) {
    Child s;
    s.keys = "ab\x03" "cd";
    Outcome r = run_child(s, [] {
        std::signal(SIGINT, count_interrupt);
        pc::poll();
        report(std::to_string(interrupts) + " " + read_keys(2));
        return 0;
    });
    EXPECT_EQ(r.report, "1 99 100 ");
}

// Calls counted together check as often as single calls: once, at the one that would have.
TEST(Poll, CountedCallsCheckAsSingleOnes) {
    Child s;
    Outcome r = run_child(s, [] {
        std::signal(SIGINT, count_interrupt);
        pc::poll();  // call 0 checks, before anything is typed
        const unsigned char ctrl_c = 3;
        pc::feed_keys(&ctrl_c, 1);
        pc::poll(62);  // calls 1 to 62: no check
        std::string got = std::to_string(interrupts);
        pc::poll(2);  // calls 63 and 64: the check of call 64 finds it
        report(got + " " + std::to_string(interrupts));
        return 0;
    });
    EXPECT_EQ(r.report, "0 1");
}

// A scan code 3 among typed-ahead keys is no Ctrl-C; nothing is taken.
TEST(Poll, StepsOverScanCodes) {
    Child s;
    s.keys = std::string("a\0\x03", 3);
    Outcome r = run_child(s, [] {
        std::signal(SIGINT, count_interrupt);
        pc::poll();
        report(std::to_string(interrupts) + " " + read_keys(3));
        return 0;
    });
    EXPECT_EQ(r.report, "0 97 0 3 ");
}

// Key tests in a row with nothing drawn in between wait a little for a key instead of
// spinning: fifty of them wait at least 49 times 1 ms, a lower bound that a slower machine
// only exceeds (a spinning test takes microseconds).
TEST(KeyTest, RepeatedTestWaits) {
    Child s;
    s.keep_stdin_open = true;
    Outcome r = run_child(s, [] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i) pc::kbhit();
        auto took = std::chrono::steady_clock::now() - start;
        report(std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
        return 0;
    });
    EXPECT_GE(std::stol(r.report), 49 * 1000);
}

// ---------------------------------------------------------------------------------------------
// Endings
// ---------------------------------------------------------------------------------------------

struct EndCase {
    const char *name;
    std::string keys;
    bool handler;            // the program installed a SIGINT handler (which exits with 7)
    int status;
};

void exit_seven(int) { _exit(7); }

const EndCase end_cases[] = {
    {"EndOfInputWithoutHandler", "", false, 0},
    {"EndOfInputWithHandler", "", true, 7},
    {"EndAfterKeysWithHandler", "ab", true, 7},
    {"CtrlCWithoutHandler", "\x03", false, 0},
    {"CtrlCWithHandler", "\x03", true, 7},
};

class Ending : public testing::TestWithParam<EndCase> {};

// A key read at the end of the input ends the program as Ctrl-C does: through the
// program's handler, or with status 0 where there is none.
TEST_P(Ending, ReadEndsTheProgram) {
    const EndCase &e = GetParam();
    Child s;
    s.keys = e.keys;
    Outcome r = run_child(s, [&] {
        if (e.handler) std::signal(SIGINT, exit_seven);
        for (int i = 0; i < 10; ++i) pc::dos_getch();
        report("read on");
        return 3;
    });
    EXPECT_EQ(r.status, e.status) << r.out;
    EXPECT_EQ(r.report, "");
}

INSTANTIATE_TEST_SUITE_P(Pc, Ending, testing::ValuesIn(end_cases),
                         TestName());

// An ignored SIGINT ignores Ctrl-C too: the key is dropped and reading goes on.
TEST(Ending, IgnoredCtrlCIsDropped) {
    Child s;
    s.keys = "\x03q";
    Outcome r = run_child(s, [] {
        std::signal(SIGINT, SIG_IGN);
        report(read_keys(1));
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.report, "113 ");
}

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

// Standard descriptors closed when a program starts are opened on /dev/null before main.
// The child runs this test binary again with them closed; report_descriptors below answers.
TEST(Startup, ClosedDescriptorsOnDevNull) {
    Child s;
    Outcome r = run_child(s, [] {
        setenv("PC_TEST_REPORT_FD", std::to_string(fcntl(1, F_DUPFD, 10)).c_str(), 1);
        close(0);
        close(1);
        close(2);
        execl("/proc/self/exe", "test_pc", nullptr);
        return 9;
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "0:null 1:null 2:null\n");
}

// In the run started by the test above (PC_TEST_REPORT_FD set): says what descriptors 0 to 2
// are, before any test runs, and ends there.
const bool report_descriptors = [] {
    const char *fd_text = getenv("PC_TEST_REPORT_FD");
    if (!fd_text) return false;
    struct stat null_st;
    if (stat("/dev/null", &null_st) != 0) _exit(2);
    std::string text;
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat st;
        bool is_null = fstat(fd, &st) == 0 && st.st_rdev == null_st.st_rdev && S_ISCHR(st.st_mode);
        text += std::to_string(fd) + (is_null ? ":null " : ":other ");
    }
    text.back() = '\n';
    bool written = write(atoi(fd_text), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 2);
}();

// The clock: seconds and milliseconds of the calendar time, milliseconds below 1000.
TEST(Clock, SecondsAndMilliseconds) {
    int64_t seconds;
    int millis;
    time_t before = time(nullptr);
    pc::ftime(&seconds, &millis);
    time_t after = time(nullptr);
    // time() may read a coarser clock, a few milliseconds behind: a second boundary between.
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after + 1);
    EXPECT_GE(millis, 0);
    EXPECT_LT(millis, 1000);
}

}  // namespace
