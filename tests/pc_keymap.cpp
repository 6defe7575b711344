// Tests of the terminal key mapping: every key the PC keyboard has a code for, the keys that
// are translated (Backspace, Enter, Ctrl-Space, characters beyond ASCII), keys dropped, and
// the key sequences decoded when ncurses leaves them undecoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"

// Last, for the key codes only: its macros must not reach the headers above.
#include <curses.h>

namespace {

struct KeyCase {
    const char *name;
    bool is_code;                       // an ncurses key code, else a character
    unsigned key;
    std::vector<int> bytes;             // the PC key bytes; empty when dropped
};

const KeyCase key_cases[] = {
    // function keys: 0, then the scan code
    {"F1", true, static_cast<unsigned>(KEY_F(1)), {pc::K_EXTENDED, pc::SCAN_F1}},
    {"F2", true, static_cast<unsigned>(KEY_F(2)), {pc::K_EXTENDED, pc::SCAN_F2}},
    {"F3", true, static_cast<unsigned>(KEY_F(3)), {pc::K_EXTENDED, pc::SCAN_F3}},
    {"F4", true, static_cast<unsigned>(KEY_F(4)), {pc::K_EXTENDED, pc::SCAN_F4}},
    {"F5", true, static_cast<unsigned>(KEY_F(5)), {pc::K_EXTENDED, pc::SCAN_F5}},
    {"F6", true, static_cast<unsigned>(KEY_F(6)), {pc::K_EXTENDED, pc::SCAN_F6}},
    {"F7", true, static_cast<unsigned>(KEY_F(7)), {pc::K_EXTENDED, pc::SCAN_F7}},
    {"F8", true, static_cast<unsigned>(KEY_F(8)), {pc::K_EXTENDED, pc::SCAN_F8}},
    {"F9", true, static_cast<unsigned>(KEY_F(9)), {pc::K_EXTENDED, pc::SCAN_F9}},
    {"F10", true, static_cast<unsigned>(KEY_F(10)), {pc::K_EXTENDED, pc::SCAN_F10}},
    {"F11", true, static_cast<unsigned>(KEY_F(11)), {pc::K_EXTENDED, pc::SCAN_F11}},
    {"F12", true, static_cast<unsigned>(KEY_F(12)), {pc::K_EXTENDED, pc::SCAN_F12}},
    // cursor keys
    {"Home", true, KEY_HOME, {pc::K_EXTENDED, pc::SCAN_HOME}},
    {"Up", true, KEY_UP, {pc::K_EXTENDED, pc::SCAN_UP}},
    {"PgUp", true, KEY_PPAGE, {pc::K_EXTENDED, pc::SCAN_PGUP}},
    {"Left", true, KEY_LEFT, {pc::K_EXTENDED, pc::SCAN_LEFT}},
    {"Right", true, KEY_RIGHT, {pc::K_EXTENDED, pc::SCAN_RIGHT}},
    {"End", true, KEY_END, {pc::K_EXTENDED, pc::SCAN_END}},
    {"Down", true, KEY_DOWN, {pc::K_EXTENDED, pc::SCAN_DOWN}},
    {"PgDn", true, KEY_NPAGE, {pc::K_EXTENDED, pc::SCAN_PGDN}},
    {"Ins", true, KEY_IC, {pc::K_EXTENDED, pc::SCAN_INS}},
    {"Del", true, KEY_DC, {pc::K_EXTENDED, pc::SCAN_DEL}},
    {"KeypadHome", true, KEY_A1, {pc::K_EXTENDED, pc::SCAN_HOME}},
    {"KeypadPgDn", true, KEY_C3, {pc::K_EXTENDED, pc::SCAN_PGDN}},
    {"FindAsHome", true, KEY_FIND, {pc::K_EXTENDED, pc::SCAN_HOME}},
    {"SelectAsEnd", true, KEY_SELECT, {pc::K_EXTENDED, pc::SCAN_END}},
    // translated keys
    {"BackspaceKey", true, KEY_BACKSPACE, {pc::K_BACKSPACE}},
    {"BackspaceDel", false, pc::K_DELETE, {pc::K_BACKSPACE}},
    {"BackspaceCtrlH", false, pc::K_BACKSPACE, {pc::K_BACKSPACE}},
    {"EnterKey", true, KEY_ENTER, {pc::K_ENTER}},
    {"EnterReturn", false, pc::K_ENTER, {pc::K_ENTER}},
    {"CtrlSpace", false, 0, {pc::K_EXTENDED, pc::SCAN_CTRL_AT}},
    {"Escape", false, pc::K_ESC, {pc::K_ESC}},
    {"CtrlC", false, pc::K_CTRL_C, {pc::K_CTRL_C}},
    {"CtrlZ", false, pc::K_CTRL_Z, {pc::K_CTRL_Z}},
    {"Letter", false, 'a', {'a'}},
    {"Tilde", false, '~', {'~'}},
    {"EAcute", false, 0xE9, {130}},
    {"Pound", false, 0xA3, {156}},
    {"BoxLine", false, 0x2502, {179}},
    {"Alpha", false, 0x3B1, {224}},
    // dropped: no PC code
    {"ShiftF1", true, static_cast<unsigned>(KEY_F(13)), {}},
    {"Mouse", true, KEY_MOUSE, {}},
    {"KeypadCentre", true, KEY_B2, {}},
    {"Euro", false, 0x20AC, {}},
    {"SmileNotCtrlA", false, 0x263A, {}},
    {"HeartNotCtrlC", false, 0x2665, {}},
};

class KeyMap : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyMap, GivesPcBytes) {
    const KeyCase &k = GetParam();
    unsigned char out[2] = {0xEE, 0xEE};
    int n = pc::detail::map_key(k.is_code, k.key, out);
    std::vector<int> got(out, out + (n > 0 ? n : 0));
    EXPECT_EQ(got, k.bytes);
}

