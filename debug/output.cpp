// output.cpp: the code channels, the commentary, syntax errors and prompts, and the window
// sink that collapses white space so each message keeps to its own line of a narrow window.
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "debug/env.h"
#include "pc/pc.h"

using namespace scr;

static DbgEnv &E = dbg_env;

constexpr int DBG_PREFIX = 6;  // characters of every channel's log prefix

// The three channels, indexed by channel number.
struct Channel {
    const char *log_prefix;  // before the text in the log
    int letter;              // before the text in the output window
};
//                                  prefix    letter
static constexpr Channel channels[] = {
    /* 0 code */                  { "CODE->", 'C' },
    /* 1 data */                  { "DATA->", 'D' },
    /* 2 bss  */                  { "BSS-->", 'B' },
};

static_assert(std::char_traits<char>::length(channels[0].log_prefix) == DBG_PREFIX &&
              std::char_traits<char>::length(channels[1].log_prefix) == DBG_PREFIX &&
              std::char_traits<char>::length(channels[2].log_prefix) == DBG_PREFIX);

// The program stream of a channel.
static FILE *channel_stream(int channel) {
    switch (channel) {
    case 0: return yy_code_stream;
    case 1: return yy_data_stream;
    default: return yy_bss_stream;
    }
}

// Whether a stream is standard output: stdout itself, or any stream on descriptor 1. While the
// display is up stdout is replaced by a console stream, and a program stream that was set to
// stdout at start still holds the original one; writing there would go behind the display.
static bool is_standard_output(FILE *stream) {
    return stream == stdout || fileno(stream) == STDOUT_FILENO;
}

// Formats once, so the same text can go to the log and to a window.
void dbg_format(DbgText &t, const char *format, va_list args) { t.len = sink_format(t.text, format, args); }

// Room for n bytes in the log stream's own buffer, or null: a piece that fits is copied there
// directly, as glibc's putc_unlocked does for one character, and taken with log_took. The
// stream stays the only owner of its bytes, so flushing, closing and exit work as with fwrite.
// Only the main thread writes the log, so the stream is not locked for every piece.
static inline char *log_room(size_t n) {
#ifdef __GLIBC__
    FILE *f = E.log_file;
    if (static_cast<size_t>(f->_IO_write_end - f->_IO_write_ptr) >= n) return f->_IO_write_ptr;
#endif
    (void)n;
    return nullptr;
}

// What standard output holds, written as the run's files are written after a signal: a reader
// that stopped taking it does not hold the exit, whose own flush would wait for it for ever.
// What could not be written is dropped and told.
void dbg_flush_standard_output() {
#ifdef __GLIBC__
    FILE *f = stdout;
    const int fd = fileno(f);
    if (fd < 0) return;
    const size_t n = f->_IO_write_ptr > f->_IO_write_base ? static_cast<size_t>(f->_IO_write_ptr - f->_IO_write_base) : 0;
    // a write the signal interrupted has dropped its bytes already (the stream's error)
    int err = ferror_unlocked(f) ? EINTR : 0;
    if (n > 0 && pc::file_write(fd, f->_IO_write_base, n) < n) err = errno ? errno : EIO;
    __fpurge(f);
    clearerr_unlocked(f);
    if (err) fprintf(stderr, "%s: standard output: %s\n", yy_grammar.program, strerror(err));
#endif
}

// The n bytes written at log_room's place become the stream's.
static inline void log_took(size_t n) {
#ifdef __GLIBC__
    E.log_file->_IO_write_ptr += n;
#else
    (void)n;
#endif
}

// Bytes to the log as they are; the stream's buffer gathers them into large writes.
void dbg_log_write(const char *text, size_t length) {
    if (char *room = log_room(length)) {
        memcpy(room, text, length);
        log_took(length);
        return;
    }
    // The reason of the first failure is kept for the report at the next pause point.
    if (fwrite_unlocked(text, 1, length, E.log_file) != length && !E.log_errno) E.log_errno = errno;
}

// Formatted text to the log, byte for byte.
void dbg_log_text(const DbgText &t) { dbg_log_write(t.text, static_cast<size_t>(t.len)); }

