// Tests of the window layer: newwin placement and frames, waddch's cursor rules, wmove,
// winch, clearing and scrolling, the modes, sink_printf and initscr/endwin.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen_util.h"

using namespace screen_test;

namespace {

// Tests on this class run once for BIOS and once for DIRECT, as listed at the end of the file. A
// rule on which the two back ends differ belongs in a plain ScreenTest case instead, as the bell
// test below does.
class WindowBoth : public BothBackends {};

// A window's cursor in screen coordinates, as the back end keeps it.
std::pair<int, int> window_screen_pos(const scr::WINDOW *w) {
    // The window's row and col count from its own first cell, so the origin is added: cursor (1,
    // 0) in a window at (4, 10) is screen position (5, 10).
    return {w->y_org + w->row, w->x_org + w->col};
}

// A window's own cursor, row then column.
std::pair<int, int> cursor_of(const scr::WINDOW *w) { return {w->row, w->col}; }

// ---------------------------------------------------------------------------------------------
// newwin placement.
// ---------------------------------------------------------------------------------------------

struct PlaceCase {
    const char *name;
    // Turns box mode on before the call. The window returned is then the area inside the frame, so
    // the expected size is two less each way than the framed area.
    bool boxed;
    int rows, cols, top, left;       // arguments
    int y_org, x_org, y_size, x_size;  // the window returned
};

class NewwinPlace : public ScreenTest, public ::testing::WithParamInterface<PlaceCase> {};

// An oversized request is cut to the screen, then the origin moves back until the rectangle fits.
// For 10 by 20 at (20, 70) the last fitting origin is 25 - 10 = 15 and 80 - 20 = 60.
TEST_P(NewwinPlace, ClampsOntoTheScreen) {
    const PlaceCase &k = GetParam();
    if (k.boxed) scr::autobox();
    scr::WINDOW *w = win(k.rows, k.cols, k.top, k.left);
    EXPECT_EQ(w->y_org, k.y_org);
    EXPECT_EQ(w->x_org, k.x_org);
    EXPECT_EQ(w->y_size, k.y_size);
    EXPECT_EQ(w->x_size, k.x_size);
    EXPECT_EQ(w->row, 0);
    EXPECT_EQ(w->col, 0);
    EXPECT_EQ(w->boxed, k.boxed ? 1u : 0u);
    EXPECT_EQ(w->wrap_ok, 1u);
    EXPECT_EQ(w->scroll_ok, 0u);
    // The screen cursor must end on the window's first cell, also after a frame has been drawn
    // around it.
    EXPECT_EQ(screen_cursor(), std::make_pair(k.y_org, k.x_org));
}

// With box mode, sizes are fitted with the frame included. 40 by 90 becomes a 25 by 80 frame at
// (0, 0), which leaves 23 by 78 at (1, 1). 1 by 2 is raised to 3 by 3, the smallest frame with a
// cell inside, which leaves one cell at (1, 1).
INSTANTIATE_TEST_SUITE_P(
    Args, NewwinPlace,
    ::testing::Values(PlaceCase{"fits", false, 5, 10, 3, 4, 3, 4, 5, 10},
                      PlaceCase{"too_big", false, 30, 100, 5, 5, 0, 0, 25, 80},
                      PlaceCase{"past_bottom_right", false, 10, 20, 20, 70, 15, 60, 10, 20},
                      PlaceCase{"whole_screen", false, 25, 80, 0, 0, 0, 0, 25, 80},
                      PlaceCase{"boxed_shrinks_inside", true, 10, 20, 2, 3, 3, 4, 8, 18},
                      PlaceCase{"boxed_too_big", true, 40, 90, 1, 1, 1, 1, 23, 78},
                      // decisions for arguments no caller passes
                      PlaceCase{"empty_becomes_one_cell", false, 0, 0, 24, 79, 24, 79, 1, 1},
                      PlaceCase{"negative_origin_is_zero", false, 2, 2, -3, -9, 0, 0, 2, 2},
                      PlaceCase{"boxed_tiny_becomes_three", true, 1, 2, 0, 0, 1, 1, 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// newwin blanks its rectangle in the default attribute and nothing else.
TEST_P(WindowBoth, NewwinBlanksItsRectangle) {
    // The pattern gives each row tested here its own letter, 'A' plus the row number, so row 4
    // reads E. Filling before newwin shows exactly which cells it blanks: columns 5 to 7 change,
    // while 4 and 8 keep their letters.
    fill_pattern();
    scr::def_attrib(14, 1);
    win(2, 3, 4, 5);
    EXPECT_EQ(row_text(4, 4, 8), "E   E");
    EXPECT_EQ(row_text(5, 4, 8), "F   F");
    EXPECT_EQ(row_text(3, 5, 7), "DDD");
    EXPECT_EQ(row_text(6, 5, 7), "GGG");
    // Background 1 goes in the high four bits and foreground 14 in the low four: 0x10 + 0x0E =
    // 0x1E.
    EXPECT_EQ(attr_at(4, 5), 0x1E);
    EXPECT_EQ(attr_at(5, 7), 0x1E);
}

// Save mode keeps what was there before the window was drawn; nosave keeps nothing.
TEST_P(WindowBoth, SaveModeKeepsTheCoveredArea) {
    fill_pattern();
    scr::WINDOW *w = win(2, 2, 10, 20);
    ASSERT_NE(w->image, nullptr);
    // The saved rectangle's edges are inclusive: two columns from 20 end at 21.
    EXPECT_EQ(w->image->top, 10);
    EXPECT_EQ(w->image->right, 21);
    EXPECT_EQ(w->image->image[0], 'K');
    EXPECT_EQ(w->image->image[1], 21);
    // Characters and attributes alternate, row by row. Two columns take four entries a row, so
    // entry 6 is the character of the second cell of row 11, an L in the pattern.
    EXPECT_EQ(w->image->image[6], 'L');
    scr::v_restore(w->image);
    EXPECT_EQ(row_text(10, 20, 21), "KK");
    // nosave affects windows made after it, so the same rectangle is opened again to show that no
    // image is kept.
    scr::nosave();
    EXPECT_EQ(win(2, 2, 10, 20)->image, nullptr);
}

struct AttribCase {
    const char *name;
    int fg, bg, attrib;
};

class DefAttrib : public ScreenTest, public ::testing::WithParamInterface<AttribCase> {};

TEST_P(DefAttrib, NewWindowsTakeIt) {
    scr::def_attrib(GetParam().fg, GetParam().bg);
    // newwin blanks its only cell, so that cell shows the attribute on the screen as well as in
    // the window.
    scr::WINDOW *w = win(1, 1, 0, 0);
    EXPECT_EQ(static_cast<int>(w->attrib), GetParam().attrib);
    EXPECT_EQ(attr_at(0, 0), GetParam().attrib);
}

// The attribute is background times 16 plus foreground, with four bits of each left over. 0x8F and
// 0x89 come down to F and 9, hence 0x9F.
INSTANTIATE_TEST_SUITE_P(Colours, DefAttrib,
                         ::testing::Values(AttribCase{"grey_on_black", 7, 0, 0x07},
                                           AttribCase{"yellow_on_blue", 14, 1, 0x1E},
                                           AttribCase{"high_bits_dropped", 0x8F, 0x89, 0x9F},
                                           AttribCase{"low_byte_kept", 0x7F, 0x7F, 0xFF}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Frames.
// ---------------------------------------------------------------------------------------------

// Box mode draws on rows 2..11, columns 3..22 for newwin(10, 20, 2, 3).
TEST_P(WindowBoth, AutoboxFrameCells) {
    scr::autobox();
    scr::def_attrib(2, 0);
    win(10, 20, 2, 3);
    EXPECT_EQ(ch_at(2, 3), 218);
    EXPECT_EQ(ch_at(2, 22), 191);
    EXPECT_EQ(ch_at(11, 3), 192);
    EXPECT_EQ(ch_at(11, 22), 217);
    // Between the corners at columns 3 and 22 lie 18 cells. The cast turns 196 into the char that
    // row_text's string holds, whether or not char is signed.
    EXPECT_EQ(row_text(2, 4, 21), std::string(18, static_cast<char>(196)));
    EXPECT_EQ(row_text(11, 4, 21), std::string(18, static_cast<char>(196)));
    for (int r = 3; r <= 10; ++r) {
        EXPECT_EQ(ch_at(r, 3), 179) << r;
        EXPECT_EQ(ch_at(r, 22), 179) << r;
        EXPECT_EQ(row_text(r, 4, 21), std::string(18, ' ')) << r;
    }
    EXPECT_EQ(attr_at(11, 22), 2);
    // Writing the frame's last corner is the step that could push the contents up, so the rows
    // just outside the frame are checked as well.
    EXPECT_EQ(ch_at(12, 3), ' ') << "the bottom-right corner did not scroll";
    EXPECT_EQ(ch_at(1, 3), ' ');
}

struct CornerCase {
    const char *name;
    // The two line characters passed to box, then the corners expected at top left, top right,
    // bottom left and bottom right.
    int vert, horiz, tl, tr, bl, br;
};

class BoxCorners : public ScreenTest, public ::testing::WithParamInterface<CornerCase> {};

// box on a 3-by-4 window at (1, 1): corners by pair, lines as given, cursor put back.
TEST_P(BoxCorners, ChoosesCornersByPair) {
    const CornerCase &k = GetParam();
    scr::WINDOW *w = win(3, 4, 1, 1);
    // With scrolling and wrapping both on, the bottom-right corner would scroll the window if box
    // wrote it like ordinary text. Both flags must also still be set afterwards, so box may not
    // leave them changed.
    scr::scrollok(w, 1);
    // A position other than (0, 0) is needed here, or a box that merely homed the cursor would
    // pass.
    scr::wmove(w, 1, 2);
    scr::box(w, k.vert, k.horiz);
    EXPECT_EQ(ch_at(1, 1), k.tl);
    EXPECT_EQ(ch_at(1, 4), k.tr);
    EXPECT_EQ(ch_at(3, 1), k.bl);
    EXPECT_EQ(ch_at(3, 4), k.br);
    EXPECT_EQ(ch_at(1, 2), k.horiz);
    EXPECT_EQ(ch_at(3, 3), k.horiz);
    EXPECT_EQ(ch_at(2, 1), k.vert);
    EXPECT_EQ(ch_at(2, 4), k.vert);
    EXPECT_EQ(w->row, 1);
    EXPECT_EQ(w->col, 2);
    EXPECT_EQ(w->wrap_ok, 1u);
    EXPECT_EQ(w->scroll_ok, 1u);
    EXPECT_EQ(ch_at(4, 1), ' ') << "nothing scrolled";
}

// Only the four pairs of a 179 or 186 vertical with a 196 or 205 horizontal have corners of their
// own. For other pairs the vertical character fills all four corners: 124 with 45 gives 124, and
// the swapped pair 196 with 179 gives 196.
INSTANTIATE_TEST_SUITE_P(Pairs, BoxCorners,
                         ::testing::Values(CornerCase{"single_single", 179, 196, 218, 191, 192, 217},
                                           CornerCase{"single_double", 179, 205, 213, 184, 212, 190},
                                           CornerCase{"double_single", 186, 196, 214, 183, 211, 189},
                                           CornerCase{"double_double", 186, 205, 201, 187, 200, 188},
                                           CornerCase{"bar_minus", 124, 45, 124, 124, 124, 124},
                                           CornerCase{"swapped_pair", 196, 179, 196, 196, 196, 196}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// waddch.
// ---------------------------------------------------------------------------------------------

// a, b, c into a 3-column window: with wrap the cursor goes to the next line; without, it
// stays on the last column and d replaces c.
TEST_P(WindowBoth, LastColumnWrapsOrStays) {
    scr::WINDOW *w = win(2, 3, 4, 10);
    for (int c : {'a', 'b', 'c'}) EXPECT_EQ(scr::waddch(w, c), 1);
    EXPECT_EQ(row_text(4, 10, 12), "abc");
    // c goes in column 2, the last, and the wrap happens at once rather than when the next
    // character arrives.
    EXPECT_EQ(cursor_of(w), std::make_pair(1, 0));
    EXPECT_EQ(screen_cursor(), window_screen_pos(w));

    scr::werase(w);
    // The flag is set in the structure directly. The window keeps its place and size, so only the
    // wrapping differs from the first half.
    w->wrap_ok = 0;
    for (int c : {'a', 'b', 'c'}) scr::waddch(w, c);
    EXPECT_EQ(cursor_of(w), std::make_pair(0, 2));
    EXPECT_EQ(scr::waddch(w, 'd'), 1);
    // Column 13 lies just outside the window and must stay blank, as must the row below: d may
    // neither run past the edge nor wrap.
    EXPECT_EQ(row_text(4, 10, 13), "abd ");
    EXPECT_EQ(row_text(5, 10, 12), "   ");
}

// The last column is written in place, keeping the cell's attribute.
TEST_P(WindowBoth, LastColumnKeepsCellAttribute) {
    scr::def_attrib(1, 0);
    scr::WINDOW *w = win(1, 3, 0, 0);
    // Only the last cell gets another attribute. a and b are written in the window's attribute 1,
    // while c must leave 0x70 as it found it.
    poke(0, 2, ' ', 0x70);
    for (int c : {'a', 'b', 'c'}) scr::waddch(w, c);
    EXPECT_EQ(attr_at(0, 1), 1);
    EXPECT_EQ(attr_at(0, 2), 0x70);
    EXPECT_EQ(ch_at(0, 2), 'c');
}

// The bottom-right cell of the screen never scrolls the display.
TEST_P(WindowBoth, BottomRightOfScreenDoesNotScroll) {
    scr::WINDOW *w = win(25, 80, 0, 0);
    // A marker in the top-left cell: any scroll of the display would move it away.
    poke(0, 0, 'T', 7);
    scr::wmove(w, 24, 79);
    EXPECT_EQ(scr::waddch(w, 'x'), 0) << "past the last row, and no scrolling";
    EXPECT_EQ(ch_at(24, 79), 'x');
    EXPECT_EQ(ch_at(0, 0), 'T');
    // With no next row to go to, the cursor returns to column 0 of the last row. The x checked
    // above shows that this does not clear the row.
    EXPECT_EQ(cursor_of(w), std::make_pair(24, 0));
}

// A newline on the last row: the rest of the row blanked, then scroll or stay.
struct LastRowCase {
    const char *name;
    bool scroll;
    // What waddch returns: 1 when the window scrolled to make room, 0 when it could not go past
    // its last row.
    int result;
    const char *row0, *row1;  // the window's two rows afterwards
};

class NewlineLastRow : public ScreenTest, public ::testing::WithParamInterface<LastRowCase> {};

TEST_P(NewlineLastRow, ScrollsOrStays) {
    const LastRowCase &k = GetParam();
    scr::def_attrib(3, 0);
    scr::WINDOW *w = win(2, 4, 6, 6);
    scr::scrollok(w, k.scroll);
    scr::wprintw(w, "abcdef");  // d fills the last column and wraps; e, f go on row 1
    // The cursor now stands after "ef" at screen column 8. The g and h beyond it, in attribute 7,
    // make the blanking visible: without them those cells would already be blank in attribute 3.
    poke(7, 8, 'g', 0x07);
    poke(7, 9, 'h', 0x07);
    EXPECT_EQ(scr::waddch(w, '\n'), k.result);
    EXPECT_EQ(row_text(6, 6, 9), k.row0);
    // When scrolling is allowed, "ef" moves up to row 6 after its tail is blanked, and row 7 comes
    // in empty. Otherwise row 7 keeps "ef" and row 6 is untouched.
    EXPECT_EQ(row_text(7, 6, 9), k.row1);
    EXPECT_EQ(attr_at(7, 9), 3);
    EXPECT_EQ(cursor_of(w), std::make_pair(1, 0));
    EXPECT_EQ(screen_cursor(), std::make_pair(7, 6));
}

INSTANTIATE_TEST_SUITE_P(Modes, NewlineLastRow,
                         ::testing::Values(LastRowCase{"no_scroll", false, 0, "abcd", "ef  "},
                                           LastRowCase{"scroll", true, 1, "ef  ", "    "}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without newline mode, a newline keeps the column.
TEST_F(ScreenTest, NonlNewlineKeepsColumn) {
    scr::WINDOW *w = win(3, 10, 0, 0);
    // c leaves the cursor at column 3, the newline moves it down only, and d lands at (1, 3). The
    // column afterwards is therefore 4.
    scr::nonl();
    scr::wprintw(w, "abc\nd");
    EXPECT_EQ(row_text(0, 0, 3), "abc ");
    EXPECT_EQ(row_text(1, 0, 4), "   d ");
    EXPECT_EQ(w->col, 4);
}

// Tabs advance to the next multiple of 8, always by at least one space.
struct TabCase {
    const char *name;
    int width;
    bool wrap;
    int start, end_row, end_col;
    int blank_to;  // row 0 holds spaces from start up to here (exclusive)
};

class Tab : public ScreenTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(Tab, StopsAtTheNextStop) {
    const TabCase &k = GetParam();
    scr::WINDOW *w = win(2, k.width, 0, 0);
    w->wrap_ok = k.wrap;
    // Filling after newwin puts an A in each cell of row 0, so the blanks found later come from
    // the tab and not from making the window.
    fill_pattern();
    scr::wmove(w, 0, k.start);
    EXPECT_EQ(scr::waddch(w, '\t'), 1);
    EXPECT_EQ(cursor_of(w), std::make_pair(k.end_row, k.end_col));
    EXPECT_EQ(ch_at(0, k.start), ' ') << "at least one space";
    EXPECT_EQ(row_text(0, k.start, k.blank_to - 1), std::string(k.blank_to - k.start, ' '));
    // When the tab ran to the window's edge there is no cell after it to check. Otherwise the
    // first cell past the blanks must still hold the pattern.
    if (k.blank_to < k.width) {
        EXPECT_EQ(ch_at(0, k.blank_to), 'A');
    }
}

// From a stop the tab goes on to the next one, 8 to 16. In a 12-column window a tab from 9 blanks
// 9, 10 and 11, wraps, and ends at (1, 0) without going on to a stop there. With wrap off the
// cursor stays at 11, which is no multiple of 8, so the tab must end after one space instead of
// looping.
INSTANTIATE_TEST_SUITE_P(
    Stops, Tab,
    ::testing::Values(TabCase{"col0", 40, true, 0, 0, 8, 8},
                      TabCase{"col3", 40, true, 3, 0, 8, 8},
                      TabCase{"col7", 40, true, 7, 0, 8, 8},
                      TabCase{"col8", 40, true, 8, 0, 16, 16},
                      TabCase{"wraps_to_next_line", 12, true, 9, 1, 0, 12},
                      TabCase{"last_column_no_wrap_writes_one_space", 12, false, 11, 0, 11, 12}),
    [](const auto &info) { return std::string(info.param.name); });

// Backspace moves back without blanking; at column 0 nothing happens.
TEST_P(WindowBoth, Backspace) {
    scr::WINDOW *w = win(2, 10, 3, 3);
    scr::waddch(w, '\b');
    EXPECT_EQ(w->col, 0);
    EXPECT_EQ(screen_cursor(), std::make_pair(3, 3));
    scr::wprintw(w, "hello");
    EXPECT_EQ(scr::waddch(w, '\b'), 1);
    // "hello" leaves the cursor at 5 and the backspace takes it to 4, which is screen column 3 + 4
    // = 7. The o under the cursor stays.
    EXPECT_EQ(w->col, 4);
    EXPECT_EQ(row_text(3, 3, 7), "hello");
    EXPECT_EQ(screen_cursor(), std::make_pair(3, 7));
}

TEST_P(WindowBoth, CarriageReturnGoesToColumnZero) {
    scr::WINDOW *w = win(2, 10, 3, 3);
    scr::wprintw(w, "abc\rX");
    // X replaces only the a, since a carriage return moves the cursor without clearing the line.
    EXPECT_EQ(row_text(3, 3, 5), "Xbc");
    EXPECT_EQ(screen_cursor(), std::make_pair(3, 4));
}

// Other control characters go to v_putc as they are: the back ends differ.
TEST_F(ScreenTest, BellThroughWindowDiffersByBackEnd) {
    scr::WINDOW *w = win(1, 10, 0, 0);
    scr::waddch(w, 7);
    EXPECT_EQ(ch_at(0, 0), ' ');
    // The window counts a column for the character even though no cell changed.
    EXPECT_EQ(w->col, 1);
    // Changing the back end in the middle of the test lets one window show both results. The wmove
    // after it brings the cursor back to column 0, so that the second character goes to the cell
    // just seen blank.
    scr::v_init(DIRECT);
    scr::wmove(w, 0, 0);
    scr::waddch(w, 7);
    EXPECT_EQ(ch_at(0, 0), 7);
}

TEST_F(ScreenTest, HiddenWindowWritesNothing) {
    scr::WINDOW *w = win(1, 10, 0, 0);
    // A hidden window refuses the character before anything moves: the result is 0, and both cell
    // and cursor stay as they were.
    w->hidden = 1;
    EXPECT_EQ(scr::waddch(w, 'a'), 0);
    EXPECT_EQ(ch_at(0, 0), ' ');
    EXPECT_EQ(w->col, 0);
}

// ---------------------------------------------------------------------------------------------
// wmove, winch, clearing and scrolling.
// ---------------------------------------------------------------------------------------------

struct MoveCase {
    const char *name;
    // The position asked for, then the one the window must end up with.
    int y, x, row, col;
};

class Wmove : public ScreenTest, public ::testing::WithParamInterface<MoveCase> {};

// In a window of 5 by 10 the furthest position is (4, 9). Each coordinate is limited separately,
// so (1, 10) keeps its row and becomes (1, 9).
TEST_P(Wmove, ClampsIntoTheWindow) {
    const MoveCase &k = GetParam();
    scr::WINDOW *w = win(5, 10, 2, 3);
    scr::wmove(w, k.y, k.x);
    EXPECT_EQ(cursor_of(w), std::make_pair(k.row, k.col));
    EXPECT_EQ(screen_cursor(), std::make_pair(2 + k.row, 3 + k.col));
    int y, x;
    // getyx assigns to y and x themselves, so they are passed without an address and need no
    // starting value.
    scr::getyx(w, y, x);
    EXPECT_EQ(std::make_pair(y, x), std::make_pair(k.row, k.col));
}

INSTANTIATE_TEST_SUITE_P(Positions, Wmove,
                         ::testing::Values(MoveCase{"inside", 2, 3, 2, 3},
                                           MoveCase{"far_past", 100, 100, 4, 9},
                                           MoveCase{"negative", -5, -3, 0, 0},
                                           MoveCase{"past_right_only", 1, 10, 1, 9}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(WindowBoth, WinchLeavesScreenCursor) {
    scr::WINDOW *w = win(5, 10, 2, 3);
    poke(4, 5, 'w', 0x4F);
    scr::wmove(w, 2, 2);
    // The screen cursor is moved away from the window's. winch must therefore read at the window's
    // own position, (2 + 2, 3 + 2) on the screen, and then put the screen cursor back at (20, 30).
    scr::v_gotoyx(20, 30);
    EXPECT_EQ(scr::winch(w), 'w');
    EXPECT_EQ(screen_cursor(), std::make_pair(20, 30));
    EXPECT_EQ(cursor_of(w), std::make_pair(2, 2));
}

TEST_P(WindowBoth, ClrtoeolBlanksRestOfLine) {
    fill_pattern();
    scr::nosave();
    scr::WINDOW *w = win(2, 6, 1, 1);
    scr::wprintw(w, "abcdef");
    // The second fill overwrites the text just printed, so the cells kept read B.
    fill_pattern();
    scr::wmove(w, 0, 2);
    // The attribute changes after the window was made, which shows that the blanks take the
    // window's present attribute.
    w->attrib = 0x21;
    scr::wclrtoeol(w);
    // Window column 2 is screen column 3 and the window ends at column 6, so 3 to 6 are blanked.
    // Column 7 lies outside and keeps its B.
    EXPECT_EQ(row_text(1, 0, 7), "BBB    B");
    EXPECT_EQ(attr_at(1, 6), 0x21);
    EXPECT_EQ(ch_at(2, 3), 'C');
    EXPECT_EQ(cursor_of(w), std::make_pair(0, 2));
}

TEST_P(WindowBoth, WeraseBlanksAndHomes) {
    scr::WINDOW *w = win(2, 3, 1, 1);
    fill_pattern();
    // Starting from the last cell shows both that the erase covers the cells before the cursor and
    // that the cursor goes home.
    scr::wmove(w, 1, 2);
    scr::werase(w);
    EXPECT_EQ(row_text(1, 0, 4), "B   B");
    EXPECT_EQ(row_text(2, 0, 4), "C   C");
    EXPECT_EQ(cursor_of(w), std::make_pair(0, 0));
    EXPECT_EQ(screen_cursor(), std::make_pair(1, 1));
}

struct ScrlCase {
    const char *name;
    bool scroll;
    // A positive n moves the contents up, a negative one down. The result is 1 when the window
    // scrolled and 0 when it may not.
    int n, result;
    const char *rows;  // first character of the window's three rows afterwards
};

class Wscrl : public ScreenTest, public ::testing::WithParamInterface<ScrlCase> {};

// A 3-row window over rows 4..6 of the pattern.
TEST_P(Wscrl, ScrollsOnlyWhenAllowed) {
    const ScrlCase &k = GetParam();
    scr::WINDOW *w = win(3, 5, 4, 2);
    scr::scrollok(w, k.scroll);
    w->attrib = 0x5C;
    fill_pattern();
    scr::wmove(w, 1, 1);
    EXPECT_EQ(scr::wscrl(w, k.n), k.result);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ch_at(4 + i, 2), k.rows[i]) << i;
    EXPECT_EQ(ch_at(4, 7), 'E') << "right of the window";
    EXPECT_EQ(cursor_of(w), std::make_pair(1, 1));
}

// The three rows start as E, F and G. Up by one leaves F, G and a blank row; down by two leaves
// two blank rows and E.
INSTANTIATE_TEST_SUITE_P(Cases, Wscrl,
                         ::testing::Values(ScrlCase{"up", true, 1, 1, "FG "},
                                           ScrlCase{"down", true, -2, 1, "  E"},
                                           ScrlCase{"not_allowed", false, 1, 0, "EFG"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// sink_printf, wprintw, printw.
// ---------------------------------------------------------------------------------------------

// Collects what a sink is handed.
int collect(int c, void *out) {
    static_cast<std::vector<int> *>(out)->push_back(c);
    return c;
}

// Calls sink_printf with variadic arguments.
std::vector<int> formatted(const char *format, ...) {
    // sink_printf takes a va_list, so this wrapper is needed to call it with ordinary arguments.
    std::vector<int> out;
    va_list args;
    va_start(args, format);
    scr::sink_printf(collect, &out, format, args);
    va_end(args);
    return out;
}

TEST(SinkPrintf, HandsHighBytesAsUnsigned) {
    // Where char is signed, the byte 0xE9 would reach the sink as -23 if it were passed on
    // unconverted.
    EXPECT_EQ(formatted("%c%s", 130, "\xe9"), (std::vector<int>{130, 0xE9}));
}

TEST(SinkPrintf, FormatsAsPrintfDoes) {
    std::vector<int> got = formatted("%3d|%-4s|%0.2s", 7, "ab", "xyz");
    EXPECT_EQ(std::string(got.begin(), got.end()), "  7|ab  |xy");
}

struct LimitCase {
    const char *name;
    int width;      // a %*s of this width
    size_t handed;  // characters the sink receives
};

class SinkLimit : public ::testing::TestWithParam<LimitCase> {};

// The result is cut to 255 characters, the last ones dropped.
TEST_P(SinkLimit, AtMost255Characters) {
    // The '<' and a field of width - 1 make exactly width characters, with the z last. At 256 the
    // z is the one character cut, so the text ends in a space.
    std::vector<int> got = formatted("<%*s", GetParam().width - 1, "z");
    // Stops the test on a wrong size, since front and back may not be called on an empty vector.
    ASSERT_EQ(got.size(), GetParam().handed);
    EXPECT_EQ(got.front(), '<');
    if (GetParam().handed == static_cast<size_t>(GetParam().width)) {
        EXPECT_EQ(got.back(), 'z');
    } else {
        EXPECT_EQ(got.back(), ' ');
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SinkLimit,
                         ::testing::Values(LimitCase{"short", 10, 10}, LimitCase{"fits_255", 255, 255},
                                           LimitCase{"one_over", 256, 255},
                                           LimitCase{"far_over", 1000, 255}),
                         [](const auto &info) { return std::string(info.param.name); });

// sink_format with variadic arguments; returns the length.
int format_into(char (&buf)[scr::SINK_TEXT], const char *format, ...) {
    // The array reference in the parameter keeps the buffer's size in its type, so a shorter
    // buffer does not compile.
    va_list args;
    va_start(args, format);
    int n = scr::sink_format(buf, format, args);
    va_end(args);
    return n;
}

// What sink_format gives and what the C library's vsnprintf gives, cut as sink_printf cuts.
template <class... A> std::pair<std::string, std::string> ours_and_libc(const char *format, A... args) {
    char ours[scr::SINK_TEXT], libc[scr::SINK_TEXT];
    int n = format_into(ours, format, args...);
    std::snprintf(libc, sizeof libc, format, args...);
    // The returned length must be the length after cutting, because it is used here as an index
    // into the buffer.
    EXPECT_EQ(ours[n], '\0');
    return {std::string(ours, static_cast<size_t>(n)), std::string(libc, strnlen(libc, sizeof libc))};
}

struct FormatCase {
    const char *name;
    // Lambdas without captures convert to this pointer type, so one table can hold calls whose
    // argument types differ.
    std::pair<std::string, std::string> (*run)();
};

class SinkFormat : public ::testing::TestWithParam<FormatCase> {};

// sink_format does the common formats itself (text, %%, %d and %s with a '-' flag, a width and
// for %s a precision) and hands every other one to the C library: either way the text is the
// C library's.
TEST_P(SinkFormat, GivesTheCLibrarysText) {
    auto [ours, libc] = GetParam().run();
    EXPECT_EQ(ours, libc);
}

// Long enough to pass the limit alone. Starting 46 characters in leaves 254, so of the number
// printed after them only the first digit fits.
const std::string long_text(300, 'x');

// A negative star width means left-justified in that width, and a negative star precision means no
// precision at all. The null string is compared with whatever the library in use prints for it.
const FormatCase format_cases[] = {
    {"text_only",          [] { return ours_and_libc("Read ID <b>\n"); }},
    {"strings",            [] { return ours_and_libc("%s = _%s\n", "t0", "abc"); }},
    {"percent_signs",      [] { return ours_and_libc("%%d %s%%", "x"); }},
    {"precision_cuts",     [] { return ours_and_libc("Shift %0.16s (%d)\n", "TWENTY_CHARACTERS_XY", 12); }},
    {"precision_short",    [] { return ours_and_libc("[%.5s]", "ab"); }},
    {"star_precision",     [] { return ours_and_libc("%s=%0.*s\n", "t1", 3, "abcdef"); }},
    {"star_zero",          [] { return ours_and_libc("%s=%0.*s\n", "t1", 0, "abcdef"); }},
    {"star_negative",      [] { return ours_and_libc("%s=%0.*s\n", "t1", -1, "abcdef"); }},
    {"int_extremes",       [] { return ours_and_libc("%d %d %d %d", INT_MIN, INT_MAX, 0, -5); }},
    {"string_cut_at_255",  [] { return ours_and_libc("<%s>", long_text.c_str()); }},
    {"number_past_255",    [] { return ours_and_libc("%s%d", long_text.c_str() + 46, 123456); }},
    {"empty_precision",    [] { return ours_and_libc("[%.s]", "abc"); }},
    {"widths",             [] { return ours_and_libc("%3d|%3d| %16.16s | %1.52s\n", 7, 1234, "NUM_OR_ID", ""); }},
    {"width_cuts_long",    [] { return ours_and_libc("[%16.16s]", "TWENTY_CHARACTERS_XY"); }},
    {"left_star_width",    [] { return ours_and_libc("%-*d %-*s ", 5, -42, 6, "ab"); }},
    {"negative_star",      [] { return ours_and_libc("[%*s][%*d]", -4, "ab", -3, 5); }},
    {"width_past_255",     [] { return ours_and_libc("%-*s|", 300, "abc"); }},
    {"right_past_255",     [] { return ours_and_libc("%*s", 300, "abc"); }},
    // errors: what the C library does
    {"null_string",        [] { return ours_and_libc("[%s]", static_cast<const char *>(nullptr)); }},
    {"other_flags",        [] { return ours_and_libc("%+d|% d|%#x", 7, 3, 255); }},
    {"zero_padding",       [] { return ours_and_libc("%05d|%-05d|%03s", 42, -7, "a"); }},
    {"number_precision",   [] { return ours_and_libc("%.3d|%5.2d", 7, 4); }},
    {"character",          [] { return ours_and_libc("%c%c", 'a', 200); }},
    {"star_width",         [] { return ours_and_libc("%-*d ", 5, 42); }},
};

INSTANTIATE_TEST_SUITE_P(Formats, SinkFormat, ::testing::ValuesIn(format_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SinkPrintf, FputcSinkWritesToTheFile) {
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    auto put = [](FILE *fp, const char *format, ...) {
        va_list args;
        va_start(args, format);
        scr::sink_printf(scr::sink_fputc, fp, format, args);
        va_end(args);
    };
    put(f, "x=%d%c", 42, 200);
    // A stream open for both must be repositioned between writing and reading. It also brings the
    // position back to the first byte.
    std::rewind(f);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
    EXPECT_EQ(std::string(buf, 5), "x=42\xc8");
    std::fclose(f);
}

TEST_P(WindowBoth, WprintwWritesThroughTheWindow) {
    scr::WINDOW *w = win(3, 8, 10, 10);
    // The result counts characters handed to the window, 4 + 1 + 3 + 1 + 4 = 13, with the tab as
    // one although it writes four blanks. Those reach column 8, the window's width, so "end"
    // starts on the next row.
    EXPECT_EQ(scr::wprintw(w, "n=%d\tend\n%s", 12, "next"), 13);
    EXPECT_EQ(row_text(10, 10, 17), "n=12    ");
    EXPECT_EQ(row_text(11, 10, 17), "end     ");
    EXPECT_EQ(row_text(12, 10, 17), "next    ");
    EXPECT_EQ(cursor_of(w), std::make_pair(2, 4));
}

// ---------------------------------------------------------------------------------------------
// initscr and endwin.
// ---------------------------------------------------------------------------------------------

class Initscr : public ScreenTest {
protected:
    void TearDown() override {
        // The tests own the window initscr made. The pointer is cleared after the free so that
        // later code cannot reach it, and VIDEO is removed so that the next test does not inherit
        // a back end.
        std::free(scr::stdscr);
        scr::stdscr = nullptr;
        unsetenv("VIDEO");
        ScreenTest::TearDown();
    }
};

TEST_F(Initscr, BlanksTheScreenAndMakesStdscr) {
    unsetenv("VIDEO");
    fill_pattern();
    scr::def_attrib(7, 1);
    scr::initscr();
    // Stops here on null, as the lines below read through the pointer.
    ASSERT_NE(scr::stdscr, nullptr);
    EXPECT_EQ(scr::stdscr->image, nullptr) << "save mode is off for stdscr";
    EXPECT_EQ(scr::stdscr->y_size, 25);
    EXPECT_EQ(scr::stdscr->x_size, 80);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(row_text(r), std::string(80, ' ')) << r;
    EXPECT_EQ(attr_at(24, 79), 0x17);
    EXPECT_EQ(screen_cursor(), std::make_pair(0, 0));
    scr::WINDOW *w = win(1, 1, 0, 0);
    EXPECT_NE(w->image, nullptr) << "save mode is back on";
    scr::printw("%s!", "hi");
    EXPECT_EQ(row_text(0, 0, 2), "hi!");
    scr::endwin();
    EXPECT_EQ(screen_cursor(), std::make_pair(24, 0));
    EXPECT_EQ(row_text(0, 0, 2), "hi!") << "endwin keeps the screen";
}

TEST_F(Initscr, TakesTheBackEndFromVideo) {
    setenv("VIDEO", "direct", 1);
    scr::initscr();
    // The argument -1 serves as a question: the expected answer is the back end initscr chose,
    // without choosing another.
    EXPECT_EQ(scr::v_init(-1), 1);
    scr::v_gotoyx(3, 3);
    // Gives the other cursor a different position, so the check can tell which of the two is being
    // read.
    scr::vb_gotoyx(9, 9);
    EXPECT_EQ(screen_cursor(), std::make_pair(3, 3)) << "the direct cursor answers";
}

TEST_F(Initscr, DirectOnUnsuitableModeEnds) {
    setenv("VIDEO", "DIRECT", 1);
    pc::set_video_mode(1);
    // The exit happens in a child process, so the test program goes on and its own stdscr stays
    // null. Both the status and the message on stderr are checked.
    EXPECT_EXIT(scr::initscr(), ::testing::ExitedWithCode(1),
                "MGA or CGA in 80-column text mode required");
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowBoth, ::testing::Values(BIOS, DIRECT), backend_param_name);

}  // namespace
