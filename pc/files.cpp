// files.cpp: descriptor-level file routines of the emulated PC. Plain POSIX files, and the
// console device: "CON" (any case) or /dev/tty, read a line at a time from the keyboard.
#include "pc/pc.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

static constexpr int F_SLICE_MS = 20;  // a read that must wait looks at the keyboard this often

// The names that open the console device rather than a file.
static bool is_console_name(const char *name) {
    return strcasecmp(name, "CON") == 0 || std::strcmp(name, "/dev/tty") == 0;
}

// Opens without waiting, whatever the file is: a FIFO's open would otherwise wait for its other
// end, and a device's for a carrier. A directory is refused as no file (EISDIR).
int open_nonblocking(const char *name, int flags, int mode) {
    int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    // Writes may wait for a slow reader as they always could; reads stay non-blocking, and
    // file_read waits for a device or FIFO that has nothing yet in slices it can interrupt.
    if ((flags & O_ACCMODE) != O_RDONLY) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Opens a file read-only; on Linux there is no end-of-line translation to switch off.
int file_open(const char *name, int flags) {
    (void)flags;
    if (!name) return -1;
    if (is_console_name(name)) return detail::console_open();
    return open_nonblocking(name, O_RDONLY, 0);
}

// Closes a file or a console descriptor.
int file_close(int fd) {
    if (detail::console_is(fd)) return detail::console_close(fd);
    return ::close(fd);
}

// Reads a file, or a line of the console. A FIFO or device with nothing to give yet is waited
// for in short slices, each ended by the periodic check, so Ctrl-C and signals still work.
int file_read(int fd, void *dest, unsigned count) {
    if (detail::console_is(fd)) return detail::console_read(fd, dest, count);
    const int saved = errno;  // a wait for data is no failure of the program's
    for (;;) {
        ssize_t n = ::read(fd, dest, count);
        if (n >= 0) errno = saved;
        if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return static_cast<int>(n);
        pollfd p = {fd, POLLIN, 0};
        ::poll(&p, 1, F_SLICE_MS);
        detail::poll_now();
    }
}

// Compares the current offset with the end offset, seeking to the end and back. The console
// is short of its end until Ctrl-Z has ended it. The probing is no failure of the program's:
// errno is kept (a fatal stop's status is the errno of the call that failed).
int file_eof(int fd) {
    if (detail::console_is(fd)) return detail::console_eof(fd);
    const int saved = errno;
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    off_t end = here < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
    bool back = end >= 0 && ::lseek(fd, here, SEEK_SET) >= 0;
    errno = saved;
    if (!back) return -1;
    return here >= end ? 1 : 0;
}

// A pipe, a FIFO or a socket (errno kept).
bool file_is_stream(int fd) {
    const int saved = errno;
    struct stat st;
    bool stream = !detail::console_is(fd) && fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    errno = saved;
    return stream;
}

// How many bytes a write to fd can take without waiting once poll has said there is room: a
// pipe's free part (its buffer less what is unread, less the two pages that may be partly
// used at its ends), at least a page, which the room poll tells of always takes; a page for
// anything else.
static size_t room_for(int fd, const struct stat &st) {
    const long page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    int unread = 0;
    const long size = S_ISFIFO(st.st_mode) ? fcntl(fd, F_GETPIPE_SZ) : -1;
    if (size <= 0 || ioctl(fd, FIONREAD, &unread) != 0) return static_cast<size_t>(page);
    const long room = size - unread - 2 * page;
    return static_cast<size_t>(room > page ? room / page * page : page);
}

size_t file_write(int fd, const void *data, size_t n) {
    const char *p = static_cast<const char *>(data);
    const int saved = errno;
    struct stat st;
    // A regular file, or a device that never waits (/dev/null, /dev/full): written at once.
    const bool at_once = fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && !isatty(fd));
    errno = saved;
    size_t done = 0;
    int64_t idle_since = -1;  // after a signal: when the reader last took something
    unsigned signals = 0;     // the signals counted then
    while (done < n) {
        size_t piece = n - done;
        if (!at_once) {
            pollfd out = {fd, POLLOUT, 0};
            const int ready = ::poll(&out, 1, F_SLICE_MS);
            if (ready < 0 && errno != EINTR) return done;
            if (ready <= 0) {  // no room yet
                const unsigned now = detail::signals_received();
                if (now == 0) continue;  // nobody asked the run to end: the reader may be slow
                const int64_t t = detail::now_ms();
                if (idle_since < 0) {
                    idle_since = t;
                    signals = now;
                } else if (now != signals || t - idle_since >= FILE_GIVE_UP_MS) {
                    errno = EINTR;
                    return done;
                }
                continue;
            }
            // Room, or an error (the reader gone) that the write reports.
            const size_t room = room_for(fd, st);
            if (piece > room) piece = room;
        }
        const ssize_t w = ::write(fd, p + done, piece);
        if (w > 0) {
            done += static_cast<size_t>(w);
            idle_since = -1;
        } else if (w == 0 || (errno != EINTR && errno != EAGAIN)) {
            return done;
        }
    }
    errno = saved;
    return done;
}

}  // namespace pc
