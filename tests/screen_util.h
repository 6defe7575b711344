// screen_util.h: shared helpers of the screen library's tests: a fresh screen and modes for
// every test, the back end as a test parameter, and cell and row reads of video memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "screen/screen.h"

namespace screen_test {

enum Backend { BIOS = 0, DIRECT = 1 };

inline const char *backend_name(Backend b) { return b == DIRECT ? "direct" : "bios"; }

// The character byte of screen cell (r, c).
inline int ch_at(int r, int c) { return pc::video_memory()[(r * pc::COLS + c) * 2]; }
// The attribute byte of screen cell (r, c).
inline int attr_at(int r, int c) { return pc::video_memory()[(r * pc::COLS + c) * 2 + 1]; }

// Puts character and attribute into cell (r, c) behind the library's back.
inline void poke(int r, int c, int ch, int attr) {
    pc::video_memory()[(r * pc::COLS + c) * 2] = static_cast<unsigned char>(ch);
    pc::video_memory()[(r * pc::COLS + c) * 2 + 1] = static_cast<unsigned char>(attr);
}

// Columns first..last of screen row r as text.
inline std::string row_text(int r, int first = 0, int last = pc::COLS - 1) {
    std::string s;
    for (int c = first; c <= last; ++c) s += static_cast<char>(ch_at(r, c));
    return s;
}

// Fills every cell with a pattern that tells rows and columns apart: the character is 'A' plus
// the row, the attribute the column plus 1.
inline void fill_pattern() {
    for (int r = 0; r < pc::ROWS; ++r)
        for (int c = 0; c < pc::COLS; ++c) poke(r, c, 'A' + r, c + 1);
}

// The BIOS cursor of page 0.
inline std::pair<int, int> bios_cursor() {
    int r, c;
    pc::detail::cursor(&r, &c);
    return {r, c};
}

// The screen cursor as the chosen back end keeps it.
inline std::pair<int, int> screen_cursor() {
    int r, c;
    scr::v_getyx(&r, &c);
    return {r, c};
}

// Blanks video memory, puts both cursors home, chooses the back end and the library's
// initial modes, so that no test sees another's leftovers.
inline void reset_screen(Backend b) {
    pc::set_video_mode(3);
    for (int i = 0; i < pc::VIDEO_BYTES; i += 2) {
        pc::video_memory()[i] = ' ';
        pc::video_memory()[i + 1] = 7;
    }
    scr::v_init(b);
    scr::vb_gotoyx(0, 0);
    scr::dv_gotoyx(0, 0);
    scr::save();
    scr::noautobox();
    scr::def_attrib(7, 0);
    scr::nl();
    scr::echo();
    scr::nocbreak();
}

// A fresh screen on one back end; windows made through win() are freed afterwards.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { reset_screen(backend()); }
    void TearDown() override {
        for (scr::WINDOW *w : wins_) {
            if (w->image) scr::v_freesbuf(w->image);
            std::free(w);
        }
        pc::set_video_mode(3);
    }
    virtual Backend backend() const { return BIOS; }
    // newwin, remembered for release.
    scr::WINDOW *win(int rows, int cols, int top, int left) {
        scr::WINDOW *w = scr::newwin(rows, cols, top, left);
        wins_.push_back(w);
        return w;
    }

private:
    std::vector<scr::WINDOW *> wins_;
};

// ScreenTest on both back ends.
class BothBackends : public ScreenTest, public ::testing::WithParamInterface<Backend> {
protected:
    Backend backend() const override { return GetParam(); }
};

// Names a back-end parameter.
inline std::string backend_param_name(const ::testing::TestParamInfo<Backend> &info) {
    return backend_name(info.param);
}

}  // namespace screen_test
