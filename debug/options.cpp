// options.cpp: the long options (--help, --version, ...). dbg_get_args hands the command line
// here first and then walks what is left for -s and the file name as it always has.
//
// How to add an option:
//   1. write its handler, `static void opt_NAME(const char *value)`: value is the option's
//      value, or null when it was given without one; the handler only records what was asked
//      (a flag or a file name in the environment's state), or prints and exits as --help does;
//   2. add a row to `long_options` below: the name without its dashes, a one-letter short form
//      or 0, whether it takes a value, the value's name in the help text, the help line and the
//      handler. The help text lists the rows in the table's order.
// Options are read before the input file name. A word that begins with "--" and names no row
// is refused (with the nearest name of the table); "--" alone ends the options, so the word
// after it is the file name even when it begins with "-"; a word with a single "-" that names
// no row (such as -x) is passed on to the program as before.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/env.h"

#ifndef DBG_VERSION
#define DBG_VERSION "unknown"
#endif

// What an option's value looks like on the command line.
enum DbgOptionValue {
    DBG_VALUE_NONE,      // --name
    DBG_VALUE_REQUIRED,  // --name=VALUE or --name VALUE
    DBG_VALUE_OPTIONAL,  // --name or --name=VALUE
};

// One long option.
struct DbgLongOption {
    const char *name;                  // "help" matches --help
    char short_name;                   // 'h' matches -h as well; 0 none
    DbgOptionValue value;              // whether a value follows
    const char *value_name;            // the value in the help line ("FILE"); null without one
    const char *help;                  // the help line
    void (*apply)(const char *value);  // acts on the option; value null when none was given
};

static const char *program = "";  // the program's name as invoked, without its directory

static void opt_help(const char *);
static void opt_version(const char *);
static void opt_grammar(const char *);
static void opt_trace(const char *);
static void opt_trace_format(const char *);
static void opt_html(const char *);
static void opt_batch(const char *);
static void opt_summary(const char *);
static void opt_check(const char *);
[[noreturn]] static void option_error(const char *message, const char *name);

static const DbgLongOption long_options[] = {
    // name       short  value            value name  help line
    {"help",      'h',   DBG_VALUE_NONE,  nullptr,    "show this help and exit",           opt_help},
    {"version",   0,     DBG_VALUE_NONE,  nullptr,    "show the program's version and exit", opt_version},
    {"grammar",   0,     DBG_VALUE_OPTIONAL, "json",  "show the grammar, the parse table and why each entry is there, and exit", opt_grammar},
    {"trace",     0,     DBG_VALUE_REQUIRED, "FILE",  "write every pause of the run to FILE, one JSON line each", opt_trace},
    {"trace-format", 0,  DBG_VALUE_REQUIRED, "FORM",  "full (the default) or delta: each pause's changes only", opt_trace_format},
    {"html",      0,     DBG_VALUE_REQUIRED, "FILE",  "write a step-through web page of the run to FILE", opt_html},
    {"batch",     0,     DBG_VALUE_NONE,  nullptr,    "parse without the screen or keys: code to stdout, errors to stderr", opt_batch},
    {"summary",   0,     DBG_VALUE_REQUIRED, "FILE",  "write what the run counted to FILE at its end, one JSON object", opt_summary},
    {"check",     0,     DBG_VALUE_REQUIRED, "FILE",  "compare FILE, a hand-made Stack | Input | Action table, with the parse", opt_check},
};

