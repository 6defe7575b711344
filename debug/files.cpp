// files.cpp: the commands that work with files: log set-up, input change, file browse and
// screen dump. Their questions go through the dialogue of prompts.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "debug/env.h"
#include "lex/lex.h"
#include "pc/pc.h"

using namespace scr;

static DbgEnv &E = dbg_env;

// ---------------------------------------------------------------------------------------------
// The run's files: the open input, the log, the trace, the page and the summary are never one
// another.
// ---------------------------------------------------------------------------------------------

// A file that two of the run's files could share: a regular file or a FIFO. A device (the
// terminal, /dev/null) is shared by design.
static bool shareable(const struct stat &st) { return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode); }

static bool same_inode(const struct stat &a, const struct stat &b) {
    return shareable(a) && shareable(b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether st is the file open as fd.
static bool is_open_as(const struct stat &st, int fd) {
    struct stat open;
    return fd >= 0 && fstat(fd, &open) == 0 && same_inode(st, open);
}

// The directory part of a name and the name within it ("." and the name when it has none).
static void split_name(const char *name, std::string &dir, std::string &base) {
    const char *slash = strrchr(name, '/');
    dir = slash ? std::string(name, static_cast<size_t>(slash - name) + 1) : std::string(".");
    base = slash ? slash + 1 : name;
}

// Whether two names are one file. A name that does not exist yet (a page not written so far)
// is the same as another that does not exist when both are in the same directory under the
// same name.
static bool same_place(const char *a, const char *b) {
    struct stat sa, sb;
    bool has_a = stat(a, &sa) == 0, has_b = stat(b, &sb) == 0;
    if (has_a || has_b) return has_a && has_b && same_inode(sa, sb);
    std::string dir_a, base_a, dir_b, base_b;
    split_name(a, dir_a, base_a);
    split_name(b, dir_b, base_b);
    return base_a == base_b && stat(dir_a.c_str(), &sa) == 0 && stat(dir_b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The log's stream writes through pc::file_write, so that a log on a FIFO whose reader
// stopped never holds the program in a write it can't leave: once a signal has come, the
// write gives up and the log fails as on a full disk. After a failure it writes nothing more.
static struct LogSink {
    int fd = -1;
    int err = 0;  // the failure's errno, 0 while none
} log_sink;

static int log_fd() { return log_sink.fd; }

static ssize_t log_sink_write(void *, const char *data, size_t n) {
    if (log_sink.err) {
        errno = log_sink.err;
        return -1;
    }
    size_t done = pc::file_write(log_sink.fd, data, n);
    if (done == n) return static_cast<ssize_t>(n);
    log_sink.err = errno ? errno : EIO;
    return done > 0 ? static_cast<ssize_t>(done) : -1;
}

static int log_sink_close(void *) {
    int result = close(log_sink.fd);
    log_sink = LogSink{};
    return result;
}

// The log's stream on fd, or null.
static FILE *log_stream(int fd) {
    log_sink = LogSink{fd, 0};
    return fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, log_sink_write, nullptr, log_sink_close});
}

DbgRunFile dbg_run_file(const char *name) {
    const int saved = errno;  // probing is no failure of the program's (dbg_fatal reports errno)
    DbgRunFile found = DBG_NO_RUN_FILE;
    const char *page = dbg_obs_page_name(), *summary = dbg_obs_summary_name();
    struct stat st;
    bool exists = stat(name, &st) == 0;
    if (exists && E.input_open && is_open_as(st, ii_input_fd()))
        found = DBG_INPUT_FILE;
    else if (exists && E.log_file && is_open_as(st, log_fd()))
        found = DBG_LOG_FILE;
    else if (exists && dbg_chk_is_file(st.st_dev, st.st_ino))
        found = DBG_CHECK_FILE;
    else if (exists && is_open_as(st, dbg_obs_trace_fd()))
        found = DBG_TRACE_FILE;
    else if (page && same_place(name, page))
        found = DBG_PAGE_FILE;
    else if (summary && same_place(name, summary))
        found = DBG_SUMMARY_FILE;
    errno = saved;
    return found;
}

const char *dbg_run_file_text(DbgRunFile file) {
    switch (file) {
    case DBG_INPUT_FILE: return "the input";
    case DBG_LOG_FILE: return "the log";
    case DBG_TRACE_FILE: return "the trace";
    case DBG_PAGE_FILE: return "the page";
    case DBG_SUMMARY_FILE: return "the summary";
    case DBG_CHECK_FILE: return "the check file";
    case DBG_NO_RUN_FILE: break;
    }
    return "none of the run's files";
}

void dbg_file_message(const char *before, const char *name, const char *after) {
    static const char key_prompt[] = " Press any key: ";
    // The row's last column is left for the key's echo.
    const int room = E.prompts_win->x_size - 1 - static_cast<int>(sizeof key_prompt - 1);
    const int len = static_cast<int>(strlen(name));
    int fits = room - static_cast<int>(strlen(before) + strlen(after));
    if (fits < 4) fits = 4;  // "..." and at least the name's last character
    if (E.interactive) waddch(E.prompts_win, '\n');
    if (len <= fits)
        wprintw(E.prompts_win, "%s%s%s", before, name, after);
    else
        wprintw(E.prompts_win, "%s...%s%s", before, name + len - (fits - 3), after);
    dbg_press_any_key();
}

// The refusal of a name that is another of the run's files.
static void refuse(const char *before, const char *name, DbgRunFile file, const char *end) {
    std::string after = std::string(": it is ") + dbg_run_file_text(file) + end;
    dbg_file_message(before, name, after.c_str());
}

// Switches the input system to another file; the old input goes on when it cannot be opened.
// The log, the trace, the page and the summary are never read back as input.
int dbg_change_input(const char *name) {
    DbgRunFile file = dbg_run_file(name);
    if (file != DBG_NO_RUN_FILE && file != DBG_INPUT_FILE) {
        refuse("Can't open ", name, file, ".");
        return E.input_open;
    }
    if (E.interactive) waddch(E.prompts_win, '\n');
    if (ii_open(name) == -1) {
        wprintw(E.prompts_win, "Can't open %s.", name);
        dbg_press_any_key();
    } else {
        E.input_open = 1;
    }
    return E.input_open;
}

// The log set-up's questions, asked in this order. Only the lower-case n answers no.
struct LogQuestion {
    const char *question;
    int16_t DbgEnv::*flag;  // the flag the answer sets
    bool is_no;             // the flag is "answer is n" (else "answer is not n")
    bool ends;              // n ends the questions
};
//    question                                           flag                      is_no  ends
static constexpr LogQuestion log_questions[] = {
    { "Log comment-window output? (y/n, CR=y): ",        &DbgEnv::log_no_comments, true,  false },
    { "Print stack pictures in log file? (y/n, CR=y): ", &DbgEnv::log_no_stacks,   true,  true  },
    { "Print stacks horizontally? (y/n, CR=y): ",        &DbgEnv::log_horizontal,  false, true  },
    { "Print SYMBOL stack (y/n, CR=y): ",                &DbgEnv::log_symbol_row,  false, false },
    { "Print PARSE  stack (y/n, CR=y): ",                &DbgEnv::log_parse_row,   false, false },
    { "Print VALUE  stack (y/n, CR=y): ",                &DbgEnv::log_value_row,   false, false },
};

// Opens a file for writing without waiting for a FIFO's reader or a device, and without
// emptying it yet: fopen's "w" would empty the input file before anyone could look.
static int open_for_writing(const char *name, bool append) {
    return pc::open_nonblocking(name, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), 0666);
}

// Empties a regular file opened by open_for_writing; a device has nothing to empty, and an
// empty file is left alone (truncating it anyway makes closing it start writing it back at
// once). A file that can't be emptied can't be written either, and the writing reports that.
static void empty_file(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    if (ftruncate(fd, 0) != 0) return;
}

// The log as a stream on name, emptied; null (fd closed) when it can't be. Another of the
// run's files is refused before anything is opened or changed: *other tells which.
static FILE *open_log(const char *name, DbgRunFile *other) {
    *other = dbg_run_file(name);
    if (*other == DBG_LOG_FILE) *other = DBG_NO_RUN_FILE;  // the log again: it starts afresh
    int fd = *other == DBG_NO_RUN_FILE ? open_for_writing(name, false) : -1;
    dbg_close_log(false);  // closed before emptying, in case it is the same file
    if (fd < 0) return nullptr;
    empty_file(fd);
    FILE *f = log_stream(fd);
    if (!f) {
        close(fd);
        log_sink = LogSink{};
    }
    return f;
}

// Closes the log; its last buffered lines are written now, so this is where a full disk shows
// at the latest. A failed write, now or earlier, is reported once, where the user looks.
void dbg_close_log(bool quitting) {
    if (!E.log_file) return;
    bool failed = ferror_unlocked(E.log_file);
    errno = 0;
    failed |= fclose(E.log_file) != 0;
    int err = E.log_errno ? E.log_errno : errno ? errno : EIO;
    E.log_file = nullptr;
    E.log_errno = 0;
    dbg_check_quiet();
    if (!failed) return;
    E.log_failed = 1;
    if (E.interactive && !quitting) {
        waddch(E.prompts_win, '\n');
        // Short, so that the reason and the key prompt fit the one row together.
        wprintw(E.prompts_win, "Can't write log: %s", strerror(err));
        dbg_press_any_key();
    } else {
        fprintf(stderr, "Can't write log %s: %s\n", E.log_name, strerror(err));
    }
}

// The l dialogue: the log's name, then what goes into it. Returns the log, or null.
FILE *dbg_log_setup(char *buffer) {
    if (!dbg_input("Log-file name (CR for \"log\", ESC cancels): ", buffer, 1)) return nullptr;
    if (!buffer[0]) strcpy(buffer, "log");
    DbgRunFile other;
    E.log_file = open_log(buffer, &other);
    // A buffer of its own: given none, glibc takes a block's size and ignores the size asked for.
    static char log_buffer[DBG_LOG_BUFFER];
    if (E.log_file) setvbuf(E.log_file, log_buffer, _IOFBF, sizeof log_buffer);  // a few large writes
    if (!E.log_file) {
        if (other != DBG_NO_RUN_FILE) {
            refuse("Can't open ", buffer, other, "");
            return nullptr;
        }
        if (E.interactive) waddch(E.prompts_win, '\n');
        wprintw(E.prompts_win, "Can't open %s", buffer);
        dbg_press_any_key();
        return nullptr;
    }
    dbg_concat(DBG_REPLY_SIZE, E.log_name, buffer, nullptr);
    for (const LogQuestion &q : log_questions) {
        int no = dbg_answer_is_no(q.question);
        if (no < 0) return nullptr;  // the log stays open; flags not asked keep their values
        E.*q.flag = static_cast<int16_t>(q.is_no ? no : !no);
        if (no && q.ends) break;
    }
    return E.log_file;
}

// fgets for text: reads a line, or its next piece of at most size - 1 characters, into buffer;
// a CR LF pair ends the line as LF does, so the CR is no character of the piece, while a lone
// CR stays one. Returns false at the end of the file.
static bool read_text_line(char *buffer, int size, FILE *file) {
    int n = 0;
    while (n < size - 1) {
        int c = getc(file);
        if (c == EOF) break;
        if (c == '\r') {
            int next = getc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                ungetc(next, file);
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n > 0;
}

// Shows a file in the stack window, a page at a time; buffer holds the name, then each line.
void dbg_browse_file(char *buffer, int size, int numbers) {
    int fd = pc::open_nonblocking(buffer, O_RDONLY, 0);  // a FIFO without a writer reads as empty
    FILE *file = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!file) {
        if (fd >= 0) close(fd);
        if (E.interactive) waddch(E.prompts_win, '\n');
        wprintw(E.prompts_win, "Can't open %s", buffer);
        dbg_press_any_key();
        return;
    }
    char key[DBG_REPLY_SIZE];
    int line = 0;  // 32-bit: long files do not wrap the numbering
    int page = E.stack_rows - 1;
    for (;;) {
        bool ended = false;
        for (int shown = 0; shown < page; ++shown) {
            if (!read_text_line(buffer, size, file)) {  // a longer line comes in numbered pieces
                ended = true;
                break;
            }
            if (numbers) wprintw(E.stack_win, "%3d:", ++line);
            wprintw(E.stack_win, "%s", buffer);
        }
        if (ended) break;
        if (!dbg_input("ESC quits. Space scrolls 1 line. Enter for screenful", key, 0)) break;
        page = key[0] == ' ' ? 1 : E.stack_rows - 2;  // two lines of the last screen stay
    }
    dbg_input("*** End of file. Press any key to continue ***", key, 0);
    fclose(file);
}

// Code page 437 box drawing as plain characters, for screen dumps.
int dbg_box_to_ascii(int c) {
    if (c == 179 || c == 186) return '|';
    if (c == 196) return '-';
    if (c == 205) return '=';
    if (c >= 179 && c <= 218) return '+';
    return c;
}

// The w command: every row of the screen but its last column, appended or overwritten. A
// directory and the run's own files are refused before the question.
void dbg_write_screen(const char *name) {
    DbgRunFile other = dbg_run_file(name);
    if (other != DBG_NO_RUN_FILE) {
        refuse("Can't write ", name, other, "");
        return;
    }
    const int saved = errno;  // what is probed here is no failure of the program's
    struct stat st;
    bool exists = access(name, F_OK) == 0;
    bool directory = exists && stat(name, &st) == 0 && S_ISDIR(st.st_mode);
    errno = saved;
    if (directory) {
        dbg_file_message("Can't write ", name, ": Is a directory");
        return;
    }
    bool overwrite = false;
    if (exists) {
        char key[DBG_REPLY_SIZE];
        if (!dbg_input("File exists, overwrite or append? (o/a): ", key, 0)) {
            if (E.interactive) waddch(E.prompts_win, '\n');
            dbg_prompt("Aborting command.");
            dbg_press_any_key();
            return;
        }
        overwrite = key[0] == 'o' || key[0] == 'O';
    }
    int fd = open_for_writing(name, !overwrite);
    FILE *file = nullptr;
    if (fd >= 0) {
        if (overwrite) empty_file(fd);
        file = fdopen(fd, overwrite ? "w" : "a");
        if (!file) close(fd);
    }
    if (!file) {
        int err = errno;  // before the prompts, which may change it
        dbg_prompt("Can't open %s.", name);
        dbg_prompt("(%s)", strerror(err));
        dbg_press_any_key();
        return;
    }
    dbg_prompt("...%s %s...", overwrite ? "overwriting" : "appending to", name);
    int row, col;
    getyx(E.prompts_win, row, col);
    for (int y = 0; y < pc::ROWS; ++y) {
        for (int x = 0; x < pc::COLS - 1; ++x) {
            wmove(stdscr, y, x);
            fputc(dbg_box_to_ascii(winch(stdscr)), file);
        }
        fputc('\n', file);
    }
    bool failed = ferror(file);
    errno = 0;
    failed |= fclose(file) != 0;  // a device that takes nothing (a full disk) fails here
    int err = errno ? errno : EIO;
    wmove(E.prompts_win, row, col);
    // The reason may be long (No space left on device): the name and the reason alone.
    if (failed) dbg_file_message("", name, (std::string(": ") + strerror(err)).c_str());
}
