// files.cpp: descriptor-level file routines of the emulated PC. Plain POSIX files, and the
// console device: "CON" (any case) or /dev/tty, read a line at a time from the keyboard.
#include "pc/pc.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc {

// The names that open the console device rather than a file.
static bool is_console_name(const char *name) {
    return strcasecmp(name, "CON") == 0 || std::strcmp(name, "/dev/tty") == 0;
}

// Whether fd is a directory: it opens for reading, but holds no text.
bool is_directory(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// Opens a file read-only; on Linux there is no end-of-line translation to switch off. A
// directory is no file (EISDIR), as on the PC.
int file_open(const char *name, int flags) {
    (void)flags;
    if (!name) return -1;
    if (is_console_name(name)) return detail::console_open();
    int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && is_directory(fd)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

// Closes a file or a console descriptor.
int file_close(int fd) {
    if (detail::console_is(fd)) return detail::console_close(fd);
    return ::close(fd);
}

// Reads a file, or a line of the console.
int file_read(int fd, void *dest, unsigned count) {
    if (detail::console_is(fd)) return detail::console_read(fd, dest, count);
    return static_cast<int>(::read(fd, dest, count));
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
