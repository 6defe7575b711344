// debug_files_test.cpp: the log set-up, the input change, the file browse, the screen dump
// and its character map.
#include <unistd.h>

#include "tests/debug_support.h"

using namespace dbgtest;

namespace {

// Code page 437 box drawing to ASCII; everything else unchanged.
struct BoxCase {
    const char *name;
    int in, out;
};
DBG_PRINTS_AS_NAME(BoxCase)

const BoxCase box_cases[] = {
    {"single_vertical",   179, '|'},
    {"double_vertical",   186, '|'},
    {"single_horizontal", 196, '-'},
    {"double_horizontal", 205, '='},
    {"corner_top_left",   218, '+'},
    {"corner_top_right",  191, '+'},
    {"corner_bottom_l",   192, '+'},
    {"corner_bottom_r",   217, '+'},
    {"junction_180",      180, '+'},
    {"double_corner",     201, '+'},
    {"below_range",       178, 178},
    {"above_range",       219, 219},
    {"letter",            'a', 'a'},
    {"blank",             ' ', ' '},
};

class BoxToAscii : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxToAscii, Maps) { EXPECT_EQ(dbg_box_to_ascii(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Debug, BoxToAscii, ::testing::ValuesIn(box_cases),
                         [](const auto &info) { return std::string(info.param.name); });

using Files = Env;

// The w command's dump: 25 lines of 79 characters, frames as + - |; append or overwrite.
TEST_F(Files, WriteScreen) {
    start();
    std::string name = "dump";
    dbg_write_screen(name.c_str());
    std::string dump = read_file(name);
    ASSERT_EQ(dump.size(), 25u * 80u);
    std::string first = dump.substr(0, 80);
    EXPECT_EQ(first, "+" + std::string(35, '-') + "[stack]" + std::string(36, '-') + "\n");
    EXPECT_EQ(dump.substr(80, 80), "|" + std::string(78, ' ') + "\n");  // last column left out
    EXPECT_EQ(dump.substr(24 * 80, 80), "+" + std::string(57, '-') + "+" + std::string(20, '-') + "\n");
    EXPECT_NE(dump.find("...appending to " + name + "..."), std::string::npos);

    type("a");
    dbg_write_screen(name.c_str());
    EXPECT_EQ(read_file(name).size(), 50u * 80u);
    type("O");
    dbg_write_screen(name.c_str());
    EXPECT_EQ(read_file(name).size(), 25u * 80u);
    EXPECT_FALSE(pc::kbhit());
}

TEST_F(Files, WriteScreenEscAborts) {
    start();
    std::string name = temp_file("dump_esc", "keep\n");
    type("\x1b");
    type("k");
    dbg_write_screen(name.c_str());
    EXPECT_EQ(read_file(name), "keep\n");
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "Aborting command. Press any key: k");
}

TEST_F(Files, WriteScreenCannotOpen) {
    start();
    type("k");
    dbg_write_screen("/no/x");
    // "Can't open /no/x.(No such file or directory) Press any key: k" is 61 characters: the
    // 57-column line wrapped and scrolled, leaving the end of the key prompt.
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "y: k");
    EXPECT_NE(access("/no/x", F_OK), 0);
}

// The browse: pages of stack_rows - 1 lines, then 1 (blank) or stack_rows - 2 (other keys).
struct BrowseCase {
    const char *name;
    int rows;           // stack window height
    int lines;          // lines in the file: "line1", "line2", ...
    std::string keys;   // answers to the paging prompt, then to the end-of-file prompt
    int last_shown;     // number of the last line drawn (0: none stays visible)
};
DBG_PRINTS_AS_NAME(BrowseCase)

const BrowseCase browse_cases[] = {
    {"exactly_one_page",      5, 4,  " z",   4},
    {"short_file",            5, 2,  "z",    2},
    {"blank_scrolls_one",     5, 9,  "  \x1bz", 6},
    {"enter_scrolls_page",    5, 9,  "\n\x1bz", 7},
    {"enter_then_end",        5, 9,  "\n\nz", 9},
    {"one_row_first_empty",   1, 2,  "   z", 0},
};

