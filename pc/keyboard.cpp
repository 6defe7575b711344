// keyboard.cpp: DOS console input (function 08h and the key test), the clock, and Ctrl-C.
//
// Keys come from one queue, the keys typed ahead, filled from the display's terminal (as PC
// key bytes, see map_key) when standard input is that terminal, otherwise from the bytes of
// standard input as they stand. An extended key is two bytes, 0 and its scan code; a scan
// code is never taken for a control key, so Ctrl-@ (0, 3) is not Ctrl-C.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>

#include "pc/pc.h"

namespace pc {

static constexpr int K_WAIT_MS = 1;          // a repeated key test waits this long for a key
static constexpr unsigned K_POLL_EVERY = 64;  // poll() calls between looks at the clock
static constexpr int K_CHECK_MS = 50;        // the periodic check reads new input this often
static constexpr int K_READ_AHEAD = 4096;    // bytes the periodic check takes from a pipe

// Keyboard state.
static struct {
    std::deque<unsigned char> typed;   // keys typed ahead, oldest first
    bool ended = false;                // standard input has ended: no key can come again
    bool after_zero = false;           // the last byte handed out was an extended key's 0
    bool last_was_test = false;        // the last keyboard call was a key test
    unsigned long test_mark = 0;       // video call count at the end of that key test
    int64_t last_check = -K_CHECK_MS;  // when the periodic check last read input
    bool scan_ahead = true;            // the periodic check finds Ctrl-C among all keys ahead
} kb;

namespace detail {

// Milliseconds of a clock that never goes back, for intervals.
int64_t now_ms() {
    timespec ts;
#ifdef PC_BROWSER
    clock_gettime(CLOCK_MONOTONIC, &ts);  // the browser's clock has no coarse kind
#else
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);  // a few ms of resolution is plenty here
#endif
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace detail

// Keys come from the terminal only when standard input is the display's terminal.
static bool keys_from_terminal() {
    detail::ErrnoKeeper keep;
    static const bool stdin_tty = isatty(0);
    return stdin_tty && detail::display_mode() == detail::DISPLAY_SHOWN;
}

// Waits up to wait_ms (-1: for ever, 0: not at all) for standard input to have something; a
// recorded signal ends the wait.
static bool stdin_ready(int wait_ms) {
    pollfd p = {0, POLLIN, 0};
    if (wait_ms == 0) return ::poll(&p, 1, 0) > 0;
    return detail::wait_for_input(0, wait_ms) != 0;
}

// Takes up to `most` bytes of standard input, waiting up to wait_ms (-1: for ever) for the
// first. Notes the end of the input.
static void fetch_stdin(int wait_ms, int most) {
    detail::ErrnoKeeper keep;
    if (kb.ended) {
        if (wait_ms > 0) usleep(wait_ms * 1000);  // nothing to wait for, but do not spin
        return;
    }
    if (!stdin_ready(wait_ms)) return;
    unsigned char buf[K_READ_AHEAD];
    ssize_t n = ::read(0, buf, static_cast<size_t>(most));
    if (n > 0)
        kb.typed.insert(kb.typed.end(), buf, buf + n);
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        kb.ended = true;
}

// Takes what the terminal has, waiting up to wait_ms for the first key; with all, every key
// already typed.
static void fetch_terminal(int wait_ms, bool all) {
    for (;;) {
        unsigned char buf[2];
        int n = detail::display_keys(wait_ms, buf);
        if (n < 0) {
            kb.ended = true;
            return;
        }
        kb.typed.insert(kb.typed.end(), buf, buf + n);
        if (!all || n == 0) return;
        wait_ms = 0;
    }
}

// Fills the queue with what can be had within wait_ms (a key read: -1, until something).
static void fetch(int wait_ms, bool all) {
    if (detail::console_terminal()) {  // the terminal's lines are the input's: no key comes
        kb.ended = true;
        return;
    }
    if (keys_from_terminal()) {
        fetch_terminal(wait_ms, all);
        return;
    }
    // A key read or test takes one byte, so bytes meant for another reader of a shared
    // standard input stay there; the periodic check must see all typed ahead.
    fetch_stdin(wait_ms, all ? K_READ_AHEAD : 1);
}

// The next byte of the queue; the caller has made sure there is one.
static int take() {
    int c = kb.typed.front();
    kb.typed.pop_front();
    kb.after_zero = !kb.after_zero && c == K_EXTENDED;
    return c;
}

// Keys typed ahead, behind those already waiting.
void feed_keys(const unsigned char *keys, int count) {
    if (count > 0) kb.typed.insert(kb.typed.end(), keys, keys + count);
}

// DOS function 08h: waits for a key; the terminal is brought up to date first.
int dos_getch() {
    kb.last_was_test = false;
    detail::display_update();
    for (;;) {
        check_signal();
        while (kb.typed.empty()) {
            if (kb.ended) detail::input_ended();
            fetch(-1, false);  // a signal ends the wait
            check_signal();
        }
        bool scan_code = kb.after_zero;
        int c = take();
        if (c == K_CTRL_C && !scan_code) {
            detail::interrupt();  // DOS drops the ^C and reads on when the handler returns
            detail::display_update();
            continue;
        }
        return c;
    }
}

// The key test: never waits longer than K_WAIT_MS, and only when called again idle.
int kbhit() {
    check_signal();
    bool idle = kb.last_was_test && !detail::display_drawn_since(kb.test_mark);
    detail::display_update_due();
    for (;;) {
        if (kb.typed.empty()) fetch(idle ? K_WAIT_MS : 0, false);
        if (kb.typed.empty()) break;
        if (kb.after_zero || kb.typed.front() != K_CTRL_C) break;
        take();
        detail::interrupt();
    }
    kb.last_was_test = true;
    kb.test_mark = detail::display_touches();
    return kb.typed.empty() ? 0 : 1;
}

// Finds the first Ctrl-C among the keys typed ahead, stepping over scan codes; -1 if none.
static long find_ctrl_c() {
    bool scan = kb.after_zero;
    for (size_t i = 0; i < kb.typed.size(); ++i) {
        unsigned char c = kb.typed[i];
        if (!scan && c == K_CTRL_C) return static_cast<long>(i);
        scan = !scan && c == K_EXTENDED;
    }
    return -1;
}

// Long runs read no keys, so this is where a Ctrl-C typed during one is noticed; the keys
// before it were typed for the run it stops, and go with it.
// Reading the clock costs more than a parse step; every 64th call is soon enough, for a
// recorded signal too.
static unsigned poll_calls;

void poll() {
    if (poll_calls++ % K_POLL_EVERY == 0) detail::poll_now();
}

void poll(unsigned calls) {
    unsigned to_check = (K_POLL_EVERY - poll_calls % K_POLL_EVERY) % K_POLL_EVERY;  // calls before the next check
    poll_calls += calls;
    if (to_check < calls) detail::poll_now();
}

// The periodic check: repaint when due, new keys now and then, Ctrl-C among them.
void detail::poll_now() {
    check_signal();
    detail::display_update_due();
    int64_t now = detail::now_ms();
    if (now - kb.last_check >= K_CHECK_MS) {
        kb.last_check = now;
        if (kb.scan_ahead || kb.typed.empty()) fetch(0, kb.scan_ahead);
    }
    // Keys ahead that later pauses read in order: only a Ctrl-C that is the next key counts.
    long at = kb.scan_ahead ? find_ctrl_c()
                            : (!kb.typed.empty() && !kb.after_zero && kb.typed.front() == K_CTRL_C ? 0 : -1);
    if (at < 0) return;
    kb.typed.erase(kb.typed.begin(), kb.typed.begin() + at + 1);
    kb.after_zero = false;
    detail::interrupt();
}

// Whether the periodic check looks for Ctrl-C among all keys typed ahead, or only at the next.
void set_poll_scans_ahead(bool all) { kb.scan_ahead = all; }

// The calendar time as seconds and milliseconds.
void ftime(int64_t *seconds, int *millis) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *seconds = ts.tv_sec;
    *millis = static_cast<int>(ts.tv_nsec / 1000000);
}

// Descriptors 0, 1 and 2 closed at start are opened on /dev/null, so that no file the
// program opens later becomes its standard input or output by accident. All three are opened
// for reading only: a write to a closed standard output still fails (EBADF) and is reported,
// instead of vanishing into /dev/null.
__attribute__((constructor(101))) static void open_standard_descriptors() {
    detail::ErrnoKeeper keep;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int got = ::open("/dev/null", O_RDONLY);
        if (got >= 0 && got != fd) {
            dup2(got, fd);
            ::close(got);
        }
    }
}

}  // namespace pc