INSTANTIATE_TEST_SUITE_P(Pc, KeyMap, testing::ValuesIn(key_cases),
                         [](const testing::TestParamInfo<KeyCase> &i) { return std::string(i.param.name); });

struct SequenceCase {
    const char *name;
    const char *seq;                    // the text after Esc
    std::vector<int> bytes;
};

const SequenceCase sequence_cases[] = {
    {"Vt220Home", "[1~", {pc::K_EXTENDED, pc::SCAN_HOME}},
    {"Vt220End", "[4~", {pc::K_EXTENDED, pc::SCAN_END}},
    {"RxvtHome", "[7~", {pc::K_EXTENDED, pc::SCAN_HOME}},
    {"Insert", "[2~", {pc::K_EXTENDED, pc::SCAN_INS}},
    {"Delete", "[3~", {pc::K_EXTENDED, pc::SCAN_DEL}},
    {"PageDown", "[6~", {pc::K_EXTENDED, pc::SCAN_PGDN}},
    {"CursorUp", "[A", {pc::K_EXTENDED, pc::SCAN_UP}},
    {"AppCursorLeft", "OD", {pc::K_EXTENDED, pc::SCAN_LEFT}},
    {"AppF1", "OP", {pc::K_EXTENDED, pc::SCAN_F1}},
    {"OldF5", "[15~", {pc::K_EXTENDED, pc::SCAN_F5}},
    {"F10", "[21~", {pc::K_EXTENDED, pc::SCAN_F10}},
    {"F12", "[24~", {pc::K_EXTENDED, pc::SCAN_F12}},
    // dropped: no PC code
    {"CtrlUp", "[1;5A", {}},
    {"ShiftF1", "[1;2P", {}},
    {"F13", "[25~", {}},
    {"AltLetter", "a", {}},
};

class Sequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(Sequence, GivesPcBytes) {
    const SequenceCase &k = GetParam();
    unsigned char out[2] = {0xEE, 0xEE};
    int n = pc::detail::map_sequence(k.seq, out);
    std::vector<int> got(out, out + (n > 0 ? n : 0));
    EXPECT_EQ(got, k.bytes);
}

INSTANTIATE_TEST_SUITE_P(Pc, Sequence, testing::ValuesIn(sequence_cases),
                         [](const testing::TestParamInfo<SequenceCase> &i) { return std::string(i.param.name); });

// Every byte of the upper half has a glyph that leads back to it, so typed characters and
// shown characters agree.
TEST(Cp437, UpperHalfRoundTrips) {
    for (int c = 128; c < 256; ++c)
        EXPECT_EQ(pc::detail::cp437_from_unicode(pc::detail::cp437_to_unicode(static_cast<unsigned char>(c))), c)
            << "byte " << c;
}

// The plain-ASCII stand-ins: printable ASCII as itself, frames as frames, nothing outside.
TEST(Cp437, AsciiStandIns) {
    using pc::detail::cp437_to_ascii;
    EXPECT_EQ(cp437_to_ascii('A'), 'A');
    EXPECT_EQ(cp437_to_ascii(179), '|');
    EXPECT_EQ(cp437_to_ascii(196), '-');
    EXPECT_EQ(cp437_to_ascii(218), '+');
    EXPECT_EQ(cp437_to_ascii(0), ' ');
    for (int c = 0; c < 256; ++c) {
        char a = cp437_to_ascii(static_cast<unsigned char>(c));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << c;
    }
}

}  // namespace
