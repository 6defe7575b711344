// debug_support.cpp: the environment tests' fixture and helpers.
#include "tests/debug_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lex/lex.h"

namespace dbgtest {

namespace {

bool test_running = false;  // a test body is running: the program must not end now

// The environment ends the program on q, Ctrl-C and at the end of typed keys; inside a test
// that is a failure, never a silent pass.
void guard_exit() {
    if (!test_running) return;
    fprintf(stderr, "the program ended inside a test (keys ran out, or q / Ctrl-C)\n");
    fflush(stderr);
    _exit(3);
}

// Standard input is never the developer's terminal: when the typed keys run out, the next
// read finds the end of input instead of waiting.
struct Setup {
    Setup() {
        int fd = open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            dup2(fd, 0);
            close(fd);
        }
        setenv("PC_HEADLESS", "1", 1);
        atexit(guard_exit);
    }
} setup;

}  // namespace

void allow_exit() { test_running = false; }

}  // namespace dbgtest

// Windows are never freed, by design; each test's dbg_init makes a new set, and the fixture's
// reset drops the old ones.
extern "C" const char *__lsan_default_suppressions() { return "leak:scr::newwin\n"; }

namespace dbgtest {

std::string screen_row(int row) {
    const unsigned char *v = pc::video_memory();
    std::string s;
    for (int col = 0; col < pc::COLS; ++col) s += static_cast<char>(v[(row * pc::COLS + col) * 2]);
    return s;
}

std::string screen_text(int row, int col, int width) {
    std::string s = screen_row(row).substr(col, width);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string window_row(const scr::WINDOW *win, int row) {
    return screen_text(win->y_org + row, win->x_org, win->x_size);
}

void type(const std::string &keys) {
    pc::feed_keys(reinterpret_cast<const unsigned char *>(keys.data()), static_cast<int>(keys.size()));
}

std::string file_text(FILE *f) {
    fflush(f);
    rewind(f);
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
    return s;
}

std::string temp_file(const std::string &name, const std::string &text) {
    scratch::file(name, text);
    return name;  // relative: the scratch directory is the working directory
}

std::string read_file(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string stack_line(int state, const std::string &symbol, const std::string &value) {
    char number[16];
    snprintf(number, sizeof number, "%3d", state);
    std::string sym = symbol.substr(0, 16);
    std::string line = std::string(number) + "\xB3 " + std::string(16 - sym.size(), ' ') + sym + " \xB3 " +
                       value.substr(0, 52);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void Env::SetUp() {
    ii_test_reset();
    if (dbg_env.log_file) fclose(dbg_env.log_file);
    dbg_env = DbgEnv{};
    // Drop keys an earlier test left unread.
    while (pc::kbhit()) pc::dos_getch();
    // Files the environment makes by default (the log) land in the scratch directory too.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
    ASSERT_EQ(chdir(scratch::dir().c_str()), 0);
    test_running = true;
}

void Env::TearDown() {
    test_running = false;
    EXPECT_EQ(chdir(old_cwd.c_str()), 0);
    if (dbg_env.log_file) fclose(dbg_env.log_file);
    dbg_env.log_file = nullptr;
}

void Env::start(int rows) {
    dbg_env.stack_rows = static_cast<int16_t>(rows);
    dbg_env.input_open = 1;
    type(" ");
    ASSERT_EQ(dbg_init(states, &state_top, symbols, &symbol_top, values, sizeof(const char *), DEPTH), 1);
}

void Env::push(int state, const std::string &symbol, const std::string &value) {
    --state_top;
    --symbol_top;
    names.push_back(symbol);
    *symbol_top = names.back().c_str();
    *state_top = static_cast<int16_t>(state);
    const char *v = nullptr;
    if (!value.empty()) {
        names.push_back(value);
        v = names.back().c_str();
    }
    values[state_top - states] = v;
}

void Env::pop(int n) {
    state_top += n;
    symbol_top += n;
}

std::vector<std::string> Env::stack_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < dbg_env.stack_win->y_size; ++r) rows.push_back(window_row(dbg_env.stack_win, r));
    return rows;
}

}  // namespace dbgtest
