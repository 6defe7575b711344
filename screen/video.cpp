// video.cpp: the v_ video primitives over two back ends: direct video memory (dv_) and the
// video BIOS (vb_). v_init sets the back-end flag and picks that back end's table of
// operations; every v_ operation calls through it.
//
// The direct back end reaches the screen only through pc::far_pointer (fetched afresh on
// each operation, so the display sees every use) and keeps its own cursor; it calls the
// BIOS only to move the visible cursor. The BIOS back end reaches it only through vb_call.
// Cells outside the 80x25 screen are never touched: writes there are dropped and reads
// give a blank in attribute 7.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "screen/screen.h"

namespace scr {

static constexpr int V_BLANK_ATTR = 7;      // attribute of the line a newline scrolls in

// Back-end state.
static struct {
    int direct;                  // back-end flag: 0 BIOS, anything else direct
    unsigned segment = 0xB000;   // video memory segment, set by dv_init
    int row, col;                // the direct back end's cursor
} vs;

// The cell at (r, c) in video memory, or null off the screen or with no text memory.
static unsigned char *dv_cell(int r, int c) {
    if (r < 0 || r >= pc::ROWS || c < 0 || c >= pc::COLS) return nullptr;
    unsigned char *base = pc::far_pointer(vs.segment, 0);
    return base ? base + r * pc::COLS * 2 + c * 2 : nullptr;
}

// Writes one cell if it is on the screen.
static void dv_setcell(int r, int c, int ch, int attrib) {
    if (unsigned char *p = dv_cell(r, c)) {
        p[0] = static_cast<unsigned char>(ch);
        p[1] = static_cast<unsigned char>(attrib);
    }
}

// ---------------------------------------------------------------------------------------------
// Interrupt 10h.
// ---------------------------------------------------------------------------------------------

// Interrupt 10h with AH, AL, BX, CX and DX; returns AX, BH or DX as regname says.
int vb_call(int ah, int al, int bx, int cx, int dx, const char *regname) {
    pc::Regs r;
    r.ax = static_cast<uint16_t>((ah & 0xFF) << 8 | (al & 0xFF));
    r.bx = static_cast<uint16_t>(bx);
    r.cx = static_cast<uint16_t>(cx);
    r.dx = static_cast<uint16_t>(dx);
    pc::int10(r);
    char which = regname ? regname[0] : 'd';
    if (which == 'a') return r.ax;
    if (which == 'b') return r.bx >> 8;
    return r.dx;
}

// Packs a row and column into DH and DL.
static int rowcol(int row, int col) { return (row & 0xFF) << 8 | (col & 0xFF); }

// ---------------------------------------------------------------------------------------------
// Direct back end.
// ---------------------------------------------------------------------------------------------

// The display mode, AL of function 0Fh.
int vb_adapter() { return vb_call(0x0F, 0, 0, 0, 0, "ax") & 0xFF; }

// Only the 80-column text modes have a cell layout we know.
int dv_init() {
    int mode = vb_adapter();
    if (mode == 7) {
        vs.segment = 0xB000;
        return 0;
    }
    if (mode == 2 || mode == 3) {
        vs.segment = 0xB800;
        return 0;
    }
    return 1;
}

// The visible cursor follows the direct cursor on page 0.
static void dv_show_cursor() { vb_call(0x02, 0, 0, 0, rowcol(vs.row, vs.col), "ax"); }

// Moves the direct cursor, and the visible cursor with it.
void dv_gotoyx(int row, int col) {
    vs.row = row;
    vs.col = col;
    dv_show_cursor();
}

// Reports the direct cursor; the BIOS is not asked.
void dv_getyx(int *row, int *col) {
    *row = vs.row;
    *col = vs.col;
}

// Steps the direct cursor down a line, scrolling the whole screen at the bottom.
static void dv_newline() {
    vs.col = 0;
    if (++vs.row >= pc::ROWS) {
        dv_scroll_one(0, pc::COLS - 1, 0, pc::ROWS - 1, 'u', V_BLANK_ATTR);
        vs.row = pc::ROWS - 1;
    }
}

// Carriage return, backspace, newline and form feed act; everything else is written.
void dv_putc(int c, int attrib) {
    c &= 0xFF;
    switch (c) {
    case 13:
        vs.col = 0;
        break;
    case 8:
        if (vs.col > 0) --vs.col;
        break;
    case 10:
        dv_newline();
        break;
    case 12:
        dv_clrs(attrib);
        vs.row = vs.col = 0;
        break;
    default:
        dv_setcell(vs.row, vs.col, c, attrib);
        if (++vs.col >= pc::COLS) dv_newline();
        break;
    }
    dv_show_cursor();
}

// Puts c into the cell at the cursor, keeping its attribute; the cursor stays.
void dv_replace(int c) {
    if (unsigned char *p = dv_cell(vs.row, vs.col)) p[0] = static_cast<unsigned char>(c);
}

// The cell at the cursor: character low byte, attribute high byte.
int dv_incell() {
    const unsigned char *p = dv_cell(vs.row, vs.col);
    return p ? p[1] << 8 | p[0] : V_BLANK_ATTR << 8 | ' ';
}

// Video memory for one operation: fetched once through pc::far_pointer, so the display sees
// the use, and then reached cell by cell or a row at a time; null with no text memory.
static unsigned char *dv_memory() { return pc::far_pointer(vs.segment, 0); }

static bool on_screen(int r, int c) { return r >= 0 && r < pc::ROWS && c >= 0 && c < pc::COLS; }

static unsigned char *at(unsigned char *base, int r, int c) { return base + r * pc::COLS * 2 + c * 2; }

// Makes every cell of the rectangle that is on the screen a blank in attrib.
static void dv_blank(unsigned char *base, int left, int right, int top, int bottom, int attrib) {
    top = std::max(top, 0);
    bottom = std::min(bottom, pc::ROWS - 1);
    left = std::max(left, 0);
    right = std::min(right, pc::COLS - 1);
    for (int r = top; r <= bottom; ++r)
        for (unsigned char *p = at(base, r, left), *end = at(base, r, right); p <= end; p += 2) {
            p[0] = ' ';
            p[1] = static_cast<unsigned char>(attrib);
        }
}

// Makes every cell of the rectangle a blank in attrib.
void dv_clear(int left, int right, int top, int bottom, int attrib) {
    if (unsigned char *base = dv_memory()) dv_blank(base, left, right, top, bottom, attrib);
}

// Blanks the whole screen in attrib.
void dv_clrs(int attrib) { dv_clear(0, pc::COLS - 1, 0, pc::ROWS - 1, attrib); }

// Copies the cell (fr, fc) to (tr, tc) where both are on the screen.
static void dv_copycell(unsigned char *base, int fr, int fc, int tr, int tc) {
    if (on_screen(fr, fc) && on_screen(tr, tc)) memcpy(at(base, tr, tc), at(base, fr, fc), 2);
}

// Moves the rectangle's cells n steps (u, d, l, else right) and blanks the lines uncovered, as
// n single steps would; 0 < n <= the rectangle's height (u, d) or width (l, r), and n is 1
// unless the rectangle is on the screen. Rows of a rectangle on the screen move whole.
static void dv_move(unsigned char *base, int left, int right, int top, int bottom, int direction, int n,
                    int attrib) {
    const bool inside = left <= right && top <= bottom && on_screen(top, left) && on_screen(bottom, right);
    switch (direction) {
    case 'u':
        for (int r = top; r + n <= bottom; ++r) {
            if (inside)
                memcpy(at(base, r, left), at(base, r + n, left), static_cast<size_t>(right - left + 1) * 2);
            else
                for (int c = left; c <= right; ++c) dv_copycell(base, r + n, c, r, c);
        }
        dv_blank(base, left, right, bottom - n + 1, bottom, attrib);
        break;
    case 'd':
        for (int r = bottom; r - n >= top; --r) {
            if (inside)
                memcpy(at(base, r, left), at(base, r - n, left), static_cast<size_t>(right - left + 1) * 2);
            else
                for (int c = left; c <= right; ++c) dv_copycell(base, r - n, c, r, c);
        }
        dv_blank(base, left, right, top, top + n - 1, attrib);
        break;
    case 'l':
        for (int c = left; c + n <= right; ++c)
            for (int r = top; r <= bottom; ++r) dv_copycell(base, r, c + n, r, c);
        dv_blank(base, right - n + 1, right, top, bottom, attrib);
        break;
    default:
        for (int c = right; c - n >= left; --c)
            for (int r = top; r <= bottom; ++r) dv_copycell(base, r, c - n, r, c);
        dv_blank(base, left, left + n - 1, top, bottom, attrib);
        break;
    }
}

void dv_scroll_one(int left, int right, int top, int bottom, int direction, int attrib) {
    if (unsigned char *base = dv_memory()) dv_move(base, left, right, top, bottom, direction, 1, attrib);
}

// Steps beyond the height only blank again, so they are not taken.
void dv_scroll(int left, int right, int top, int bottom, int n, int attrib) {
    int direction = 'u';
    if (n < 0) {
        direction = 'd';
        n = -n;
    }
    int height = bottom - top + 1;
    if (n > height) n = height < 0 ? 0 : height;
    if (n == 0 || left > right) return;
    unsigned char *base = dv_memory();
    if (!base) return;
    if (on_screen(top, left) && on_screen(bottom, right))
        dv_move(base, left, right, top, bottom, direction, n, attrib);
    else  // cells off the screen are neither read nor written: one step at a time
        while (n-- > 0) dv_move(base, left, right, top, bottom, direction, 1, attrib);
}

// Allocates an SBUF for the rectangle, or ends the program with the caller's messages.
static SBUF *sbuf_alloc(int left, int right, int top, int bottom, const char *no_record,
                        const char *no_image) {
    SBUF *sb = static_cast<SBUF *>(std::malloc(sizeof(SBUF)));
    if (!sb) {
        std::fputs(no_record, stderr);
        std::exit(1);
    }
    long w = right - left + 1, h = bottom - top + 1;
    long cells = (w > 0 && h > 0) ? w * h : 0;
    // malloc(0) may give null; one spare byte keeps an empty rectangle from failing.
    sb->image = static_cast<unsigned char *>(std::malloc(cells * 2 + 1));
    if (!sb->image) {
        std::fputs(no_image, stderr);
        std::exit(2);
    }
    sb->top = static_cast<int16_t>(top);
    sb->bottom = static_cast<int16_t>(bottom);
    sb->left = static_cast<int16_t>(left);
    sb->right = static_cast<int16_t>(right);
    return sb;
}

// Copies the rectangle's cells from video memory into a new SBUF.
SBUF *dv_save(int left, int right, int top, int bottom) {
    SBUF *sb = sbuf_alloc(left, right, top, bottom, "Internal error (dv_save): No memory for SBUF.",
                          "Internal error (dv_save): No memory for image");
    unsigned char *p = sb->image;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c, p += 2) {
            const unsigned char *s = dv_cell(r, c);
            p[0] = s ? s[0] : ' ';
            p[1] = s ? s[1] : V_BLANK_ATTR;
        }
    return sb;
}

