// Tests of the input system: opening, block reads and refills, look-ahead and push-back,
// lexeme marks, termination, line counts and its fatal errors.
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/lex_testing.h"
#include "tests/test_names.h"

using namespace lextest;

namespace {

// A recording input device, installed with ii_set_routines.
struct Device {
    std::string data;                  // what the device holds
    size_t pos = 0;                    // how much of it has been read
    unsigned max_chunk = 0;            // most bytes one read hands out (0: no limit)
    int open_result = 1000;            // descriptor (no such descriptor exists: cannot seek)
    bool fail_read = false;            // reads return -1
    std::vector<std::string> opened;   // names given to the open routine
    std::vector<int> closed;           // descriptors given to the close routine
    std::vector<unsigned> asked;       // byte counts asked for, one per read
};
Device dev;

int dev_open(const char *name, int) {
    dev.opened.push_back(name);
    return dev.open_result;
}
int dev_close(int fd) {
    dev.closed.push_back(fd);
    return 0;
}
int dev_read(int, void *dest, unsigned count) {
    dev.asked.push_back(count);
    if (dev.fail_read) return -1;
    size_t n = std::min<size_t>(count, dev.data.size() - dev.pos);
    if (dev.max_chunk) n = std::min<size_t>(n, dev.max_chunk);
    memcpy(dest, dev.data.data() + dev.pos, n);
    dev.pos += n;
    return static_cast<int>(n);
}

// Reads of real files that hand out at most `chunk_cap` bytes, as a slow device does.
unsigned chunk_cap = 0;
std::vector<unsigned> file_asked;
int capped_read(int fd, void *dest, unsigned count) {
    file_asked.push_back(count);
    return pc::file_read(fd, dest, chunk_cap ? std::min(count, chunk_cap) : count);
}

// Reads of real files that hand out nothing yet, as a device that is not ready does.
int nothing_yet(int, void *, unsigned) { return 0; }

class Input : public LexTest {
  protected:
    void SetUp() override {
        LexTest::SetUp();
        dev = Device{};
        chunk_cap = 0;
        file_asked.clear();
    }
    void use_device(const std::string &data) {
        dev.data = data;
        ii_set_routines(dev_open, dev_close, dev_read);
        ASSERT_EQ(ii_open("device"), dev.open_result);
    }
    // Reads every character as a scanner that skips them would (a fresh lexeme each time),
    // until the input is exhausted; a read that finds no room forces a refill, as yylex does.
    std::string read_all_skipping() {
        std::string got;
        for (;;) {
            ii_start_lexeme();
            int c = ii_next_char();
            if (c == -1) {
                ++forced;
                ii_flush(1);
                continue;
            }
            if (c == 0 && ii_peek(1) == -1) break;
            got += static_cast<char>(c);
        }
        return got;
    }
    int forced = 0;  // refills that read_all_skipping had to force

