// Tests of the emulated adapter: video memory addresses by mode and the video BIOS functions.
#include <cstdlib>

#include "screen_util.h"

using namespace screen_test;

namespace {

// However the binary is started, the emulated display stays in memory.
const bool headless = setenv("PC_HEADLESS", "1", 1) == 0;

// Calls interrupt 10h with the given registers and returns them afterwards.
pc::Regs bios(int ax, int bx = 0, int cx = 0, int dx = 0) {
    // The arguments are ints so that callers can build them with shifts and ors; the casts cut
    // them to register width, in the order AX, BX, CX, DX.
    pc::Regs r{static_cast<uint16_t>(ax), static_cast<uint16_t>(bx), static_cast<uint16_t>(cx),
               static_cast<uint16_t>(dx)};
    // int10 leaves its results in the same struct, so a test can read any register from the
    // returned copy.
    pc::int10(r);
    return r;
}

// Function 02h on page 0: DH is the row and DL the column, so (12, 34) goes in as 0x0C22. The
// column must fit in the low byte or it would spill into the row.
void set_cursor(int row, int col) { bios(0x0200, 0, 0, row << 8 | col); }

class Bios : public ScreenTest {};

// far_pointer: which segment gives video memory in which mode.
struct FarCase {
    const char *name;
    int mode;
    unsigned segment, offset;
    bool valid;
};

class FarPointer : public Bios, public ::testing::WithParamInterface<FarCase> {};

TEST_P(FarPointer, GivesMemoryOnlyForTheModesSegment) {
    const FarCase &k = GetParam();
    // SetUp has already chosen mode 3, and TearDown goes back to it, so the mode set here doesn't
    // reach the next test.
    pc::set_video_mode(k.mode);
    unsigned char *p = pc::far_pointer(k.segment, k.offset);
    if (k.valid)
        EXPECT_EQ(p, pc::video_memory() + k.offset);
    else
        EXPECT_EQ(p, nullptr);
}

// A screen of 25 rows of 80 two-byte cells takes 4000 bytes: offset 3998 is the last cell, 4000
// the first byte past it.
INSTANTIATE_TEST_SUITE_P(
    Modes, FarPointer,
    ::testing::Values(FarCase{"mode3_b800", 3, 0xB800, 0, true},
                      FarCase{"mode2_b800", 2, 0xB800, 0, true},
                      FarCase{"mode7_b000", 7, 0xB000, 0, true},
                      FarCase{"mode3_offset", 3, 0xB800, 3998, true},
                      FarCase{"mode3_b000", 3, 0xB000, 0, false},
                      FarCase{"mode7_b800", 7, 0xB800, 0, false},
                      FarCase{"mode1_forty_columns", 1, 0xB800, 0, false},
                      FarCase{"mode4_graphics", 4, 0xB800, 0, false},
                      FarCase{"offset_past_memory", 3, 0xB800, 4000, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Bios, ReadModeReportsModeColumnsAndPage) {
    // BX goes in as 0x5555 so that a zero BH afterwards proves the call stored the page; an
    // untouched BH would read 0x55.
    pc::Regs r = bios(0x0F00, 0x5555);
    EXPECT_EQ(r.ax, 80 << 8 | 3);
    EXPECT_EQ(r.bx >> 8, 0);
    pc::set_video_mode(7);
    EXPECT_EQ(bios(0x0F00).ax & 0xFF, 7);
}

TEST_F(Bios, SetAndReadCursor) {
    set_cursor(12, 34);
    EXPECT_EQ(bios(0x0300).dx, 12 << 8 | 34);
    EXPECT_EQ(bios_cursor(), std::make_pair(12, 34));
}

TEST_F(Bios, ReadAndWriteCharacterAndAttribute) {
    set_cursor(3, 78);
    bios(0x0900 | 'q', 0x1E, 3);  // three cells from (3, 78): the third lands on row 4
    EXPECT_EQ(ch_at(3, 78), 'q');
    EXPECT_EQ(ch_at(3, 79), 'q');
    EXPECT_EQ(ch_at(4, 0), 'q');
    EXPECT_EQ(attr_at(4, 0), 0x1E);
    EXPECT_EQ(ch_at(4, 1), ' ');
    // Function 09h leaves the cursor where it was, so the 08h call below reads back the first cell
    // written, (3, 78).
    EXPECT_EQ(bios_cursor(), std::make_pair(3, 78));
    EXPECT_EQ(bios(0x0800).ax, 0x1E << 8 | 'q');
}

TEST_F(Bios, WriteNearTheEndStopsAtTheLastCell) {
    set_cursor(24, 78);
    // Only two cells are left from (24, 78), so 48 of the 50 repeats must be dropped; a blank (0,
    // 0) shows that they didn't wrap to the top.
    bios(0x0900 | 'z', 0x07, 50);
    EXPECT_EQ(ch_at(24, 79), 'z');
    EXPECT_EQ(ch_at(0, 0), ' ');
}

// Scroll window up and down: AL lines, BH attribute, CH/CL top-left, DH/DL bottom-right.
struct ScrollCase {
    const char *name;
    int ah, lines;
    // Column 3 lies just right of the window, so the fourth letter must stay the row's own: F, G,
    // H.
    std::vector<std::string> rows5to7;  // columns 0..3 of rows 5, 6, 7 afterwards
};

class BiosScroll : public Bios, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(BiosScroll, MovesTheWindowAndBlanksWhatItUncovers) {
    const ScrollCase &k = GetParam();
    fill_pattern();
    // The corners are CX 0x0500 and DX 0x0702, that is rows 5 to 7 and columns 0 to 2. The
    // attribute 0x4F sits in BH, hence the shift.
    bios(k.ah << 8 | k.lines, 0x4F << 8, 5 << 8 | 0, 7 << 8 | 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row_text(5 + i, 0, 3), k.rows5to7[i]) << "row " << 5 + i;
    EXPECT_EQ(row_text(4, 0, 3), "EEEE");
    EXPECT_EQ(row_text(8, 0, 3), "IIII");
    for (int r = 5; r <= 7; ++r) {
        // fill_pattern writes only 'A' to 'Y', so a space in column 0 marks a row that the scroll
        // blanked.
        if (ch_at(r, 0) == ' ') {
            EXPECT_EQ(attr_at(r, 0), 0x4F);
        }
    }
}

// A count of 0 blanks the whole window, as does one above its height of 3. With down_two, row 5's
// F lands on row 7 and rows 5 and 6 are uncovered.
INSTANTIATE_TEST_SUITE_P(
    Functions, BiosScroll,
    ::testing::Values(ScrollCase{"up_one", 0x06, 1, {"GGGF", "HHHG", "   H"}},
                      ScrollCase{"up_zero_blanks", 0x06, 0, {"   F", "   G", "   H"}},
                      ScrollCase{"up_past_height_blanks", 0x06, 9, {"   F", "   G", "   H"}},
                      ScrollCase{"down_two", 0x07, 2, {"   F", "   G", "FFFH"}},
                      ScrollCase{"down_zero_blanks", 0x07, 0, {"   F", "   G", "   H"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Teletype output: where the cursor goes and what is written.
struct TtyCase {
    const char *name;
    int row, col, c;
    int end_row, end_col;
    int written;  // character expected in the start cell afterwards
};

class Teletype : public Bios, public ::testing::WithParamInterface<TtyCase> {};

TEST_P(Teletype, MovesAndWrites) {
    const TtyCase &k = GetParam();
    poke(k.row, k.col, '#', 0x1F);
    set_cursor(k.row, k.col);
    // BL carries 0x70, unlike the cell's 0x1F, so the attribute check below would catch a teletype
    // that applied it.
    bios(0x0E00 | k.c, 0x70);
    EXPECT_EQ(bios_cursor(), std::make_pair(k.end_row, k.end_col));
    int r = k.row, c = k.col;
    // After a scroll the start cell's contents are one row higher: the 'x' written at (24, 79) is
    // looked for at (23, 79).
    if (k.end_row == 24 && k.row == 24 && (k.c == 10 || k.col == 79)) --r;  // scrolled up
    EXPECT_EQ(ch_at(r, c), k.written);
    EXPECT_EQ(attr_at(r, c), 0x1F) << "the teletype writes the character only";
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Teletype,
    ::testing::Values(TtyCase{"bell_writes_nothing", 5, 5, 7, 5, 5, '#'},
                      TtyCase{"backspace", 5, 5, 8, 5, 4, '#'},
                      TtyCase{"backspace_at_column_0", 5, 0, 8, 5, 0, '#'},
                      TtyCase{"line_feed", 5, 5, 10, 6, 5, '#'},
                      TtyCase{"line_feed_at_bottom_scrolls", 24, 5, 10, 24, 5, '#'},
                      TtyCase{"carriage_return", 5, 5, 13, 5, 0, '#'},
                      TtyCase{"printable", 5, 5, 'x', 5, 6, 'x'},
                      TtyCase{"form_feed_is_a_glyph", 5, 5, 12, 5, 6, 12},
                      TtyCase{"last_column_wraps", 5, 79, 'x', 6, 0, 'x'},
                      TtyCase{"bottom_right_scrolls", 24, 79, 'x', 24, 0, 'x'}),
    [](const auto &info) { return std::string(info.param.name); });

// The line that a bottom line feed scrolls in takes the attribute at the cursor.
TEST_F(Bios, LineFeedAtBottomBlanksInTheCursorCellsAttribute) {
    fill_pattern();
    // Column 9 is used because its attribute differs from those at both ends of the row (1 and
    // 80), so finding 10 there can only come from the cursor's cell.
    set_cursor(24, 9);  // attribute 10 there
    bios(0x0E0A);
    EXPECT_EQ(row_text(0, 0, 2), "BBB");
    EXPECT_EQ(row_text(23, 0, 2), "YYY");
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(attr_at(24, 0), 10);
    EXPECT_EQ(attr_at(24, 79), 10);
}

}  // namespace
