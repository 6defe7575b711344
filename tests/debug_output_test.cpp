// debug_output_test.cpp: the window sink's white-space memory, the code channels, comments,
// syntax errors and what each writes to the log.
#include <unistd.h>

#include "tests/debug_support.h"

using namespace dbgtest;

namespace {

// Messages written one after another; the comments window's cursor row shows the last one.
struct SinkCase {
    const char *name;
    std::vector<std::string> comments;  // dbg_comment texts, in order ("@" first: dbg_code)
    std::string last_row;               // the comments window's cursor row afterwards
};
DBG_PRINTS_AS_NAME(SinkCase)

const SinkCase sink_cases[] = {
    {"plain",                 {"Shift a (1)\n"},                       "Shift a (1)"},
    {"inner_run_collapses",   {"a \t\v\f\r  b\n"},                     "a b"},
    {"newline_inside_joins",  {"ab\ncd\n"},                            "abcd"},
    {"leading_after_letter",  {"Reduce\n", "    pop 1 item\n"},        " pop 1 item"},
    {"leading_after_blank",   {"Reduce \n", "    pop 1 item\n"},       "pop 1 item"},
    {"blank_before_newline",  {"x  \n", " y\n"},                       "y"},
    // The memory is shared by all windows: after the output window, a blank counts afresh.
    {"other_window_resets",   {"@t0 = _a \n", "    push\n"},            " push"},
    {"high_codes_not_blank",  {"\xB3\n", "  z\n"},                      " z"},
};

class Sink : public Env, public ::testing::WithParamInterface<SinkCase> {};

TEST_P(Sink, CollapsesWhiteSpace) {
    start();
    for (const std::string &m : GetParam().comments) {
        if (m[0] == '@')
            dbg_code("%s", m.c_str() + 1);
        else
            dbg_comment("%s", m.c_str());
    }
    EXPECT_EQ(window_row(dbg_env.comments_win, dbg_env.comments_win->row), GetParam().last_row);
}

INSTANTIATE_TEST_SUITE_P(Debug, Sink, ::testing::ValuesIn(sink_cases),
                         [](const auto &info) { return std::string(info.param.name); });

using Output = Env;

// A code line: "C", the vertical line and the text in the output window; logged with its prefix
// and an empty line after it.
TEST_F(Output, CodeLineInWindowAndLog) {
    start();
    dbg_env.log_file = tmpfile();
    dbg_code("%s = _%s\n", "t1", "b");
    dbg_data("d\n");
    dbg_bss("b\n");
    scr::WINDOW *w = dbg_env.output_win;
    EXPECT_EQ(window_row(w, w->row - 2), "C\xB3t1 = _b");
    EXPECT_EQ(window_row(w, w->row - 1), "D\xB3" "d");
    EXPECT_EQ(window_row(w, w->row), "B\xB3" "b");
    EXPECT_EQ(file_text(dbg_env.log_file), "CODE->t1 = _b\n\nDATA->d\n\nBSS-->b\n\n");
}

// A code line's text in the log is the formatter's, whichever way it is made: the common
// shapes (text, %s, %.*s) directly, anything else by the formatter.
TEST_F(Output, CodeLineShapesLogTheFormattersText) {
    start();
    dbg_env.log_file = tmpfile();
    const std::string long_name(300, 'n');
    dbg_code("%s+=%s\n", "t0", "t1");
    dbg_code("%s=%0.*s\n", "t2", 3, "abcdef");
    dbg_code("%s=%.*s|\n", "t3", -1, "whole");  // a negative precision is none
    dbg_code("%s = %d%%\n", "t4", 12);           // %d and %%: the formatter
    dbg_code("%s = %s\n", "t5", static_cast<const char *>(nullptr));
    dbg_code("%s\n", long_name.c_str());         // cut at 255 characters
    EXPECT_EQ(file_text(dbg_env.log_file), "CODE->t0+=t1\n\n"
                                           "CODE->t2=abc\n\n"
                                           "CODE->t3=whole|\n\n"
                                           "CODE->t4 = 12%\n\n"
                                           "CODE->t5 = (null)\n\n"
                                           "CODE->" + long_name.substr(0, 255) + "\n");
}

// A channel whose program stream is not standard output also gets the text, unlimited.
TEST_F(Output, ChannelStreamGetsTheText) {
    start();
    FILE *stream = tmpfile();
    FILE *saved = yy_data_stream;
    yy_data_stream = stream;
    std::string long_text(300, 'd');
    dbg_data("%s\n", long_text.c_str());
    dbg_code("code\n");  // its stream is still standard output
    yy_data_stream = saved;
    EXPECT_EQ(file_text(stream), long_text + "\n");
    fclose(stream);
}

// fixed bugs
// A program stream set to stdout at start still holds the original stream after the display
// has put a console stream in stdout's place; code written there went behind the display.
TEST_F(Output, StandardOutputNeverWritten) {
    start();
    fflush(stdout);
    FILE *captured = tmpfile();
    int saved_fd = dup(1);
    dup2(fileno(captured), 1);
    FILE *real = stdout;
    FILE *console = tmpfile();  // stands for the display's console stream
    FILE *saved_stream = yy_code_stream;
    stdout = console;
    yy_code_stream = real;
    dbg_code("t0 = _a\n");
    yy_code_stream = saved_stream;
    stdout = real;
    fflush(stdout);
    dup2(saved_fd, 1);
    close(saved_fd);
    EXPECT_EQ(file_text(captured), "");
    EXPECT_EQ(file_text(console), "");
    EXPECT_EQ(window_row(dbg_env.output_win, dbg_env.output_win->row), "C\xB3t0 = _a");
}

TEST_F(Output, CommentLoggingFollowsItsFlag) {
    start();
    dbg_env.log_file = tmpfile();
    dbg_comment("Shift %0.16s (%d)\n", "ID", 1);
    dbg_env.log_no_comments = 1;
    dbg_comment("not logged\n");
    EXPECT_EQ(file_text(dbg_env.log_file), "Shift ID (1)\n");
    EXPECT_EQ(window_row(dbg_env.comments_win, dbg_env.comments_win->row), "not logged");
}

TEST_F(Output, NoninteractiveWindowsStayBlank) {
    start();
    dbg_env.interactive = 0;
    dbg_env.single_step = 0;
    dbg_env.log_file = tmpfile();
    dbg_comment("logged only\n");
    dbg_code("t0 = _a\n");
    dbg_prompt("never shown");
    for (int r = 0; r < dbg_env.comments_win->y_size; ++r) EXPECT_EQ(window_row(dbg_env.comments_win, r), "");
    for (int r = 0; r < dbg_env.output_win->y_size; ++r) EXPECT_EQ(window_row(dbg_env.output_win, r), "");
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "");
    EXPECT_EQ(file_text(dbg_env.log_file), "logged only\nCODE->t0 = _a\n\n");
}