// The part of the help text after the options: keys, environment, statuses.
static const char usage_tail[] =
    "\n"
    "FILE is the input; without it the program asks for one (ESC there exits).\n"
    "/dev/tty as FILE reads the input from the keyboard (Ctrl-Z ends it; with\n"
    "--batch the terminal's own end of input, Ctrl-D at the start of a line).\n"
    "Options must come before FILE; words after FILE are ignored. A word that\n"
    "begins with -- and is no option above is refused (status 1); -- alone ends\n"
    "the options, so -- -x.expr reads the file -x.expr; other words that begin\n"
    "with - are ignored.\n"
    "\n"
    "In the --trace objects, \"action\" is the parser's move since the previous\n"
    "pause: push, shift, reduce, goto, expand, match, action, error, pop,\n"
    "discard, recover or accept (null when it made none); \"comments\" has one\n"
    "entry per comment, as the program wrote it, without its final newline.\n"
    "\n"
    "Command keys, at the prompt \"Enter command (space to continue, ? for list):\":\n"
    "  Space, Enter  single step to the next pause\n"
    "  g             go: run without stopping until a key is pressed\n"
    "  d             delay between go-mode steps, in seconds\n"
    "  b             breakpoints: p production, l input line, i input token,\n"
    "                s top of stack; c clears, d lists\n"
    "  l             log to a file (comments, stack pictures)\n"
    "  n             noninteractive: run to the end, writing only the log\n"
    "  N             run to the end with no log\n"
    "  a             abort: read end of input from now on\n"
    "  x             show the current and the previous lexeme\n"
    "  r             redraw the stack window\n"
    "  f             browse a file in the stack window\n"
    "  i             change the input file\n"
    "  w             write the screen to a file\n"
    "  ?             list the commands\n"
    "  q, Ctrl-C     quit\n"
    "\n"
    "Environment:\n"
    "  PC_HEADLESS   when set and not 0, draw into memory only: no terminal is used\n"
    "  PC_VIDEO_DUMP file that receives the 4000 bytes of video memory at exit\n"
    "  VIDEO         DIRECT or direct writes the screen memory directly, anything\n"
    "                else goes through the video BIOS\n"
    "  TERM          the terminal's type; LANG, LC_ALL, LC_CTYPE choose UTF-8 or not\n"
    "\n"
    "Exit status: 0 after a parse, accepted or not, and after q, Ctrl-C or ESC;\n"
    "1 when FILE cannot be opened, the terminal cannot show the screen, the\n"
    "parser runs out of room or a noninteractive run could not write its log;\n"
    "129 after SIGHUP, 143 after SIGTERM; after a fatal error, the system's\n"
    "error number.\n"
    "With --batch: 0 when the input was accepted without errors, 3 when syntax\n"
    "errors were reported, 130 after SIGINT, 1 when the code, the trace or the\n"
    "page could not be written.\n"
    "With --check: 0 when every row agrees with the parse, 4 when one differs or\n"
    "rows are missing or extra (the report names the first), 1 when FILE is not\n"
    "such a table.\n";

// Ends the program after --help or --version, reporting a failed write of the text.
static void exit_after_output() {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: standard output: %s\n", program, strerror(errno ? errno : EIO));
        exit(1);
    }
    exit(0);
}

// --help: the usage on standard output.
static void opt_help(const char *) {
    const DbgGrammar &G = yy_grammar;
    printf("Usage: %s [-sN] [OPTION]... %s\n"
           "%s\n"
           "\n"
           "  -sN                   stack window of N rows, %d to %d (default %d)\n",
           program, G.usage_operands ? G.usage_operands : "[FILE]",
           G.usage_about ? G.usage_about : "Compiles arithmetic expressions inside a full-screen parser debugger.",
           1, DBG_MAX_ROWS, DBG_DEFAULT_ROWS);
    for (const DbgLongOption &o : long_options) {
        char spelled[64];
        const char *value = o.value_name ? o.value_name : "";
        const char *form = o.value == DBG_VALUE_NONE ? "" : o.value == DBG_VALUE_REQUIRED ? " " : "[=";
        const char *close = o.value == DBG_VALUE_OPTIONAL ? "]" : "";
        if (o.short_name)
            snprintf(spelled, sizeof spelled, "-%c, --%s%s%s%s", o.short_name, o.name, form, value, close);
        else
            snprintf(spelled, sizeof spelled, "    --%s%s%s%s", o.name, form, value, close);
        printf("  %-21s %s\n", spelled, o.help);
    }
    if (G.usage_options) fputs(G.usage_options, stdout);
    fputs(usage_tail, stdout);
    exit_after_output();
}

// --version: the name and version on one line.
static void opt_version(const char *) {
    printf("%s %s\n", program, DBG_VERSION);
    exit_after_output();
}

// --grammar, --grammar=json: the grammar and the table on standard output.
static void opt_grammar(const char *value) {
    if (!value)
        dbg_print_grammar();
    else if (strcmp(value, "json") == 0)
        printf("%s\n", dbg_grammar_json().c_str());
    else
        option_error("takes only the value json", "grammar");
    exit_after_output();
}

// --trace FILE: opened once the input file is.
static void opt_trace(const char *value) {
    if (dbg_obs_want_trace(value)) option_error("needs a file name", "trace");
}

// --trace-format=FORM: the form of the trace's objects.
static void opt_trace_format(const char *value) {
    if (dbg_obs_trace_format(value)) option_error("takes full or delta", "trace-format");
}

// --html FILE: written at the end of the run.
static void opt_html(const char *value) {
    if (dbg_obs_want_html(value)) option_error("needs a file name", "html");
}

// --summary FILE: written at the end of the run.
static void opt_summary(const char *value) {
    if (dbg_obs_want_summary(value)) option_error("needs a file name", "summary");
}

