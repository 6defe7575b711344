// lr_parser_test.cpp: lrexpr's driver against the recording stand-in: the traces call by call,
// error recovery, quiet look-ups, stack limits, odd and large inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "debug/debug.h"
#include "lex/lex.h"
#include "lr/lr.h"
#include "tests/fixture.h"
#include "tests/harness.h"
#include "tests/scratch/scratch.h"
#include "tests/test_names.h"

namespace {

using harness::Outcome;

// One narrated call with the state stack as it stands once the call's stack update is done.
struct Event {
    std::string channel;  // comment, code or error
    std::string text;     // without its trailing newline
    std::string states;   // bottom first, blank-separated
};

std::string join_states(const std::vector<int> &states) {
    std::ostringstream out;
    for (size_t i = 0; i < states.size(); ++i) out << (i ? " " : "") << states[i];
    return out.str();
}

// The comment, code and error calls of a run, each with the stacks shown after it.
std::vector<Event> events(const Outcome &run) {
    std::vector<Event> out;
    std::string current;
    for (const standin::Call &c : run.calls) {
        if (c.kind == "stacks") {
            current = join_states(c.states);
            if (!out.empty()) out.back().states = current;
        } else if (c.kind == "comment" || c.kind == "code" || c.kind == "error") {
            std::string text = c.text;
            if (!text.empty() && text.back() == '\n') text.pop_back();
            out.push_back({c.kind, text, current});
        }
    }
    return out;
}

// A row of an expected trace; an empty states column is not checked.
using Row = TraceRow;

void expect_trace(const std::vector<Event> &got, const std::vector<Row> &want, size_t first) {
    ASSERT_GE(got.size(), first + want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const Event &e = got[first + i];
        SCOPED_TRACE("row " + std::to_string(first + i + 1));
        EXPECT_EQ(e.channel, want[i].channel);
        EXPECT_EQ(e.text, want[i].text);
        if (!want[i].states.empty()) {
            EXPECT_EQ(e.states, want[i].states);
        }
    }
}

// The 42 calls of a+b*3.
const std::vector<Row> worked_trace = read_trace("lr_worked_trace.txt");

TEST(LrTrace, WorkedExampleCallByCall) {
    Outcome run = harness::parse("a+b*3\n");
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.result, 0);
    std::vector<Event> got = events(run);
    EXPECT_EQ(got.size(), worked_trace.size());
    expect_trace(got, worked_trace, 0);
    EXPECT_EQ(run.count("quit"), 1);
    EXPECT_EQ(run.calls.back().kind, "quit");
}

// The pop comment comes after the production break and before the handle's names go; the
// goto state arrives with its own update. Names and values run beside the states.
TEST(LrTrace, ReductionOrderAndParallelStacks) {
    Outcome run = harness::parse("a+b*3\n");
    ASSERT_TRUE(run.finished);
    std::vector<std::string> all =
        run.trace({"comment", "code", "stacks", "break", "init", "quit"});
    std::vector<std::string> head(all.begin(), all.begin() + 17);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "init|", "comment|Shift start state", "stacks|0,1",
                        "code|public word t0, t1, t2, t3;", "code|public word t4, t5, t6, t7;",
                        "comment|Read ID <a>", "comment|Shift ID (1)", "stacks|0,1",
                        "comment|Advance past ID", "comment|Read PLUS <+>",
                        "comment|Reduce by (5) e->ID", "code|t0 = _a", "break|5",
                        "comment|    pop 1 item", "stacks|0,0", "comment|    push e (4)",
                        "stacks|0,1"}));
    // No production break for production 0: the accept ends the parse before any pop.
    EXPECT_EQ(run.texts("break"), (std::vector<std::string>{"5", "5", "4", "2", "1"}));
    const standin::Call *deepest = nullptr;
    for (const standin::Call &c : run.calls)
        if (c.kind == "stacks" && c.states.size() == 6) deepest = &c;
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->names, (std::vector<std::string>{"$", "e", "PLUS", "e", "STAR", "e"}));
    EXPECT_EQ(deepest->values, (std::vector<std::string>{"<empty>", "t0", "<empty>", "t1",
                                                         "<empty>", "t2"}));
}

