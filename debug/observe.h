// observe.h: PRIVATE to the observer's files. The observer (observe.cpp) takes the dbg_obs_*
// calls of env.h and the parser's moves (dbg_move) and makes each pause's JSON object; it hands
// each object to the trace writer (trace.cpp) and to the page (page.cpp: the page's data with
// its input capture, and the page file), whose tree follows the moves (tree.cpp); the summary
// (summary.cpp) counts. Each piece keeps its own state; this is all they share.
#pragma once

#include <sys/stat.h>

#include <string>

#include <nlohmann/json.hpp>

#include "debug/env.h"

using json = nlohmann::ordered_json;

// A move the parser reported (dbg_move); kind -1 for none.
struct ObsMove {
    int kind = -1;                 // a DbgMoveKind
    int state = -1, token = -1, production = -1;
    const char *symbol = nullptr;  // a name from the grammar's tables, which live for the run
};

// What the observer knows of the run now, for the pieces to read.
struct ObsRun {
    ObsMove move;        // the move made since the previous pause, while a pause is handed on
    long steps = 0;      // pauses so far (the step number of the last)
    int token = -1;      // the last token fetched, -1 before the first
    std::string lexeme;  // its lexeme
    int line = 0;        // its line
    int production = -1; // the last reduction or expansion reported
};
extern ObsRun obs_run;

// JSON text. Bytes 128-255 become U+0080..U+00FF, so the text is always UTF-8 (and a byte
// offset in the input is an index in the page's string).
std::string obs_utf8(const char *s, size_t n);
inline std::string obs_utf8(const std::string &s) { return obs_utf8(s.data(), s.size()); }
void obs_append_string(std::string &out, const char *s, size_t n);  // s as a JSON string
void obs_append_string(std::string &out, const char *s);
void obs_append_number(std::string &out, long v);
// A failed open or write of a file the observer writes: the reason on standard error, and
// with --batch a status that is not 0.
void obs_report(const std::string &name, int err);
// Whether name is the input file (input, or null), which the observer never writes over.
bool obs_is_input_file(const char *name, const char *input);
// A file name (empty when not asked for) that is the input or the check file: reported,
// emptied, false; else true.
bool obs_keep_off_input(std::string &name, const char *what, const char *input);
// pc::file_write: all n bytes, through partial writes and signals, never stuck on a reader
// that stopped once a signal has come; the count written, short of n only on an error
// (errno tells).
size_t obs_write_all(int fd, const char *p, size_t n);
// A file written whole at the end of the run (the page, the summary). A regular file (or a new
// one) is written to a temporary file beside it, then renamed into place, so that a full disk
// or a signal never leaves a broken file where a good one was; a link is followed to its file.
// A FIFO or a device is written directly, opened without waiting, and the file of standard
// output or error (/dev/stdout) through that stream.
struct ObsWholeFile {
    int fd = -1;
    std::string temp, target;  // temp empty: written in place
};
// At the start, for a file written whole (name empty when not asked for): false (reported, and
// name emptied) when it is the input file, a directory, or in a directory where no file can be
// made. errno is kept.
bool obs_whole_check(std::string &name, const char *what, const char *input);
bool obs_whole_open(const std::string &name, ObsWholeFile &f);  // false: reported
// The standard output or error stream (1 or 2) whose file st is, -1 for neither: a name such as
// /dev/stdout is written through that stream's descriptor, after what the stream holds. A new
// description of its file would write from an offset of its own over what the stream wrote
// (a regular file), or before what the stream still holds (a pipe).
int obs_standard_stream(const struct stat &st);
// Closes the file and renames it into place, or removes the temporary file and reports err
// (the first failed write's reason, 0 for none) or the close's failure.
void obs_whole_close(const std::string &name, ObsWholeFile &f, int err);

// The trace writer (trace.cpp): whole JSON lines to --trace FILE.
void obs_trace_want(const char *name);
bool obs_trace_on();                        // asked for and still writable
bool obs_trace_open(const char *input);     // at the start; false (reported) when it cannot
// Each line is made in the trace's own buffer: room for n more bytes (null when the trace is
// not written), then the line made there, its newline included, is put, ending at end.
char *obs_trace_room(size_t n);
void obs_trace_put(const char *end);
void obs_trace_line(const std::string &text);  // a line made elsewhere
void obs_trace_close();                     // writes what is kept and closes; reports failures

// The page (page.cpp): the steps kept for --html FILE, the input they point into, the file.
void obs_page_want(const char *name);       // also starts capturing the input as it is read
bool obs_page_on();                         // asked for and not full: steps are still kept
// At the start: false (reported, and no page is written) when FILE is the input file, a
// directory, or in a directory where no file can be made.
bool obs_page_check(const char *input);
void obs_page_forget();                     // no page is written (its name is another file's)
void obs_page_token();                      // a token was fetched: finds its lexeme's place
void obs_page_production(int production);   // a reduction or an expansion begins
// A step with the stack n items deep (redraw: dbg_show_stacks's flag): its trace object,
// without the closing brace, which this adds with the page's own members.
void obs_page_step(std::string &object, int n, int redraw);
void obs_page_write(const json &end);       // the page file, once, at the end

// The summary (summary.cpp): counts of the run for --summary FILE, written at its end.
void obs_summary_want(const char *name);
// At the start: false (reported, and no summary is written) when FILE is the input file, the
// trace or the page, a directory, or in a directory where no file can be made.
bool obs_summary_check(const char *input);
void obs_summary_forget();                  // no summary is written (its name is the trace's)
void obs_summary_token(int token);
void obs_summary_move(const ObsMove &m);
void obs_summary_write(const json &end);    // end: the trace's end object, null after q

// The parse tree (tree.cpp), for the page, built from the moves.
void obs_tree_move(int n);                  // a pause with the stack n deep, after obs_run.move
std::string obs_tree_json();                // the tree's nodes as a JSON array