    // Opens path and makes its first n characters the current lexeme, after the newline that
    // stands before line 1.
    void open_with_lexeme(const char *path, int n) {
        ASSERT_GE(ii_open(path), 0);
        ASSERT_EQ(ii_next_char(), '\n');
        ii_start_lexeme();
        for (int i = 0; i < n; ++i) ii_next_char();
        ii_end_lexeme();
    }
};

std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// ---------------------------------------------------------------------------------------------
// The first request and the end of the input
// ---------------------------------------------------------------------------------------------

TEST_F(Input, EmptyFileGivesTheExtraNewlineThenEnd) {
    TempFile f("");
    ASSERT_GE(ii_open(f.path()), 0);
    EXPECT_EQ(ii_next_char(), '\n');
    EXPECT_EQ(ii_lineno(), 1);
    EXPECT_TRUE(ii_test_state().eof_read);
    EXPECT_EQ(ii_next_char(), 0);
    EXPECT_EQ(ii_next_char(), 0);
    EXPECT_EQ(ii_peek(1), -1);
    EXPECT_EQ(ii_lineno(), 1);
}

TEST_F(Input, OnlyNewlineEndsOnLineTwo) {
    TempFile f("\n");
    ASSERT_GE(ii_open(f.path()), 0);
    EXPECT_EQ(ii_next_char(), '\n');
    EXPECT_EQ(ii_lineno(), 1);
    EXPECT_EQ(ii_next_char(), '\n');
    EXPECT_EQ(ii_next_char(), 0);
    EXPECT_EQ(ii_lineno(), 2);
}

TEST_F(Input, ExactlyThreeBlocksIsReadToItsEnd) {
    std::string text;
    for (int i = 0; i < 3072; ++i) text += (i % 64 == 63) ? '\n' : static_cast<char>('a' + i % 26);
    TempFile f(text);
    ii_set_routines(nullptr, nullptr, capped_read);
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    // The first read takes the whole file without seeing its end.
    ASSERT_EQ(file_asked, std::vector<unsigned>{3072});
    EXPECT_FALSE(ii_test_state().eof_read);
    EXPECT_EQ(read_all_skipping(), text);
    EXPECT_EQ(forced, 0);
    // Within 16 bytes of the end a second read finds nothing and ends the input.
    EXPECT_EQ(file_asked.size(), 2u);
    EXPECT_TRUE(ii_test_state().eof_read);
    EXPECT_EQ(ii_next_char(), 0);
    EXPECT_EQ(ii_lineno(), 1 + 3072 / 64);
}

TEST_F(Input, LargeFileIsReadInWholeBlocksOfAtMostThree) {
    std::string text = letters(10000);
    for (size_t i = 50; i < text.size(); i += 97) text[i] = '\n';
    TempFile f(text);
    ii_set_routines(nullptr, nullptr, capped_read);
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    EXPECT_EQ(read_all_skipping(), text);
    EXPECT_EQ(forced, 0);
    ASSERT_GE(file_asked.size(), 4u);
    for (unsigned n : file_asked) {
        EXPECT_EQ(n % II_BLOCK_SIZE, 0u);
        EXPECT_LE(n, 3u * II_BLOCK_SIZE);
    }
    EXPECT_EQ(ii_lineno(), 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n')));
}

// ---------------------------------------------------------------------------------------------
// Look-ahead
// ---------------------------------------------------------------------------------------------

TEST_F(Input, PeekIsZeroAtTheDataEndUntilTheInputHasEnded) {
    TempFile f(letters(200));
    chunk_cap = 100;  // the device hands out less than asked, yet is not at its end
    ii_set_routines(nullptr, nullptr, capped_read);
    ASSERT_GE(ii_open(f.path()), 0);
    EXPECT_EQ(ii_peek(1), 0);  // nothing buffered yet
    ASSERT_EQ(ii_next_char(), '\n');
    EXPECT_FALSE(ii_test_state().eof_read);
    EXPECT_EQ(ii_peek(1), 'a');
    EXPECT_EQ(ii_peek(100), letters(100).back());
    EXPECT_EQ(ii_peek(101), 0);  // past the buffered data, more may follow
    EXPECT_EQ(ii_peek(0), '\n');  // the character read last
    EXPECT_EQ(ii_peek(-5), 0);    // before the buffer start

    chunk_cap = 0;  // the rest arrives at once
    EXPECT_EQ(read_all_skipping(), letters(200));
    EXPECT_TRUE(ii_test_state().eof_read);
    EXPECT_EQ(ii_peek(1), -1);
    EXPECT_EQ(ii_peek(2), -1);
    EXPECT_EQ(ii_peek(0), letters(200).back());
}

// ---------------------------------------------------------------------------------------------
// Lexeme marks and push-back
// ---------------------------------------------------------------------------------------------

TEST_F(Input, BackUpStopsAtTheLexemeStartAndUncountsNewlines) {
    TempFile f("ab\ncd");
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    char *start = ii_start_lexeme();
    for (char want : std::string("ab\nc")) ASSERT_EQ(ii_next_char(), want);
    ii_end_lexeme();
    EXPECT_EQ(ii_lineno(), 2);
    EXPECT_EQ(ii_back_up(2), 1);  // over c and the newline
    EXPECT_EQ(ii_lineno(), 1);
    EXPECT_EQ(ii_length(), 2);    // the lexeme's end follows the read position back
    EXPECT_EQ(ii_test_state().end_line, 1);
    EXPECT_EQ(ii_back_up(10), 0);  // stops at the start
    EXPECT_EQ(ii_test_state().next, start);
    EXPECT_EQ(ii_back_up(1), 0);
    EXPECT_EQ(ii_test_state().next, start);
    EXPECT_EQ(ii_next_char(), 'a');
}

TEST_F(Input, MarksTextLengthAndPreviousLexeme) {
    TempFile f("abc de\nf");
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    EXPECT_EQ(ii_prev_text(), nullptr);
    ii_start_lexeme();
    ii_next_char();
    ii_next_char();
    ii_next_char();
    ii_end_lexeme();
    ii_next_char();  // the blank, read past the end
    EXPECT_EQ(std::string(ii_text(), ii_length()), "abc");
    EXPECT_EQ(*ii_back_to_end(), ' ');
    ii_mark_prev();
    EXPECT_EQ(std::string(ii_prev_text(), ii_prev_length()), "abc");
    EXPECT_EQ(ii_prev_lineno(), 1);
    char *dropped = ii_drop_first();
    EXPECT_EQ(dropped, ii_text());
    EXPECT_EQ(std::string(ii_text(), ii_length()), "bc");
    ii_start_lexeme();
    EXPECT_EQ(ii_drop_first(), nullptr);  // an empty lexeme stays as it is
    EXPECT_EQ(ii_length(), 0);
}

TEST_F(Input, TerminateHidesTheNextCharacterUntilUnterminated) {
    TempFile f("ab+c");
    ASSERT_NO_FATAL_FAILURE(open_with_lexeme(f.path(), 2));
    EXPECT_EQ(ii_terminate(), '+');
    EXPECT_STREQ(ii_text(), "ab");
    EXPECT_EQ(ii_peek(1), 0);            // the nul
    EXPECT_EQ(ii_peek_text(1), '+');     // the character under it
    EXPECT_EQ(ii_peek_text(2), 'c');
    ii_unterminate();
    EXPECT_EQ(ii_peek(1), '+');
    EXPECT_EQ(ii_test_state().saved_char, 0);
    ii_unterminate();  // a second call changes nothing
    EXPECT_EQ(ii_peek(1), '+');
}

// At the end of the data the nul hides no character of the input, only a stale byte.
TEST_F(Input, PeekTextAtTheDataEndSeesNoHiddenCharacter) {
    TempFile first("xyzw");
    TempFile second("ab");
    ASSERT_GE(ii_open(first.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    ASSERT_GE(ii_open(second.path()), 0);
    ii_start_lexeme();
    ASSERT_EQ(ii_next_char(), 'a');
    ASSERT_EQ(ii_next_char(), 'b');
    ii_end_lexeme();
    ii_terminate();  // over a byte left from the first file
    EXPECT_STREQ(ii_text(), "ab");
    EXPECT_EQ(ii_peek_text(1), -1);
    EXPECT_EQ(ii_peek_text(0), 'b');
}

TEST_F(Input, ExtendKeepsATerminatedLexemeTerminated) {
    TempFile f("ab+c");
    ASSERT_NO_FATAL_FAILURE(open_with_lexeme(f.path(), 2));
    ii_terminate();
    EXPECT_EQ(ii_extend(), '+');
    EXPECT_STREQ(ii_text(), "ab+");
    EXPECT_EQ(ii_peek_text(1), 'c');
    ii_unterminate();
    EXPECT_EQ(ii_extend(), 'c');  // not terminated: only read and marked
    EXPECT_EQ(std::string(ii_text(), ii_length()), "ab+c");
    EXPECT_EQ(ii_test_state().saved_char, 0);
}

TEST_F(Input, PutBackReplacesTheLastCharacterRead) {
    TempFile f("abc");
    ASSERT_NO_FATAL_FAILURE(open_with_lexeme(f.path(), 3));
    EXPECT_EQ(ii_put_back('x'), 'x');
    EXPECT_EQ(ii_peek(1), 'x');
    EXPECT_EQ(ii_length(), 2);
    ii_terminate();
    EXPECT_EQ(ii_put_back('y'), 'y');  // terminated: still terminated after the lexeme "a"
    EXPECT_STREQ(ii_text(), "a");
    EXPECT_EQ(ii_peek_text(1), 'y');
    ii_unterminate();
    EXPECT_EQ(ii_put_back('z'), 0);  // back at the lexeme start: nothing is stored
    EXPECT_EQ(ii_peek(1), 'a');
}

// ---------------------------------------------------------------------------------------------
// Refills
// ---------------------------------------------------------------------------------------------

TEST_F(Input, RefillKeepsThePreviousLexeme) {
    std::string text = letters(1500) + " prev " + letters(3000);
    TempFile f(text);
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    for (int i = 0; i < 1501; ++i) ii_start_lexeme(), ii_next_char();
    ii_start_lexeme();
    for (int i = 0; i < 4; ++i) ii_next_char();
    ii_end_lexeme();
    ii_mark_prev();
    EXPECT_EQ(std::string(ii_prev_text(), 4), "prev");
    for (int i = 0; i < 2000; ++i) {
        ii_start_lexeme();
        ASSERT_GT(ii_next_char(), 0);
    }
    // The refill moved the previous lexeme to the buffer start, text intact.
    EXPECT_EQ(ii_prev_text(), ii_test_state().buffer);
    EXPECT_EQ(std::string(ii_prev_text(), ii_prev_length()), "prev");
}

// A refill needs one whole block of room. The first read leaves the data from byte 1 of the
// buffer on; a lexeme starting at data byte `start` is kept when the read position reaches
// the refill point. After whole blocks the kept text must start a block or more from the
// buffer start; after a short read (3000 bytes here) a block must fit behind the kept text.
struct RoomCase {
    const char *name;
    unsigned chunk;  // bytes one read hands out at most (0: whole blocks)
    int start;       // data byte where the lexeme starts
    bool refills;    // the read goes on past the refill point (else -1)
};

class Room : public Input, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(Room, RefillNeedsOneBlock) {
    const RoomCase &k = GetParam();
    const std::string text = letters(5000);
    TempFile f(text);
    chunk_cap = k.chunk;
    ii_set_routines(nullptr, nullptr, capped_read);
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    for (int i = 0; i < k.start; ++i) ii_start_lexeme(), ii_next_char();
    ii_start_lexeme();
    const int data_end = k.chunk ? static_cast<int>(k.chunk) : 3072;
    int c = 0, n = k.start;
    while (n < 4000 && (c = ii_next_char()) > 0) {
        ASSERT_EQ(c, text[n]) << "byte " << n;
        ++n;
    }
    if (k.refills) {
        EXPECT_EQ(n, 4000);
        EXPECT_EQ(ii_text(), ii_test_state().buffer);  // the lexeme moved to the front, whole
        EXPECT_EQ(*ii_text(), text[k.start]);
    } else {
        EXPECT_EQ(c, -1);
        EXPECT_EQ(n, data_end - 16);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lex, Room,
    ::testing::Values(RoomCase{"whole_blocks_a_block_from_the_front", 0, 1023, true},
                      RoomCase{"whole_blocks_a_byte_short", 0, 1022, false},
                      RoomCase{"short_read_exactly_one_block_behind", 3000, 920, true},
                      RoomCase{"short_read_a_byte_short", 3000, 919, false}),
    TestName());

TEST_F(Input, NoRoomForABlockWithoutForceIsMinusOne) {
    TempFile f(letters(5000));
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    ii_start_lexeme();
    int c = 0, n = 0;
    while ((c = ii_next_char()) > 0) ++n;
    EXPECT_EQ(c, -1);
    EXPECT_EQ(n, 3072 - 16);  // read up to the refill point, not a byte more
    EXPECT_EQ(ii_flush(0), -1);
    // Forced, the lexemes are given up and reading goes on where it stopped.
    EXPECT_EQ(ii_flush(1), 1);
    EXPECT_EQ(ii_length(), 0);
    EXPECT_EQ(ii_prev_length(), 0);
    EXPECT_EQ(ii_next_char(), letters(5000)[n]);
}

TEST_F(Input, ForceFlushUnterminatesFirst) {
    TempFile f(letters(2000) + "+" + letters(100));
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    for (int i = 0; i < 1999; ++i) ii_start_lexeme(), ii_next_char();
    ii_start_lexeme();
    ii_next_char();
    ii_end_lexeme();
    EXPECT_EQ(ii_terminate(), '+');
    EXPECT_EQ(ii_force_flush(), 1);
    EXPECT_EQ(ii_test_state().saved_char, 0);
    EXPECT_EQ(ii_next_char(), '+');
}

// ---------------------------------------------------------------------------------------------
// Opening files and the replaceable routines
// ---------------------------------------------------------------------------------------------

TEST_F(Input, DevTtyOpensTheConsole) {
    use_device("x");
    ASSERT_EQ(ii_open("/dev/tty"), dev.open_result);
    EXPECT_EQ(dev.opened, (std::vector<std::string>{"device", "CON"}));
}

TEST_F(Input, NullNameIsStandardInputAndIsNeverClosed) {
    use_device("x");
    EXPECT_EQ(ii_open(nullptr), 0);
    EXPECT_EQ(dev.opened.size(), 1u);               // no open for standard input
    EXPECT_EQ(dev.closed, std::vector<int>{1000});  // the device was closed
    ASSERT_EQ(ii_open("again"), 1000);
    EXPECT_EQ(dev.closed, std::vector<int>{1000});  // descriptor 0 was not
}

TEST_F(Input, FailedOpenLeavesTheInputAsItWas) {
    TempFile f("abcdef");
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    ii_start_lexeme();
    ASSERT_EQ(ii_next_char(), 'a');
    ii_end_lexeme();
    ii_mark_prev();
    EXPECT_EQ(ii_open("/nonexistent/dir/file"), -1);
    EXPECT_EQ(ii_prev_text(), ii_text());
    EXPECT_EQ(ii_next_char(), 'b');
}

TEST_F(Input, OpenStartsTheNewFileAfresh) {
    TempFile first("ab\ncd\n");
    TempFile second("xyz");
    ASSERT_GE(ii_open(first.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    ii_start_lexeme();
    for (int i = 0; i < 4; ++i) ii_next_char();
    ii_end_lexeme();
    ii_mark_prev();
    ASSERT_GE(ii_open(second.path()), 0);
    EXPECT_EQ(ii_prev_text(), nullptr);
    EXPECT_EQ(ii_lineno(), 1);
    EXPECT_EQ(ii_prev_length(), 4);  // kept, as is the previous line number
    EXPECT_EQ(ii_next_char(), 'x');  // no extra newline for a second file
    EXPECT_EQ(ii_lineno(), 1);
}

TEST_F(Input, DefaultRoutinesAreBackAfterNullRoutines) {
    use_device("from device");
    ii_set_routines(nullptr, nullptr, nullptr);
    TempFile f("q");
    ASSERT_GE(ii_open(f.path()), 0);
    EXPECT_TRUE(dev.closed.empty());  // the default close was used for the device's descriptor
    EXPECT_EQ(ii_next_char(), '\n');
    EXPECT_EQ(ii_next_char(), 'q');
}

TEST_F(Input, DeviceThatEndsOnAShortReadStopsAtIt) {
    use_device(letters(4000));
    dev.max_chunk = 500;  // cannot seek: the first short read ends the input
    ASSERT_EQ(ii_next_char(), '\n');
    EXPECT_TRUE(ii_test_state().eof_read);
    EXPECT_EQ(read_all_skipping(), letters(500));
    EXPECT_EQ(dev.asked, std::vector<unsigned>{3072});
}

// A pipe hands out what has arrived: a short read is no end there, only a read of 0 bytes,
// once every writer has closed it. The writer hands each piece over only when the pipe is
// empty, so each is a read of its own.
TEST_F(Input, PipeEndsOnlyAtAReadOfNothing) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
    ASSERT_GE(ii_open(name.c_str()), 0);
    close(ends[0]);
    const std::string text = letters(5000);
    std::atomic<bool> done{false};  // the reader took the input for ended
    std::thread writer([&] {
        size_t written = 0;
        for (size_t piece : {1u, 700u, 2000u, 2299u}) {
            int unread;
            while (!done && ioctl(ends[1], FIONREAD, &unread) == 0 && unread > 0) std::this_thread::yield();
            if (write(ends[1], text.data() + written, piece) != static_cast<ssize_t>(piece)) break;
            written += piece;
        }
        close(ends[1]);
    });
    ASSERT_EQ(ii_next_char(), '\n');
    const std::string got = read_all_skipping();
    done = true;
    writer.join();
    EXPECT_EQ(got, text);
    EXPECT_TRUE(ii_test_state().eof_read);
}

// ---------------------------------------------------------------------------------------------
// errors
// ---------------------------------------------------------------------------------------------

using InputDeath = Input;

TEST_F(InputDeath, ReadErrorIsFatal) {
    use_device("abc");
    dev.fail_read = true;
    EXPECT_EXIT(ii_next_char(), ::testing::ExitedWithCode(FATAL_STATUS),
                "^Can't read input file\n$");
}

TEST_F(InputDeath, ForcedFlushWithNoRoomBehindTheTextIsFatal) {
    TempFile f(letters(4000));
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    ii_start_lexeme();
    ASSERT_EQ(ii_next_char(), 'a');  // 3071 unread bytes cannot move far enough for a block
    EXPECT_EXIT(ii_force_flush(), ::testing::ExitedWithCode(FATAL_STATUS),
                "^INTERNAL ERROR, ii_flush: Buffer full, can't read.\n$");
}

TEST_F(InputDeath, FillAtABlockPastTheBufferEndIsFatal) {
    use_device("abc");
    auto end = reinterpret_cast<uintptr_t>(ii_test_state().buffer_end);
    char *bad = reinterpret_cast<char *>(end + II_BLOCK_SIZE);
    EXPECT_EXIT(ii_fillbuf(bad), ::testing::ExitedWithCode(FATAL_STATUS),
                "^INTERNAL ERROR \\(ii_fillbuf\\): Bad read-request starting addr.\n$");
}

TEST_F(Input, FillWithLessThanABlockOfRoomReadsNothing) {
    use_device("abc");
    auto end = reinterpret_cast<uintptr_t>(ii_test_state().buffer_end);
    EXPECT_EQ(ii_fillbuf(reinterpret_cast<char *>(end - 1000)), 0);
    EXPECT_EQ(ii_fillbuf(reinterpret_cast<char *>(end + 1000)), 0);  // truncated toward zero
    EXPECT_TRUE(dev.asked.empty());
}

// ---------------------------------------------------------------------------------------------
// fixed bugs
// ---------------------------------------------------------------------------------------------

// Opening a file while a lexeme was terminated restored the hidden character at the new
// read position, the byte just past the buffer.
TEST_F(Input, OpenWhileTerminatedWritesNothingOutsideTheBuffer) {
    TempFile first("ab+");
    TempFile second("q");
    ASSERT_GE(ii_open(first.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    ii_start_lexeme();
    ii_next_char();
    ii_next_char();
    ii_end_lexeme();
    ASSERT_EQ(ii_terminate(), '+');
    ASSERT_GE(ii_open(second.path()), 0);
    EXPECT_EQ(ii_test_state().saved_char, 0);
    ii_unterminate();
    ii_force_flush();
    EXPECT_TRUE(guards_clean());
    EXPECT_NE(ii_test_state().buffer_end[-1], '+');
    EXPECT_EQ(ii_next_char(), 'q');
}

// Backing up over a nul byte took one off the line count, which reading it never added.
TEST_F(Input, BackUpOverANulKeepsTheLine) {
    TempFile f(std::string("a\0b", 3));
    ASSERT_GE(ii_open(f.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    ii_start_lexeme();
    ASSERT_EQ(ii_next_char(), 'a');
    ASSERT_EQ(ii_next_char(), 0);
    ASSERT_EQ(ii_next_char(), 'b');
    EXPECT_EQ(ii_back_up(3), 0);
    EXPECT_EQ(ii_lineno(), 1);
}

// A device that handed out no bytes, without being at its end, made ii_next_char return a
// stale byte and step past the end of the data.
TEST_F(Input, DeviceWithNothingYetGivesNoCharacter) {
    TempFile first("abc");
    TempFile second("def");
    ASSERT_GE(ii_open(first.path()), 0);
    ASSERT_EQ(ii_next_char(), '\n');
    ASSERT_EQ(ii_next_char(), 'a');  // leaves a stale 'a' near the buffer start
    ii_set_routines(nullptr, nullptr, nothing_yet);
    ASSERT_GE(ii_open(second.path()), 0);
    ii_start_lexeme();
    EXPECT_EQ(ii_next_char(), 0);  // not the stale 'a'
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(ii_next_char(), 0);  // nothing, or no room at the buffer front: never a byte
        EXPECT_EQ(ii_peek(1), 0);
        const ii_test_view v = ii_test_state();
        EXPECT_EQ(v.next, v.data_end);
        EXPECT_FALSE(v.eof_read);
    }
    ii_set_routines(nullptr, nullptr, nullptr);  // the device is ready now
    ASSERT_EQ(ii_force_flush(), 1);
    EXPECT_EQ(ii_next_char(), 'd');
}

}  // namespace