TEST(LrTrace, ErrorRecoveryPopsOneState) {
    Outcome run = harness::parse("a+*b\n");
    ASSERT_TRUE(run.finished) << run.err;
    std::vector<Event> got = events(run);
    std::vector<Row> first12(worked_trace.begin(), worked_trace.begin() + 12);
    expect_trace(got, first12, 0);
    expect_trace(got,
                 {
                     {"comment", "Advance past PLUS", "0 4 6"},
                     {"comment", "Read STAR <*>", ""},
                     {"error", "ERROR, line 1 near <*>", ""},
                     {"error", "Unexpected STAR", ""},
                     {"comment", "Popping PLUS from state stack", "0 4"},
                     {"comment", "Error recovery successful", "0 4"},
                     {"comment", "Shift STAR (7)", "0 4 7"},
                 },
                 12);
    EXPECT_EQ(harness::code_after_declarations(run),
              (std::vector<std::string>{"t0 = _a", "t1 = _b", "t0 *= t1"}));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.count("quit"), 1);
    EXPECT_EQ(run.error_count, 1);
}

// Inputs whose parse ends in or survives error recovery.
struct RecoveryCase {
    const char *name;
    std::string input;
    int result;
    std::vector<std::string> errors;    // error texts, headings included
    std::vector<std::string> code;      // after the declarations
    std::vector<std::string> recovery;  // the recovery comments, in order
};

std::ostream &operator<<(std::ostream &out, const RecoveryCase &c) { return out << c.name; }

std::vector<std::string> recovery_comments(const Outcome &run) {
    std::vector<std::string> out;
    for (const std::string &t : run.texts("comment"))
        if (t.rfind("Popping", 0) == 0 || t.rfind("Error recovery", 0) == 0 ||
            t.rfind("Restoring", 0) == 0 || t.rfind("discarding", 0) == 0)
            out.push_back(t);
    return out;
}

class LrRecovery : public testing::TestWithParam<RecoveryCase> {};

TEST_P(LrRecovery, Outcome) {
    const RecoveryCase &c = GetParam();
    Outcome run = harness::parse(c.input);
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.texts("error"), c.errors);
    std::vector<std::string> code = run.texts("code");
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(code[0], "public word t0, t1, t2, t3;");
    EXPECT_EQ(code[1], "public word t4, t5, t6, t7;");
    EXPECT_EQ(harness::code_after_declarations(run), c.code);
    EXPECT_EQ(recovery_comments(run), c.recovery);
    // Quiet errors are neither reported nor counted.
    EXPECT_EQ(run.error_count, static_cast<int>(c.errors.size() / 2));
    // Only an accepted parse shuts the environment down and announces itself.
    EXPECT_EQ(run.count("quit"), c.result == 0 ? 1 : 0);
    std::vector<std::string> comments = run.texts("comment");
    EXPECT_EQ(!comments.empty() && comments.back() == "Accept", c.result == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lr, LrRecovery,
    testing::Values(
        RecoveryCase{"empty_input", "", 1,
                     {"ERROR, line 0 near <>", "Unexpected _EOI_"},
                     {},
                     {"Popping $ from state stack", "Restoring state stack.",
                      "discarding _EOI_", "Error recovery failed"}},
        RecoveryCase{"only_blanks_and_newlines", "  \n\n \t\n", 1,
                     {"ERROR, line 0 near <>", "Unexpected _EOI_"},
                     {},
                     {"Popping $ from state stack", "Restoring state stack.",
                      "discarding _EOI_", "Error recovery failed"}},
        RecoveryCase{"unclosed_paren", "( a", 1,
                     {"ERROR, line 1 near <a>", "Unexpected _EOI_"},
                     {"t0 = _a"},
                     {"Popping e from state stack", "Popping LP from state stack",
                      "Popping $ from state stack", "Restoring state stack.",
                      "discarding _EOI_", "Error recovery failed"}},
        RecoveryCase{"unclosed_paren_then_newline", "( a\n", 1,
                     {"ERROR, line 1 near <a>", "Unexpected _EOI_"},
                     {"t0 = _a"},
                     {"Popping e from state stack", "Popping LP from state stack",
                      "Popping $ from state stack", "Restoring state stack.",
                      "discarding _EOI_", "Error recovery failed"}},
        RecoveryCase{"dangling_plus", "a+\n", 1,
                     {"ERROR, line 1 near <>", "Unexpected _EOI_"},
                     {"t0 = _a"},
                     {"Popping PLUS from state stack", "Error recovery successful"}},
        RecoveryCase{"two_operands", "a b\n", 0,
                     {"ERROR, line 1 near <b>", "Unexpected ID"},
                     {"t0 = _b"},
                     {"Popping ID from state stack", "Error recovery successful"}},
        RecoveryCase{"quiet_lookups_hide_later_errors", "a b c d\n", 0,
                     {"ERROR, line 1 near <b>", "Unexpected ID"},
                     {"t0 = _d"},
                     {"Popping ID from state stack", "Error recovery successful",
                      "Popping ID from state stack", "Error recovery successful",
                      "Popping ID from state stack", "Error recovery successful"}},
        // After a recovery the next four look-ups are quiet; the fifth reports again.
        RecoveryCase{"error_at_fourth_lookup_is_quiet", "a b+)\n", 1,
                     {"ERROR, line 1 near <b>", "Unexpected ID"},
                     {"t0 = _b"},
                     {"Popping ID from state stack", "Error recovery successful",
                      "Popping PLUS from state stack", "Popping e from state stack",
                      "Popping $ from state stack", "Restoring state stack.", "discarding RP",
                      "Error recovery failed"}},
        RecoveryCase{"error_at_fifth_lookup_is_reported", "a b+c d\n", 0,
                     {"ERROR, line 1 near <b>", "Unexpected ID", "ERROR, line 1 near <d>",
                      "Unexpected ID"},
                     {"t0 = _b", "t1 = _d", "t0 += t1"},
                     {"Popping ID from state stack", "Error recovery successful",
                      "Popping ID from state stack", "Error recovery successful"}},
        RecoveryCase{"stray_close_discards_until_fit", ") ) a\n", 0,
                     {"ERROR, line 1 near <)>", "Unexpected RP"},
                     {"t0 = _a"},
                     {"Popping $ from state stack", "Restoring state stack.",
                      "discarding RP", "Popping $ from state stack", "Restoring state stack.",
                      "discarding RP", "Error recovery successful"}},
        RecoveryCase{"no_trailing_newline", "a+b", 0, {}, {"t0 = _a", "t1 = _b", "t0 += t1"}, {}},
        RecoveryCase{"binary_bytes_start_no_token",
                     std::string("a\0\x01+\x80\xff\xfe b\x7f\x9b*", 13) + "\xc8" + "7\n", 0, {},
                     {"t0 = _a", "t1 = _b", "t2 = 7", "t1 *= t2", "t0 += t1"}, {}},
        // fixed bugs
        // The error heading after a reduction showed the text that follows the lexeme too.
        RecoveryCase{"close_after_operand_names_the_operand", "a)\n", 1,
                     {"ERROR, line 1 near <a>", "Unexpected RP"},
                     {"t0 = _a"},
                     {"Popping e from state stack", "Popping $ from state stack",
                      "Restoring state stack.", "discarding RP", "Error recovery failed"}}),
    TestName());

