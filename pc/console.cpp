// console.cpp: the DOS console: standard output and error shown on the emulated screen while
// the display is up, and the console device "CON", read a line at a time from the keyboard.
//
// Text for the console goes through the teletype call (interrupt 10h, function 0Eh) at the
// BIOS cursor, as DOS writes it: a newline becomes carriage return and line feed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/pc.h"

namespace pc::detail {

// ---------------------------------------------------------------------------------------------
// Console streams
// ---------------------------------------------------------------------------------------------

// One character through the teletype.
static void teletype(unsigned char c) {
    Regs r = {static_cast<uint16_t>(0x0E00 | c), 0, 0, 0};
    int10(r);
}

// Writes text as DOS shows it on the console.
static void console_text(const char *buf, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        if (c == '\n') teletype('\r');
        teletype(c);
    }
}

#ifndef PC_BROWSER  // a page's console streams are the browser back end's (browser.cpp)
// The real streams while stdout and stderr are the console's, else null.
static struct {
    FILE *real_out = nullptr;     // stdout as it was
    FILE *real_err = nullptr;     // stderr as it was
} cs;

// The write routine of the console streams.
static ssize_t console_write(void *, const char *buf, size_t size) {
    console_text(buf, size);
    return static_cast<ssize_t>(size);
}

// Whether descriptor fd is the same terminal as terminal_fd.
static bool same_terminal(int fd, int terminal_fd) {
    struct stat a, b;
    if (!isatty(fd) || fstat(fd, &a) != 0 || fstat(terminal_fd, &b) != 0) return false;
    return a.st_rdev == b.st_rdev;
}

// An unbuffered stream whose writes go to the teletype, or null.
static FILE *console_stream() {
    cookie_io_functions_t io = {nullptr, console_write, nullptr, nullptr};
    FILE *f = fopencookie(nullptr, "w", io);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

// glibc lets stdout and stderr be set like any variable; every printf of the program then
// reaches the screen instead of writing behind the display's back.
void console_attach(int terminal_fd) {
    if (same_terminal(1, terminal_fd)) {
        std::fflush(stdout);
        if (FILE *f = console_stream()) {
            cs.real_out = stdout;
            stdout = f;
        }
    }
    if (same_terminal(2, terminal_fd)) {
        std::fflush(stderr);
        if (FILE *f = console_stream()) {
            cs.real_err = stderr;
            stderr = f;
        }
    }
}

// Flushes the console streams onto the screen, then puts the real streams back.
void console_detach() {
    if (cs.real_out) {
        std::fflush(stdout);
        stdout = cs.real_out;
        cs.real_out = nullptr;
    }
    if (cs.real_err) {
        std::fflush(stderr);
        stderr = cs.real_err;
        cs.real_err = nullptr;
    }
}

#endif  // PC_BROWSER

// ---------------------------------------------------------------------------------------------
// The console device
// ---------------------------------------------------------------------------------------------

static constexpr int C_LINE_BYTES = 256;    // a line and its newline
static constexpr int C_MAX_OPEN = 8;        // console descriptors open at once
static constexpr int C_BELL = 7;

// One open console descriptor; the descriptor itself is /dev/null, held so its number
// stays taken.
struct ConsoleFd {
    int fd = -1;                   // the descriptor, -1 when the slot is free
    bool ended = false;            // Ctrl-Z at the start of a line was read
};

// Console device state: the open descriptors and the line being handed out.
static struct {
    ConsoleFd open[C_MAX_OPEN];
    char line[C_LINE_BYTES];       // the line read, its newline included
    int len = 0;                   // bytes in line
    int pos = 0;                   // next byte of line to hand out
    void (*echo)(int c) = nullptr; // where typed characters are echoed; null: the teletype
    bool terminal = false;         // lines come from the terminal itself (set_console_terminal)
} con;

// The slot of a console descriptor, or null.
static ConsoleFd *slot(int fd) {
    if (fd < 0) return nullptr;
    for (auto &s : con.open)
        if (s.fd == fd) return &s;
    return nullptr;
}

// Whether fd is a console descriptor.
bool console_is(int fd) { return slot(fd) != nullptr; }

bool console_terminal() { return con.terminal; }

// A console descriptor in a free slot; -1 when none is left or /dev/null (the terminal, when
// lines come from it) cannot be opened.
int console_open() {
    for (auto &s : con.open) {
        if (s.fd >= 0) continue;
        int fd = con.terminal ? ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NONBLOCK)
                              : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        s.fd = fd;
        s.ended = false;
        return fd;
    }
    return -1;
}

