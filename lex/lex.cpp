// lex.cpp: the input system and the yylex driver.
//
// The input system reads the source in whole blocks into one buffer. Text that is still needed
// (the previous lexeme, the current one and the unread bytes) moves to the front of the buffer
// at each refill, and new blocks are read behind it. Its marks always satisfy
//     buffer <= prev <= start <= end <= next <= data_end <= buffer end   (prev when set)
// yylex runs the program's DFA tables over the characters and leaves each token's text in the
// buffer, nul-terminated, until its next call.
#include "lex/lex.h"

#include <fcntl.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/pc.h"

// =============================================================================================
// Input system
// =============================================================================================

namespace {

// The buffer between two guard areas: a stray write just past either end lands in a guard,
// where the tests look for it, instead of in someone else's data.
struct Buffer {
    char before[II_TEST_GUARD];
    char text[II_BUFFER_SIZE];
    char after[II_TEST_GUARD];
};

Buffer buf;                                         // the one input buffer
constexpr char *BUF = buf.text;                     // its first byte
constexpr char *BUF_END = buf.text + II_BUFFER_SIZE;  // one past its last byte

// Until the environment installs its own: the message on standard error, exit status 1.
void default_fatal(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    exit(1);
}

struct Input {
    char *next = BUF_END;       // next character to be read
    char *start = BUF_END;      // start of the current lexeme
    char *end = BUF_END;        // one past the end of the current lexeme
    char *data_end = BUF_END;   // one past the last valid byte
    char *prev = nullptr;       // start of the previous lexeme, or null
    // Line numbers are 32-bit: 16-bit counters wrapped after 32767 lines.
    int line = 1;               // line of the character at next
    int end_line = 1;           // line recorded with end
    int prev_line = 0;          // line recorded with the previous lexeme
    int prev_len = 0;           // length of the previous lexeme
    int fd = 0;                 // input descriptor; 0 is standard input
    bool eof_read = false;      // the read that ends the input has happened
    bool short_read = false;    // the last read gave fewer bytes than asked, short of the end
    unsigned char saved = 0;    // byte replaced by ii_terminate's nul; 0 when not terminated
    bool primed = false;        // the first character request of the run has been made
    ii_open_fn open_fn = pc::file_open;
    ii_close_fn close_fn = pc::file_close;
    ii_read_fn read_fn = pc::file_read;
    ii_fatal_fn fatal_fn = default_fatal;  // reports an unrecoverable error, ends the program
};

constinit Input in;

// An unrecoverable error of the input system; a hook that returns is not trusted to have
// ended the program.
[[noreturn]] void ii_fatal(const char *message) {
    in.fatal_fn("%s", message);
    exit(1);
}

int lex_state = -1;  // yylex's current DFA state; -1 until its first call
// Whether yylex may take lex_token's steps first: the automaton is built and no state has a
// transition on a newline, so that no token holds one and only skipped characters count lines.
bool lex_fast = false;

// First request of the run: a newline stands before the first line, so reading it brings the
// line count to 1 and a start-of-line anchor matches at the start of the input.
void prime() {
    in.prev = nullptr;
    in.next = in.start = in.end = BUF_END - 1;
    *in.next = '\n';
    --in.line;
    --in.end_line;
    in.primed = true;
}

// ii_next_char's common case: more than II_LOOKAHEAD bytes buffered, so no refill is due.
inline int next_char() {
    if (in.data_end - in.next > II_LOOKAHEAD) {
        unsigned char c = static_cast<unsigned char>(*in.next++);
        if (c == '\n') ++in.line;
        return c;
    }
    return ii_next_char();
}

// Whether a refill that keeps the text from left on can read a block behind it. After whole
// blocks the kept text must start a block or more from the buffer start, so that a block can
// be discarded. After a short read (a pipe, console lines) the buffer may be far from full: a
// lexeme near its start is then no reason to give up, as long as a block fits behind it.
inline bool room_for_block(const char *left) {
    if (in.short_read) return II_BUFFER_SIZE - (in.data_end - left) >= II_BLOCK_SIZE;
    return left - BUF >= II_BLOCK_SIZE;
}

// ii_peek(1): the next byte; 0 when nothing is buffered yet, -1 when nothing more can come.
inline int peek_next() {
    if (in.next < in.data_end) return static_cast<unsigned char>(*in.next);
    return in.eof_read ? -1 : 0;
}

}  // namespace

