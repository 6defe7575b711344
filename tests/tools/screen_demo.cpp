// screen_demo: a small full-screen program for the real-terminal tests. It opens three framed
// windows, reads keys in cbreak mode with echo until Enter, then one line in cooked mode, and
// writes what it read, one item a line, to the file named on its command line:
//   pid N          at start, so a test can send it signals
//   key N          each cbreak key as wgetch returned it (F1 is -197)
//   line TEXT      the cooked line, without its newline
//   interrupt      its own SIGINT handler ran (Ctrl-C), after which it exits with status 0
//   done           the end of a normal run (status 0)
// In cbreak mode the key ! makes it crash: a write to a page that may not be written.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/screen.h"

using namespace scr;

static FILE *record;  // the file of what was read

// Windows live as long as the program, as they do in the screen library's users; a leak
// checker is told so.
extern "C" const char *__lsan_default_suppressions() { return "leak:scr::newwin\n"; }

// Appends one item to the record, at once, so a test sees it even if the program dies.
__attribute__((format(printf, 1, 2))) static void note(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vfprintf(record, format, ap);
    va_end(ap);
    std::fflush(record);
}

// Ctrl-C: noted, then a normal exit, which restores the terminal.
static void on_interrupt(int) {
    note("interrupt\n");
    std::exit(0);
}

// A framed window with a title; returns the window inside the frame.
static WINDOW *framed(int rows, int cols, int top, int left, const char *title) {
    WINDOW *outer = newwin(rows, cols, top, left);
    box(outer, 179, 196);
    wmove(outer, 0, 2);
    wprintw(outer, "%s", title);
    WINDOW *inner = newwin(rows - 2, cols - 2, top + 1, left + 1);
    scrollok(inner, 1);
    return inner;
}

// Writes to a page that may not be written: a real fault of the processor.
static void crash() {
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int *>(page) = 1;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: screen_demo RECORD-FILE\n");
        return 2;
    }
    record = std::fopen(argv[1], "w");
    if (!record) {
        std::perror(argv[1]);
        return 2;
    }
    note("pid %d\n", static_cast<int>(getpid()));
    std::signal(SIGINT, on_interrupt);

    initscr();
    nosave();
    WINDOW *keys = framed(12, 40, 0, 0, "[keys]");
    WINDOW *lines = framed(12, 40, 0, 40, "[lines]");
    WINDOW *log = framed(13, 80, 12, 0, "[log]");
    wprintw(log, "cbreak: keys echoed until Enter; then a cooked line\n");
    wprintw(lines, "\xC4\xC4 box \xB3 lines \xC4\xC4\n");

    cbreak();
    echo();
    for (;;) {
        int c = wgetch(keys);
        note("key %d\n", c);
        wprintw(log, "key %d\n", c);
        if (c == '!') crash();
        if (c == 10 || c == 13) break;
    }

    nocbreak();
    wprintw(lines, "> ");
    std::string line;
    for (int c = wgetch(lines); c != 10 && c != 13; c = wgetch(lines)) line.push_back(static_cast<char>(c));
    note("line %s\n", line.c_str());
    wprintw(log, "line [%s]\n", line.c_str());
    note("done\n");
    endwin();
    return 0;
}
