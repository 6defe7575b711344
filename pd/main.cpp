// main.cpp: parsedbg, the LALR(1) parser of the user's own bison grammar inside the parser
// debugger. The grammar file is the first operand and is read before anything else, so that
// --grammar can show it and a bad grammar stops the run before a file is opened or written.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug.h"
#include "pd/pd.h"

namespace {

// Whether arg is a long option of the environment whose value is the next word.
bool takes_next_word(const char *arg) {
    static const char *const with_value[] = {"--trace", "--html", "--summary", "--check"};
    for (const char *o : with_value)
        if (strcmp(arg, o) == 0) return true;
    return false;
}

bool asks_for_help(int argc, char **argv) {
    for (int i = 1; i < argc && argv[i][0] == '-' && strcmp(argv[i], "--") != 0; ++i)
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--version") == 0)
            return true;
    return false;
}

[[noreturn]] void usage_error(const char *message) {
    fprintf(stderr, "parsedbg: %s (try --help)\n", message);
    exit(1);
}

// Takes GRAMMAR, --ll, --rewrite and --state N out of argv, leaving the rest for the environment; the new
// argument count. *grammar is null when none is named.
int take_own_arguments(int argc, char **argv, const char **grammar, const char **state, bool *top_down,
                       bool *rewrite) {
    *grammar = nullptr;
    *state = nullptr;
    *top_down = false;
    *rewrite = false;
    int out = 1, i = 1;
    for (; i < argc; ++i) {
        const char *a = argv[i];
        if (strcmp(a, "--") == 0) {
            argv[out++] = argv[i];
            if (i + 1 < argc) *grammar = argv[++i];
            ++i;
            break;
        }
        if (a[0] != '-') {
            *grammar = a;
            ++i;
            break;
        }
        if (strcmp(a, "--state") == 0) {
            if (i + 1 >= argc) usage_error("option --state needs a value");
            *state = argv[++i];
            continue;
        }
        if (strncmp(a, "--state=", 8) == 0) {
            *state = a + 8;
            continue;
        }
        if (strcmp(a, "--ll") == 0) {
            *top_down = true;
            continue;
        }
        if (strcmp(a, "--rewrite") == 0) {
            *rewrite = true;
            continue;
        }
        argv[out++] = argv[i];
        if (takes_next_word(a) && i + 1 < argc) argv[out++] = argv[++i];
    }
    for (; i < argc; ++i) argv[out++] = argv[i];
    argv[out] = nullptr;
    return out;
}

// --state N: N must name a state of the table, and --grammar must be asked for.
void choose_state(const char *state, int argc, char **argv) {
    bool grammar = false;
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--grammar") == 0 || strncmp(argv[i], "--grammar=", 10) == 0) grammar = true;
    if (!grammar) usage_error("option --state works only with --grammar");
    char *end = nullptr;
    long n = strtol(state, &end, 10);
    if (!*state || *end || n < 0 || n >= pd.states) {
        fprintf(stderr, "parsedbg: option --state needs a state number, 0 to %d (try --help)\n", pd.states - 1);
        exit(1);
    }
    dbg_grammar_state = static_cast<int>(n);
}

}  // namespace

int main(int argc, char **argv) {
    const char *grammar, *state;
    bool top_down, rewrite;
    argc = take_own_arguments(argc, argv, &grammar, &state, &top_down, &rewrite);
    if (!grammar) {
        if (asks_for_help(argc, argv)) dbg_get_args(argc, argv);  // prints and exits
        usage_error("no grammar file named");
    }
    if (rewrite) {
        if (argc > 1 || state || top_down) usage_error("option --rewrite takes GRAMMAR alone");
        exit(pd_rewrite(grammar));
    }
    if (!pd_load(grammar, top_down)) exit(1);
    pd_describe();
    if (top_down) {
        if (state) usage_error("option --state works only without --ll");
        pd_describe_top_down();
    }
    if (state) choose_state(state, argc, argv);
    dbg_get_args(argc, argv);
    int result = top_down ? pd_ll_parse() : yyparse();
    exit(dbg_end(result));
}
