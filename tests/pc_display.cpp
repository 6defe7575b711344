// Tests of the display on a pseudo terminal: when it starts (or stays headless), what it sends
// (glyphs, line drawing, colours, only the changed cells, a repaint after a resize), the
// console streams, the terminal put back on every way out, and the video memory dump.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <string>

#include "pc/pc.h"
#include "pc_support.h"
#include "tests/scratch/scratch.h"

using pc_test::Child;
using pc_test::Outcome;
using pc_test::report;
using pc_test::run_child;
using pc_test::screen_row;

namespace {

const std::string ALT_ON = "\x1b[?1049h";    // xterm-256color's smcup
const std::string ALT_OFF = "\x1b[?1049l";   // and rmcup

// A child whose standard output is an 80x25 terminal of type xterm-256color, not headless.
Child shown(const char *locale = "C.UTF-8") {
    Child c;
    c.pty = true;
    c.unset = {"PC_HEADLESS"};
    c.env = {{"TERM", "xterm-256color"}, {"LANG", locale}, {"LC_ALL", locale}};
    return c;
}

// Writes one cell through the BIOS: cursor there, then function 09h.
void put(int row, int col, int ch, int attrib) {
    pc::Regs at = {0x0200, 0, 0, static_cast<uint16_t>(row << 8 | col)};
    pc::int10(at);
    pc::Regs w = {static_cast<uint16_t>(0x0900 | ch), static_cast<uint16_t>(attrib), 1, 0};
    pc::int10(w);
}

// Writes text from row, col on in attribute 7.
void put_text(int row, int col, const std::string &text) {
    for (size_t i = 0; i < text.size(); ++i) put(row, col + static_cast<int>(i), static_cast<unsigned char>(text[i]), 7);
}

// What reached the terminal after the display gave it back.
std::string after_restore(const std::string &tty) {
    size_t at = tty.rfind(ALT_OFF);
    return at == std::string::npos ? "" : tty.substr(at + ALT_OFF.size());
}

// The display gave the terminal back: it left the alternate screen after entering it last.
bool left_alternate_screen(const std::string &tty) {
    size_t on = tty.rfind(ALT_ON), off = tty.rfind(ALT_OFF);
    return on != std::string::npos && off != std::string::npos && off > on;
}

int mode_now() { return pc::detail::display_mode(); }

// ---------------------------------------------------------------------------------------------
// Start
// ---------------------------------------------------------------------------------------------

TEST(Display, ShownOnTerminalAndLastScreenKept) {
    Outcome r = run_child(shown(), [] {
        put_text(3, 0, "last screen");
        put(5, 0, 179, 7);
        report(std::to_string(mode_now()));
        pc::detail::display_update();
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.report, std::to_string(pc::detail::DISPLAY_SHOWN));
    EXPECT_TRUE(left_alternate_screen(r.tty));
    EXPECT_NE(r.tty.find("\u2502"), std::string::npos) << "box line as its glyph";
    EXPECT_TRUE(r.modes_kept);
    // After the restore the screen stays visible: cleared, then 25 plain lines from the top
    // left, the last without a line end and the cursor back at its start, so nothing scrolls.
    std::string last = after_restore(r.tty);
    const std::string home = "\x1b[H\x1b[2J";  // xterm-256color's clear
    ASSERT_NE(last.rfind(home), std::string::npos) << last;
    std::string rows = last.substr(last.rfind(home) + home.size());
    std::string blank_rows;
    for (int i = 0; i < 18; ++i) blank_rows += "\r\n";
    EXPECT_EQ(rows, "\r\n\r\n\r\nlast screen\r\n\r\n\u2502\r\n" + blank_rows + "\r");
}

// Without a Unicode locale box lines go through the terminal's line-drawing set.
TEST(Display, LineDrawingWithoutUnicode) {
    Outcome r = run_child(shown("C"), [] {
        put(0, 0, 218, 7);
        put(0, 1, 196, 7);
        put(1, 0, 130, 7);  // e acute: plain e
        pc::detail::display_update();
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::regex_search(r.tty, std::regex("\x1b\\(0(\x1b\\[[0-9;]*m)?lq")))
        << "corner and line in the line-drawing set";
    EXPECT_EQ(r.tty.find("\u2500"), std::string::npos);
    EXPECT_NE(after_restore(r.tty).find("+-\r\ne"), std::string::npos) << after_restore(r.tty);
}

struct HeadlessCase {
    const char *name;
    bool pty;
    const char *headless;   // PC_HEADLESS, or null for unset
};

const HeadlessCase headless_cases[] = {
    {"ForcedOnTerminal", true, "1"},
    {"NoTerminalAtAll", false, nullptr},
};

class Headless : public testing::TestWithParam<HeadlessCase> {};

// Headless, the terminal is never touched and standard output stays as it is.
TEST_P(Headless, TouchesNoTerminal) {
    const HeadlessCase &h = GetParam();
    Child c = shown();
    c.pty = h.pty;
    c.unset = {"PC_HEADLESS"};
    if (h.headless) c.env.push_back({"PC_HEADLESS", h.headless});
    Outcome r = run_child(c, [] {
        put_text(0, 0, "memory only");
        report(std::to_string(mode_now()) + " " + screen_row(0));
        std::printf("plain\n");
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.report, std::to_string(pc::detail::DISPLAY_HEADLESS) + " memory only");
    EXPECT_EQ(h.pty ? r.tty : r.out, h.pty ? "plain\r\n" : "plain\n");
}

INSTANTIATE_TEST_SUITE_P(Pc, Headless, testing::ValuesIn(headless_cases),
                         [](const testing::TestParamInfo<HeadlessCase> &i) { return std::string(i.param.name); });

struct TermCase {
    const char *name;
    const char *term;       // null: unset
    const char *message;
};

const TermCase term_cases[] = {
    {"Unknown", "nosuchterm", "unknown terminal type \"nosuchterm\""},
    {"Unset", nullptr, "TERM is not set"},
    {"Empty", "", "TERM is not set"},
};

class BadTerm : public testing::TestWithParam<TermCase> {};

// A terminal type that cannot drive the display: a message, status 1, nothing sent.
TEST_P(BadTerm, EndsBeforeDrawing) {
    const TermCase &t = GetParam();
    Child c = shown();
    c.env = {{"LANG", "C.UTF-8"}};
    c.unset = {"PC_HEADLESS", "TERM"};
    if (t.term) c.env.push_back({"TERM", t.term});
    Outcome r = run_child(c, [] {
        put(0, 0, 'x', 7);
        report("drawn");
        return 0;
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(t.message), std::string::npos) << r.out;
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.tty, "");
    EXPECT_TRUE(r.modes_kept);
}

INSTANTIATE_TEST_SUITE_P(Pc, BadTerm, testing::ValuesIn(term_cases),
                         [](const testing::TestParamInfo<TermCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// What is sent
// ---------------------------------------------------------------------------------------------

// Writes a marker straight onto the terminal, between updates, so the test can tell which
// bytes each update sent; a pseudo terminal passes it through untouched.
void mark(const char *marker) {
    ssize_t ignored = write(1, marker, std::strlen(marker));
    (void)ignored;
}

// The bytes the terminal got between two markers; -1 when one is missing.
long between(const std::string &tty, const std::string &from, const std::string &to) {
    size_t a = tty.find(from), b = tty.find(to);
    if (a == std::string::npos || b == std::string::npos || b < a) return -1;
    return static_cast<long>(b - a - from.size());
}

// After a full screen is up, one changed cell costs a few bytes and no change costs none.
TEST(Display, SendsOnlyChangedCells) {
    Outcome r = run_child(shown(), [] {
        for (int row = 0; row < 25; ++row) put_text(row, 0, std::string(79, static_cast<char>('a' + row % 26)));
        pc::detail::display_update();
        mark("<M1>");
        put(12, 40, 'Z', 7);
        pc::detail::display_update();
        mark("<M2>");
        pc::detail::display_update();
        mark("<M3>");
        return 0;
    });
    long one = between(r.tty, "<M1>", "<M2>");
    EXPECT_GT(one, 0);
    EXPECT_LT(one, 20) << r.tty.substr(r.tty.find("<M1>"), 40);
    EXPECT_EQ(between(r.tty, "<M2>", "<M3>"), 0);
}

// A resize repaints everything; a smaller terminal shows the part that fits.
TEST(Display, ResizeRepaints) {
    Outcome r = run_child(shown(), [] {
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 79; ++col) put(row, col, col % 2 ? 196 : 179, 7);  // no runs
        pc::detail::display_update();
        winsize ws = {24, 80, 0, 0};
        ioctl(1, TIOCSWINSZ, &ws);
        mark("<M1>");
        pc::detail::display_update();
        mark("<M2>");
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.out;
    std::string repaint = r.tty.substr(r.tty.find("<M1>"), between(r.tty, "<M1>", "<M2>") + 4);
    long cells = 0;
    for (const char *glyph : {"\u2502", "\u2500"})
        for (size_t at = repaint.find(glyph); at != std::string::npos; at = repaint.find(glyph, at + 1)) ++cells;
    EXPECT_EQ(cells, 24 * 79) << "24 rows that fit, all of them";
}

struct StyleCase {
    const char *name;
    const char *term;
    int attrib;
    const char *pattern;    // a regular expression the terminal output must (or must not) match
    bool present;
};

const StyleCase style_cases[] = {
    {"GreyOnBlackInDefaultColours", "xterm-256color", 0x07, "\x1b\\[(3|4)[0-7]m", false},
    {"BrightGreyIsBoldDefault", "xterm-256color", 0x0F, "\x1b\\[(3|4)[0-7]m", false},
    {"YellowOnBlue", "xterm-256color", 0x1E, "\x1b\\[33m", true},
    {"BlueBackground", "xterm-256color", 0x1E, "\x1b\\[44m", true},
    {"BrightIsBold", "xterm-256color", 0x1E, "\x1b\\[[0-9;]*1[;m]", true},
    {"RedOnBlack", "xterm-256color", 0x04, "\x1b\\[31m", true},
    {"EightColourTerminal", "xterm", 0x1E, "\x1b\\[33m", true},
    {"EightColourBackground", "xterm", 0x1E, "\x1b\\[44m", true},
    {"MonochromeReverse", "vt100", 0x70, "\x1b\\[[0-9;]*7[;m]", true},
};

class Style : public testing::TestWithParam<StyleCase> {};

// Attributes become colours, pair by pair; attribute 7 keeps the terminal's own colours.
TEST_P(Style, AttributeAsColours) {
    const StyleCase &k = GetParam();
    Child c = shown();
    c.env[0].second = k.term;
    Outcome r = run_child(c, [&] {
        put_text(0, 0, "styled");
        for (int col = 0; col < 6; ++col) put(0, col, "styled"[col], k.attrib);
        pc::detail::display_update();
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.out;
    std::string drawn = r.tty.substr(0, r.tty.find("styled") + 6);
    EXPECT_EQ(std::regex_search(drawn, std::regex(k.pattern)), k.present);
}

INSTANTIATE_TEST_SUITE_P(Pc, Style, testing::ValuesIn(style_cases),
                         [](const testing::TestParamInfo<StyleCase> &i) { return std::string(i.param.name); });

// The teletype's bell rings the terminal's.
TEST(Display, BellRings) {
    Outcome r = run_child(shown(), [] {
        pc::Regs bell = {0x0E07, 0, 0, 0};
        pc::int10(bell);
        return 0;
    });
    EXPECT_NE(r.tty.find('\a'), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Keys typed on the terminal
// ---------------------------------------------------------------------------------------------

volatile sig_atomic_t interrupts = 0;  // SIGINTs seen by the child's handler

void count_interrupt(int) { interrupts = interrupts + 1; }

struct TypedCase {
    const char *name;
    std::string typed;       // bytes the terminal sends
    int count;               // keys read
    const char *expected;    // each key read, and ^C for each SIGINT before it
};

const TypedCase typed_cases[] = {
    {"Letter", "a", 1, "97 "},
    {"F1AsDescribed", "\x1bOP", 2, "0 59 "},
    {"EndAsVt220", "\x1b[4~", 2, "0 79 "},
    {"DeleteKey", "\x1b[3~", 2, "0 83 "},
    {"CtrlUpDroppedWhole", "\x1b[1;5Az", 1, "122 "},
    {"AltLetterDroppedWhole", "\x1b" "ab", 1, "98 "},
    {"LoneEsc", "\x1b", 1, "27 "},
    {"EscThenEnter", "\x1b\r", 2, "27 13 "},
    {"Backspace", "\x7f", 1, "8 "},
    {"EnterIsThirteen", "\r", 1, "13 "},
    {"CtrlSpace", std::string("\0", 1), 2, "0 3 "},
    {"CtrlSAndCtrlQAreKeys", "\x13\x11", 2, "19 17 "},
    {"EAcuteAsCp437", "\xc3\xa9", 1, "130 "},
    {"BoxLineAsCp437", "\xe2\x94\x82", 1, "179 "},
    {"EuroDropped", "\xe2\x82\xacx", 1, "120 "},
    {"CtrlCRaises", "\x03y", 1, "^C 121 "},
};

class Typed : public testing::TestWithParam<TypedCase> {};

// Keys from the terminal go through ncurses and the key mapping to PC key bytes.
TEST_P(Typed, GivesPcKeys) {
    const TypedCase &k = GetParam();
    Child c = shown();
    c.typed = k.typed;
    Outcome r = run_child(c, [&] {
        std::signal(SIGINT, count_interrupt);
        mode_now();
        std::string got;
        for (int i = 0; i < k.count; ++i) {
            int seen = interrupts;
            int key = pc::dos_getch();
            for (int n = seen; n < interrupts; ++n) got += "^C ";
            got += std::to_string(key) + " ";
        }
        report(got);
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.report, k.expected);
    EXPECT_TRUE(r.modes_kept);
}

INSTANTIATE_TEST_SUITE_P(Pc, Typed, testing::ValuesIn(typed_cases),
                         [](const testing::TestParamInfo<TypedCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// Console streams
// ---------------------------------------------------------------------------------------------

// While the display is up, standard output on its terminal writes at the BIOS cursor, a
// newline as carriage return and line feed; standard error on a pipe stays a pipe.
TEST(Display, StdoutGoesOnTheScreen) {
    Outcome r = run_child(shown(), [] {
        mode_now();
        std::printf("hello\nworld");
        std::fprintf(stderr, "to the pipe\n");
        int row, col;
        pc::detail::cursor(&row, &col);
        report(screen_row(0) + "|" + screen_row(1) + "|" + std::to_string(row) + "," + std::to_string(col));
        return 0;
    });
    EXPECT_EQ(r.report, "hello|world|1,5");
    EXPECT_EQ(r.out, "to the pipe\n");
    std::string drawn = r.tty.substr(0, r.tty.rfind(ALT_OFF));
    EXPECT_EQ(drawn.find("hello\n"), std::string::npos) << "no newline written behind the display";
}

// After the restore, standard output is the terminal's again.
TEST(Display, StdoutBackAfterRestore) {
    Outcome r = run_child(shown(), [] {
        mode_now();
        pc::detail::display_close();
        std::printf("afterwards\n");
        std::fflush(stdout);
        return 0;
    });
    EXPECT_NE(after_restore(r.tty).find("afterwards\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Restore on every way out
// ---------------------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define PC_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PC_TEST_SANITIZED 1
#endif
#endif
#ifdef PC_TEST_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// SENT_IN_WAIT: another process sends the signal while the program waits for a key;
// SENT_TWICE_STUCK: it sends it twice while the program reaches no safe point.
enum How { RAISE, FAULT, ABORT, EXIT, CTRL_C, END_OF_KEYS, SENT_IN_WAIT, SENT_TWICE_STUCK };

struct EndCase {
    const char *name;
    How how;
    int sig;              // the signal raised, or the one a fault or abort gives
    bool old_handler;     // a handler installed before the display, which exits with 42
    int status;           // expected exit status (128 + signal: killed by it)
    bool last_screen;     // the last screen is printed after the restore
};

const EndCase end_cases[] = {
    {"NormalExit", EXIT, 0, false, 0, true},
    {"CtrlCKey", CTRL_C, 0, false, 0, true},
    {"EndOfKeys", END_OF_KEYS, 0, false, 0, true},
    // Recorded, then acted on in the wait: an ordinary exit with the shell's status.
    {"Sigterm", SENT_IN_WAIT, SIGTERM, false, 128 + SIGTERM, true},
    {"Sighup", SENT_IN_WAIT, SIGHUP, false, 128 + SIGHUP, true},
    {"SigtermRaised", RAISE, SIGTERM, false, 128 + SIGTERM, true},
    // The second one is not kept waiting: the signal's default action, terminal restored.
    {"SigtermTwiceWhileStuck", SENT_TWICE_STUCK, SIGTERM, false, 128 + SIGTERM, false},
    {"Sigquit", RAISE, SIGQUIT, false, 128 + SIGQUIT, false},
    {"SigtermToOldHandler", RAISE, SIGTERM, true, 42, false},
    {"Abort", ABORT, SIGABRT, false, 128 + SIGABRT, false},
    {"SegfaultToOldHandler", FAULT, SIGSEGV, true, 42, false},
    {"SigsegvSent", RAISE, SIGSEGV, false, 128 + SIGSEGV, false},
    {"SigfpeToOldHandler", RAISE, SIGFPE, true, 42, false},
    {"SigbusSent", RAISE, SIGBUS, false, 128 + SIGBUS, false},
    {"SigillSent", RAISE, SIGILL, false, 128 + SIGILL, false},
};

void exit_42(int) {
    static const char msg[] = "old handler";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(42);
}

// Writes to a page that may not be written: a real fault of the processor.
void fault() {
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int *>(page) = 1;
}

// The system call process pid waits in (from /proc), or -1 while it runs or once it is gone.
long waiting_in(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    if (!(f >> nr)) return -1;
    return nr;
}

// Whether sig was sent to process pid and not yet delivered.
bool undelivered(pid_t pid, int sig) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
        unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        if (mask & (1ULL << (sig - 1))) return true;
    }
    return false;
}

// Forks a process that sends sig to the caller once the caller waits in one of the system
// calls, whatever the machine's speed; with twice, again once the first has been delivered
// and the caller waits there again. It gives up when the caller has ended.
void send_in_wait(std::initializer_list<long> calls, int sig, bool twice = false) {
    pid_t target = getpid();
    if (fork() != 0) return;
    auto in_wait = [&] {
        for (;;) {
            if (kill(target, 0) != 0) _exit(0);
            long nr = waiting_in(target);
            for (long c : calls)
                if (nr == c) return;
            usleep(1000);
        }
    };
    in_wait();
    kill(target, sig);
    if (twice) {
        while (undelivered(target, sig)) usleep(1000);
        in_wait();
        kill(target, sig);
    }
    _exit(0);
}

class Restore : public testing::TestWithParam<EndCase> {};

TEST_P(Restore, TerminalPutBack) {
    const EndCase &e = GetParam();
    Child c = shown();
    if (e.how == CTRL_C) c.keys = "\x03";
    c.keep_stdin_open = e.how == SENT_IN_WAIT || e.how == RAISE;
    Outcome r = run_child(c, [&] {
        if (e.old_handler) std::signal(e.sig, exit_42);
        put_text(0, 0, "before the end");
        pc::detail::display_update();
        switch (e.how) {
        case RAISE:
            raise(e.sig);
            pc::dos_getch();  // a recorded signal is acted on here
            break;
        case SENT_IN_WAIT:
            send_in_wait({SYS_ppoll}, e.sig);  // the key wait
            pc::dos_getch();
            break;
        case SENT_TWICE_STUCK:
            send_in_wait({SYS_clock_nanosleep, SYS_nanosleep}, e.sig, true);
            for (;;) {  // no safe point ever: only the second signal's default action ends it
                timespec until = {1000, 0};
                nanosleep(&until, nullptr);
            }
        case FAULT: fault(); break;
        case ABORT: std::abort();
        case CTRL_C:
        case END_OF_KEYS: pc::dos_getch(); break;
        case EXIT: std::exit(0);
        }
        return 3;
    });
    bool sanitizer_reports = sanitized && !e.old_handler &&
                             (e.sig == SIGSEGV || e.sig == SIGBUS || e.sig == SIGFPE);
    if (sanitizer_reports) {
        EXPECT_NE(r.status, 0);
    } else {
        EXPECT_EQ(r.status, e.status) << r.out;
    }
    if (e.old_handler) {
        EXPECT_EQ(r.out, "old handler");
    }
    EXPECT_TRUE(left_alternate_screen(r.tty));
    EXPECT_TRUE(r.modes_kept);
    EXPECT_EQ(after_restore(r.tty).find("before the end") != std::string::npos, e.last_screen);
}

INSTANTIATE_TEST_SUITE_P(Pc, Restore, testing::ValuesIn(end_cases),
                         [](const testing::TestParamInfo<EndCase> &i) { return std::string(i.param.name); });

#ifdef PC_TEST_SANITIZED
// A sanitizer ends the program after its report without a signal or exit routines; its
// death callback puts the terminal back all the same.
TEST(Restore, AfterSanitizerReport) {
    Outcome r = run_child(shown(), [] {
        mode_now();
        int *cells = static_cast<int *>(std::malloc(4 * sizeof(int)));
        volatile int past = 4;
        report(std::to_string(cells[past]));  // one past the end: the sanitizer reports
        return 0;
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("heap-buffer-overflow"), std::string::npos);
    EXPECT_TRUE(left_alternate_screen(r.tty));
    EXPECT_TRUE(r.modes_kept);
}
#endif

// ---------------------------------------------------------------------------------------------
// Video memory dump
// ---------------------------------------------------------------------------------------------

// PC_VIDEO_DUMP names a file that gets the 4000 bytes of video memory at exit, headless too.
TEST(Dump, VideoMemoryAtExit) {
    std::string dump = scratch::path("dump");
    const char *path = dump.c_str();
    Child c;
    c.env = {{"PC_VIDEO_DUMP", path}};
    Outcome r = run_child(c, [] {
        put(0, 0, 'A', 0x1E);
        put(24, 79, 218, 0x70);
        return 0;
    });
    std::ifstream in(path, std::ios::binary);
    std::string mem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(path);
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(mem.size(), 4000u);
    EXPECT_EQ(mem.substr(0, 4), std::string("A\x1e \x07", 4));
    EXPECT_EQ(mem.substr(3998), std::string("\xda\x70", 2));
}

}  // namespace