class Browse : public Env, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(Browse, Pages) {
    const BrowseCase &c = GetParam();
    start(c.rows);
    std::string text;
    for (int i = 1; i <= c.lines; ++i) text += "line" + std::to_string(i) + "\n";
    std::string name = temp_file("browse", text);
    char buffer[DBG_REPLY_SIZE];
    snprintf(buffer, sizeof buffer, "%s", name.c_str());
    werase(dbg_env.stack_win);
    type(c.keys);
    dbg_browse_file(buffer, DBG_REPLY_SIZE, 1);
    EXPECT_FALSE(pc::kbhit());
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "*** End of file. Press any key to continue ***z");
    if (c.last_shown == 0) return;
    std::string want = (c.last_shown < 100 ? " " : "") + std::string(c.last_shown < 10 ? " " : "") +
                       std::to_string(c.last_shown) + ":line" + std::to_string(c.last_shown);
    bool found = false;
    for (const std::string &row : stack_rows()) found = found || row == want;
    EXPECT_TRUE(found) << want;
    for (const std::string &row : stack_rows())
        EXPECT_EQ(row.find(":line" + std::to_string(c.last_shown + 1)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Debug, Browse, ::testing::ValuesIn(browse_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Files, BrowseLongLineInNumberedPieces) {
    start();
    std::string name = temp_file("browse_long", std::string(100, 'w') + "\nend\n");
    char buffer[DBG_REPLY_SIZE];
    snprintf(buffer, sizeof buffer, "%s", name.c_str());
    werase(dbg_env.stack_win);
    type("z");
    dbg_browse_file(buffer, DBG_REPLY_SIZE, 1);
    std::vector<std::string> rows = stack_rows();
    EXPECT_EQ(rows[0], "  1:" + std::string(74, 'w'));       // wraps in the 78-column window
    EXPECT_EQ(rows[1], std::string(5, 'w') + "  2:" + std::string(21, 'w'));
    EXPECT_EQ(rows[2], "  3:end");
}

TEST_F(Files, BrowseCannotOpen) {
    start();
    char buffer[DBG_REPLY_SIZE] = "/nonexistent/browse";
    type("k");
    dbg_browse_file(buffer, DBG_REPLY_SIZE, 0);
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "Can't open /nonexistent/browse Press any key: k");
}

// Log set-up: answers and the flags they leave. Only the lower-case n means no.
struct LogCase {
    const char *name;
    std::string keys;  // after the file name
    bool opened;       // dbg_log_setup returned the log
    int no_comments, no_stacks, horizontal, symbol, parse, value;
};
DBG_PRINTS_AS_NAME(LogCase)

const LogCase log_cases[] = {
    //  name                  keys      opened  noc nos hor sym par val
    {"all_yes",              "yyyyyy",  true,   0,  0,  1,  1,  1,  1},
    {"enter_means_yes",      "\n\n\n\n\n\n", true, 0, 0, 1, 1, 1, 1},
    {"capital_n_means_yes",  "NNNNNN",  true,   0,  0,  1,  1,  1,  1},
    {"no_comments",          "nyyyyy",  true,   1,  0,  1,  1,  1,  1},
    {"no_pictures_stops",    "yn",      true,   0,  1,  9,  9,  9,  9},
    {"vertical_stops",       "yyn",     true,   0,  0,  0,  9,  9,  9},
    {"rows_chosen",          "yyynyn",  true,   0,  0,  1,  0,  1,  0},
    {"esc_at_question",      "y\x1b",   false,  0,  9,  9,  9,  9,  9},
};

class LogSetup : public Env, public ::testing::WithParamInterface<LogCase> {};

TEST_P(LogSetup, Answers) {
    const LogCase &c = GetParam();
    start();
    // 9 marks a flag that must keep its old value.
    dbg_env.log_no_stacks = dbg_env.log_horizontal = dbg_env.log_symbol_row = 9;
    dbg_env.log_parse_row = dbg_env.log_value_row = 9;
    std::string name = temp_file("log_setup", "old contents\n");
    char buffer[DBG_REPLY_SIZE];
    type(name + "\n" + c.keys);
    FILE *log = dbg_log_setup(buffer);
    EXPECT_FALSE(pc::kbhit());
    EXPECT_EQ(log != nullptr, c.opened);
    ASSERT_NE(dbg_env.log_file, nullptr);  // even after ESC at a question the log is in use
    EXPECT_EQ(dbg_env.log_no_comments, c.no_comments);
    EXPECT_EQ(dbg_env.log_no_stacks, c.no_stacks);
    EXPECT_EQ(dbg_env.log_horizontal, c.horizontal);
    EXPECT_EQ(dbg_env.log_symbol_row, c.symbol);
    EXPECT_EQ(dbg_env.log_parse_row, c.parse);
    EXPECT_EQ(dbg_env.log_value_row, c.value);
    dbg_comment("fresh\n");
    fflush(dbg_env.log_file);
    EXPECT_EQ(read_file(name), c.no_comments ? "" : "fresh\n");  // replaced, not appended
}

INSTANTIATE_TEST_SUITE_P(Debug, LogSetup, ::testing::ValuesIn(log_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Files, LogDefaultNameAndReplacement) {
    start();  // in the scratch directory, where the default log is made
    char buffer[DBG_REPLY_SIZE];
    type("\nyn");
    EXPECT_NE(dbg_log_setup(buffer), nullptr);
    dbg_comment("first\n");
    type("second\nyn");
    EXPECT_NE(dbg_log_setup(buffer), nullptr);
    dbg_comment("second\n");
    fflush(dbg_env.log_file);
    EXPECT_EQ(read_file(scratch::path("log")), "first\n");  // the old log receives nothing more
    EXPECT_EQ(read_file(scratch::path("second")), "second\n");
}

TEST_F(Files, LogCannotOpenStopsLogging) {
    start();
    dbg_env.log_file = tmpfile();
    char buffer[DBG_REPLY_SIZE];
    type("/nonexistent/dir/log\nk");
    EXPECT_EQ(dbg_log_setup(buffer), nullptr);
    EXPECT_EQ(dbg_env.log_file, nullptr);
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "Can't open /nonexistent/dir/log Press any key: k");
}

TEST_F(Files, ChangeInput) {
    start();
    dbg_env.input_open = 0;
    type("k");
    EXPECT_EQ(dbg_change_input("/nonexistent/input"), 0);
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "Can't open /nonexistent/input. Press any key: k");
    std::string name = temp_file("change", "a\n");
    EXPECT_EQ(dbg_change_input(name.c_str()), 1);
    EXPECT_FALSE(pc::kbhit());
}

}  // namespace