// At each pause after a recovery: the previous lexeme, on the data channel (unused by lrexpr).
void show_previous_after_recovery(const std::vector<standin::Call> &calls) {
    size_t n = calls.size() - 1;  // the pause; before it the comment, and maybe a move
    while (n > 0 && calls[n - 1].kind == "move") --n;
    if (n < 1 || calls[n - 1].text != "Error recovery successful\n") return;
    const char *prev = ii_prev_text();
    dbg_data("previous [%.*s]\n", prev ? ii_prev_length() : 0, prev ? prev : "");
}

// A token discarded by recovery becomes the previous lexeme, as a shifted one does.
TEST(LrTrace, DiscardedTokenIsThePreviousLexeme) {
    std::string input = scratch::file("discard.txt", ") a\n");
    Outcome run = harness::in_child([&input] {
        if (ii_open(input.c_str()) < 0) return 99;
        standin::set_pause_hook(show_previous_after_recovery);
        return static_cast<int>(yyparse());
    });
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.texts("data"), std::vector<std::string>{"previous [)]"});
}

// The empty input, call by call: "$" is popped, the stack put back and redrawn, the end of
// input discarded and read again.
TEST(LrTrace, EmptyInputRestoresAndDiscards) {
    Outcome run = harness::parse("\n");
    ASSERT_TRUE(run.finished);
    std::vector<Event> got = events(run);
    expect_trace(got,
                 {
                     {"comment", "Read _EOI_ <>", "0"},
                     {"error", "ERROR, line 0 near <>", ""},
                     {"error", "Unexpected _EOI_", "0"},
                     {"comment", "Popping $ from state stack", ""},
                     {"comment", "Restoring state stack.", "0"},
                     {"comment", "discarding _EOI_", ""},
                     {"comment", "Advance past _EOI_", ""},
                     {"comment", "Read _EOI_ <>", ""},
                     {"comment", "Error recovery failed", ""},
                 },
                 3);
    EXPECT_EQ(got.size(), 12u);
    // The stack is drawn again from scratch after it has been put back.
    EXPECT_EQ(run.trace({"stacks"}).back(), "stacks|1,1");
    EXPECT_EQ(run.result, 1);
}

