// pc_support.h: running a piece of the emulated PC in a child process of its own, with chosen
// standard input, environment and (optionally) a pseudo terminal as standard output, and
// collecting what it reported, printed and sent to the terminal.
//
// The keyboard, the display and the restore handlers keep process-wide state that starts
// once, so every test that touches them runs in a fresh child; the test process itself never
// starts the display.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pc_test {

// How the child starts.
struct Child {
    std::string keys;                  // bytes on standard input (a pipe)
    bool keep_stdin_open = false;      // no end of input: the pipe's writer stays open
    bool pty = false;                  // standard output is a pseudo terminal (controlling)
    int rows = 25, cols = 80;          // its size
    std::string typed;                 // typed on the terminal once the display is up; the
                                       // terminal is then standard input too
    std::vector<std::pair<std::string, std::string>> env;  // variables to set
    std::vector<std::string> unset;    // variables to remove
};

// What came of it.
struct Outcome {
    int status = -1;           // exit status, or 128 + signal number when a signal ended it
    std::string report;        // what the child wrote with report()
    std::string out;           // standard error, and standard output when it is no terminal
    std::string tty;           // what reached the pseudo terminal
    bool modes_kept = false;   // the terminal's modes after equal those before
};

// Runs body in a child; its return value is the exit status (through exit, so exit routines
// run). PC_HEADLESS is set to 1 unless the setup unsets or sets it.
Outcome run_child(const Child &setup, const std::function<int()> &body);

// In the child: appends text to the report.
void report(const std::string &text);

// The bytes written by the calling process so far (write calls of any descriptor).
long long bytes_written();

// Row r of video memory as text (characters only), trailing blanks dropped.
std::string screen_row(int r);

}  // namespace pc_test