// printf-style to the log.
void dbg_log_printf(const char *format, ...) {
    DbgText t;
    va_list ap;
    va_start(ap, format);
    dbg_format(t, format, ap);
    va_end(ap);
    dbg_log_text(t);
}

// Formatted text through the window sink.
void dbg_window_text(const DbgText &t, WINDOW *win) {
    for (int i = 0; i < t.len; ++i) dbg_window_putc(static_cast<unsigned char>(t.text[i]), win);
}

// The window sink: silent when not interactive; newlines vanish and runs of white space in
// one window become one blank. The memory is shared by all windows and never reset.
int dbg_window_putc(int c, void *arg) {
    WINDOW *win = static_cast<WINDOW *>(arg);
    if (!E.interactive || c == '\n') return c;
    int cls = c < 127 ? c : '|';  // 127..255 never count as white space
    bool blank = dbg_is_blank(cls);
    if (!(win == E.sink_last_win && blank && dbg_is_blank(E.sink_last_char)))
        waddch(win, blank ? ' ' : c);
    E.sink_last_win = win;
    E.sink_last_char = cls;
    return c;
}

// The common shapes of a code line (literal text, %s and %.*s) formatted in one pass into out,
// without the general formatter: the same text as dbg_format gives, cut at limit characters
// and ended by a nul; its length. -1 (args partly read) for a format that holds anything else,
// or a null string.
static int format_line(char *out, int limit, const char *format, va_list *args) {
    int n = 0;
    for (const char *f = format; *f; ++f) {
        if (*f != '%') {
            if (n < limit) out[n++] = *f;
            continue;
        }
        ++f;
        int precision = -1;                    // none
        if (f[0] == '0' && f[1] == '.') ++f;  // the 0 flag means nothing before a precision
        if (f[0] == '.' && f[1] == '*') {
            precision = va_arg(*args, int);
            if (precision < 0) precision = -1;  // a negative precision counts as none
            f += 2;
        }
        if (*f != 's') return -1;
        const char *s = va_arg(*args, const char *);
        if (!s) return -1;
        const int most = precision >= 0 && precision < limit - n ? precision : limit - n;
        int i = 0;
        while (i < most && s[i]) {
            out[n + i] = s[i];
            ++i;
        }
        n += i;
    }
    out[n] = '\0';
    return n;
}

// Whether a channel's line goes nowhere but to the log, if there is one: nothing shows,
// observes or prints it (to_stream: the channel's stream is not standard output).
static inline bool only_the_log_takes(bool to_stream) {
    return !E.interactive && !to_stream && !E.observe_lines && !E.batch;
}

bool dbg_code_taken() { return E.log_file || !only_the_log_takes(!is_standard_output(yy_code_stream)); }

// A code line that only the log takes (nothing shows, observes or prints it) made in the log
// stream's buffer itself, where the longest line fits: the bytes and the failures as through
// dbg_log_write. False when it has to take the general path.
static bool log_only_line(int channel, const char *format, va_list args) {
    char *out = log_room(DBG_PREFIX + SINK_TEXT);
    if (!out) return false;
    va_list quick;
    va_copy(quick, args);
    const int n = format_line(out + DBG_PREFIX, SINK_TEXT - 1, format, &quick);
    va_end(quick);
    if (n < 0) return false;
    memcpy(out, channels[channel].log_prefix, DBG_PREFIX);
    out[DBG_PREFIX + n] = '\n';  // the extra newline
    log_took(static_cast<size_t>(DBG_PREFIX + n + 1));
    return true;
}