// A null routine means the default one.
void ii_set_fatal(ii_fatal_fn fatal_fn) { in.fatal_fn = fatal_fn ? fatal_fn : default_fatal; }

// Replaces the open, close and read routines; a null routine means the platform's own.
void ii_set_routines(ii_open_fn open_fn, ii_close_fn close_fn, ii_read_fn read_fn) {
    in.open_fn = open_fn ? open_fn : pc::file_open;
    in.close_fn = close_fn ? close_fn : pc::file_close;
    in.read_fn = read_fn ? read_fn : pc::file_read;
}

// Switches to a new file; the old input is left as it was when the new one cannot be opened.
int ii_open(const char *name) {
    if (name && std::strcmp(name, "/dev/tty") == 0) name = "CON";
    int fd = 0;
    if (name) {
        fd = in.open_fn(name, O_RDONLY);
        if (fd < 0) return -1;
    }
    if (in.fd != 0) in.close_fn(in.fd);  // standard input is never closed
    in.fd = fd;
    in.eof_read = false;
    in.short_read = false;
    in.prev = nullptr;
    in.next = in.start = in.end = in.data_end = BUF_END;
    in.line = in.end_line = 1;
    // A lexeme terminated in the old text must not be unterminated at the new read position,
    // the buffer end: that would write past the buffer.
    in.saved = 0;
    return fd;
}

// The descriptor being read.
int ii_input_fd() { return in.fd; }

// Reads one character: 0 when the input is exhausted, -1 when the buffer has no room for more.
int ii_next_char() {
    if (!in.primed) prime();
    if (in.eof_read) {
        if (in.next >= in.data_end) return 0;
    } else {
        if (ii_flush(0) == -1) return -1;
        // A device that gave no bytes without being at its end: nothing to read now, and
        // reading on would run past the data.
        if (in.next >= in.data_end) return 0;
    }
    unsigned char c = static_cast<unsigned char>(*in.next++);
    if (c == '\n') ++in.line;
    return c;
}

// Looks n - 1 places after the read position (n = 0 is the character read last).
int ii_peek(int n) {
    if (in.data_end - in.next < n) return in.eof_read ? -1 : 0;
    std::ptrdiff_t at = (in.next - BUF) + (n - 1);
    if (at < 0) return 0;
    return static_cast<unsigned char>(BUF[at]);
}

// As ii_peek, but sees through the nul of a terminated lexeme (only where there is data).
int ii_peek_text(int n) {
    if (n == 1 && in.saved && in.next < in.data_end) return in.saved;
    return ii_peek(n);
}

// Moves the read position back up to n characters, never before the lexeme start.
int ii_back_up(int n) {
    while (n-- > 0 && in.next > in.start) {
        // Only a newline counted a line when it was read, so only a newline uncounts one.
        if (*--in.next == '\n') --in.line;
    }
    if (in.next < in.end) {
        in.end = in.next;
        in.end_line = in.line;
    }
    return in.next > in.start ? 1 : 0;
}

// Moves the text still needed to the front and reads whole blocks behind it.
int ii_flush(int force) {
    if (in.eof_read) return in.next >= in.data_end ? 0 : 1;
    if (in.data_end - in.next > II_LOOKAHEAD && !force) return 1;

    char *left = (in.prev && in.prev < in.start) ? in.prev : in.start;
    if (!room_for_block(left)) {
        if (!force) return -1;
        // No room for a block: give up both lexemes and keep only the unread text.
        ii_start_lexeme();
        ii_mark_prev();
        left = in.next;
    }
    std::ptrdiff_t shift = left - BUF;
    std::ptrdiff_t kept = in.data_end - left;
    std::memmove(BUF, left, static_cast<size_t>(kept));
    char *dest = BUF + kept;
    if (BUF_END - dest < II_BLOCK_SIZE) ii_fatal("INTERNAL ERROR, ii_flush: Buffer full, can't read.\n");
    ii_fillbuf(dest);

    if (in.prev) in.prev -= shift;
    in.start -= shift;
    in.end -= shift;
    in.next -= shift;
    return 1;
}

