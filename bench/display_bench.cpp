// display_bench: what the display costs. A million characters through waddch into a scrolling
// window, 100000 scrolls of a window, and 200 updates of a screen whose every cell changed,
// each timed per operation, with the bytes sent to the terminal meanwhile. Run it on a terminal
// and headless (PC_HEADLESS=1) to see the share the display takes; bench/bench.py does both.
//
// Bytes sent are the process's write() bytes (/proc/self/io) over the timed part: the only
// writer then is ncurses, on its own descriptor. Results go to the file named as the first
// argument, else to standard output once the display has given the terminal back.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "pc/pc.h"
#include "screen/screen.h"

using namespace scr;

// Monotonic time in nanoseconds.
static long long now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The bytes the process has written so far.
static long long bytes_written() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

// One measured stretch: its name, operations, time and terminal bytes.
struct Figure {
    const char *name;
    long ops;
    long long ns;
    long long bytes;
};

// Times body(ops) and the final update that brings the terminal up to date after it.
template <class Body> static Figure measure(const char *name, long ops, Body body) {
    long long b0 = bytes_written(), t0 = now_ns();
    body(ops);
    pc::detail::display_update();
    return {name, ops, now_ns() - t0, bytes_written() - b0};
}

int main(int argc, char **argv) {
    long chars = argc > 2 ? std::atol(argv[2]) : 1000000;
    long scrolls = argc > 3 ? std::atol(argv[3]) : 100000;
    initscr();
    WINDOW *text = newwin(20, 78, 1, 1);
    scrollok(text, 1);
    const char *mode = pc::detail::display_mode() == pc::detail::DISPLAY_SHOWN ? "terminal" : "headless";

    Figure put = measure("waddch", chars, [&](long n) {
        for (long i = 0; i < n; ++i) waddch(text, i % 61 == 60 ? '\n' : 'a' + static_cast<int>(i % 26));
    });
    Figure scroll = measure("wscrl", scrolls, [&](long n) {
        for (long i = 0; i < n; ++i) {
            wscrl(text, 1);
            waddch(text, 'a' + static_cast<int>(i % 26));  // something new each time
        }
    });
    // The worst update: every cell of the screen changed since the last one.
    Figure full = measure("repaint", 200, [&](long n) {
        unsigned char *mem = pc::video_memory();
        for (long i = 0; i < n; ++i) {
            for (int k = 0; k < pc::VIDEO_BYTES; k += 2) mem[k] = static_cast<unsigned char>('A' + (k / 2 + i) % 26);
            pc::detail::display_update();
        }
    });
    endwin();
    pc::detail::display_close();

    FILE *out = argc > 1 && argv[1][0] ? std::fopen(argv[1], "a") : stdout;
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    for (const Figure &f : {put, scroll, full})
        std::fprintf(out, "%-8s %-8s %8ld ops  %8.1f ns/op  %10lld bytes to the terminal (%.2f per op)\n",
                     mode, f.name, f.ops, static_cast<double>(f.ns) / static_cast<double>(f.ops), f.bytes,
                     static_cast<double>(f.bytes) / static_cast<double>(f.ops));
    return 0;
}