// A formatted line of a channel to the log (prefix, text, an extra newline), the output
// window, the observer and --batch's standard output.
static void channel_line(int channel, const DbgText &t) {
    if (E.log_file) {  // prefix, text and the extra newline in one write
        char line[DBG_PREFIX + SINK_TEXT];
        memcpy(line, channels[channel].log_prefix, DBG_PREFIX);
        memcpy(line + DBG_PREFIX, t.text, static_cast<size_t>(t.len));
        line[DBG_PREFIX + t.len] = '\n';
        dbg_log_write(line, static_cast<size_t>(DBG_PREFIX + t.len + 1));
    }
    if (E.interactive) {
        waddch(E.output_win, '\n');
        dbg_window_putc(channels[channel].letter, E.output_win);
        dbg_window_putc(DBG_VLINE, E.output_win);
        dbg_window_text(t, E.output_win);
    }
    if (E.observe_lines) dbg_obs_code(t);
    if (E.batch && !E.check) fwrite(t.text, 1, static_cast<size_t>(t.len), stdout);  // --check reports there
}

// One line of a channel: log (prefix, text, an extra newline), output window, program stream.
void dbg_segment_out(int channel, const char *format, va_list args) {
    if (channel < 0 || channel > 2) channel = 2;
    FILE *stream = channel_stream(channel);
    bool to_stream = !is_standard_output(stream);
    if (only_the_log_takes(to_stream)) {
        if (!E.log_file) return;  // nobody would see it
        if (log_only_line(channel, format, args)) return;
    }
    va_list copy;
    va_copy(copy, args);
    DbgText t;
    va_list quick;
    va_copy(quick, args);  // args stay unread should the general formatter have to do it
    t.len = format_line(t.text, SINK_TEXT - 1, format, &quick);
    va_end(quick);
    if (t.len < 0) dbg_format(t, format, args);
    channel_line(channel, t);
    if (to_stream) vfprintf(stream, format, copy);
    va_end(copy);
}

// dbg_code_text but for a line only the log takes: the general path, out of line.
[[gnu::noinline]] static void code_text_out(const char *text, int length) {
    FILE *stream = channel_stream(0);
    bool to_stream = !is_standard_output(stream);
    if (!E.log_file && only_the_log_takes(to_stream)) return;  // nobody would see it
    const int n = length < SINK_TEXT - 1 ? length : SINK_TEXT - 1;  // the formatter's cut
    DbgText t;
    memcpy(t.text, text, static_cast<size_t>(n));
    t.text[n] = '\0';
    t.len = n;
    channel_line(0, t);
    if (to_stream) fwrite(text, 1, static_cast<size_t>(length), stream);
}

// Whether a code line goes to --batch's standard output and nowhere else.
static inline bool only_batch_takes() {
    return E.batch && !E.check && !E.log_file && !E.interactive && !E.observe_lines && yy_code_stream == stdout;
}

char *dbg_code_room(int length) {
#ifdef __GLIBC__
    // stdout's own buffer, as glibc's putc writes there (a line-buffered or unbuffered stream
    // never has room, so its lines take dbg_code_text)
    if (only_batch_takes() && stdout->_IO_write_end - stdout->_IO_write_ptr >= length) return stdout->_IO_write_ptr;
#else
    (void)length;
#endif
    return nullptr;
}

void dbg_code_took(int length) {
#ifdef __GLIBC__
    stdout->_IO_write_ptr += length < SINK_TEXT - 1 ? length : SINK_TEXT - 1;  // the formatter's cut
#else
    (void)length;
#endif
}

// A code line that only --batch's standard output takes, cut as the formatter cuts: made in
// stdout's buffer when it fits there, else through fwrite.
static inline void batch_only_line(const char *text, int length) {
    const int n = length < SINK_TEXT - 1 ? length : SINK_TEXT - 1;
    if (char *out = dbg_code_room(n)) {
        if (n >= 16) {  // in 16-byte moves, the last one overlapping: lines are short
            for (int k = 0; k + 16 < n; k += 16) memcpy(out + k, text + k, 16);
            memcpy(out + n - 16, text + n - 16, 16);
        } else {
            memcpy(out, text, static_cast<size_t>(n));
        }
        dbg_code_took(n);
        return;
    }
    fwrite(text, 1, static_cast<size_t>(n), stdout);
}