// Reads as many whole blocks as fit between start and the buffer end.
int ii_fillbuf(char *start) {
    // In integers: a bad request may point past the buffer, where pointer arithmetic is void.
    intptr_t room = reinterpret_cast<intptr_t>(BUF_END) - reinterpret_cast<intptr_t>(start);
    intptr_t size = room / II_BLOCK_SIZE * II_BLOCK_SIZE;
    if (size < 0) ii_fatal("INTERNAL ERROR (ii_fillbuf): Bad read-request starting addr.\n");
    if (size == 0) return 0;

    pc::poll();  // a run that never pauses (endless blanks, a device) still sees Ctrl-C
    int got = in.read_fn(in.fd, start, static_cast<unsigned>(size));
    if (got < 0) ii_fatal("Can't read input file\n");
    in.data_end = start + got;
    // A short read ends the input unless the descriptor says it is short of its end (a
    // descriptor that cannot seek cannot say so), but a pipe, FIFO or socket ends only at a
    // read of 0 bytes: its short read is what has arrived, and taking it for the end would
    // cut the input and report the cut run as a success.
    if (got < size && (pc::file_is_stream(in.fd) ? got == 0 : pc::file_eof(in.fd) != 0)) in.eof_read = true;
    in.short_read = got < size && !in.eof_read;
    return got;
}

// Restores a terminated lexeme, then forces a refill.
int ii_force_flush() {
    ii_unterminate();
    return ii_flush(1);
}

// A new lexeme starts at the read position.
char *ii_start_lexeme() {
    in.end_line = in.line;
    in.start = in.end = in.next;
    return in.next;
}

// The current lexeme ends at the read position.
char *ii_end_lexeme() {
    in.end_line = in.line;
    in.end = in.next;
    return in.next;
}

// Unreads whatever was read past the lexeme's end.
char *ii_back_to_end() {
    in.line = in.end_line;
    in.next = in.end;
    return in.next;
}

// Leaves the first character out of a non-empty lexeme.
char *ii_drop_first() {
    if (in.end > in.start) return ++in.start;
    return nullptr;
}

// The current lexeme becomes the previous one.
char *ii_mark_prev() {
    in.prev = in.start;
    in.prev_line = in.line;
    in.prev_len = static_cast<int>(in.end - in.start);
    return in.prev;
}

// The current lexeme and its length.
char *ii_text() { return in.start; }
int ii_length() { return static_cast<int>(in.end - in.start); }
// The line of the read position.
int ii_lineno() { return in.line; }

// The previous lexeme (null until marked), its length and line.
char *ii_prev_text() { return in.prev; }
int ii_prev_length() { return in.prev_len; }
int ii_prev_lineno() { return in.prev_line; }

// Puts a nul at the read position; the byte it replaced.
int ii_terminate() {
    in.saved = static_cast<unsigned char>(*in.next);
    *in.next = '\0';
    return in.saved;
}

// Puts back the byte that ii_terminate replaced.
void ii_unterminate() {
    if (in.saved) {
        *in.next = static_cast<char>(in.saved);
        in.saved = 0;
    }
}

// Reads one more character into the current lexeme, keeping it terminated if it was.
int ii_extend() {
    int c;
    if (in.saved) {
        ii_unterminate();
        c = ii_next_char();
        ii_end_lexeme();
        ii_terminate();
    } else {
        c = ii_next_char();
        ii_end_lexeme();
    }
    return c;
}