// --batch: the run starts noninteractive, and the display stays in memory, so no terminal is
// needed and no key is read.
static void opt_batch(const char *) {
    dbg_want_batch();
}

// --check FILE: the table is read once the input is open; the run is a --batch run whose report
// replaces the code.
static void opt_check(const char *value) {
    if (dbg_chk_want(value)) option_error("needs a file name", "check");
    dbg_want_batch();
}

// The row that arg names (--name, --name=value or -c), or null.
static const DbgLongOption *find_option(const char *arg, const char **value) {
    *value = nullptr;
    if (arg[0] != '-') return nullptr;
    if (arg[1] != '-') {
        for (const DbgLongOption &o : long_options)
            if (o.short_name && arg[1] == o.short_name && arg[2] == '\0') return &o;
        return nullptr;
    }
    const char *name = arg + 2;
    const char *eq = strchr(name, '=');
    size_t len = eq ? static_cast<size_t>(eq - name) : strlen(name);
    for (const DbgLongOption &o : long_options) {
        if (strlen(o.name) == len && strncmp(o.name, name, len) == 0) {
            if (eq) *value = eq + 1;
            return &o;
        }
    }
    return nullptr;
}

// Edit distance of two words, a swap of neighbours counting as one edit.
static size_t distance(const char *a, size_t m, const char *b, size_t n) {
    constexpr size_t MAX = 64;
    if (m >= MAX || n >= MAX) return m > n ? m : n;
    size_t d[MAX][MAX];
    for (size_t i = 0; i <= m; ++i) d[i][0] = i;
    for (size_t j = 0; j <= n; ++j) d[0][j] = j;
    for (size_t i = 1; i <= m; ++i) {
        for (size_t j = 1; j <= n; ++j) {
            size_t best = d[i - 1][j - 1] + (a[i - 1] != b[j - 1]);
            if (d[i - 1][j] + 1 < best) best = d[i - 1][j] + 1;
            if (d[i][j - 1] + 1 < best) best = d[i][j - 1] + 1;
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && d[i - 2][j - 2] + 1 < best)
                best = d[i - 2][j - 2] + 1;
            d[i][j] = best;
        }
    }
    return d[m][n];
}

// A word that begins with "--" and names no option: refused, with the option nearest to it
// (one it begins, or else the fewest edits away).
[[noreturn]] static void unknown_option(const char *arg) {
    const char *name = arg + 2;
    size_t len = strcspn(name, "=");
    const DbgLongOption *nearest = nullptr;
    size_t best = static_cast<size_t>(-1);
    for (const DbgLongOption &o : long_options) {
        size_t d = len > 0 && strncmp(o.name, name, len) == 0 ? 0 : distance(name, len, o.name, strlen(o.name));
        if (d < best) best = d, nearest = &o;
    }
    fprintf(stderr, "%s: unknown option --%.*s; did you mean --%s?\n", program, static_cast<int>(len),
            name, nearest->name);
    exit(1);
}

// A misused option: the message on standard error, status 1, before the screen is touched.
[[noreturn]] static void option_error(const char *message, const char *name) {
    fprintf(stderr, "%s: option --%s %s (try --help)\n", program, name, message);
    exit(1);
}

// Acts on every long option before the file name and removes it (and its value) from argv;
// returns the new argument count. Other arguments keep their order. A misspelled long option
// is refused before any is acted on, so nothing is opened or written.
int dbg_long_options(int argc, char **argv, int *operand) {
    *operand = 0;
    if (argc < 1) return argc;
    const char *slash = strrchr(argv[0], '/');
    program = slash ? slash + 1 : argv[0];
    for (int i = 1; i < argc && argv[i][0] == '-' && strcmp(argv[i], "--") != 0; ++i) {
        const char *value;
        const DbgLongOption *o = find_option(argv[i], &value);
        if (!o && argv[i][1] == '-') unknown_option(argv[i]);
        if (o && o->value == DBG_VALUE_REQUIRED && !value) ++i;  // its value, whatever it is
    }
    int out = 1;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            if (i + 1 < argc) *operand = out;
            ++i;
            break;
        }
        const char *value;
        const DbgLongOption *o = find_option(argv[i], &value);
        if (!o) {
            argv[out++] = argv[i];
            continue;
        }
        if (o->value == DBG_VALUE_NONE && value) option_error("takes no value", o->name);
        if (o->value == DBG_VALUE_REQUIRED && !value) {
            if (i + 1 >= argc) option_error("needs a value", o->name);
            value = argv[++i];
        }
        o->apply(value);
    }
    for (; i < argc; ++i) argv[out++] = argv[i];
    argv[out] = nullptr;
    return out;
}