// Copies an SBUF's cells back into video memory; the SBUF is kept.
SBUF *dv_restore(SBUF *sbuf) {
    const unsigned char *p = sbuf->image;
    for (int r = sbuf->top; r <= sbuf->bottom; ++r)
        for (int c = sbuf->left; c <= sbuf->right; ++c, p += 2) dv_setcell(r, c, p[0], p[1]);
    return sbuf;
}

// Releases an SBUF's cells, then the record.
void dv_freesbuf(SBUF *sbuf) {
    if (!sbuf) return;
    std::free(sbuf->image);
    std::free(sbuf);
}

// ---------------------------------------------------------------------------------------------
// BIOS back end.
// ---------------------------------------------------------------------------------------------

// Moves the cursor on the active page.
void vb_gotoyx(int row, int col) {
    int page = vb_call(0x0F, 0, 0, 0, 0, "bh");
    vb_call(0x02, 0, page << 8, 0, rowcol(row, col), "ax");
}

// The cursor as function 03h reports it.
void vb_getyx(int *row, int *col) {
    int dx = vb_call(0x03, 0, 0, 0, 0, "dx");
    *row = dx >> 8 & 0xFF;
    *col = dx & 0xFF;
}

// The teletype alone for the four characters it acts on; otherwise 09h puts character and
// attribute, then the teletype moves on (it writes the character only in text modes).
void vb_putc(int c, int attrib) {
    c &= 0xFF;
    attrib &= 0xFF;
    if (c != 7 && c != 8 && c != 10 && c != 13) vb_call(0x09, c, attrib, 1, 0, "ax");
    vb_call(0x0E, c, attrib, 0, 0, "ax");
}

