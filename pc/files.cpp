// files.cpp: descriptor-level file routines of the emulated PC.
// Plain POSIX files; the console device "CON" is added by the keyboard layer.
#include "pc/pc.h"

#include <fcntl.h>
#include <unistd.h>

namespace pc {

// Opens a file read-only; on Linux there is no end-of-line translation to switch off.
int file_open(const char *name, int flags) {
    (void)flags;
    return ::open(name, O_RDONLY);
}

int file_close(int fd) { return ::close(fd); }

int file_read(int fd, void *dest, unsigned count) {
    return static_cast<int>(::read(fd, dest, count));
}

// Compares the current offset with the end offset, seeking to the end and back.
int file_eof(int fd) {
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) return -1;
    if (::lseek(fd, here, SEEK_SET) < 0) return -1;
    return here >= end ? 1 : 0;
}

}  // namespace pc
