// pc.h: the emulated PC that the screen library and the input system stand on: 4000 bytes of
// text-mode video memory, the video BIOS, DOS console input, the clock, files and the console.
// The terminal behind it (ncursesw, or nothing when headless) is private to pc/.
#pragma once

#include <cstdint>

namespace pc {

// ---------------------------------------------------------------------------------------------
// Video: one adapter, one display page (0), 25 rows of 80 cells (character, attribute).
// The display on the terminal starts at the first use of any of these.
// ---------------------------------------------------------------------------------------------

constexpr int VIDEO_BYTES = 4000;

// The memory at segment:offset: video memory when the segment is the current mode's (B800h
// for modes 2 and 3, B000h for mode 7), otherwise null.
unsigned char *far_pointer(unsigned segment, unsigned offset);

// Registers of a BIOS call (AH/AL in ax, BH/BL in bx, CH/CL in cx, DH/DL in dx).
struct Regs {
    uint16_t ax, bx, cx, dx;
};

// Interrupt 10h: functions 02h, 03h, 06h, 07h, 08h, 09h, 0Eh and 0Fh.
void int10(Regs &r);

// ---------------------------------------------------------------------------------------------
// Keyboard: DOS function 08h and a key test. Ctrl-C (3) raises SIGINT when it is read or
// found waiting. At the end of piped key input a read raises SIGINT (exit 0 if unhandled).
// ---------------------------------------------------------------------------------------------

int dos_getch();   // waits for the next key byte (0 then a scan code for extended keys)
int kbhit();       // 1 when a key is waiting; never blocks longer than about 1 ms
void poll();       // periodic check: repaint when due, Ctrl-C among typed-ahead keys

// ---------------------------------------------------------------------------------------------
// Clock.
// ---------------------------------------------------------------------------------------------

// Seconds and milliseconds, as ftime gives them.
void ftime(int64_t *seconds, int *millis);

// ---------------------------------------------------------------------------------------------
// Files: plain descriptor routines, with "CON" as the console (lines from the keyboard,
// echoed on the screen, Ctrl-Z at the start of a line ends it).
// ---------------------------------------------------------------------------------------------

int file_open(const char *name, int flags);     // read-only open; descriptor or -1
int file_close(int fd);
int file_read(int fd, void *dest, unsigned count);  // bytes, 0 at end, -1 on error
// 1 at end of file, 0 short of it, -1 when it cannot tell (a descriptor that cannot seek).
int file_eof(int fd);

// ---------------------------------------------------------------------------------------------
// For tests only.
// ---------------------------------------------------------------------------------------------

void set_video_mode(int mode);     // the mode that function 0Fh reports (3 at start)
unsigned char *video_memory();     // the 4000 bytes, whatever the mode
void feed_keys(const unsigned char *keys, int count);  // keys typed ahead, read before stdin

// ---------------------------------------------------------------------------------------------
// Private to pc/: what the video emulation and the terminal display tell each other.
// ---------------------------------------------------------------------------------------------
namespace detail {
void cursor(int *row, int *col);   // the BIOS cursor of page 0
void display_touch();              // every video call: starts the display once, repaints when due
void bell();                       // the teletype call wrote character 7
}  // namespace detail

}  // namespace pc
