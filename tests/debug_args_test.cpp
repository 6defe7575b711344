// debug_args_test.cpp: the command line, the fatal-error exit and the start-up layout.
#include <cerrno>
#include <cstring>

#include "tests/debug_support.h"

using namespace dbgtest;

namespace {

// One command line: the words after the program name ("FILE" and "FILE2" stand for two
// readable files), the stack height it gives and the vector handed back.
struct ArgsCase {
    const char *name;
    std::vector<std::string> args;
    int rows;
    std::vector<std::string> kept;  // after the program name
    bool input_open;
};
DBG_PRINTS_AS_NAME(ArgsCase)

const ArgsCase args_cases[] = {
    {"no_arguments",    {},                          11, {},                   false},
    {"s15_and_file",    {"-s15", "FILE"},            15, {"FILE"},             true},
    {"s0_is_default",   {"-s0", "FILE"},             11, {"FILE"},             true},
    {"s_minus_3",       {"-s-3", "FILE"},            11, {"FILE"},             true},
    {"s25_is_19",       {"-s25", "FILE"},            19, {"FILE"},             true},
    {"s19",             {"-s19"},                    19, {},                   false},
    {"s1_one_row",      {"-s1", "FILE"},             1,  {"FILE"},             true},
    {"s_no_digits",     {"-sx", "FILE"},             11, {"FILE"},             true},
    {"s_huge_clamped",  {"-s99999999999"},           19, {},                   false},
    {"s_apart_is_file", {"-s", "FILE"},              11, {"FILE"},             true},
    {"two_files",       {"FILE", "FILE2"},           11, {"FILE"},             true},
    {"x_passed_on",     {"-x", "-s5", "FILE", "-y"}, 5,  {"-x", "FILE"},       true},
    {"options_only",    {"-a", "-b"},                11, {"-a", "-b"},         false},
    // long options: those of the table are taken (others are refused, below)
    {"help_after_file", {"FILE", "--help", "-h"},    11, {"FILE"},             true},
    // "--" ends the options: the next word is the file, whatever it looks like
    {"dashes_then_file", {"-s4", "--", "FILE"},      4,  {"FILE"},             true},
};

class GetArgs : public Env, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(GetArgs, Reads) {
    const ArgsCase &c = GetParam();
    std::string file = temp_file("args1", "a+b\n"), file2 = temp_file("args2", "c\n");
    std::vector<std::string> words = {"prog"};
    for (const std::string &a : c.args) words.push_back(a == "FILE" ? file : a == "FILE2" ? file2 : a);
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int n = dbg_get_args(static_cast<int>(words.size()), argv.data());