// Frees the slot and the descriptor.
int console_close(int fd) {
    ConsoleFd *s = slot(fd);
    if (!s) return -1;
    s->fd = -1;
    return ::close(fd);
}

// Echoes text where the program wants it, or at the BIOS cursor.
static void echo(const char *text) {
    if (!con.echo) {
        console_text(text, std::strlen(text));
        return;
    }
    for (const char *p = text; *p; ++p) con.echo(static_cast<unsigned char>(*p));
}

// Reads one line from the keyboard into con.line, echoed, with the editing the DOS line
// input offers: backspace takes back a character, Esc starts the line again. Returns false
// when Ctrl-Z starts the line: the end of the console's input.
static bool read_line() {
    con.len = con.pos = 0;
    for (;;) {
        int c = dos_getch();
        if (c == K_EXTENDED) {  // an extended key: it has no place in a line
            dos_getch();
            continue;
        }
        if (c == K_ENTER || c == K_LINE_FEED) {  // a line feed ends piped lines
            echo("\n");
            con.line[con.len++] = '\n';
            return true;
        }
        if (c == K_CTRL_Z && con.len == 0) {
            echo("^Z\n");
            return false;
        }
        if (c == K_BACKSPACE) {
            if (con.len > 0) {
                --con.len;
                echo("\b \b");
            }
        } else if (c == K_ESC) {
            con.len = 0;
            echo("\\\n");
        } else if (c == K_CTRL_Z || con.len >= C_LINE_BYTES - 1) {
            teletype(C_BELL);  // only at the start of a line does Ctrl-Z mean anything
        } else {
            con.line[con.len++] = static_cast<char>(c);
            const char text[2] = {static_cast<char>(c), 0};
            echo(text);
        }
    }
}

// A line as the terminal gives it, edited and ended by the terminal's own rules; the wait for
// it ends for a signal, which is acted on.
static int terminal_read(ConsoleFd &s, void *dest, unsigned count) {
    for (;;) {
        ssize_t n = ::read(s.fd, dest, count);
        if (n == 0) s.ended = true;
        if (n >= 0) return static_cast<int>(n);
        if (errno != EAGAIN && errno != EINTR) return -1;
        wait_for_input(s.fd, -1);
        poll_now();
    }
}

// Up to count bytes of the current line, reading a new one when it is used up; 0 at the end.
int console_read(int fd, void *dest, unsigned count) {
    ConsoleFd *s = slot(fd);
    if (!s) return -1;
    if (s->ended || count == 0) return 0;
    if (con.terminal) return terminal_read(*s, dest, count);
    if (con.pos >= con.len && !read_line()) {
        s->ended = true;
        return 0;
    }
    unsigned n = static_cast<unsigned>(con.len - con.pos);
    if (n > count) n = count;
    std::memcpy(dest, con.line + con.pos, n);
    con.pos += static_cast<int>(n);
    return static_cast<int>(n);
}

// 1 once Ctrl-Z has ended the console, 0 before: the reader keeps asking for lines.
int console_eof(int fd) {
    ConsoleFd *s = slot(fd);
    return s && s->ended ? 1 : 0;
}

}  // namespace pc::detail

namespace pc {

// The console's echo goes to routine from now on (null: the teletype).
void set_console_echo(void (*routine)(int c)) { detail::con.echo = routine; }

void set_console_terminal(bool on) { detail::con.terminal = on; }

}  // namespace pc
