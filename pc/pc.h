// pc.h: the emulated PC that the screen library and the input system stand on: 4000 bytes of
// text-mode video memory, the video BIOS, DOS console input, the clock, files and the console.
// The terminal behind it (ncursesw, or nothing when headless) is private to pc/.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace pc {

// ---------------------------------------------------------------------------------------------
// Video: one adapter, one display page (0), ROWS rows of COLS cells (character, attribute).
// The display on the terminal starts at the first use of any of these.
// ---------------------------------------------------------------------------------------------

constexpr int ROWS = 25;                     // text rows of the screen
constexpr int COLS = 80;                     // text columns of the screen
constexpr int VIDEO_BYTES = ROWS * COLS * 2; // 4000: each cell a character and an attribute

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

// Key bytes as function 08h gives them, and the scan codes that follow the 0 of an extended
// key. The values are the PC's; the keyboard, the console, the screen's input and the
// debugging environment's dialogue name keys by these.
enum Key : int {
    K_EXTENDED = 0,    // an extended key's first byte (Ctrl-@ too, with scan code 3)
    K_CTRL_A = 1,
    K_CTRL_B = 2,
    K_CTRL_C = 3,      // raises SIGINT, unless it is a scan code
    K_BACKSPACE = 8,
    K_LINE_FEED = 10,  // Enter, once the screen's newline mode has made it of CR
    K_ENTER = 13,      // what the Enter key sends
    K_CTRL_Z = 26,     // end of input
    K_ESC = 27,
    K_DELETE = 127,    // the Backspace key of most terminals

    SCAN_CTRL_AT = 3,  // Ctrl-@ (Ctrl-Space)
    SCAN_F1 = 59, SCAN_F2 = 60, SCAN_F3 = 61, SCAN_F4 = 62, SCAN_F5 = 63,
    SCAN_F6 = 64, SCAN_F7 = 65, SCAN_F8 = 66, SCAN_F9 = 67, SCAN_F10 = 68,
    SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77,
    SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83,
    SCAN_F11 = 133, SCAN_F12 = 134,
};

int dos_getch();   // waits for the next key byte (0 then a scan code for extended keys)
int kbhit();       // 1 when a key is waiting; never blocks longer than about 1 ms
// Periodic check, cheap enough for every step of a long run: every 64th call acts on a
// recorded signal, repaints when due and looks for Ctrl-C among typed-ahead keys.
void poll();
// That many calls of poll at once (a caller that counts its steps first): one check, when any
// of them would have made one.
void poll(unsigned calls);
// What the periodic check takes for a Ctrl-C: one anywhere among the keys typed ahead (true, the
// default: a run that reads no keys), or, as a key test does, only one that is the next key
// (false: the keys ahead are commands that later pauses read in order).
void set_poll_scans_ahead(bool all);

// ---------------------------------------------------------------------------------------------
// Signals. SIGINT (once set_interrupt has named a routine), SIGTERM and SIGHUP (from the
// display's start) only record themselves; they interrupt a wait for a key, and the program
// acts on them at its safe points: key reads and tests, poll() and check_signal(). A second
// one sent from outside before the first was acted on ends the program at once, with the
// terminal restored, as the signal's default action does.
// ---------------------------------------------------------------------------------------------

// The program's routine for Ctrl-C and recorded signals, given the signal number: it shuts
// down and exits. Null: Ctrl-C is left to a SIGINT handler of the program's own (or exits
// with status 0), SIGINT gets its default action back, and SIGTERM or SIGHUP exit with 128+N.
void set_interrupt(void (*routine)(int sig));
void check_signal();  // a safe point: acts on a recorded signal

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
// Bytes, 0 at end, -1 on error; a FIFO or device with nothing yet is waited for, Ctrl-C and
// signals checked meanwhile.
int file_read(int fd, void *dest, unsigned count);
// 1 at end of file, 0 short of it, -1 when it cannot tell (a descriptor that cannot seek).
int file_eof(int fd);
// Whether fd is a pipe, a FIFO or a socket: only a read of 0 bytes is its end, and a short
// read is only what has arrived so far.
bool file_is_stream(int fd);
// write(2) until all n bytes are written, through partial writes and signals, from any thread;
// the count written, short of n only on a failure (errno tells). A regular file is written
// at once. Anything else (a FIFO, a pipe, a terminal, a socket) stalls when its reader stops:
// it is written in pieces that fit once poll says there is room, so that the wait for room is
// never stuck in a write. Once a signal has been recorded (the run is ending), a reader that
// takes nothing for FILE_GIVE_UP_MS, or a further signal, ends the write with EINTR.
size_t file_write(int fd, const void *data, size_t n);
constexpr int FILE_GIVE_UP_MS = 1000;
// A file to remove should a signal end the program by its default action (a temporary file
// being written); null for none. The name is copied.
void remove_on_signal(const char *path);
// Where the console echoes a line being typed: each character goes to routine (a newline at
// the line's end, backspace, blank, backspace to take one back) instead of the teletype at
// the BIOS cursor, so a program can keep the echo inside a window of its own. Null: the
// teletype again.
void set_console_echo(void (*routine)(int c));
// For a run that reads no keys: the console device ("CON", /dev/tty) opens the terminal
// itself, read a line at a time as the terminal edits it, its end of input the terminal's own
// (Ctrl-D at the start of a line), and the keyboard is never read (it would take those lines).
// Off: lines typed as keys, ended by Ctrl-Z.
void set_console_terminal(bool on);

