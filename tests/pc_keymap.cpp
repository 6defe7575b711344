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
    {"F1", true, static_cast<unsigned>(KEY_F(1)), {0, 59}},
    {"F2", true, static_cast<unsigned>(KEY_F(2)), {0, 60}},
    {"F3", true, static_cast<unsigned>(KEY_F(3)), {0, 61}},
    {"F4", true, static_cast<unsigned>(KEY_F(4)), {0, 62}},
    {"F5", true, static_cast<unsigned>(KEY_F(5)), {0, 63}},
    {"F6", true, static_cast<unsigned>(KEY_F(6)), {0, 64}},
    {"F7", true, static_cast<unsigned>(KEY_F(7)), {0, 65}},
    {"F8", true, static_cast<unsigned>(KEY_F(8)), {0, 66}},
    {"F9", true, static_cast<unsigned>(KEY_F(9)), {0, 67}},
    {"F10", true, static_cast<unsigned>(KEY_F(10)), {0, 68}},
    {"F11", true, static_cast<unsigned>(KEY_F(11)), {0, 133}},
    {"F12", true, static_cast<unsigned>(KEY_F(12)), {0, 134}},
    // cursor keys
    {"Home", true, KEY_HOME, {0, 71}},
    {"Up", true, KEY_UP, {0, 72}},
    {"PgUp", true, KEY_PPAGE, {0, 73}},
    {"Left", true, KEY_LEFT, {0, 75}},
    {"Right", true, KEY_RIGHT, {0, 77}},
    {"End", true, KEY_END, {0, 79}},
    {"Down", true, KEY_DOWN, {0, 80}},
    {"PgDn", true, KEY_NPAGE, {0, 81}},
    {"Ins", true, KEY_IC, {0, 82}},
    {"Del", true, KEY_DC, {0, 83}},
    {"KeypadHome", true, KEY_A1, {0, 71}},
    {"KeypadPgDn", true, KEY_C3, {0, 81}},
    {"FindAsHome", true, KEY_FIND, {0, 71}},
    {"SelectAsEnd", true, KEY_SELECT, {0, 79}},
    // translated keys
    {"BackspaceKey", true, KEY_BACKSPACE, {8}},
    {"BackspaceDel", false, 127, {8}},
    {"BackspaceCtrlH", false, 8, {8}},
    {"EnterKey", true, KEY_ENTER, {13}},
    {"EnterReturn", false, 13, {13}},
    {"CtrlSpace", false, 0, {0, 3}},
    {"Escape", false, 27, {27}},
    {"CtrlC", false, 3, {3}},
    {"CtrlZ", false, 26, {26}},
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
    {"Vt220Home", "[1~", {0, 71}},
    {"Vt220End", "[4~", {0, 79}},
    {"RxvtHome", "[7~", {0, 71}},
    {"Insert", "[2~", {0, 82}},
    {"Delete", "[3~", {0, 83}},
    {"PageDown", "[6~", {0, 81}},
    {"CursorUp", "[A", {0, 72}},
    {"AppCursorLeft", "OD", {0, 75}},
    {"AppF1", "OP", {0, 59}},
    {"OldF5", "[15~", {0, 63}},
    {"F10", "[21~", {0, 68}},
    {"F12", "[24~", {0, 134}},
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
