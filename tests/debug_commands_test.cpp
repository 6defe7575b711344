// debug_commands_test.cpp: the line editor, the command table, go mode, the token fetch and
// the breakpoints, driven by typed-ahead keys.
#include <cstring>

#include "lex/lex.h"
#include "tests/debug_support.h"

using namespace dbgtest;

namespace {

// dbg_input in line mode: keys typed, reply stored, result.
struct LineCase {
    const char *name;
    // All keys are queued before the prompt appears, so each entry must hold what ends the reply:
    // a newline, a carriage return or ESC.
    std::string keys;
    std::string reply;
    // 1 when the line was accepted, 0 when ESC cancelled it. A cancelled reply still holds what
    // was typed, as esc_cancels expects "ab".
    int result;
};
DBG_PRINTS_AS_NAME(LineCase)

const LineCase line_cases[] = {
    {"plain",                 "abc\n",               "abc",  1},
    {"blanks_around",         "  \t abc  \n",        "abc",  1},
    {"inner_blanks_kept",     "a b\n",               "a b",  1},
    {"backspace",             "ab\bc\n",             "ac",   1},
    {"backspace_at_start",    "\b\bab\n",            "ab",   1},
    {"backspace_everything",  "ab\b\b\b\n",          "",     1},
    {"empty",                 "\n",                  "",     1},
    {"esc_cancels",           "ab\x1b",              "ab",   0},
    {"carriage_return_ends",  "ab\r",                "ab",   1},
    {"high_bit_dropped",      "\xE1\n",              "a",    1},
    {"stops_at_buffer_end",   std::string(100, 'x') + "\n", std::string(79, 'x'), 1},
};

// Each case gets a fresh Env, so keys and window contents of one case do not reach the next.
class LineInput : public Env, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineInput, Edits) {
    const LineCase &c = GetParam();
    start();
    char canary[8] = "canary";
    // Two char arrays need no padding between them, so a write past the end of reply lands in
    // after and spoils the canary.
    struct { char reply[DBG_REPLY_SIZE]; char after[8]; } buf;
    memcpy(buf.after, canary, sizeof canary);
    type(c.keys);
    EXPECT_EQ(dbg_input("Name: ", buf.reply, 1), c.result);
    EXPECT_EQ(std::string(buf.reply), c.reply);
    EXPECT_STREQ(buf.after, "canary");
    // The 100-character case keeps 79 characters, but the other 21 and the newline must still be
    // read, or they would answer the next prompt.
    EXPECT_FALSE(pc::kbhit());
}

// The name field becomes part of the test name, so it must be unique within its table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Debug, LineInput, ::testing::ValuesIn(line_cases),
                         [](const auto &info) { return std::string(info.param.name); });

class Commands : public Env {
protected:
    // Runs one pause point in single-step mode on the keys given.
    void pause_on(const std::string &keys) {
        // Single-step mode makes the loop ask for commands. In go mode the first waiting key would
        // only stop the run, and the keys would be off by one.
        dbg_env.single_step = 1;
        type(keys);
        dbg_command_loop();
        // A key left over means that the command asked fewer questions than the test supposes,
        // even if the flags checked later happen to match.
        EXPECT_FALSE(pc::kbhit()) << "keys left over";
    }
};

// Backspace at the start of a reply leaves the prompt whole.
TEST_F(Commands, BackspaceKeepsPrompt) {
    // The windows must exist before dbg_input can prompt in one of them.
    start();
    char reply[DBG_REPLY_SIZE];
    type("\b\b");
    type("x");
    // ESC ends the call but leaves the row as it was, so the x shows where the cursor stood after
    // the two backspaces. Had they eaten into the prompt, it would appear further left.
    type("\x1b");
    dbg_input("Name: ", reply, 1);
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "Name: x");
}

