// Tests of the video back ends: the choice by VIDEO, the direct back end's adapter test,
// control characters, the bottom-right cell, scrolling, save and restore, and vb_call.
#include <cstdlib>

#include "screen_util.h"

using namespace screen_test;
using ::testing::ExitedWithCode;

namespace {

class VideoBoth : public BothBackends {};

// Sets or unsets VIDEO for one test and puts the former value back afterwards.
class VideoEnv {
public:
    explicit VideoEnv(const char *value) {
        if (const char *old = std::getenv("VIDEO")) old_ = old, had_ = true;
        if (value)
            setenv("VIDEO", value, 1);
        else
            unsetenv("VIDEO");
    }
    ~VideoEnv() {
        if (had_)
            setenv("VIDEO", old_.c_str(), 1);
        else
            unsetenv("VIDEO");
    }

private:
    std::string old_;
    bool had_ = false;
};

// ---------------------------------------------------------------------------------------------
// Choosing the back end.
// ---------------------------------------------------------------------------------------------

struct ChoiceCase {
    const char *name;
    const char *video;  // value of VIDEO, or null for unset
    int flag;           // expected back-end flag
};

class VideoChoice : public ScreenTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(VideoChoice, OnlyTheExactWordsPickDirect) {
    VideoEnv env(GetParam().video);
    EXPECT_EQ(scr::v_init(-1), GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(Env, VideoChoice,
                         ::testing::Values(ChoiceCase{"unset", nullptr, 0},
                                           ChoiceCase{"upper", "DIRECT", 1},
                                           ChoiceCase{"lower", "direct", 1},
                                           ChoiceCase{"mixed", "Direct", 0},
                                           ChoiceCase{"trailing_space", "DIRECT ", 0},
                                           ChoiceCase{"empty", "", 0},
                                           ChoiceCase{"bios", "BIOS", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// The BIOS back end makes no test of the display, so it runs in any mode.
TEST_F(ScreenTest, BiosBackEndTakesAnyMode) {
    VideoEnv env(nullptr);
    pc::set_video_mode(4);
    EXPECT_EQ(scr::v_init(-1), 0);
    scr::v_gotoyx(2, 3);
    scr::v_putc('k', 0x21);
    EXPECT_EQ(ch_at(2, 3), 'k');
}

// The adapter test: text modes pass and choose their memory, others end the program.
struct ModeCase {
    const char *name;
    int mode;
    bool ok;
};

class AdapterTest : public ScreenTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AdapterTest, DirectNeedsAnEightyColumnTextMode) {
    const ModeCase &k = GetParam();
    pc::set_video_mode(k.mode);
    if (!k.ok) {
        VideoEnv env("DIRECT");
        EXPECT_EXIT(scr::v_init(-1), ExitedWithCode(1),
                    ::testing::Eq("MGA or CGA in 80-column text mode required\n"));
        EXPECT_EXIT(scr::v_init(1), ExitedWithCode(1), "MGA or CGA");
        return;
    }
    EXPECT_EQ(scr::v_init(1), 1);
    // Writes land in video memory only when the back end took the mode's segment.
    scr::v_gotoyx(0, 0);
    scr::v_putc('m', 0x0F);
    EXPECT_EQ(ch_at(0, 0), 'm');
    EXPECT_EQ(attr_at(0, 0), 0x0F);
}

INSTANTIATE_TEST_SUITE_P(Modes, AdapterTest,
                         ::testing::Values(ModeCase{"mono_7", 7, true},
                                           ModeCase{"colour_3", 3, true},
                                           ModeCase{"colour_2", 2, true},
                                           ModeCase{"forty_columns_1", 1, false},
                                           ModeCase{"graphics_4", 4, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// v_putc: what each back end makes of control characters.
// ---------------------------------------------------------------------------------------------

struct PutcCase {
    const char *name;
    Backend backend;
    int c;
    int end_row, end_col;  // cursor afterwards, from (5, 5)
    int cell;              // character in cell (5, 5) afterwards ('#' before)
};

class Putc : public ScreenTest, public ::testing::WithParamInterface<PutcCase> {
protected:
    Backend backend() const override { return GetParam().backend; }
};

TEST_P(Putc, ActsOrWrites) {
    const PutcCase &k = GetParam();
    poke(5, 5, '#', 0x1F);
    scr::v_gotoyx(5, 5);
    scr::v_putc(k.c, 0x2E);
    EXPECT_EQ(screen_cursor(), std::make_pair(k.end_row, k.end_col));
    EXPECT_EQ(bios_cursor(), std::make_pair(k.end_row, k.end_col)) << "visible cursor follows";
    EXPECT_EQ(ch_at(5, 5), k.cell);
    if (k.cell == k.c) {
        EXPECT_EQ(attr_at(5, 5), 0x2E);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chars, Putc,
    ::testing::Values(PutcCase{"direct_bell_is_a_glyph", DIRECT, 7, 5, 6, 7},
                      PutcCase{"bios_bell_writes_nothing", BIOS, 7, 5, 5, '#'},
                      PutcCase{"direct_form_feed_clears_and_homes", DIRECT, 12, 0, 0, ' '},
                      PutcCase{"bios_form_feed_is_a_glyph", BIOS, 12, 5, 6, 12},
                      PutcCase{"direct_backspace", DIRECT, 8, 5, 4, '#'},
                      PutcCase{"bios_backspace", BIOS, 8, 5, 4, '#'},
                      PutcCase{"direct_newline", DIRECT, 10, 6, 0, '#'},
                      PutcCase{"bios_newline_keeps_column", BIOS, 10, 6, 5, '#'},
                      PutcCase{"direct_return", DIRECT, 13, 5, 0, '#'},
                      PutcCase{"bios_return", BIOS, 13, 5, 0, '#'},
                      PutcCase{"direct_tab_is_a_glyph", DIRECT, 9, 5, 6, 9},
                      PutcCase{"bios_tab_is_a_glyph", BIOS, 9, 5, 6, 9},
                      PutcCase{"direct_letter", DIRECT, 'x', 5, 6, 'x'},
                      PutcCase{"bios_letter", BIOS, 'x', 5, 6, 'x'},
                      PutcCase{"direct_high_byte", DIRECT, 219, 5, 6, 219},
                      PutcCase{"bios_high_byte", BIOS, 219, 5, 6, 219}),
    [](const auto &info) { return std::string(info.param.name); });

// Form feed on the direct back end blanks every cell in the given attribute.
TEST_F(ScreenTest, DirectFormFeedBlanksWholeScreenInAttribute) {
    scr::v_init(DIRECT);
    fill_pattern();
    scr::v_gotoyx(9, 9);
    scr::v_putc(12, 0x17);
    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(row_text(r), std::string(80, ' '));
        EXPECT_EQ(attr_at(r, 0), 0x17);
        EXPECT_EQ(attr_at(r, 79), 0x17);
    }
}

// The bottom-right cell: written, then the whole screen scrolls up with a blank line in 7.
TEST_P(VideoBoth, PutcInBottomRightScrollsTheScreen) {
    fill_pattern();
    scr::v_gotoyx(24, 79);
    scr::v_putc('z', 0x4E);
    EXPECT_EQ(ch_at(23, 79), 'z');
    EXPECT_EQ(attr_at(23, 79), 0x4E);
    EXPECT_EQ(row_text(0, 0, 3), "BBBB");
    EXPECT_EQ(row_text(23, 0, 3), "YYYY");
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(screen_cursor(), std::make_pair(24, 0));
}

// The direct back end blanks the scrolled-in line in 7 whatever the attribute written.
TEST_F(ScreenTest, DirectNewlineAtBottomBlanksInSeven) {
    scr::v_init(DIRECT);
    fill_pattern();
    scr::v_gotoyx(24, 40);
    scr::v_putc(10, 0x4E);
    EXPECT_EQ(attr_at(24, 0), 7);
    EXPECT_EQ(attr_at(24, 79), 7);
    EXPECT_EQ(row_text(23, 0, 0), "Y");
    EXPECT_EQ(screen_cursor(), std::make_pair(24, 0));
}

// The direct cursor is the back end's own; the BIOS is not asked for it.
TEST_F(ScreenTest, DirectGetyxReportsItsOwnCursor) {
    scr::v_init(DIRECT);
    scr::v_gotoyx(7, 8);
    scr::vb_gotoyx(1, 1);  // the BIOS cursor moved behind the back end's back
    EXPECT_EQ(screen_cursor(), std::make_pair(7, 8));
}

// ---------------------------------------------------------------------------------------------
// Replace, read, clear, scroll.
// ---------------------------------------------------------------------------------------------

TEST_P(VideoBoth, ReplaceKeepsAttributeAndCursor) {
    poke(3, 4, 'a', 0x5A);
    scr::v_gotoyx(3, 4);
    scr::v_replace('b');
    EXPECT_EQ(ch_at(3, 4), 'b');
    EXPECT_EQ(attr_at(3, 4), 0x5A);
    EXPECT_EQ(screen_cursor(), std::make_pair(3, 4));
    EXPECT_EQ(scr::v_inchar(), 'b');
}

TEST_P(VideoBoth, InCharGivesCharacterOnly) {
    poke(10, 70, 200, 0xFF);
    scr::v_gotoyx(10, 70);
    EXPECT_EQ(scr::v_inchar(), 200);
}

TEST_P(VideoBoth, ClearBlanksRectangleAndLeavesCursor) {
    fill_pattern();
    scr::v_gotoyx(1, 1);
    scr::v_clear(2, 4, 3, 5, 0x31);
    for (int r = 3; r <= 5; ++r) {
        EXPECT_EQ(row_text(r, 1, 5), std::string(1, 'A' + r) + "   " + std::string(1, 'A' + r));
        EXPECT_EQ(attr_at(r, 2), 0x31);
        EXPECT_EQ(attr_at(r, 4), 0x31);
    }
    EXPECT_EQ(row_text(2, 2, 4), "CCC");
    EXPECT_EQ(row_text(6, 2, 4), "GGG");
    EXPECT_EQ(screen_cursor(), std::make_pair(1, 1));
}

struct ScrollCase {
    const char *name;
    Backend backend;
    int n;
    const char *rows5to7;  // first character of rows 5, 6, 7 afterwards
};

class Scroll : public ScreenTest, public ::testing::WithParamInterface<ScrollCase> {
protected:
    Backend backend() const override { return GetParam().backend; }
};

// v_scroll(0, 9, 5, 7, n, 0x1C): rows 5..7 of columns 0..9 move; column 10 never does.
TEST_P(Scroll, MovesRectangleAndBlanksUncoveredRows) {
    const ScrollCase &k = GetParam();
    fill_pattern();
    scr::v_gotoyx(0, 0);
    scr::v_scroll(0, 9, 5, 7, k.n, 0x1C);
    for (int i = 0; i < 3; ++i) {
        int r = 5 + i;
        char want = k.rows5to7[i];
        EXPECT_EQ(row_text(r, 0, 9), std::string(10, want)) << "row " << r;
        EXPECT_EQ(ch_at(r, 10), 'A' + r) << "column 10 is outside";
        EXPECT_EQ(attr_at(r, 9), want == ' ' ? 0x1C : 10) << "row " << r;
    }
    EXPECT_EQ(ch_at(4, 0), 'E');
    EXPECT_EQ(ch_at(8, 0), 'I');
    EXPECT_EQ(screen_cursor(), std::make_pair(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Both, Scroll,
    ::testing::Values(ScrollCase{"direct_up_2", DIRECT, 2, "H  "},
                      ScrollCase{"bios_up_2", BIOS, 2, "H  "},
                      ScrollCase{"direct_down_2", DIRECT, -2, "  F"},
                      ScrollCase{"bios_down_2", BIOS, -2, "  F"},
                      ScrollCase{"direct_up_1", DIRECT, 1, "GH "},
                      ScrollCase{"bios_down_1", BIOS, -1, " FG"},
                      ScrollCase{"direct_past_height", DIRECT, 30, "   "},
                      ScrollCase{"bios_past_height", BIOS, 300, "   "},
                      ScrollCase{"direct_zero_moves_nothing", DIRECT, 0, "FGH"},
                      ScrollCase{"bios_zero_moves_nothing", BIOS, 0, "FGH"}),
    [](const auto &info) { return std::string(info.param.name); });

// The direct back end never reads or writes a cell off the screen: a rectangle that runs past
// an edge moves one step at a time, each step leaving the last row or column on the screen as
// it was, where a move of n at once would bring in cells that were never read.
struct EdgeCase {
    const char *name;
    int left, right, top, bottom, n;  // dv_scroll's arguments, or dv_scroll_one's for n of 0
    int direction;
    int row, first, last;             // the cells looked at afterwards: row, columns first..last
    const char *chars;                // their characters, and their attributes (0: any)
    int attrs[4];
};

class DirectEdges : public ScreenTest, public ::testing::WithParamInterface<EdgeCase> {
protected:
    Backend backend() const override { return DIRECT; }
};

TEST_P(DirectEdges, StepsKeepCellsOffTheScreenOut) {
    const EdgeCase &k = GetParam();
    fill_pattern();
    if (k.n)
        scr::dv_scroll(k.left, k.right, k.top, k.bottom, k.n, 0x1C);
    else
        scr::dv_scroll_one(k.left, k.right, k.top, k.bottom, k.direction, 0x1C);
    EXPECT_EQ(row_text(k.row, k.first, k.last), k.chars);
    for (int c = k.first; c <= k.last; ++c)
        if (k.attrs[c - k.first]) EXPECT_EQ(attr_at(k.row, c), k.attrs[c - k.first]) << "column " << c;
    EXPECT_EQ(row_text(0, 10, 10), "A") << "outside the rectangle";
}

// Rows 20..24 of the pattern are U..Y, column c's attribute is c + 1.
INSTANTIATE_TEST_SUITE_P(
    Edges, DirectEdges,
    ::testing::Values(
        EdgeCase{"down_from_above_top", 0, 9, -3, 2, -2, 'd', 2, 0, 0, "A", {1}},
        EdgeCase{"on_screen_down_3", 0, 9, 0, 4, -3, 'd', 2, 0, 1, "  ", {0x1C, 0x1C}},
        EdgeCase{"left_one_step", 2, 5, 0, 0, 0, 'l', 0, 2, 5, "AAA ", {4, 5, 6, 0x1C}},
        EdgeCase{"right_one_step", 2, 5, 0, 0, 0, 'r', 0, 2, 5, " AAA", {0x1C, 3, 4, 5}},
        EdgeCase{"left_past_the_right_edge", 77, 85, 1, 1, 0, 'l', 1, 77, 79, "BBB", {79, 80, 80}}),
    [](const auto &info) { return std::string(info.param.name); });

// Up 2 past the bottom: row 24 keeps Y at each step, so rows 20..24 read W X Y Y Y (a move of 2
// at once would give W X Y X Y).
TEST_F(ScreenTest, DirectScrollPastTheBottomMovesOneStepAtATime) {
    scr::v_init(DIRECT);
    fill_pattern();
    scr::dv_scroll(0, 9, 20, 30, 2, 0x1C);
    std::string firsts;
    for (int r = 20; r < pc::ROWS; ++r) firsts += static_cast<char>(ch_at(r, 0));
    EXPECT_EQ(firsts, "WXYYY");
    EXPECT_EQ(ch_at(24, 10), 'Y');
}

// ---------------------------------------------------------------------------------------------
// Save and restore.
// ---------------------------------------------------------------------------------------------

struct SaveCase {
    const char *name;
    Backend saver, restorer;
};

class SaveRestore : public ScreenTest, public ::testing::WithParamInterface<SaveCase> {};

// A 1-by-1 rectangle holds one cell and puts back character and attribute.
TEST_P(SaveRestore, OneCellComesBack) {
    const SaveCase &k = GetParam();
    poke(12, 40, 'Q', 0x6B);
    scr::v_init(k.saver);
    scr::SBUF *sb = scr::v_save(40, 40, 12, 12);
    EXPECT_EQ(sb->top, 12);
    EXPECT_EQ(sb->bottom, 12);
    EXPECT_EQ(sb->left, 40);
    EXPECT_EQ(sb->right, 40);
    EXPECT_EQ(sb->image[0], 'Q');
    EXPECT_EQ(sb->image[1], 0x6B);
    poke(12, 40, 'x', 0x07);
    poke(12, 41, 'y', 0x07);
    scr::v_init(k.restorer);
    EXPECT_EQ(scr::v_restore(sb), sb);
    EXPECT_EQ(ch_at(12, 40), 'Q');
    EXPECT_EQ(attr_at(12, 40), 0x6B);
    EXPECT_EQ(ch_at(12, 41), 'y');
    poke(12, 40, 'x', 0x07);
    scr::v_restore(sb);  // the SBUF stays usable
    EXPECT_EQ(ch_at(12, 40), 'Q');
    scr::v_freesbuf(sb);
}

INSTANTIATE_TEST_SUITE_P(Backends, SaveRestore,
                         ::testing::Values(SaveCase{"direct", DIRECT, DIRECT},
                                           SaveCase{"bios", BIOS, BIOS},
                                           SaveCase{"direct_then_bios", DIRECT, BIOS},
                                           SaveCase{"bios_then_direct", BIOS, DIRECT}),
                         [](const auto &info) { return std::string(info.param.name); });

// Cells lie row by row, left to right, character then attribute.
TEST_P(VideoBoth, SaveLaysCellsRowByRow) {
    fill_pattern();
    scr::v_gotoyx(0, 0);
    scr::SBUF *sb = scr::v_save(3, 4, 7, 8);
    const unsigned char want[] = {'H', 4, 'H', 5, 'I', 4, 'I', 5};
    EXPECT_EQ(std::vector<unsigned char>(sb->image, sb->image + 8),
              std::vector<unsigned char>(want, want + 8));
    // The BIOS back end leaves the cursor on the last cell, the direct one where it was.
    auto at = GetParam() == BIOS ? std::make_pair(8, 4) : std::make_pair(0, 0);
    EXPECT_EQ(screen_cursor(), at);
    scr::v_freesbuf(sb);
}

// ---------------------------------------------------------------------------------------------
// vb_call.
// ---------------------------------------------------------------------------------------------

struct CallCase {
    const char *name;
    const char *regname;
    int result;
};

class VbCall : public ScreenTest, public ::testing::WithParamInterface<CallCase> {};

// Function 03h leaves AX and BX as given and reports the cursor (5, 7) in DX.
TEST_P(VbCall, ReturnsTheRegisterNamedByTheFirstLetter) {
    scr::vb_gotoyx(5, 7);
    EXPECT_EQ(scr::vb_call(0x03, 0x44, 0xABCD, 0, 0, GetParam().regname), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Registers, VbCall,
                         ::testing::Values(CallCase{"ax", "ax", 0x0344},
                                           CallCase{"bh_only", "bh", 0xAB},
                                           CallCase{"dx", "dx", 0x0507},
                                           CallCase{"other_gives_dx", "cx", 0x0507}),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Backends, VideoBoth, ::testing::Values(BIOS, DIRECT),
                         backend_param_name);

}  // namespace
