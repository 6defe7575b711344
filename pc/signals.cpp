// signals.cpp: SIGINT, SIGTERM and SIGHUP as the program sees them: their handlers only record
// the signal, and the program acts on it at a safe point (a key read or test, the periodic
// check), where a shutdown can use the ordinary library: a handler that closed the log itself
// could wait for ever on the stream lock of the write it interrupted, or cut a line in half.
//
// The handlers are installed without SA_RESTART, so a wait for a key returns at once when a
// signal comes, and the wait acts on it.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "pc/pc.h"

namespace pc {

// Recorder state, written by the handler and read at safe points.
static struct {
    volatile sig_atomic_t pending = 0;   // the signal recorded and not yet acted on, or 0
    volatile sig_atomic_t outside = 0;   // it was sent by another process
    void (*routine)(int) = nullptr;      // the program's shutdown routine, or none
    // Signals recorded so far, acted on or not: read by file_write in any thread.
    std::atomic<unsigned> received{0};
    // A file to remove when a signal ends the program by its default action.
    char remove_path[4096];
    volatile sig_atomic_t remove_set = 0;
} sg;

static_assert(std::atomic<unsigned>::is_always_lock_free);  // so the handler may count

// The recorder. A signal of the program's own (raise, the q command) is just recorded; a
// second one from outside while the first still waits means the program is not reaching its
// safe points, so it gets the default action, after the terminal is put back.
static void record(int sig, siginfo_t *info, void *) {
    bool from_outside = !info || info->si_pid != getpid();
    sg.received.fetch_add(1, std::memory_order_relaxed);
    if (sg.pending && sg.outside && from_outside) {
        detail::restore_terminal();
        detail::remove_file_at_signal();
        signal(sig, SIG_DFL);
        raise(sig);  // blocked until this handler returns
        return;
    }
    // SIGTERM and SIGHUP end with their own status; a later SIGINT does not replace them.
    if (!sg.pending || sig != SIGINT) {
        sg.pending = sig;
        sg.outside = from_outside;
    }
}

// Makes record the handler of sig: no SA_RESTART, the three signals blocked while it runs.
static void catch_signal(int sig) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = record;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGHUP);
    sigaction(sig, &sa, nullptr);
}

namespace detail {

// Whether sig's handler is record.
bool signal_recorder_owns(int sig) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) != 0) return false;
    return (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == record;
}

// Whether a signal waits to be acted on.
bool signal_pending() { return sg.pending != 0; }

unsigned signals_received() { return sg.received.load(std::memory_order_relaxed); }

// Async-signal-safe: an unlink.
void remove_file_at_signal() {
    if (sg.remove_set) unlink(sg.remove_path);
}

// Whether sig has its default action (the program neither handles nor ignores it).
static bool has_default_action(int sig) {
    struct sigaction old;
    return sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
}

// SIGTERM and SIGHUP are recorded unless the program handles or ignores them itself. SIGPIPE (a
// FIFO's reader gone) and SIGXFSZ (a file size limit) are ignored, so that the write fails with
// EPIPE or EFBIG and is reported like any failed write, instead of ending the program with the
// terminal left in the display's modes.
void signals_install() {
    for (int sig : {SIGTERM, SIGHUP})
        if (has_default_action(sig)) catch_signal(sig);
    for (int sig : {SIGPIPE, SIGXFSZ})
        if (has_default_action(sig)) signal(sig, SIG_IGN);
}

int wait_for_input(int fd, int wait_ms) {
    pollfd p = {fd, POLLIN, 0};
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    int ready = 0;
    if (!signal_pending()) {
        timespec ts = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
        ready = ppoll(&p, 1, wait_ms < 0 ? nullptr : &ts, &old);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ready > 0 ? p.revents : 0;
}

// Whether SIGINT has a handler of the program's own (neither the restore handler nor the
// recorder is one); tells in *ignored whether the program ignores it.
static bool program_handles_sigint(bool *ignored) {
    struct sigaction sa;
    sigaction(SIGINT, nullptr, &sa);
    bool plain = !(sa.sa_flags & SA_SIGINFO);
    *ignored = plain && sa.sa_handler == SIG_IGN;
    if (plain && (sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN)) return false;
    return !restore_owns_signal(SIGINT) && !signal_recorder_owns(SIGINT);
}

// Ctrl-C is synchronous, so the routine or handler never lands inside a half-written line.
// Without either, Ctrl-C ends the program normally, with status 0, so the terminal is restored
// on the way out.
void interrupt() {
    if (sg.routine) {
        sg.routine(SIGINT);
        return;
    }
    bool ignored;
    if (program_handles_sigint(&ignored))
        raise(SIGINT);
    else if (!ignored)
        std::exit(0);
}

// No key can come again: the program ends as Ctrl-C ends it.
void input_ended() {
    interrupt();
    std::exit(0);  // a routine or handler that returns cannot be given a key either
}

}  // namespace detail

void remove_on_signal(const char *path) {
    sg.remove_set = 0;
    if (!path || std::strlen(path) >= sizeof sg.remove_path) return;
    std::strcpy(sg.remove_path, path);
    sg.remove_set = 1;
}

// Names the routine; SIGINT is recorded while there is one and has its default action back
// when there is none.
void set_interrupt(void (*routine)(int sig)) {
    sg.routine = routine;
    if (routine)
        catch_signal(SIGINT);
    else if (detail::signal_recorder_owns(SIGINT))
        signal(SIGINT, SIG_DFL);
}

// Acts on a recorded signal: the program's routine, else SIGINT as Ctrl-C and the others as
// an exit with the status a shell gives a program the signal ended.
void check_signal() {
    int sig = sg.pending;
    if (!sig) return;
    sg.pending = 0;
    sg.outside = 0;
    if (sg.routine)
        sg.routine(sig);
    else if (sig == SIGINT)
        detail::interrupt();
    else
        std::exit(128 + sig);
}

}  // namespace pc