// Replaces the character before the read position by c and unreads it.
int ii_put_back(int c) {
    if (in.saved) {
        ii_unterminate();
        if (ii_back_up(1)) *in.next = static_cast<char>(c);
        return ii_terminate();
    }
    if (ii_back_up(1)) {
        *in.next = static_cast<char>(c);
        return c;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// For tests only.
// ---------------------------------------------------------------------------------------------

// The input system's state now.
ii_test_view ii_test_state() {
    return {BUF, BUF_END, in.next, in.start, in.end, in.data_end, in.prev,
            in.line, in.end_line, in.saved, in.eof_read, in.fd};
}

// The guard bytes on either side of the buffer.
const unsigned char *ii_test_guard(int which) {
    return reinterpret_cast<const unsigned char *>(which ? buf.after : buf.before);
}

// Everything as at program start.
void ii_test_reset() {
    if (in.fd != 0) in.close_fn(in.fd);
    in = Input{};
    std::memset(&buf, 0, sizeof buf);
    lex_state = -1;
    lex_fast = false;
}

// =============================================================================================
// yylex: the DFA driver
// =============================================================================================

namespace {

const char lex_empty[] = "";  // yytext after end of input
constexpr unsigned LEX_POLL_EVERY = 256;  // skipped characters between periodic checks

const LexTables *lex_tables = nullptr;  // the program's automaton

// The program's automaton spread out to one entry per state and character code, built from
// its tables at the first call of yylex, so that a scan step is a single lookup:
//     dfa_next[state * 256 + c] = next_state[row_map[state] * classes + class_map[c]]
// Only the states reachable from state 0 get rows.
std::vector<int32_t> dfa_next_rows;
const int32_t *dfa_next;

// The same automaton for scan_buffered, one entry per state and character code: the next
// state times 256 (the start of its row), plus 1 when that state accepts; DFA_STOP and above
// mean no transition.
constexpr uint32_t DFA_STOP = 0x80000000u;
std::vector<uint32_t> dfa_step_rows;
const uint32_t *dfa_step;

// For yylex's first steps (lex_token): the token an accepting state returns when it has no
// anchor, else -1 (an anchored or unmapped state is accepted by the general steps).
std::vector<int16_t> dfa_token;

// Spreads out the rows of every state reachable from state 0.
void dfa_build() {
    const LexTables *t = lex_tables;
    if (!t || t->states < 1 || t->states >= (1 << 23)) ii_fatal("yylex: no automaton\n");
    const auto states = static_cast<size_t>(t->states);
    dfa_next_rows.assign(states * 256, LEX_NO_STATE);
    dfa_step_rows.assign(states * 256, DFA_STOP);
    dfa_token.assign(states, -1);
    std::vector<bool> seen(states, false);
    std::vector<int> todo = {0};
    seen[0] = true;
    bool newline_moves = false;
    while (!todo.empty()) {
        int state = todo.back();
        todo.pop_back();
        const int16_t *row = t->next_state + t->row_map[state] * t->classes;
        for (int c = 0; c < 256; ++c) {
            int next = row[t->class_map[c]];
            if (next < 0 || next >= t->states) next = LEX_NO_STATE;
            dfa_next_rows[static_cast<size_t>(state) * 256 + c] = next;
            if (next == LEX_NO_STATE) continue;
            dfa_step_rows[static_cast<size_t>(state) * 256 + c] =
                static_cast<uint32_t>(next) * 256 + (t->accept[next] ? 1 : 0);
            if (!seen[static_cast<size_t>(next)]) {
                seen[static_cast<size_t>(next)] = true;
                todo.push_back(next);
            }
        }
        int token = t->accept[state] == 4 ? t->accept_token(state) : -1;
        dfa_token[static_cast<size_t>(state)] = static_cast<int16_t>(token >= 0 && token <= INT16_MAX ? token : -1);
        newline_moves |= dfa_next_rows[static_cast<size_t>(state) * 256 + '\n'] != LEX_NO_STATE;
    }
    dfa_next = dfa_next_rows.data();
    dfa_step = dfa_step_rows.data();
    lex_fast = !newline_moves;
}

// A read found no room for a refill. When the previous lexeme, left far behind, is what holds
// the front of the buffer, its text moves up next to the current lexeme so that the refill can
// discard what lies between: true when that made room.
bool move_prev_up() {
    if (!in.prev || in.prev >= in.start) return false;
    if (in.start - in.prev <= in.prev_len + 1) return false;  // nothing between to discard
    char *to = in.start - (in.prev_len + 1);  // +1: the parser nul-terminates it in place
    if (!room_for_block(to)) return false;
    std::memmove(to, in.prev, static_cast<size_t>(in.prev_len));
    in.prev = to;
    return ii_flush(0) != -1;
}

unsigned lex_skipped;  // characters skipped so far, for the periodic checks

// Skips the character at the read position, which starts no token. Input that is all
// skipped characters reaches no pause point, so the keyboard and signals are checked here,
// at every LEX_POLL_EVERY-th one: the check is cheap, but a blank costs less still.
void skip_char() {
    if (++lex_skipped % LEX_POLL_EVERY == 0) pc::poll();
    if (in.next >= in.data_end && !in.eof_read) {
        // Nothing is buffered (a file has just been opened): the 0 that was looked at stands
        // for no character, so refill rather than lose the first character of the new text.
        if (ii_flush(0) != -1) return;
    } else if (next_char() != -1) {
        return;
    }
    if (!move_prev_up()) ii_flush(1);  // no room even so: give up both lexemes
}

// yylex's steps over the part of the buffer that holds more than II_LOOKAHEAD bytes past the
// read position, where peek_next and next_char take their plain paths and no refill is due:
// the same transitions, accepts and skips, with the marks in registers and stored back at the
// end. Returns the character at the read position when it has no transition and yylex has to
// accept, or to skip it with a periodic check; -1 when the scan reached the last II_LOOKAHEAD
// bytes (or a lexeme is terminated), where yylex's own steps go on.
int scan_buffered(int &state_io, int &accept_io) {
    if (in.saved) return -1;
    char *p = in.next, *start = in.start, *end = in.end;
    // p < limit is data_end - p > II_LOOKAHEAD (limit at the buffer start when that never holds)
    const char *limit = in.data_end - BUF > II_LOOKAHEAD ? in.data_end - II_LOOKAHEAD : BUF;
    int line = in.line, end_line = in.end_line;
    unsigned row = static_cast<unsigned>(state_io) * 256;
    int accept = accept_io;
    int stop = -1;
    while (p < limit) {
        unsigned c = static_cast<unsigned char>(*p);
        unsigned step = dfa_step[row + c];
        if (step >= DFA_STOP) {
            if (accept || (lex_skipped + 1) % LEX_POLL_EVERY == 0) {
                stop = static_cast<int>(c);
                break;
            }
            // skip_char, then a new lexeme at the read position
            ++lex_skipped;
            ++p;
            line += c == '\n';
            row = 0;
            start = end = p;
            end_line = line;
            continue;
        }
        ++p;
        line += c == '\n';
        if (step & 1) {
            accept = static_cast<int>(step >> 8);
            end = p;
            end_line = line;
        }
        row = step & ~1u;
    }
    in.next = p;
    in.start = start;
    in.end = end;
    in.line = line;
    in.end_line = end_line;
    state_io = static_cast<int>(row >> 8);
    accept_io = accept;
    return stop;
}

// yylex's first steps, for a token that lies whole in the part of the buffer where
// scan_buffered runs, from a start state of 0: its skips, transitions and accept, with the
// marks in registers. Returns the token; or -1 when the general steps are needed (the end of
// that part, a periodic check, a stop without a plain accept), with the marks stored and
// *state_out and *accept_out where the steps go on.
inline int lex_token(int *state_out, int *accept_out) {
    char *p = in.next;
    if (in.saved) {  // ii_unterminate
        *p = static_cast<char>(in.saved);
        in.saved = 0;
    }
    // p < limit is data_end - p > II_LOOKAHEAD (in integers: limit may lie before the buffer)
    const uintptr_t limit = reinterpret_cast<uintptr_t>(in.data_end) - II_LOOKAHEAD;
    int line = in.line;
    unsigned skipped = lex_skipped;
    unsigned step;
    // Skips: characters without a transition from the start state.
    for (;;) {
        unsigned c = 0;
        if (reinterpret_cast<uintptr_t>(p) < limit) {
            c = static_cast<unsigned char>(*p);
            step = dfa_step[c];
            if (step < DFA_STOP) break;
        }
        if (reinterpret_cast<uintptr_t>(p) >= limit || (skipped + 1) % LEX_POLL_EVERY == 0) {
            // the general steps from a new lexeme at p (skip_char makes the periodic check)
            in.next = in.start = in.end = p;
            in.line = in.end_line = line;
            lex_skipped = skipped;
            return -1;
        }
        ++skipped;
        ++p;
        line += c == '\n';
    }
    // The token: transitions (never on a newline) up to a character that has none.
    char *start = p, *end = p;
    int accept = 0;
    unsigned row;
    for (;;) {
        ++p;
        if (step & 1) {
            accept = static_cast<int>(step >> 8);
            end = p;
        }
        row = step & ~1u;
        if (reinterpret_cast<uintptr_t>(p) >= limit) break;
        step = dfa_step[row + static_cast<unsigned char>(*p)];
        if (step >= DFA_STOP) break;
    }
    lex_skipped = skipped;
    in.start = start;
    in.end = end;
    in.line = in.end_line = line;
    int token = reinterpret_cast<uintptr_t>(p) < limit && accept ? dfa_token[accept] : -1;
    if (token < 0) {
        in.next = p;
        *state_out = static_cast<int>(row >> 8);
        *accept_out = accept;
        return -1;
    }
    // The accept: back to the lexeme's end, which is nul-terminated.
    in.next = end;
    in.saved = static_cast<unsigned char>(*end);
    *end = '\0';
    yytext = start;
    yyleng = static_cast<int>(end - start);
    yylineno = line;
    lex_state = static_cast<int>(row >> 8);
    return token;
}

// yylex's general steps from state with last_accept (0 for none), the marks as they stand.
[[gnu::noinline]] int16_t lex_steps(int state, int last_accept) {
    for (;;) {
        int c = scan_buffered(state, last_accept);
        int next = LEX_NO_STATE;
        if (c != -1) {
            // a character with no transition: accept or skip it below
        } else if ((c = peek_next()) != -1) {
            next = dfa_next[state * 256 + c];
        } else if (last_accept) {
            next = LEX_NO_STATE;
        } else if (yywrap()) {
            yytext = lex_empty;
            yyleng = 0;
            lex_state = state;
            return 0;
        } else {
            next = LEX_NO_STATE;  // yywrap has opened more input: scan it
        }

        if (next != LEX_NO_STATE) {
            if (next_char() == -1) {
                // The character was not read: make room, then look at it again from the same
                // state.
                if (!move_prev_up()) {
                    fprintf(lex_warnings ? lex_warnings : stdout,
                            "Line %d, lexeme too long. Discarding extra characters.\n", ii_lineno());
                    ii_flush(1);
                }
                continue;
            }
            if (lex_tables->accept[next]) {
                last_accept = next;
                ii_end_lexeme();
            }
            state = next;
            continue;
        }

        if (last_accept) {
            ii_back_to_end();
            int anchor = lex_tables->accept[last_accept];
            if (anchor & 2) ii_back_up(1);     // the newline the end anchor matched
            if (anchor & 1) ii_drop_first();   // the newline the start anchor matched
            ii_terminate();
            yytext = ii_text();
            yyleng = ii_length();
            yylineno = ii_lineno();
            int token = lex_tables->accept_token(last_accept);
            if (token >= 0) {
                lex_state = state;
                return static_cast<int16_t>(token);
            }
            fprintf(lex_warnings ? lex_warnings : stdout,
                    "INTERNAL ERROR, yylex: Unknown accept state %d.\n", last_accept);
        } else if (c != -1) {
            skip_char();
        }
        ii_unterminate();
        last_accept = 0;
        state = 0;
        ii_start_lexeme();
    }
}

}  // namespace

FILE *lex_warnings = nullptr;

// A new automaton: built again at the next first call of yylex.
void lex_use_tables(const LexTables *tables) {
    lex_tables = tables;
    lex_state = -1;
    lex_fast = false;
}

// The next token: the longest match of the automaton from the read position.
int16_t yylex() {
    int state = 0;        // the current state
    int last_accept = 0;  // the last accepting state passed, 0 for none
    if (lex_fast) {
        int token = lex_token(&state, &last_accept);
        if (token >= 0) return static_cast<int16_t>(token);
    } else {
        if (lex_state == -1) {
            dfa_build();
            yylex_startup();
            ii_next_char();
            if (lex_tables->scans_first_newline) ii_back_up(1);  // the scan starts with the newline before line 1
        }
        ii_unterminate();
        ii_start_lexeme();
    }
    lex_state = 0;
    return lex_steps(state, last_accept);
}

// At the end of the input: 1, report end of input.
int yywrap() { return 1; }

// Called once, at the first call of yylex.
void yylex_startup() {}

// Reads one more character into the token just returned.
int lex_input() {
    int c = ii_extend();
    if (c != 0 && c != -1) {
        yytext = ii_text();
        yylineno = ii_lineno();
        ++yyleng;
    }
    return c;
}

// The previous lexeme as yytext, nul-terminated in place.
char lex_point_at_previous(char **text, int *length) {
    char *prev = in.prev;
    *text = prev;
    if (!prev) {
        yytext = "";
        yylineno = 0;
        yyleng = 0;
        return 0;
    }
    yytext = prev;
    yylineno = in.prev_line;
    yyleng = *length = in.prev_len;
    char hidden = prev[*length];
    prev[*length] = '\0';
    return hidden;
}

// yytext on the previous lexeme, no longer terminated: a copy that is.
void lex_terminate_previous() {
    static char copy[II_BUFFER_SIZE + 1];
    if (yytext != in.prev || yyleng <= 0 || yytext[yyleng] == '\0') return;
    int n = yyleng < II_BUFFER_SIZE ? yyleng : II_BUFFER_SIZE;
    std::memcpy(copy, yytext, static_cast<size_t>(n));
    copy[n] = '\0';
    yytext = copy;
}