    EXPECT_EQ(dbg_env.stack_rows, c.rows);
    EXPECT_EQ(dbg_env.input_open, c.input_open ? 1 : 0);
    ASSERT_EQ(n, 1 + static_cast<int>(c.kept.size()));
    EXPECT_STREQ(argv[0], "prog");
    EXPECT_EQ(argv[n], nullptr);
    for (size_t i = 0; i < c.kept.size(); ++i)
        EXPECT_EQ(argv[i + 1], c.kept[i] == "FILE" ? file : c.kept[i]) << "entry " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Debug, GetArgs, ::testing::ValuesIn(args_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// errors

using GetArgsDeath = Env;

TEST_F(GetArgsDeath, UnopenableFileEndsWithSystemMessage) {
    char prog[] = "prog", missing[] = "/nonexistent/dbgtest-input";
    char *argv[] = {prog, missing, nullptr};
    EXPECT_EXIT((allow_exit(), dbg_get_args(2, argv)), ::testing::ExitedWithCode(1),
                "^/nonexistent/dbgtest-input: No such file or directory\n$");
}

// A word with "--" that names no option ends the run before anything else, naming the nearest.
TEST_F(GetArgsDeath, UnknownLongOptionIsRefused) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    const Case cases[] = {
        {{"--bacth", "FILE"}, "^prog: unknown option --bacth; did you mean --batch\\?\n$"},
        {{"--trac", "t.jsonl", "FILE"}, "^prog: unknown option --trac; did you mean --trace\\?\n$"},
        {{"--hel"}, "^prog: unknown option --hel; did you mean --help\\?\n$"},
        {{"--versions=2"}, "^prog: unknown option --versions; did you mean --version\\?\n$"},
        {{"-s4", "--help", "--x"}, "^prog: unknown option --x; did you mean --help\\?\n$"},
        {{"--chek", "c.check", "FILE"}, "^prog: unknown option --chek; did you mean --check\\?\n$"},  // an insertion
    };
    std::string file = temp_file("args1", "a+b\n");
    for (const Case &c : cases) {
        std::vector<std::string> words = {"prog"};
        for (const std::string &a : c.args) words.push_back(a == "FILE" ? file : a);
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EXIT((allow_exit(), dbg_get_args(static_cast<int>(words.size()), argv.data())),
                    ::testing::ExitedWithCode(1), c.message) << c.args[0];
    }
}

// A fatal stop never reports success: errno 0 gives status 1, otherwise errno itself.
using Fatal = Env;

TEST_F(Fatal, StatusIsErrnoOrOne) {
    EXPECT_EXIT((allow_exit(), errno = 0, dbg_fatal("Stack overflow\n")), ::testing::ExitedWithCode(1), "^Stack overflow\n$");
    EXPECT_EXIT((allow_exit(), errno = ENOENT, dbg_fatal("Bad %s %d\n", "thing", 7)), ::testing::ExitedWithCode(ENOENT),
                "^Bad thing 7\n$");
}

TEST_F(Fatal, FlushesTheLog) {
    std::string name = temp_file("fatal_log", "");
    EXPECT_EXIT(
        {
            allow_exit();
            dbg_env.log_file = fopen(name.c_str(), "w");
            fputs("logged before the stop\n", dbg_env.log_file);
            errno = 0;
            dbg_fatal("Stack overflow\n");
        },
        ::testing::ExitedWithCode(1), "Stack overflow");
    EXPECT_EQ(read_file(name), "logged before the stop\n");
}

// The five boxes: frames, shared lines (the later box wins), titles and inner windows.
using Layout = Env;

TEST_F(Layout, DefaultScreen) {
    start();
    // Row 0: the stack box's top line with its title at column 36.
    std::string top = "\xDA" + std::string(78, '\xC4') + "\xBF";
    top.replace(36, 7, "[stack]");
    EXPECT_EQ(screen_row(0), top);
    // Row 12: the comments box's top line, then the output box's (which wins at column 39).
    std::string mid = "\xDA" + std::string(38, '\xC4') + "\xDA" + std::string(39, '\xC4') + "\xBF";
    mid.replace(15, 10, "[comments]");
    mid.replace(39 + 16, 8, "[output]");
    EXPECT_EQ(screen_row(12), mid);
    // Row 22: prompts box drawn last over the lookahead box's top-left corner at column 58.
    std::string low = "\xDA" + std::string(57, '\xC4') + "\xBF" + std::string(20, '\xC4') + "\xBF";
    low.replace(25, 9, "[prompts]");
    low.replace(58 + 5, 11, "[lookahead]");
    EXPECT_EQ(screen_row(22), low);
    std::string bottom = "\xC0" + std::string(57, '\xC4') + "\xD9" + std::string(20, '\xC4') + "\xD9";
    EXPECT_EQ(screen_row(24), bottom);

    const struct { const char *name; scr::WINDOW *w; int rows, cols, top, left; } inner[] = {
        {"stack",     dbg_env.stack_win,     11, 78, 1,  1},
        {"comments",  dbg_env.comments_win,  9,  38, 13, 1},
        {"output",    dbg_env.output_win,    9,  39, 13, 40},
        {"lookahead", dbg_env.lookahead_win, 1,  20, 23, 59},
        {"prompts",   dbg_env.prompts_win,   1,  57, 23, 1},
    };
    for (const auto &w : inner) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.w->y_size, w.rows);
        EXPECT_EQ(w.w->x_size, w.cols);
        EXPECT_EQ(w.w->y_org, w.top);
        EXPECT_EQ(w.w->x_org, w.left);
    }
    EXPECT_EQ(dbg_env.lookahead_win->scroll_ok, 0u);
    EXPECT_EQ(dbg_env.prompts_win->scroll_ok, 1u);
}

TEST_F(Layout, OneRowStackGivesNineteenRowComments) {
    start(1);
    EXPECT_EQ(dbg_env.stack_win->y_size, 1);
    EXPECT_EQ(dbg_env.comments_win->y_size, 19);
    EXPECT_EQ(dbg_env.comments_win->y_org, 3);
    EXPECT_EQ(dbg_env.output_win->y_size, 19);
}

// With no file named, the start-up prompt comes first; a bad name is reported and asked again.
TEST_F(Layout, AsksForInputFile) {
    std::string file = temp_file("startup", "a\n");
    type("\n");                  // empty name: cannot be opened
    type("k");                   // answers " Press any key: "
    type(file + "\n");
    type(" ");                   // the first command prompt
    ASSERT_EQ(dbg_init(states, &state_top, symbols, &symbol_top, values, sizeof(const char *), DEPTH), 1);
    EXPECT_EQ(dbg_env.input_open, 1);
    EXPECT_FALSE(pc::kbhit());
}

// dbg_quit closes the log and leaves the cursor at the start of the last line, windows intact.
TEST_F(Layout, QuitClosesLogAndParksCursor) {
    start();
    std::string name = temp_file("quit_log", "");
    dbg_env.log_file = fopen(name.c_str(), "w");
    dbg_comment("last words\n");
    dbg_quit();
    EXPECT_EQ(dbg_env.log_file, nullptr);
    EXPECT_EQ(read_file(name), "last words\n");
    int row = -1, col = -1;
    scr::v_getyx(&row, &col);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(screen_text(0, 36, 7), "[stack]");
}

// dbg_quit gives the keyboard back as the program found it: cooked (a line at a time) and
// echoed, so a key read afterwards takes the whole line and shows it.
TEST_F(Layout, QuitRestoresCookedEchoedKeys) {
    start();
    dbg_quit();
    scr::WINDOW *w = scr::newwin(1, 20, 5, 5);
    type("ab\r");
    EXPECT_EQ(scr::wgetch(w), 'a');
    EXPECT_FALSE(pc::kbhit());  // the line was read whole
    EXPECT_EQ(window_row(w, 0), "ab");
}

TEST_F(Layout, EscAtStartupGivesUp) {
    type("\x1b");
    EXPECT_EQ(dbg_init(states, &state_top, symbols, &symbol_top, values, sizeof(const char *), DEPTH), 0);
    EXPECT_EQ(dbg_env.input_open, 0);
}

}  // namespace