// A ready code line of length bytes (no nul among them), as dbg_code("%s", text) gives it.
void dbg_code_text(const char *text, int length) {
    if (only_batch_takes()) {
        batch_only_line(text, length);
        return;
    }
    // Only the log takes it (the code channel is stdout itself): straight into the log stream's
    // buffer, as dbg_log_write does, where the longest line fits.
    if (E.log_file && only_the_log_takes(yy_code_stream != stdout)) {
        if (char *out = log_room(DBG_PREFIX + SINK_TEXT)) {
            const int n = length < SINK_TEXT - 1 ? length : SINK_TEXT - 1;  // the formatter's cut
            memcpy(out, channels[0].log_prefix, DBG_PREFIX);
            memcpy(out + DBG_PREFIX, text, static_cast<size_t>(n));
            out[DBG_PREFIX + n] = '\n';  // the extra newline
            log_took(static_cast<size_t>(DBG_PREFIX + n + 1));
            return;
        }
    }
    code_text_out(text, length);
}

int16_t dbg_comment_on = 1;

// After a change of mode or log: whether dbg_comment can have any effect now.
void dbg_check_comments() {
    dbg_comment_on = static_cast<int16_t>((E.log_file && !E.log_no_comments) || E.interactive || E.observe_lines);
}

// A comment's text to the log, the observer and the comments window.
static void comment_out(const DbgText &t, bool to_log) {
    if (to_log) dbg_log_text(t);
    if (E.observe_lines) dbg_obs_comment(t);
    if (E.interactive) {
        waddch(E.comments_win, '\n');
        dbg_window_text(t, E.comments_win);
    }
}

// The parser's commentary: logged unless comment logging is off, shown when interactive.
void (dbg_comment)(const char *format, ...) {
    bool to_log = E.log_file && !E.log_no_comments;
    if (!to_log && !E.interactive && !E.observe_lines) return;  // nobody would see it: no formatting
    DbgText t;
    va_list ap;
    va_start(ap, format);
    dbg_format(t, format, ap);
    va_end(ap);
    comment_out(t, to_log);
}

// A comment whose text is ready.
void dbg_comment_text(const DbgText &t) {
    bool to_log = E.log_file && !E.log_no_comments;
    if (to_log || E.interactive || E.observe_lines) comment_out(t, to_log);
}

// A kept comment: formatted at its first use only (the text lives for the run).
void (dbg_comment_kept)(DbgKeptComment *kept, const char *format, ...) {
    bool to_log = E.log_file && !E.log_no_comments;
    if (!to_log && !E.interactive && !E.observe_lines) return;  // nobody would see it
    DbgText once;
    DbgText *t = kept ? kept->text : nullptr;
    if (!t) {
        t = kept ? (kept->text = new DbgText) : &once;
        va_list ap;
        va_start(ap, format);
        dbg_format(*t, format, ap);
        va_end(ap);
    }
    comment_out(*t, to_log);
}

// A syntax error: shown even when noninteractive, logged, then a stop in single-step mode.
void yyerror(const char *format, ...) {
    int16_t was_interactive = E.interactive;
    E.interactive = 1;
    (dbg_comment)("ERROR, line %d near <%s>\n", yylineno, yytext ? yytext : "(null)");
    DbgText t;
    va_list ap;
    va_start(ap, format);
    dbg_format(t, format, ap);
    va_end(ap);
    if (E.log_file) dbg_log_text(t);
    waddch(E.comments_win, '\n');
    dbg_window_text(t, E.comments_win);
    E.interactive = was_interactive;
    ++E.syntax_errors;
    if (E.observe) dbg_obs_error(t);
    if (E.batch) {
        fprintf(stderr, "ERROR, line %d near <%s>\n", yylineno, yytext ? yytext : "(null)");
        fwrite(t.text, 1, static_cast<size_t>(t.len), stderr);
    }
    E.single_step = 1;
    E.pause_op = DBG_OP_YYERROR;
    dbg_show_stacks(0, 1);
    E.pause_op = DBG_OP_SHOW_STACKS;
}

// Text in the prompts window, on the current line; never logged.
void dbg_prompt(const char *format, ...) {
    if (!E.interactive) return;
    DbgText t;
    va_list ap;
    va_start(ap, format);
    dbg_format(t, format, ap);
    va_end(ap);
    dbg_window_text(t, E.prompts_win);
}
