// pc_support.cpp: child processes for the tests of the emulated PC (see pc_support.h).
#include "pc_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "pc/pc.h"

namespace pc_test {

static constexpr int CHILD_SECONDS = 20;   // a child still running then is killed
static int report_fd = -1;                 // in the child: the report pipe

// Tests never draw on the terminal they were started from, however they are started.
static const bool headless_default = [] { return setenv("PC_HEADLESS", "1", 1) == 0; }();

void report(const std::string &text) {
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(report_fd, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

long long bytes_written() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

std::string screen_row(int r) {
    const unsigned char *mem = pc::video_memory();
    std::string s;
    for (int c = 0; c < pc::COLS; ++c) s.push_back(static_cast<char>(mem[(r * pc::COLS + c) * 2]));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Appends what is waiting on fd to text; false at its end.
static bool drain(int fd, std::string &text) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) text.append(buf, static_cast<size_t>(n));
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// The modes that matter of a terminal, comparable.
static bool same_modes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// In the child: descriptors, environment and session as the setup asks, then the body.
[[noreturn]] static void child(const Child &setup, const std::function<int()> &body, int in[2],
                               int out[2], int rep[2], const char *slave) {
    dup2(in[0], 0);
    if (!setup.keep_stdin_open) close(in[1]);
    close(in[0]);
    dup2(out[1], 2);
    close(out[0]);
    close(rep[0]);
    report_fd = rep[1];
    setsid();  // no controlling terminal, unless the pseudo terminal becomes it
    if (slave) {
        int fd = open(slave, O_RDWR);
        winsize ws = {static_cast<unsigned short>(setup.rows), static_cast<unsigned short>(setup.cols), 0, 0};
        ioctl(fd, TIOCSCTTY, 0);
        ioctl(fd, TIOCSWINSZ, &ws);
        dup2(fd, 1);
        if (!setup.typed.empty()) dup2(fd, 0);
        close(fd);
    } else {
        dup2(out[1], 1);
    }
    close(out[1]);
    for (const auto &name : setup.unset) unsetenv(name.c_str());
    for (const auto &[name, value] : setup.env) setenv(name.c_str(), value.c_str(), 1);
    std::exit(body());
}

// Opens a pseudo terminal; master and the slave's name, and a slave descriptor the parent
// holds so the terminal outlives the child.
static bool open_pty(int *master, std::string *slave_name, int *slave) {
    *master = posix_openpt(O_RDWR | O_NOCTTY);
    if (*master < 0 || grantpt(*master) != 0 || unlockpt(*master) != 0) return false;
    *slave_name = ptsname(*master);
    *slave = open(slave_name->c_str(), O_RDWR | O_NOCTTY);
    return *slave >= 0;
}

Outcome run_child(const Child &setup, const std::function<int()> &body) {
    Outcome run;
    int in[2], out[2], rep[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(rep) != 0) return run;
    int master = -1, slave = -1;
    std::string slave_name;
    termios before{}, after{};
    if (setup.pty) {
        if (!open_pty(&master, &slave_name, &slave)) return run;
        tcgetattr(slave, &before);
    }
    // The keys are in the pipe before the child starts, so a key test finds them at once.
    if (!setup.keys.empty() && write(in[1], setup.keys.data(), setup.keys.size()) < 0) run.out = "keys not written";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) child(setup, body, in, out, rep, setup.pty ? slave_name.c_str() : nullptr);
    close(in[0]);
    close(out[1]);
    close(rep[1]);
    close(in[1]);

    bool out_open = true, rep_open = true, typed = setup.typed.empty();
    int status = 0;
    bool reaped = false;
    for (int waited = 0; !reaped || out_open || rep_open; waited += 10) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {rep[0], POLLIN, 0}, {master, POLLIN, 0}};
        ::poll(fds, master >= 0 ? 3 : 2, 10);
        if (out_open && fds[0].revents) out_open = drain(out[0], run.out);
        if (rep_open && fds[1].revents) rep_open = drain(rep[0], run.report);
        if (master >= 0 && (fds[2].revents & POLLIN)) drain(master, run.tty);
        // Typed once the display has taken the terminal, so its modes apply to the keys.
        if (!typed && run.tty.find("\x1b[?1049h") != std::string::npos) {
            typed = true;
            if (write(master, setup.typed.data(), setup.typed.size()) < 0) run.out += "keys not typed";
        }
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        if (!reaped && waited > CHILD_SECONDS * 1000) kill(pid, SIGKILL);
    }
    if (master >= 0) {
        fcntl(master, F_SETFL, O_NONBLOCK);
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) run.tty.append(buf, static_cast<size_t>(n));
        tcgetattr(slave, &after);
        run.modes_kept = same_modes(before, after);
        close(master);
        close(slave);
    }
    close(out[0]);
    close(rep[0]);
    run.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return run;
}

}  // namespace pc_test