TEST_F(Commands, KeyModeReadsSevenBits) {
    start();
    char reply[DBG_REPLY_SIZE];
    // The length is given because building the string from a plain literal would stop at the
    // leading 0 and queue nothing.
    type(std::string("\0;", 2));  // F1: 0 then scan code 59 reads as ';'
    EXPECT_EQ(dbg_input("Key: ", reply, 0), 1);
    EXPECT_EQ(reply[0], ';');
    type("\x1b");
    EXPECT_EQ(dbg_input("Key: ", reply, 0), 0);
    // The row is compared without the blank that ends the prompt, so the expected text is "Key:"
    // and not "Key: ".
    EXPECT_EQ(window_row(dbg_env.prompts_win, 0), "Key:");  // ESC is not echoed
}

// The d command: reply in seconds; clamped to 32 bits; not a number is 0; ESC keeps the delay.
struct DelayCase {
    const char *name;
    const char *reply;
    // Milliseconds, with the fraction dropped: 0.0019 seconds is 1.9 ms and is stored as 1.
    int32_t delay;
};
DBG_PRINTS_AS_NAME(DelayCase)

const DelayCase delay_cases[] = {
    {"seconds",      "2.5\n",    2500},
    {"truncated",    "0.0019\n", 1},
    {"empty_is_0",   "\n",       0},
    {"text_is_0",    "abc\n",    0},
    {"negative",     "-3\n",     -3000},
    {"huge_clamped", "1e12\n",   INT32_MAX},
    {"tiny_clamped", "-1e12\n",  INT32_MIN},
    {"nan_is_0",     "nan\n",    0},
    {"esc_keeps",    "9\x1b",    77},
};

class Delay : public Commands, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(Delay, Reply) {
    start();
    // No other case expects 77, so finding it afterwards shows that ESC left the delay alone and
    // did not set it to 0.
    dbg_env.delay_ms = 77;
    // The d command returns to the command prompt, so a final blank is needed to step on and leave
    // the loop.
    pause_on(std::string("d") + GetParam().reply + " ");
    EXPECT_EQ(dbg_env.delay_ms, GetParam().delay);
}

