// restore.cpp: putting the terminal back on every way out: the handlers of the signals that
// end a program at once (SIGQUIT, crashes, and any the program handles itself), which may use
// only async-signal-safe calls, and the test-only dump of video memory at exit.
//
// Everything the handler needs (descriptor, saved modes, reset string) is prepared while the
// display starts, so the handler itself only writes, calls tcsetattr and hands the signal on.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "pc/pc.h"

namespace pc::detail {

static constexpr int R_RESET_BYTES = 256;

// The signals that end a program with the terminal still in the display's modes.
static constexpr int r_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT,
                                    SIGSEGV, SIGBUS, SIGFPE,  SIGILL, SIGABRT};

// Restore state, written before any handler is installed and only read by handlers.
static struct {
    int fd = -1;                           // the display's terminal
    termios modes;                         // its modes before the display started
    bool have_modes = false;               // tcgetattr succeeded
    char reset[R_RESET_BYTES];             // leaves the alternate screen, shows the cursor...
    int reset_len = 0;
    volatile sig_atomic_t done = 0;        // restored already (or never needed)
    struct sigaction old[std::size(r_signals)];  // the handlers found, to hand signals on to
    bool installed[std::size(r_signals)] = {};
} rs;

// Saves the modes to put back; called before the display changes them.
void restore_save_modes(int fd) {
    rs.fd = fd;
    rs.have_modes = tcgetattr(fd, &rs.modes) == 0;
}

// Keeps the reset string, cut to R_RESET_BYTES.
void restore_set_reset(const char *reset, int length) {
    if (length > R_RESET_BYTES) length = R_RESET_BYTES;
    std::memcpy(rs.reset, reset, static_cast<size_t>(length));
    rs.reset_len = length;
}

// Async-signal-safe: a write and a tcsetattr.
void restore_terminal() {
    if (rs.done || rs.fd < 0) return;
    rs.done = 1;
    if (rs.reset_len > 0) {
        ssize_t ignored = ::write(rs.fd, rs.reset, static_cast<size_t>(rs.reset_len));
        (void)ignored;
    }
    if (rs.have_modes) tcsetattr(rs.fd, TCSANOW, &rs.modes);
}

// ncurses has restored the terminal itself: the handlers have nothing left to do.
void restore_disarm() { rs.done = 1; }

// Which of r_signals sig is; -1 when none.
static int signal_index(int sig) {
    for (size_t i = 0; i < std::size(r_signals); ++i)
        if (r_signals[i] == sig) return static_cast<int>(i);
    return -1;
}

// Restores the terminal, then gives the signal to the handler found before ours (so the
// sanitizers still report a crash) or to the default action. A fault raised by the
// processor happens again when this returns, now reaching that handler with its own details;
// a signal sent by kill or raise is sent once more.
static void on_signal(int sig, siginfo_t *info, void *) {
    restore_terminal();
    remove_file_at_signal();
    int i = signal_index(sig);
    if (i >= 0) sigaction(sig, &rs.old[i], nullptr);
    bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (fault && info && info->si_code > 0) return;
    raise(sig);  // blocked until this handler returns
}

// Sanitizer runtimes end a program after a report without a signal or exit routines; when
// one is linked in, its death callback restores the terminal too.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

// A signal the program ignores stays ignored; SIGINT is left to a handler of the program's
// own, which the keyboard layer calls for Ctrl-C.
void restore_install() {
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(restore_terminal);
    for (size_t i = 0; i < std::size(r_signals); ++i) {
        if (rs.installed[i]) continue;
        int sig = r_signals[i];
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0) continue;
        bool plain = !(old.sa_flags & SA_SIGINFO);
        if (plain && old.sa_handler == SIG_IGN) continue;
        if (signal_recorder_owns(sig)) continue;  // acted on at a safe point instead
        if (sig == SIGINT && !(plain && old.sa_handler == SIG_DFL)) continue;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = on_signal;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        rs.old[i] = old;
        if (sigaction(sig, &sa, nullptr) == 0) rs.installed[i] = true;
    }
}

// Whether sig's handler is on_signal.
bool restore_owns_signal(int sig) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0) return false;
    return (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_signal;
}

// PC_VIDEO_DUMP=path: the 4000 bytes of video memory go to that file at exit, so end-to-end
// tests can read exact cells, headless or not.
static void dump_video() {
    const char *path = std::getenv("PC_VIDEO_DUMP");
    if (!path || !*path) return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const unsigned char *mem = video_memory();
    ssize_t ignored = ::write(fd, mem, VIDEO_BYTES);
    (void)ignored;
    ::close(fd);
}

// Registered before main, so it runs after every exit routine of the program (the screen
// library's endwin among them) and sees the final screen.
__attribute__((constructor(102))) static void register_dump() { std::atexit(dump_video); }

}  // namespace pc::detail