// open(2) that never waits (a FIFO without its other end, a device): a FIFO with no writer
// reads as empty, one with no reader can't be opened for writing (ENXIO); a directory is
// refused (EISDIR). Reads stay non-blocking. Descriptor or -1 with errno.
int open_nonblocking(const char *name, int flags, int mode);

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
// Keeps errno as it was across the platform's own calls: what they probe (isatty, ioctl, the
// terminal's description, the key reads) is no failure of the program's, and dbg_fatal
// reports the error number of the program's last failed call.
class ErrnoKeeper {
  public:
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }
    ErrnoKeeper(const ErrnoKeeper &) = delete;
    ErrnoKeeper &operator=(const ErrnoKeeper &) = delete;

  private:
    int saved_;
};

void cursor(int *row, int *col);   // the BIOS cursor of page 0
void display_touch();              // every video call: starts the display once, repaints when due
void bell();                       // the teletype call wrote character 7

// How the display runs: not yet decided, in memory only, on a terminal, or shut down.
enum DisplayMode { DISPLAY_NONE, DISPLAY_HEADLESS, DISPLAY_SHOWN, DISPLAY_CLOSED };
DisplayMode display_mode();        // starts the display first if it has not started
void display_update();             // brings the terminal up to date now (key reads, exit)
void display_update_due();         // the same once 50 ms have passed since the last update
bool display_drawn_since(unsigned long mark);  // a video call came after this touch count
unsigned long display_touches();   // count of video calls so far
// Waits up to wait_ms (-1: for ever) for keys typed on the display's terminal and stores
// them, as PC key bytes, at out (room for 2). Returns the byte count, -1 when the
// terminal can give no more keys (hung up).
int display_keys(int wait_ms, unsigned char *out);
void display_close();              // exit path: flush the console, restore, print last screen

// The terminal key (wide character, or ncurses key code when is_code) as PC key bytes in
// out[0..1]: 1 byte for a character, 2 (0 and the scan code) for an extended key, 0 when the
// PC has no code for it.
int map_key(bool is_code, unsigned key, unsigned char out[2]);
// A key sequence that ncurses left undecoded (the text after Esc) as PC key bytes, as above.
int map_sequence(const char *seq, unsigned char out[2]);

// Code page 437: the Unicode glyph of a byte (0 shows as a blank), the byte of a Unicode
// character (-1 when it has none), and a plain-ASCII stand-in for terminals without Unicode.
unsigned cp437_to_unicode(unsigned char c);
int cp437_from_unicode(unsigned wc);
char cp437_to_ascii(unsigned char c);

// Signal-safe restore of the display's terminal: its modes are saved before the display
// changes them, the reset string is prepared once the terminal type is known; then
// restore_terminal() writes the string and puts the modes back, once (a flag makes later
// calls harmless). restore_disarm() marks it done when ncurses has restored the terminal.
void restore_save_modes(int fd);
void restore_set_reset(const char *reset, int length);
void restore_terminal();
void restore_disarm();
void poll_now();                   // the periodic check's work, at once
void restore_install();            // handlers for SIGQUIT, crashes, and signals not recorded
bool restore_owns_signal(int sig); // the signal's handler is the restore handler

int64_t now_ms();                  // a monotonic clock in milliseconds

// Ctrl-C as DOS handles it: the program's routine or SIGINT handler, or an exit with status 0.
void interrupt();
void signals_install();            // the recorders of SIGTERM and SIGHUP, at the display's start
bool signal_recorder_owns(int sig);  // sig's handler is the recorder
bool signal_pending();             // a signal is recorded and not yet acted on
unsigned signals_received();       // signals recorded so far, acted on or not (any thread)
void remove_file_at_signal();      // removes remove_on_signal's file (async-signal-safe)
// Waits up to wait_ms (-1: for ever) for input on fd, or until a signal is recorded: the
// recorded signals are unblocked only inside ppoll, so one that comes just before the wait
// ends it too. Poll's revents for fd; 0 when the time ran out or a signal came.
int wait_for_input(int fd, int wait_ms);
// The end of piped key input at a key read: SIGINT if handled, then exit with status 0.
[[noreturn]] void input_ended();

// Console streams: stdout and stderr that are the display's terminal write to the teletype.
void console_attach(int terminal_fd);
void console_detach();             // flushes them and puts the real streams back
// The console device: "CON" (and /dev/tty) open as a descriptor read a line at a time.
bool console_is(int fd);
int console_open();
int console_close(int fd);
int console_read(int fd, void *dest, unsigned count);
int console_eof(int fd);
bool console_terminal();           // set_console_terminal is on: no key is ever read
}  // namespace detail

}  // namespace pc