INSTANTIATE_TEST_SUITE_P(Debug, Delay, ::testing::ValuesIn(delay_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A negative delay waits no time: go mode goes straight on.
TEST_F(Commands, NegativeDelayDoesNotWait) {
    start();
    dbg_env.delay_ms = -5000;
    dbg_env.single_step = 0;
    // No key is queued, so the loop has to return by itself. Taken as an unsigned 32-bit number,
    // -5000 would be a wait of more than 49 days.
    dbg_command_loop();
    EXPECT_EQ(dbg_env.single_step, 0);
}

// In go mode a waiting key stops the run; it is not taken as a command.
TEST_F(Commands, KeyStopsGoMode) {
    start();
    dbg_env.single_step = 0;
    dbg_env.delay_ms = 60000;
    type("x");  // stops the run
    type(" ");  // the command prompt that follows
    dbg_command_loop();
    EXPECT_EQ(dbg_env.single_step, 1);
    EXPECT_FALSE(pc::kbhit());
}

TEST_F(Commands, GoAndAbort) {
    start();
    pause_on("g");
    EXPECT_EQ(dbg_env.single_step, 0);
    // pause_on has set single_step back to 1, so the 0 checked after this call comes from the a
    // command and not from the g before it.
    pause_on("a");
    EXPECT_EQ(dbg_env.abort_input, 1);
    EXPECT_EQ(dbg_env.single_step, 0);
}

// Upper-case N is a command (log detached, noninteractive); other capitals are illegal.
TEST_F(Commands, CapitalN) {
    start();
    dbg_env.log_file = tmpfile();
    pause_on("N");
    EXPECT_EQ(dbg_env.interactive, 0);
    EXPECT_EQ(dbg_env.single_step, 0);
    // N lets go of a log that is already open, whereas n keeps it, as LowerNWithOpenLog checks.
    EXPECT_EQ(dbg_env.log_file, nullptr);
    EXPECT_EQ(dbg_env.log_no_stacks, 1);
}

TEST_F(Commands, OtherCapitalsAreIllegal) {
    start();
    // Looping over a std::string leaves out the terminating nul, which a loop over the bare
    // literal would try as a seventh key.
    for (char key : std::string("ABDGQX")) {
        SCOPED_TRACE(key);
        pause_on(std::string(1, key) + "k ");  // the illegal key, its answer, then go on
        EXPECT_EQ(dbg_env.interactive, 1);
        // Lower-case a and g both clear single_step, so a 1 here shows that the capitals were not
        // folded to lower case.
        EXPECT_EQ(dbg_env.single_step, 1);
    }
}

TEST_F(Commands, LowerNWithOpenLog) {
    start();
    dbg_env.log_file = tmpfile();
    dbg_env.delay_ms = 500;
    // With a log already open, n asks for no file name, so one key is enough. The next test has no
    // log and must answer that question.
    pause_on("n");
    EXPECT_EQ(dbg_env.interactive, 0);
    EXPECT_NE(dbg_env.log_file, nullptr);
    // The 500 set above makes the reset visible: n clears the delay as well as leaving interactive
    // mode.
    EXPECT_EQ(dbg_env.delay_ms, 0);
}

TEST_F(Commands, LowerNCancelledAsksAgain) {
    start();
    pause_on("n\x1b ");  // ESC at the log name, then a blank at the prompt shown again
    EXPECT_EQ(dbg_env.interactive, 1);
    EXPECT_EQ(dbg_env.log_file, nullptr);
}

TEST_F(Commands, QuitEndsWithStatus0) {
    start();
    // The statement runs in a child process, so the exit does not end the test program. The empty
    // pattern accepts whatever is written to stderr.
    EXPECT_EXIT((allow_exit(), pause_on("q")), ::testing::ExitedWithCode(0), "");
}

TEST_F(Commands, HelpThenRedraw) {
    start();
    // An entry on the stack gives the redraw something to bring back, which tells a restored
    // window from one that was merely blanked.
    push(2, "e", "t0");
    dbg_refresh_stacks();
    type("?");
    type("k");  // " Press any key: "
    type(" ");
    dbg_env.single_step = 1;
    // The help is shown while the key is read; afterwards the stack window is redrawn.
    dbg_command_loop();
    EXPECT_EQ(stack_rows().back(), stack_line(2, "e", "t0"));
    // The help text starts in row 0, while a single stack entry sits in the bottom row, so an
    // empty top row shows that the help is gone.
    EXPECT_EQ(stack_rows()[0], "");
}

TEST_F(Commands, HelpText) {
    start();
    dbg_show_help();
    EXPECT_EQ(stack_rows()[0], "a  (a)bort parse by reading EOI        l  (l)og output to file");
    EXPECT_EQ(stack_rows()[4], "g  (g)o (any key stops parse)          w  (w)rite screen to file or device");
    EXPECT_EQ(stack_rows()[5], "i  change (i)nput file                 x  Show current and prev. le(X)eme");
    EXPECT_EQ(stack_rows()[7], "                        Space or Enter to single step");
}

TEST_F(Commands, ShowLexemes) {
    start();
    yytext = "abc";
    // One less than the length of yytext, so the expected "[ab]" shows that the lexeme is cut by
    // yyleng and not by the terminating nul.
    yyleng = 2;
    pause_on("x ");
    scr::WINDOW *w = dbg_env.comments_win;
    // The cursor stays on the last line written, so the previous lexeme is in its row and the
    // current one in the row above.
    EXPECT_EQ(window_row(w, w->row - 1), "current [ab]");
    EXPECT_EQ(window_row(w, w->row), "previous []");  // no previous lexeme yet
}

// dbg_concat: at most size - 1 characters and a NUL.
struct ConcatCase {
    const char *name;
    // Counts the nul too: 8 leaves room for 7 characters, so "NUMBER 123" becomes "NUMBER ", and 1
    // leaves room for the nul alone.
    int size;
    const char *a, *b, *c;
    const char *joined;
};
DBG_PRINTS_AS_NAME(ConcatCase)

const ConcatCase concat_cases[] = {
    {"fits",        22, "ID", " ", "abc",                  "ID abc"},
    {"cut_at_size", 8,  "NUMBER", " ", "123",              "NUMBER "},
    {"cut_in_third", 10, "ID", " ", "abcdefghij",          "ID abcdef"},
    {"size_one",    1,  "ID", " ", "x",                    ""},
    {"empty_parts", 22, "", "", "",                        ""},
};

class Concat : public ::testing::TestWithParam<ConcatCase> {};

TEST_P(Concat, Joins) {
    const ConcatCase &c = GetParam();
    char buf[32];
    // The filler makes a stray write visible. The buffer must stay larger than the largest size in
    // the table, now 22, because buf[c.size] is read below.
    memset(buf, '#', sizeof buf);
    // The parts are a variable-length list, and the nullptr marks its end.
    EXPECT_STREQ(dbg_concat(c.size, buf, c.a, c.b, c.c, nullptr), c.joined);
    EXPECT_EQ(buf[c.size], '#');  // nothing written past the size
}

INSTANTIATE_TEST_SUITE_P(Debug, Concat, ::testing::ValuesIn(concat_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The token fetch, on a real input through the lexer.
class Tokens : public Commands {
protected:
    void open_input(const std::string &text) {
        std::string name = temp_file("tokens", text);
        // A failed ASSERT returns from this helper only. The calling test goes on, so later
        // failures there may just follow from a file that did not open.
        ASSERT_GE(ii_open(name.c_str()), 0);
    }
};

TEST_F(Tokens, ReportsAndShowsEachToken) {
    start();
    // The 26 letters alone are wider than the 20 columns of the lookahead window, so the text is
    // cut whatever the token is called.
    open_input("abcdefghijklmnopqrstuvwxyz\n");
    dbg_env.log_file = tmpfile();
    dbg_env.single_step = 0;
    int16_t token = dbg_next_token();
    ASSERT_GT(token, 0);
    std::string name = yy_token_names[token];
    std::string joined = (name + " abcdefghijklmnopqrstuvwxyz").substr(0, 20);
    EXPECT_EQ(window_row(dbg_env.lookahead_win, 0), joined);  // cut to 20
    EXPECT_EQ(dbg_next_token(), 0);
    // The short end-of-input name must replace the whole row, with nothing left of the longer text
    // shown before it.
    EXPECT_EQ(window_row(dbg_env.lookahead_win, 0), std::string(yy_token_names[0]));
    // The log gets the full lexeme although the window cuts it. The "Advance past" line belongs to
    // the previous token and is written by the next fetch, before its own "Read" line.
    EXPECT_EQ(file_text(dbg_env.log_file), "Read " + name + " <abcdefghijklmnopqrstuvwxyz>\n" +
                                               "Advance past " + name + "\n" + "Read " +
                                               yy_token_names[0] + " <>\n");
}

TEST_F(Tokens, AbortReadsEndOfInput) {
    start();
    open_input("a b c\n");
    dbg_env.log_file = tmpfile();
    dbg_env.abort_input = 1;
    dbg_env.single_step = 0;
    EXPECT_EQ(dbg_next_token(), 0);
    EXPECT_EQ(dbg_next_token(), 0);
    std::string eoi = yy_token_names[0];
    EXPECT_EQ(file_text(dbg_env.log_file), "Read " + eoi + " <>\nAdvance past " + eoi + "\nRead " + eoi + " <>\n");
    // The fetch does not clear the flag itself. Once it is cleared, a real token arrives, so the
    // aborted calls did not use up any input.
    dbg_env.abort_input = 0;
    EXPECT_GT(dbg_next_token(), 0);  // the input was never read
}

TEST_F(Tokens, NoninteractiveWithoutLogSaysNothing) {
    start();
    open_input("a\n");
    dbg_go_noninteractive();
    EXPECT_GT(dbg_next_token(), 0);
    scr::WINDOW *w = dbg_env.comments_win;
    EXPECT_EQ(window_row(w, w->row), "");
}

// The input-line breakpoint fires once; the input breakpoint is then not tested for the token.
TEST_F(Tokens, LineBreakFiresOnceBeforeInputBreak) {
    start();
    open_input("a\nb\nc\nb\n");
    dbg_env.single_step = 0;
    dbg_env.break_line = 2;
    snprintf(dbg_env.break_input, sizeof dbg_env.break_input, "%s", "b");
    EXPECT_GT(dbg_next_token(), 0);  // a, line 1: nothing
    EXPECT_EQ(dbg_env.single_step, 0);
    type("  ");                      // b, line 2: the line breakpoint stops twice
    EXPECT_GT(dbg_next_token(), 0);
    // -1 means no line breakpoint, and resetting to it is what keeps this one from firing again.
    EXPECT_EQ(dbg_env.break_line, -1);
    EXPECT_FALSE(pc::kbhit());
    // Go mode is set again so that the 0 checked after c proves that no breakpoint stopped the run
    // there.
    dbg_env.single_step = 0;
    EXPECT_GT(dbg_next_token(), 0);  // c: neither
    EXPECT_EQ(dbg_env.single_step, 0);
    type("  ");                      // b again: now the input breakpoint stops
    EXPECT_GT(dbg_next_token(), 0);
    EXPECT_EQ(dbg_env.single_step, 1);
    EXPECT_FALSE(pc::kbhit());
}

// Input breakpoint: token number, lexeme or token name.
struct InputBreakCase {
    const char *name;
    const char *breakpoint;  // "NAME" stands for the token's own name
    int token;
    const char *lexeme;
    // An empty breakpoint must never fire, though it equals the empty lexeme at end of input, so
    // it cannot simply be compared. "0" does fire there, by token number.
    bool fires;
};
DBG_PRINTS_AS_NAME(InputBreakCase)

const InputBreakCase input_break_cases[] = {
    {"token_number",      "5",    5, "x",  true},
    {"lexeme_5",          "5",    1, "5",  true},
    {"other_number",      "5",    4, "x",  false},
    {"zero_at_end",       "0",    0, "",   true},
    {"lexeme",            "abc",  1, "abc", true},
    {"lexeme_case",       "ABC",  1, "abc", false},
    {"token_name",        "NAME", 1, "q",  true},
    {"none",              "",     0, "",   false},
};

class InputBreak : public Env, public ::testing::WithParamInterface<InputBreakCase> {};

TEST_P(InputBreak, Fires) {
    const InputBreakCase &c = GetParam();
    // Token names come from the lexer's table, so the real name is looked up at run time and not
    // written into the cases.
    std::string b = strcmp(c.breakpoint, "NAME") == 0 ? yy_token_names[c.token] : c.breakpoint;
    snprintf(dbg_env.break_input, sizeof dbg_env.break_input, "%s", b.c_str());
    EXPECT_EQ(dbg_input_break_fires(c.token, c.lexeme), c.fires);
}

INSTANTIATE_TEST_SUITE_P(Debug, InputBreak, ::testing::ValuesIn(input_break_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The b command: keys typed and the four breakpoints afterwards.
struct BreakCommandCase {
    const char *name;
    std::string keys;
    // -1 means not set. Text that is not a number is refused for a production, which costs a k to
    // answer the message, but counts as 0 for a line.
    int production, line;
    // An empty string means not set. Blanks around a reply are dropped, so "  3x " is stored as
    // "3x", and 40 characters are cut to 33.
    const char *stack, *input;
};
DBG_PRINTS_AS_NAME(BreakCommandCase)

const BreakCommandCase break_command_cases[] = {
    {"production",          "p12\n",          12, -1, "", ""},
    {"production_esc",      "p12\x1b",        -1, -1, "", ""},
    {"production_not_num",  "pabc\nk",        -1, -1, "", ""},
    {"production_empty",    "p\nk",           -1, -1, "", ""},
    {"line",                "l7\n",           -1, 7,  "", ""},
    {"line_not_numeric",    "lzz\n",          -1, 0,  "", ""},
    {"input",               "iPLUS\n",        -1, -1, "", "PLUS"},
    {"input_cut_to_33",     "i" + std::string(40, 'q') + "\n", -1, -1, "", "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"},
    {"stack",               "s  3x \n",       -1, -1, "3x", ""},
    {"help_then_type",      "?p4\n",          4,  -1, "", ""},
    {"help_then_esc",       "?\x1b",          -1, -1, "", ""},
    {"esc",                 "\x1b",           -1, -1, "", ""},
    {"illegal",             "zk",             -1, -1, "", ""},
    {"list",                "dk",             -1, -1, "", ""},
};

class BreakCommand : public Commands, public ::testing::WithParamInterface<BreakCommandCase> {};

TEST_P(BreakCommand, Sets) {
    const BreakCommandCase &c = GetParam();
    start();
    // The b opens the breakpoint prompt, the case answers it, and the blank steps on from the
    // command prompt that follows.
    pause_on("b" + c.keys + " ");
    // All four breakpoints are checked in each case, so a command that also changed one of the
    // others would be caught.
    EXPECT_EQ(dbg_env.break_production, c.production);
    EXPECT_EQ(dbg_env.break_line, c.line);
    EXPECT_STREQ(dbg_env.break_stack, c.stack);
    EXPECT_STREQ(dbg_env.break_input, c.input);
}

INSTANTIATE_TEST_SUITE_P(Debug, BreakCommand, ::testing::ValuesIn(break_command_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Commands, BreakpointSetListClear) {
    start();
    push(2, "e", "t0");
    dbg_refresh_stacks();
    // Four b commands in one pause: each returns to the command prompt when its reply ends, and
    // the last blank steps on.
    pause_on("bp3\nbsID\nbl40000\nbiPLUS\n ");
    EXPECT_EQ(dbg_env.break_production, 3);
    EXPECT_STREQ(dbg_env.break_stack, "ID");
    // 40000 does not fit in a signed 16-bit number, where it would turn into -25536.
    EXPECT_EQ(dbg_env.break_line, 40000);
    EXPECT_STREQ(dbg_env.break_input, "PLUS");
    pause_on("bdk ");
    EXPECT_EQ(stack_rows()[0], "");  // redrawn after the command: the list is gone
    EXPECT_EQ(stack_rows().back(), stack_line(2, "e", "t0"));
    // Clearing asks nothing further: c drops all four at once, and the blank is already the next
    // command.
    pause_on("bc ");
    EXPECT_EQ(dbg_env.break_production, -1);
    EXPECT_EQ(dbg_env.break_line, -1);
    EXPECT_STREQ(dbg_env.break_stack, "");
    EXPECT_STREQ(dbg_env.break_input, "");
}

TEST_F(Commands, BreakpointListText) {
    start();
    dbg_env.break_production = 3;
    dbg_env.break_line = 40000;  // line numbers are 32-bit
    snprintf(dbg_env.break_stack, sizeof dbg_env.break_stack, "%s", "ID");
    type("dk");
    // Called directly and not through the command loop, which would redraw the stack window and
    // wipe the list before it could be read.
    dbg_breakpoint_command();
    std::vector<std::string> rows = stack_rows();
    EXPECT_EQ(rows[0], "Production = 3");
    EXPECT_EQ(rows[1], "Stack      = ID");
    EXPECT_EQ(rows[2], "Input      = none");
    EXPECT_EQ(rows[3], "Input line = 40000");
}

TEST_F(Commands, ProductionBreakInEveryMode) {
    start();
    dbg_env.break_production = 4;
    dbg_env.log_file = tmpfile();
    dbg_go_noninteractive();
    dbg_production_break(3);
    // Production 3 is not the one set, so the call must leave the log empty. This also makes sure
    // that the text compared below comes from the second call alone.
    EXPECT_EQ(file_text(dbg_env.log_file), "");
    dbg_production_break(4);  // noninteractive: only a picture in the log
    // The breakpoint turns single-step mode on even here, but no key is queued, so the call must
    // return without asking for one.
    EXPECT_EQ(dbg_env.single_step, 1);
    // Nothing was pushed, so the picture is the one for an empty stack.
    EXPECT_EQ(file_text(dbg_env.log_file),
              "   +---+------------------+\n"
              " * | * |   ************   |   Stack is empty.\n"
              "   +---+------------------+\n");
}

}  // namespace
