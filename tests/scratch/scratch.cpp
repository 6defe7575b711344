// scratch.cpp: the scratch directory of the running test, removed when the test ends (a
// GoogleTest listener) and, at the latest, when the process that made it exits.
#include "tests/scratch/scratch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace scratch {

namespace {

std::string made;      // the directory, or empty while there is none
pid_t maker = 0;       // the process that made it: only that one removes it

// Empties made when this process owns it; children forked by tests leave it to the parent.
void remove_now() {
    if (made.empty() || getpid() != maker) return;
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
    if (ec) fprintf(stderr, "scratch: cannot remove %s: %s\n", made.c_str(), ec.message().c_str());
    made.clear();
}

// Clears the directory after every test, so no two tests share one.
class Cleaner : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { remove_now(); }
};

const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Cleaner);
    return true;
}();

}  // namespace

const std::string &dir() {
    if (made.empty()) {
        static bool at_exit = (std::atexit(remove_now), true);
        (void)at_exit;
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" +
                              program_invocation_short_name + "_XXXXXX";
        if (!mkdtemp(pattern.data())) {
            fprintf(stderr, "scratch: cannot make %s: %s\n", pattern.c_str(), strerror(errno));
            std::abort();
        }
        made = pattern;
        maker = getpid();
    }
    return made;
}

std::string path(const std::string &name) { return dir() + "/" + name; }

std::string file(const std::string &name, const std::string &text) {
    std::string where = path(name);
    FILE *f = std::fopen(where.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size())
        ADD_FAILURE() << "can't write " << where << ": " << std::strerror(errno);
    if (f && std::fclose(f) != 0) ADD_FAILURE() << "can't close " << where;
    return where;
}

}  // namespace scratch
