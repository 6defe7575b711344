// files.cpp: the commands that work with files: log set-up, input change, file browse and
// screen dump. Their questions go through the dialogue of prompts.cpp.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "debug/env.h"
#include "lex/lex.h"
#include "pc/pc.h"

using namespace scr;

static DbgEnv &E = dbg_env;

// Switches the input system to another file; the old input goes on when it cannot be opened.
int dbg_change_input(const char *name) {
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

// The l dialogue: the log's name, then what goes into it. Returns the log, or null.
FILE *dbg_log_setup(char *buffer) {
    if (!dbg_input("Log-file name (CR for \"log\", ESC cancels): ", buffer, 1)) return nullptr;
    if (!buffer[0]) strcpy(buffer, "log");
    if (E.log_file) fclose(E.log_file);  // closed before reopening, in case it is the same file
    E.log_file = fopen(buffer, "w");
    if (E.log_file) setvbuf(E.log_file, nullptr, _IOFBF, DBG_LOG_BUFFER);  // a few large writes
    if (!E.log_file) {
        if (E.interactive) waddch(E.prompts_win, '\n');
        wprintw(E.prompts_win, "Can't open %s", buffer);
        dbg_press_any_key();
        return nullptr;
    }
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
    FILE *file = fopen(buffer, "r");
    if (file && pc::is_directory(fileno(file))) {  // no text to show, not an empty page
        fclose(file);
        file = nullptr;
    }
    if (!file) {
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

// The w command: every row of the screen but its last column, appended or overwritten.
void dbg_write_screen(const char *name) {
    bool overwrite = false;
    if (access(name, F_OK) == 0) {
        char key[DBG_REPLY_SIZE];
        if (!dbg_input("File exists, overwrite or append? (o/a): ", key, 0)) {
            if (E.interactive) waddch(E.prompts_win, '\n');
            dbg_prompt("Aborting command.");
            dbg_press_any_key();
            return;
        }
        overwrite = key[0] == 'o' || key[0] == 'O';
    }
    FILE *file = fopen(name, overwrite ? "w" : "a");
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
    fclose(file);
    wmove(E.prompts_win, row, col);
}
