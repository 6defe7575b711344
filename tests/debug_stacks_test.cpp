// debug_stacks_test.cpp: the stack window (incremental updates against a full redraw, deeper
// stacks than the window, a one-row window), stack pictures and the progress counter.
#include "tests/debug_support.h"

using namespace dbgtest;

namespace {

class Stacks : public Env {
protected:
    // Go mode with no delay: the pause points look at the keyboard and go on.
    void go() {
        dbg_env.single_step = 0;
        dbg_env.delay_ms = 0;
    }
    // Pushes item number n (state n, symbol "s<n>", value "t<n>") and reports it.
    void push_item(int n) {
        push(n, "s" + std::to_string(n), "t" + std::to_string(n));
        dbg_show_stacks(0, 1);
    }
    // What a full redraw shows now; the window is drawn again, so call it last.
    std::vector<std::string> redrawn() {
        dbg_refresh_stacks();
        return stack_rows();
    }
    // Rows expected for items top..bottom (numbers), the top item uppermost, blank rows above.
    std::vector<std::string> expect_items(int rows, int top, int count) {
        std::vector<std::string> out(rows, "");
        int shown = std::min(count, rows);
        for (int i = 0; i < shown; ++i) {
            int n = top - i;
            out[rows - shown + i] = stack_line(n, "s" + std::to_string(n), "t" + std::to_string(n));
        }
        return out;
    }
};

TEST_F(Stacks, LineFormat) {
    start();
    go();
    push(7, "e");                   // null value element: lrexpr shows "<empty>"
    dbg_show_stacks(0, 0);
    EXPECT_EQ(stack_rows().back(), "  7\xB3                e \xB3 <empty>");
}

// A stack deeper than the window: pushes scroll down and show the new top on row 0, pops
// scroll up and bring the next hidden item into view on the last row.
TEST_F(Stacks, DeeperThanWindow) {
    const int rows = 3;
    start(rows);
    go();
    for (int n = 1; n <= 5; ++n) {
        push_item(n);
        ASSERT_EQ(stack_rows(), expect_items(rows, n, n)) << "after push " << n;
    }
    for (int n = 4; n >= 0; --n) {
        pop(1);
        dbg_show_stacks(0, 0);
        ASSERT_EQ(stack_rows(), expect_items(rows, n, n)) << "after pop to " << n;
    }
    EXPECT_EQ(dbg_env.prev_depth, 0);
}

TEST_F(Stacks, PopSeveralAtOnce) {
    const int rows = 4;
    start(rows);
    go();
    for (int n = 1; n <= 7; ++n) push_item(n);
    pop(5);
    dbg_show_stacks(0, 0);
    std::vector<std::string> incremental = stack_rows();
    EXPECT_EQ(incremental, expect_items(rows, 2, 2));
    EXPECT_EQ(incremental, redrawn());
}

TEST_F(Stacks, OneRowWindowShowsOnlyTheTop) {
    start(1);
    go();
    for (int n = 1; n <= 3; ++n) push_item(n);
    EXPECT_EQ(stack_rows(), expect_items(1, 3, 3));
    pop(1);
    dbg_show_stacks(0, 0);
    EXPECT_EQ(stack_rows(), expect_items(1, 2, 2));
    EXPECT_EQ(redrawn(), expect_items(1, 2, 2));
}

TEST_F(Stacks, TwentyCharacterSymbol) {
    start();
    go();
    dbg_env.log_file = tmpfile();
    push(3, "abcdefghijklmnopqrst", "t0");
    dbg_show_stacks(0, 1);
    EXPECT_EQ(stack_rows().back(), "  3\xB3 abcdefghijklmnop \xB3 t0");
    dbg_env.log_horizontal = 1;
    dbg_env.log_parse_row = dbg_env.log_symbol_row = dbg_env.log_value_row = 1;
    dbg_show_stacks(0, 1);
    EXPECT_EQ(file_text(dbg_env.log_file),
              "   +---+------------------+\n"
              "  0|  3| abcdefghijklmnop | t0\n"
              "   +---+------------------+\n"
              "   PARSE  3                    \n"
              "   SYMBOL abcdefghijklmnopqrst \n"
              "   ATTRIB t0                   \n");
}

// Pictures: (vertical, horizontal rows) for an empty and a two-item stack.
struct PictureCase {
    const char *name;
    int items;               // pushed before the picture: states 5, 9; symbols e, ID; values t0, -
    bool horizontal;
    int parse, symbol, value;
    const char *log;
};
DBG_PRINTS_AS_NAME(PictureCase)

const PictureCase picture_cases[] = {
    {"vertical_empty", 0, false, 1, 1, 1,
     "   +---+------------------+\n"
     " * | * |   ************   |   Stack is empty.\n"
     "   +---+------------------+\n"},
    {"horizontal_empty", 0, true, 1, 1, 1, "*** Stack empty ***\n"},
    {"vertical_two", 2, false, 0, 0, 0,
     "   +---+------------------+\n"
     "  0|  9|               ID | <empty>\n"
     "  1|  5|                e | t0\n"
     "   +---+------------------+\n"},
    {"horizontal_short_names", 2, true, 1, 1, 0,
     "   PARSE  5   9   \n"
     "   SYMBOL e   ID  \n"},
    {"horizontal_value_widens", 2, true, 1, 0, 1,
     "   PARSE  5   9       \n"
     "   ATTRIB t0  <empty> \n"},
    {"horizontal_no_rows", 2, true, 0, 0, 0, ""},
};

class Pictures : public Stacks, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(Pictures, Log) {
    const PictureCase &c = GetParam();
    start();
    go();
    if (c.items >= 1) push(5, "e", "t0");
    if (c.items >= 2) push(9, "ID");
    dbg_env.log_file = tmpfile();
    dbg_env.log_horizontal = c.horizontal;
    dbg_env.log_parse_row = c.parse;
    dbg_env.log_symbol_row = c.symbol;
    dbg_env.log_value_row = c.value;
    dbg_show_stacks(1, 1);
    dbg_show_stacks(1, 0);  // no picture asked for
    dbg_env.log_no_stacks = 1;
    dbg_show_stacks(1, 1);  // pictures switched off
    EXPECT_EQ(file_text(dbg_env.log_file), c.log);
}

INSTANTIATE_TEST_SUITE_P(Debug, Pictures, ::testing::ValuesIn(picture_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Noninteractive: only the counter in the stack window, 0 first, then every 25th call; it is
// 32 bits wide, so long runs do not wrap. Pictures still reach the log. The counter is drawn
// when the screen can next be seen (dbg_flush_stacks stands for that here).
TEST_F(Stacks, NoninteractiveCounter) {
    start();
    dbg_go_noninteractive();
    dbg_env.log_file = tmpfile();
    push(4, "e", "t0");
    dbg_show_stacks(0, 1);
    dbg_flush_stacks();
    EXPECT_EQ(stack_rows()[0], "working: 0");
    EXPECT_EQ(stack_rows().back(), "");
    for (int i = 0; i < 24; ++i) dbg_show_stacks(0, 0);
    dbg_flush_stacks();
    EXPECT_EQ(stack_rows()[0], "working: 0");
    dbg_show_stacks(0, 0);
    dbg_flush_stacks();
    EXPECT_EQ(stack_rows()[0], "working: 25");
    dbg_env.working_count = 99999;
    dbg_show_stacks(0, 0);
    dbg_flush_stacks();
    EXPECT_EQ(stack_rows()[0], "working: 100000");
    EXPECT_EQ(dbg_env.prev_depth, 0);
    EXPECT_EQ(file_text(dbg_env.log_file),
              "   +---+------------------+\n"
              "  0|  4|                e | t0\n"
              "   +---+------------------+\n");
}

// Noninteractive redraws asked for by the parser and the progress counts are drawn when the
// screen can next be seen; what shows then is exactly what drawing every redraw at once,
// with the progress counts written after it, would have left.
TEST_F(Stacks, NoninteractiveRedrawShowsTheLastOne) {
    const int rows = 3;
    start(rows);
    dbg_go_noninteractive();
    for (int n = 1; n <= 5; ++n) push(n, "s" + std::to_string(n), "t" + std::to_string(n));
    dbg_refresh_stacks();
    dbg_flush_stacks();
    EXPECT_EQ(stack_rows(), expect_items(rows, 5, 5));
    pop(2);
    dbg_refresh_stacks();                 // the one that must show in the end
    push(7, "later", "t7");               // stack changes after it are not shown
    for (int i = 0; i < 26; ++i) dbg_show_stacks(0, 0);  // counts 0 and 25
    EXPECT_EQ(stack_rows(), expect_items(rows, 5, 5));  // nothing drawn before it is seen
    dbg_flush_stacks();
    std::vector<std::string> want = expect_items(rows, 3, 3);
    want[rows - 1] = "working: 25" + want[rows - 1].substr(11);
    EXPECT_EQ(stack_rows(), want);
}

// A long noninteractive run draws what is waiting now and then by itself, so the terminal
// keeps showing the progress without a flush from outside.
TEST_F(Stacks, NoninteractiveDrawsNowAndThen) {
    start();
    dbg_go_noninteractive();
    for (int i = 0; i < 2 * DBG_DRAW_CHECK; ++i) dbg_show_stacks(0, 0);
    EXPECT_EQ(stack_rows()[0].substr(0, 9), "working: ");
}

TEST_F(Stacks, QuitDrawsAWaitingRedraw) {
    start(2);
    dbg_go_noninteractive();
    dbg_refresh_stacks();  // empty stack, drawn at once
    push(4, "s4", "t4");
    dbg_refresh_stacks();
    dbg_quit();
    EXPECT_EQ(stack_rows(), expect_items(2, 4, 1));
}

// Top-of-stack breakpoint: a number names a state, anything else a symbol.
struct StackBreakCase {
    const char *name;
    const char *breakpoint;
    int state;
    const char *symbol;
    bool fires;
};
DBG_PRINTS_AS_NAME(StackBreakCase)

const StackBreakCase stack_break_cases[] = {
    {"state_number",      "3",   3, "e",  true},
    {"state_other",       "3",   4, "e",  false},
    {"digit_symbol_never", "3",  4, "3",  false},
    {"leading_digits",    "3x",  3, "e",  true},
    {"symbol_name",       "ID",  1, "ID", true},
    {"symbol_case",       "id",  1, "ID", false},
    {"none",              "",    3, "e",  false},
};

class StackBreak : public Stacks, public ::testing::WithParamInterface<StackBreakCase> {};

TEST_P(StackBreak, Fires) {
    const StackBreakCase &c = GetParam();
    start();
    go();
    snprintf(dbg_env.break_stack, sizeof dbg_env.break_stack, "%s", c.breakpoint);
    push(c.state, c.symbol);
    if (c.fires) type(" ");  // the stop asks for a command
    dbg_show_stacks(0, 0);
    EXPECT_EQ(dbg_env.single_step, c.fires ? 1 : 0);
    EXPECT_FALSE(pc::kbhit());
}

INSTANTIATE_TEST_SUITE_P(Debug, StackBreak, ::testing::ValuesIn(stack_break_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Stacks, EmptyStackNeverBreaks) {
    start();
    go();
    snprintf(dbg_env.break_stack, sizeof dbg_env.break_stack, "%s", "0");
    dbg_show_stacks(1, 0);
    EXPECT_EQ(dbg_env.single_step, 0);
}

}  // namespace
