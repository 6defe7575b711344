// keyboard.cpp: placeholder keyboard, clock and display hooks until the terminal layer exists.
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <deque>

#include "pc/pc.h"

namespace pc {

static std::deque<unsigned char> typed;  // keys typed ahead, in order

void feed_keys(const unsigned char *keys, int count) { typed.insert(typed.end(), keys, keys + count); }

// Reads a key byte: typed-ahead keys first, then standard input; Ctrl-C raises SIGINT.
int dos_getch() {
    for (;;) {
        int c;
        if (!typed.empty()) {
            c = typed.front();
            typed.pop_front();
        } else {
            unsigned char b;
            if (::read(0, &b, 1) != 1) {
                raise(SIGINT);
                exit(0);
            }
            c = b;
        }
        if (c == 3) {
            raise(SIGINT);
            continue;
        }
        return c;
    }
}

int kbhit() { return !typed.empty(); }
void poll() {}

void ftime(int64_t *seconds, int *millis) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    *seconds = tv.tv_sec;
    *millis = static_cast<int>(tv.tv_usec / 1000);
}

namespace detail {
void display_touch() {}
void bell() {}
}  // namespace detail

}  // namespace pc