// Character and attribute at the cursor: AL and AH of function 08h.
static int vb_incell() { return vb_call(0x08, 0, 0, 0, 0, "ax"); }

// Reads the rectangle cell by cell (functions 02h and 08h) into a new SBUF.
SBUF *vb_save(int left, int right, int top, int bottom) {
    SBUF *sb = sbuf_alloc(left, right, top, bottom, "Internal error (vb_save): No memory for SBUF.",
                          "Internal error (vb_save): No memory for image.");
    unsigned char *p = sb->image;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c, p += 2) {
            vb_gotoyx(r, c);
            int cellv = vb_incell();
            p[0] = static_cast<unsigned char>(cellv & 0xFF);
            p[1] = static_cast<unsigned char>(cellv >> 8);
        }
    return sb;
}

// Writes an SBUF back cell by cell (functions 02h and 09h); the SBUF is kept.
SBUF *vb_restore(SBUF *sbuf) {
    const unsigned char *p = sbuf->image;
    for (int r = sbuf->top; r <= sbuf->bottom; ++r)
        for (int c = sbuf->left; c <= sbuf->right; ++c, p += 2) {
            vb_gotoyx(r, c);
            vb_call(0x09, p[0], p[1], 1, 0, "ax");
        }
    return sbuf;
}

// Releases an SBUF: both back ends build them alike.
void vb_freesbuf(SBUF *sbuf) { dv_freesbuf(sbuf); }

