// files.cpp: descriptor-level file routines of the emulated PC. Plain POSIX files, and the
// console device: "CON" (any case) or /dev/tty, read a line at a time from the keyboard.
#include "pc/pc.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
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
    for (;;) {
        ssize_t n = ::read(fd, dest, count);
        if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return static_cast<int>(n);
        pollfd p = {fd, POLLIN, 0};
        ::poll(&p, 1, F_SLICE_MS);
        detail::poll_now();
    }
}

// Compares the current offset with the end offset, seeking to the end and back. The console
// is short of its end until Ctrl-Z has ended it.
int file_eof(int fd) {
    if (detail::console_is(fd)) return detail::console_eof(fd);
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) return -1;
    if (::lseek(fd, here, SEEK_SET) < 0) return -1;
    return here >= end ? 1 : 0;
}

}  // namespace pc
