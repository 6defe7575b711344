// video.cpp: the emulated colour adapter: 4000 bytes of text-mode video memory, the display
// mode, the BIOS cursor of page 0, and the video BIOS (interrupt 10h) that works on them.
//
// Cells lie row by row, COLS * 2 bytes a row, character byte then attribute byte. The BIOS
// cursor is kept as the BIOS keeps it, as bytes; a cursor set off the screen is stored but
// reads and writes there do nothing, so no call can reach outside the 4000 bytes.
#include <cstring>

#include "pc/pc.h"

namespace pc {

static constexpr int BLANK_ATTR = 7;   // attribute of a blank line when none is at hand

// Adapter state: the memory, the mode that function 0Fh reports and the page 0 cursor.
static struct {
    unsigned char mem[VIDEO_BYTES];  // the video memory
    bool filled;                     // mem has been blanked to spaces in attribute 7
    int mode = 3;                    // display mode
    int row, col;                    // BIOS cursor of page 0
} vid;

// Blanks the memory on first use, as the adapter comes up with a clear screen.
static unsigned char *mem() {
    if (!vid.filled) {
        for (int i = 0; i < VIDEO_BYTES; i += 2) {
            vid.mem[i] = ' ';
            vid.mem[i + 1] = BLANK_ATTR;
        }
        vid.filled = true;
    }
    return vid.mem;
}

// The cell at row r, column c, or null when that is off the screen.
static unsigned char *cell(int r, int c) {
    if (r < 0 || r >= ROWS || c < 0 || c >= COLS) return nullptr;
    return mem() + r * COLS * 2 + c * 2;
}

// The segment of the current mode's video memory, 0 when the mode is not a text mode.
static unsigned mode_segment() {
    if (vid.mode == 2 || vid.mode == 3) return 0xB800;
    if (vid.mode == 7) return 0xB000;
    return 0;
}

unsigned char *video_memory() { return mem(); }

void set_video_mode(int mode) { vid.mode = mode; }

unsigned char *far_pointer(unsigned segment, unsigned offset) {
    detail::display_touch();
    unsigned seg = mode_segment();
    if (seg == 0 || segment != seg || offset >= static_cast<unsigned>(VIDEO_BYTES)) return nullptr;
    return mem() + offset;
}

// Moves the rows top..bottom, columns left..right up by n lines (down when up is false);
// n of 0, or n at least the height, blanks the whole window in attrib.
static void scroll_window(int top, int left, int bottom, int right, int n, int attrib, bool up) {
    if (bottom >= ROWS) bottom = ROWS - 1;
    if (right >= COLS) right = COLS - 1;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (n == 0 || n > height) n = height;
    int width = (right - left + 1) * 2;
    for (int i = 0; i < height - n; ++i) {
        int to = up ? top + i : bottom - i;
        int from = up ? to + n : to - n;
        std::memmove(cell(to, left), cell(from, left), width);
    }
    for (int i = 0; i < n; ++i) {
        unsigned char *p = cell(up ? bottom - i : top + i, left);
        for (int k = 0; k < width; k += 2) {
            p[k] = ' ';
            p[k + 1] = static_cast<unsigned char>(attrib);
        }
    }
}

// The teletype's line feed: down one row, or scroll the screen up at the bottom. The new
// line takes the attribute of the cell at the cursor, as the BIOS does.
static void tty_line_feed() {
    if (vid.row < ROWS - 1) {
        ++vid.row;
        return;
    }
    const unsigned char *here = cell(vid.row, vid.col);
    scroll_window(0, 0, ROWS - 1, COLS - 1, 1, here ? here[1] : BLANK_ATTR, true);
}

// Function 0Eh: bell, backspace, line feed and carriage return act; the rest is written
// (character only) at the cursor, which moves on, wrapping and scrolling.
static void teletype(int c) {
    switch (c) {
    case 7:
        detail::bell();
        return;
    case 8:
        if (vid.col > 0) --vid.col;
        return;
    case 10:
        tty_line_feed();
        return;
    case 13:
        vid.col = 0;
        return;
    }
    if (unsigned char *p = cell(vid.row, vid.col)) p[0] = static_cast<unsigned char>(c);
    if (++vid.col >= COLS) {
        vid.col = 0;
        tty_line_feed();
    }
}

// Function 09h: character and attribute, count times from the cursor on; the cursor stays.
static void write_cells(int c, int attrib, int count) {
    int at = vid.row * COLS + vid.col;
    if (vid.row < 0 || vid.row >= ROWS || vid.col < 0 || vid.col >= COLS) return;
    for (int i = 0; i < count && at + i < ROWS * COLS; ++i) {
        mem()[(at + i) * 2] = static_cast<unsigned char>(c);
        mem()[(at + i) * 2 + 1] = static_cast<unsigned char>(attrib);
    }
}

void int10(Regs &r) {
    detail::display_touch();
    int ah = r.ax >> 8, al = r.ax & 0xFF;
    int bh = r.bx >> 8, bl = r.bx & 0xFF;
    int ch = r.cx >> 8, cl = r.cx & 0xFF;
    int dh = r.dx >> 8, dl = r.dx & 0xFF;
    switch (ah) {
    case 0x02:  // set cursor position; there is only page 0
        if (bh == 0) {
            vid.row = dh;
            vid.col = dl;
        }
        break;
    case 0x03:  // read cursor position and shape
        r.dx = static_cast<uint16_t>(vid.row << 8 | vid.col);
        r.cx = 0x0607;
        break;
    case 0x06:
    case 0x07:  // scroll window up / down
        scroll_window(ch, cl, dh, dl, al, bh, ah == 0x06);
        break;
    case 0x08:  // read character and attribute at the cursor
        if (const unsigned char *p = cell(vid.row, vid.col))
            r.ax = static_cast<uint16_t>(p[1] << 8 | p[0]);
        else
            r.ax = BLANK_ATTR << 8 | ' ';
        break;
    case 0x09:  // write character and attribute at the cursor
        write_cells(al, bl, r.cx);
        break;
    case 0x0E:  // teletype output
        teletype(al);
        break;
    case 0x0F:  // read video mode: AL mode, AH columns, BH page
        r.ax = static_cast<uint16_t>(COLS << 8 | (vid.mode & 0xFF));
        r.bx = static_cast<uint16_t>(r.bx & 0xFF);
        break;
    }
}

namespace detail {
void cursor(int *row, int *col) {
    *row = vid.row;
    *col = vid.col;
}
}  // namespace detail

}  // namespace pc