// ---------------------------------------------------------------------------------------------
// The v_ operations: each goes through the operations of the back end v_init chose.
// ---------------------------------------------------------------------------------------------

// Function 08h reads the attribute at the cursor; 09h writes c with it; the cursor stays.
static void vb_replace(int c) {
    int attrib = vb_incell() >> 8;
    vb_call(0x09, c, attrib, 1, 0, "ax");
}

// Function 06h by the rectangle's full height blanks it.
static void vb_clear(int left, int right, int top, int bottom, int attrib) {
    vb_call(0x06, bottom - top + 1, (attrib & 0xFF) << 8, rowcol(top, left), rowcol(bottom, right),
            "ax");
}

// Function 06h up, 07h down. n of 0 moves nothing, as on the direct back end (function 06h
// with AL = 0 would blank instead).
static void vb_scroll(int left, int right, int top, int bottom, int n, int attrib) {
    if (n == 0) return;
    int lines = n > 0 ? n : -n;
    if (lines > 255) lines = 255;  // AL holds a byte; 255 lines blank any rectangle all the same
    vb_call(n > 0 ? 0x06 : 0x07, lines, (attrib & 0xFF) << 8, rowcol(top, left),
            rowcol(bottom, right), "ax");
}

// What a back end provides: one routine for each v_ operation.
struct Backend {
    void (*gotoyx)(int row, int col);
    void (*getyx)(int *row, int *col);
    void (*putc)(int c, int attrib);
    void (*replace)(int c);
    int (*incell)();  // character low byte, attribute high byte
    void (*clear)(int left, int right, int top, int bottom, int attrib);
    void (*scroll)(int left, int right, int top, int bottom, int n, int attrib);
    SBUF *(*save)(int left, int right, int top, int bottom);
    SBUF *(*restore)(SBUF *sbuf);
    void (*freesbuf)(SBUF *sbuf);
};
// The back ends' tables, indexed by the back-end flag: 0 BIOS, 1 (any other value) direct.
//                      gotoyx     getyx     putc     replace     incell     clear     scroll     save     restore     freesbuf
static constexpr Backend v_backends[] = {
    /* 0 BIOS   */ { vb_gotoyx, vb_getyx, vb_putc, vb_replace, vb_incell, vb_clear, vb_scroll, vb_save, vb_restore, vb_freesbuf },
    /* 1 direct */ { dv_gotoyx, dv_getyx, dv_putc, dv_replace, dv_incell, dv_clear, dv_scroll, dv_save, dv_restore, dv_freesbuf },
};

// The chosen back end's operations: the BIOS until v_init says otherwise.
static const Backend *v_ops = &v_backends[0];

// Only the exact words DIRECT and direct ask for video memory.
static int video_wanted() {
    const char *v = std::getenv("VIDEO");
    return v && (std::strcmp(v, "DIRECT") == 0 || std::strcmp(v, "direct") == 0);
}

// Sets the back-end flag (how < 0: from VIDEO) and the operations that go with it; the direct
// back end only on a display it can write.
int v_init(int how) {
    vs.direct = how;
    if (how < 0) vs.direct = video_wanted();
    if (vs.direct && dv_init() != 0) {
        std::fputs("MGA or CGA in 80-column text mode required\n", stderr);
        std::exit(1);
    }
    v_ops = &v_backends[vs.direct ? 1 : 0];
    return vs.direct;
}

// Moves the screen cursor.
void v_gotoyx(int row, int col) { v_ops->gotoyx(row, col); }

// Reports the screen cursor.
void v_getyx(int *row, int *col) { v_ops->getyx(row, col); }

// Writes at the cursor, teletype fashion.
void v_putc(int c, int attrib) { v_ops->putc(c, attrib); }

// Changes the character at the cursor, keeping its attribute; the cursor stays.
void v_replace(int c) { v_ops->replace(c); }

// The character at the cursor, without its attribute.
int v_inchar() { return v_ops->incell() & 0xFF; }

// Blanks a rectangle in the attribute; the cursor stays.
void v_clear(int left, int right, int top, int bottom, int attrib) {
    v_ops->clear(left, right, top, bottom, attrib);
}

// Scrolls a rectangle up n lines (n > 0) or down -n; uncovered lines are blanked.
void v_scroll(int left, int right, int top, int bottom, int n, int attrib) {
    v_ops->scroll(left, right, top, bottom, n, attrib);
}

// Copies a rectangle into a new SBUF.
SBUF *v_save(int left, int right, int top, int bottom) {
    return v_ops->save(left, right, top, bottom);
}

// Writes an SBUF back where it came from; the SBUF is kept.
SBUF *v_restore(SBUF *sbuf) { return v_ops->restore(sbuf); }

// Releases an SBUF.
void v_freesbuf(SBUF *sbuf) { v_ops->freesbuf(sbuf); }

}  // namespace scr