// Reported errors: "a" then k groups " a+a+a", each of which meets one error at its first ID
// more than four look-ups after the previous recovery.
std::string errors_input(int k) {
    std::string s = "a";
    for (int i = 0; i < k; ++i) s += " a+a+a";
    return s + "\n";
}

TEST(LrErrors, TenReportedErrorsStillAccept) {
    Outcome run = harness::parse(errors_input(10));
    ASSERT_TRUE(run.finished);
    std::vector<std::string> errors = run.texts("error");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Unexpected ID"), 10);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Too many errors, aborting"), 0);
    EXPECT_EQ(run.error_count, 10);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.count("quit"), 1);
}

TEST(LrErrors, EleventhErrorAborts) {
    Outcome run = harness::parse(errors_input(12));
    ASSERT_TRUE(run.finished);
    std::vector<std::string> errors = run.texts("error");
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors.back(), "Too many errors, aborting");
    EXPECT_EQ(errors[errors.size() - 3], "Unexpected ID");
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Unexpected ID"), 11);
    EXPECT_EQ(run.error_count, 11);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.count("quit"), 0);
    // The abort comes before any popping for the eleventh error.
    EXPECT_EQ(run.calls.back().kind, "stacks");
}

// Nesting: the start state, one LP per level, then the identifier fill the stack.
std::string nested(int levels) {
    return std::string(static_cast<size_t>(levels), '(') + "x" +
           std::string(static_cast<size_t>(levels), ')') + "\n";
}

TEST(LrStack, SixtyOneNestedParenthesesParse) {
    Outcome run = harness::parse(nested(61));
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(harness::code_after_declarations(run), std::vector<std::string>{"t0 = _x"});
    size_t deepest = 0;
    for (const standin::Call &c : run.calls) deepest = std::max(deepest, c.states.size());
    EXPECT_EQ(deepest, static_cast<size_t>(LR_STACK_DEPTH));
}

TEST(LrStack, SixtyTwoNestedParenthesesOverflow) {
    Outcome run = harness::parse(nested(62));
    EXPECT_FALSE(run.finished);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1);
    EXPECT_EQ(run.err, "Stack overflow\n");
    // The 64 entries were all in use when the next shift was refused.
    ASSERT_FALSE(run.calls.empty());
    const standin::Call *last = nullptr;
    for (const standin::Call &c : run.calls)
        if (c.kind == "stacks") last = &c;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->states.size(), static_cast<size_t>(LR_STACK_DEPTH));
}

// The nul that ends the previous lexeme during an action is taken out again afterwards, so
// the input buffer still holds the text as read.
TEST(LrLexeme, BufferGetsItsCharactersBack) {
    std::string path = scratch::file("buffer_input.txt", "(ab+7)*c\n");
    Outcome run = harness::in_child([&path] {
        if (ii_open(path.c_str()) < 0) return -1;
        int result = yyparse();
        ii_test_view view = ii_test_state();
        std::string text(view.buffer, static_cast<size_t>(view.data_end - view.buffer));
        dbg_code("%s\n", text.find("(ab+7)*c") == std::string::npos ? "clobbered" : "intact");
        return result;
    });
    remove(path.c_str());
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.texts("code").back(), "intact");
}

TEST(LrStart, GivingUpAtTheInputPromptReturnsOne) {
    harness::Options opt;
    opt.init_result = 0;
    Outcome run = harness::parse("a\n", opt);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.trace({"init", "comment", "code", "stacks", "quit"}),
              std::vector<std::string>{"init|"});
    EXPECT_EQ(run.yylex_calls, 0);
}

// A flat 10 MB expression, counted rather than recorded. Lines break now and then so that
// line numbers pass what 16 bits hold.
constexpr size_t LARGE_INPUT = 10u << 20;

TEST(LrLarge, TenMegabyteExpressionParses) {
    const char *operands[] = {"a", "bc", "d", "1234", "efgh", "7", "xyz", "q"};
    std::string input;
    input.reserve(LARGE_INPUT + 16);
    long operand_count = 0, operator_count = 0;
    for (long i = 0; input.size() < LARGE_INPUT; ++i) {
        if (i) {
            input += i % 3 == 0 ? "*" : "+";
            ++operator_count;
        }
        input += operands[i % 8];
        ++operand_count;
        if (i % 16 == 15) input += '\n';
    }
    input += '\n';
    harness::Options opt;
    opt.count_only = true;
    Outcome run = harness::parse(input, opt);
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.count("code"), 2 + operand_count + operator_count);
    EXPECT_EQ(run.count("token"), operand_count + operator_count + 1);
    EXPECT_EQ(run.count("error"), 0);
    EXPECT_EQ(run.count("quit"), 1);
}

}  // namespace