// yyerror shows heading and message even noninteractive; without comment logging only the
// message reaches the log (followed by the stack picture it asks for).
TEST_F(Output, ErrorShownWhenNoninteractiveHeadingNotLogged) {
    start();
    dbg_env.interactive = 0;
    dbg_env.single_step = 0;
    dbg_env.log_file = tmpfile();
    dbg_env.log_no_comments = 1;
    dbg_env.log_no_stacks = 1;
    yylineno = 3;
    yytext = "+";
    yyerror("%s\n", "Unexpected token");
    scr::WINDOW *w = dbg_env.comments_win;
    EXPECT_EQ(window_row(w, w->row - 1), "ERROR, line 3 near <+>");
    EXPECT_EQ(window_row(w, w->row), "Unexpected token");
    EXPECT_EQ(file_text(dbg_env.log_file), "Unexpected token\n");
    EXPECT_EQ(dbg_env.interactive, 0);
    EXPECT_EQ(dbg_env.single_step, 1);
}

TEST_F(Output, ErrorLoggedWithHeadingAndStopsForCommand) {
    start();
    dbg_env.log_file = tmpfile();
    dbg_env.log_no_stacks = 1;
    yylineno = 12;
    yytext = nullptr;  // no lexeme yet: shown as (null), never a null pointer to a format
    dbg_env.single_step = 0;
    type(" ");         // the command prompt of the stop
    yyerror("bad\n");
    EXPECT_EQ(file_text(dbg_env.log_file), "ERROR, line 12 near <(null)>\nbad\n");
    EXPECT_FALSE(pc::kbhit());
}

}  // namespace
