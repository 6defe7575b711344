// fuzz_support.cpp: the scratch directory and the child runs of the fuzz targets.
#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The sections of libFuzzer's inline 8-bit coverage counters, one per instrumented module.
extern "C" uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern "C" uint8_t __stop___sancov_cntrs[] __attribute__((weak));

// The exit code of a sanitizer's report: the one libFuzzer itself uses for a crash.
constexpr int SANITIZER_EXIT = 77;

extern "C" const char *__asan_default_options() { return "exitcode=77:detect_leaks=0:quarantine_size_mb=8"; }
extern "C" const char *__ubsan_default_options() { return "exitcode=77:print_stacktrace=1"; }

namespace {

struct State {
    std::string dir;             // the scratch directory
    bool in_child = false;       // this process is a child run
    uint8_t *shared = nullptr;   // the child's counters, copied out for the parent
    size_t counters = 0;         // bytes of counters
} fz;

// In a child: its counters into the shared copy.
void copy_out_counters() {
    if (fz.shared && fz.counters) std::memcpy(fz.shared, __start___sancov_cntrs, fz.counters);
}

// In the parent: the child's counters added to its own (saturating), as if it had run here.
void copy_in_counters() {
    for (size_t i = 0; i < fz.counters; ++i) {
        unsigned sum = __start___sancov_cntrs[i] + fz.shared[i];
        __start___sancov_cntrs[i] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    }
}

}  // namespace

// The programs end the process on some inputs. In a child that is the end of the run (its
// exit routines, libFuzzer's among them, must not run there); elsewhere the C library's exit.
extern "C" void exit(int status) {
    if (fz.in_child) {
        copy_out_counters();
        _exit(status);
    }
    using exit_fn = void (*)(int);
    static exit_fn real = reinterpret_cast<exit_fn>(dlsym(RTLD_NEXT, "exit"));
    real(status);
    __builtin_unreachable();
}

namespace fuzz {

// At the fuzzer's end: the scratch directory goes.
static void remove_scratch() {
    if (fz.in_child || fz.dir.empty()) return;
    clean("");
    if (chdir("/") == 0) rmdir(fz.dir.c_str());
}

void init() {
    setenv("PC_HEADLESS", "1", 1);
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_XXXXXX";
    if (!mkdtemp(path.data()) || chdir(path.c_str()) != 0) {
        std::perror("fuzz scratch directory");
        std::abort();
    }
    fz.dir = path;
    std::atexit(remove_scratch);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);  // no keys beyond those a target feeds
    dup2(null, 1);  // the lexer's warnings and program streams
    close(null);
    if (__start___sancov_cntrs && +__stop___sancov_cntrs > +__start___sancov_cntrs) {
        fz.counters = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
        void *m = mmap(nullptr, fz.counters, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        fz.shared = m == MAP_FAILED ? nullptr : static_cast<uint8_t *>(m);
        if (!fz.shared) fz.counters = 0;
    }
}

void write_file(const std::string &name, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(name.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::string read_file(const char *path) {
    FILE *f = std::fopen(path, "rb");
    if (!f) std::abort();
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

void clean(const std::string &keep) {
    DIR *d = opendir(".");
    if (!d) return;
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (keep != e->d_name) unlink(e->d_name);
    }
    closedir(d);
}

void run_in_child(void (*body)(const uint8_t *, size_t), const uint8_t *data, size_t size,
                  int seconds) {
    if (fz.shared) std::memset(fz.shared, 0, fz.counters);
    pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        fz.in_child = true;
        signal(SIGALRM, SIG_DFL);  // libFuzzer's own timeout handler stays with the parent
        alarm(static_cast<unsigned>(seconds));
        body(data, size);
        exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (fz.shared) copy_in_counters();
    bool sanitizer = WIFEXITED(status) && WEXITSTATUS(status) == SANITIZER_EXIT;
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) != SIGALRM;
    if (sanitizer || killed) {
        std::fprintf(stderr, "fuzz: the child run failed (%s %d)\n", killed ? "signal" : "status",
                     killed ? WTERMSIG(status) : WEXITSTATUS(status));
        std::abort();
    }
}

}  // namespace fuzz
