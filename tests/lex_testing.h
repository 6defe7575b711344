// lex_testing.h: helpers shared by the lexer tests: input files, a recording input device and
// a token collector. The input system's fatal errors go to record_fatal below.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lex/lex.h"
#include "pc/pc.h"
#include "tests/scratch/scratch.h"

namespace lextest {

constexpr int FATAL_STATUS = 3;  // exit status of the tests' fatal-error hook

// The tests' fatal-error hook: the message on standard error, then exit with FATAL_STATUS,
// so a death test can check both.
inline void record_fatal(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    fflush(stderr);
    _exit(FATAL_STATUS);
}

// A file in the test's scratch directory holding the given bytes; removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::string &bytes) {
        path_ = scratch::path("lextest_XXXXXX");
        int fd = mkstemp(path_.data());
        if (fd < 0) {
            ADD_FAILURE() << "mkstemp failed for " << path_;
            return;
        }
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        EXPECT_EQ(done, bytes.size());
        close(fd);
    }
    ~TempFile() { unlink(path_.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const char *path() const { return path_.c_str(); }

  private:
    std::string path_;
};

// One token as yylex left it.
struct Tok {
    int code;
    std::string text;
    int leng;
    int line;
    bool operator==(const Tok &o) const {
        return code == o.code && text == o.text && leng == o.leng && line == o.line;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Tok &t) {
    return os << "{" << t.code << ", \"" << t.text << "\", " << t.leng << ", line " << t.line << "}";
}

// Calls yylex until it returns 0 (at most limit tokens), collecting the tokens before it.
inline std::vector<Tok> lex_all(int limit = 1000000) {
    std::vector<Tok> out;
    for (int i = 0; i < limit; ++i) {
        int code = yylex();
        if (code == 0) break;
        out.push_back({code, yytext, yyleng, yylineno});
    }
    return out;
}

// Tokens of some bytes: the input system back at program start, the bytes as the input file.
inline std::vector<Tok> lex_bytes(const std::string &bytes) {
    ii_test_reset();
    TempFile f(bytes);
    EXPECT_GE(ii_open(f.path()), 0);
    return lex_all();
}

// Resets the input system before each test and leaves it at program start afterwards.
class LexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ii_test_reset();
        ii_set_fatal(record_fatal);
    }
    void TearDown() override { ii_test_reset(); }
};

// Both guard areas around the input buffer are still all zero.
inline bool guards_clean() {
    for (int which = 0; which < 2; ++which)
        for (int i = 0; i < II_TEST_GUARD; ++i)
            if (ii_test_guard(which)[i] != 0) return false;
    return true;
}

}  // namespace lextest
