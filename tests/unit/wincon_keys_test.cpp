// The console's key events to PC key codes and lock states, as tables of the
// records a console delivers for each key.
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "wincon/key_events.h"

using namespace wincon;

namespace {

constexpr uint32_t CTRL = CK_LEFT_CTRL, ALT = CK_LEFT_ALT, SHIFT = CK_SHIFT;
constexpr uint32_t GREY = CK_ENHANCED, ALTGR = CK_RIGHT_ALT | CK_LEFT_CTRL;
constexpr uint16_t VK_OEM_MINUS = 0xBD, VK_NUMPAD1 = 0x61, VK_NUMPAD5 = 0x65, VK_Q = 0x51;
constexpr uint16_t VK_CAPITAL = 0x14;

KeyRecord down(uint16_t virtual_key, char16_t ch, uint32_t state = 0) {
    KeyRecord k;
    k.virtual_key = virtual_key;
    k.ch = ch;
    k.control_state = state;
    return k;
}

KeyRecord up(uint16_t virtual_key, char16_t ch, uint32_t state = 0) {
    KeyRecord k = down(virtual_key, ch, state);
    k.key_down = false;
    return k;
}

struct Case {
    const char* what;
    KeyRecord record;
    uint16_t code;  // 0: no key for the PC
};

TEST(WinconKeys, RecordsToPcCodes) {
    const Case cases[] = {
        // Characters, in code page 437; those it lacks give no key.
        {"a", down(vk::KEY_A, u'a'), 0x61},
        {"Shift+A", down(vk::KEY_A, u'A', SHIFT), 0x41},
        {"e acute", down(0xDE, u'\u00E9'), 0x82},
        {"no-break space", down(vk::SPACE, u'\u00A0', SHIFT), 0xFF},
        {"space", down(vk::SPACE, u' '), 0x20},
        {"euro sign", down(0x45, u'\u20AC'), 0},
        {"half of an emoji", down(0, u'\xD83D'), 0},
        {"other half", down(0, u'\xDE00'), 0},
        {"a released", up(vk::KEY_A, u'a'), 0},
        // Ctrl with a letter types its control code; Ctrl+S is F10's second key.
        {"Ctrl+A", down(vk::KEY_A, u'\x01', CTRL), 0x01},
        {"Ctrl+C", down(0x43, u'\x03', CK_RIGHT_CTRL), 0x03},
        {"Ctrl+S", down(0x53, u'\x13', CTRL), 0x144},
        {"Ctrl+Space", down(vk::SPACE, u' ', CTRL), 0x103},
        {"Ctrl+2", down(vk::KEY_2, 0, CTRL), 0x103},
        // The cursor block, grey or on the keypad without NumLock, with Ctrl and Alt.
        {"Up", down(vk::UP, 0, GREY), 0x148},
        {"keypad Up", down(vk::UP, 0), 0x148},
        {"Shift+Up", down(vk::UP, 0, GREY | SHIFT), 0x148},
        {"Ctrl+Up", down(vk::UP, 0, GREY | CTRL), 0x18D},
        {"Alt+Up", down(vk::UP, 0, GREY | ALT), 0x198},
        {"Ctrl+Left", down(vk::LEFT, 0, GREY | CTRL), 0x173},
        {"Ctrl+Right", down(vk::RIGHT, 0, GREY | CTRL), 0x174},
        {"Home", down(vk::HOME, 0, GREY), 0x147},
        {"Ctrl+Home", down(vk::HOME, 0, GREY | CTRL), 0x177},
        {"Ctrl+End", down(vk::END, 0, GREY | CK_RIGHT_CTRL), 0x175},
        {"PgUp", down(vk::PRIOR, 0, GREY), 0x149},
        {"Ctrl+PgDn", down(vk::NEXT, 0, GREY | CTRL), 0x176},
        {"Ins", down(vk::INSERT, 0, GREY), 0x152},
        {"Alt+Ins", down(vk::INSERT, 0, GREY | ALT), 0x1A2},
        {"Del", down(vk::DELETE_KEY, 0, GREY), 0x153},
        {"keypad Del", down(vk::DELETE_KEY, 0), 0x153},
        {"Ctrl+Del", down(vk::DELETE_KEY, 0, GREY | CTRL), 0x193},
        {"keypad 5, NumLock off", down(vk::CLEAR, 0), 0},
        {"keypad 5, NumLock on", down(VK_NUMPAD5, u'5', CK_NUMLOCK), 0x35},
        // Keys that type a control code of their own.
        {"Tab", down(vk::TAB, u'\t'), 0x09},
        {"Shift+Tab", down(vk::TAB, u'\t', SHIFT), 0x10F},
        {"Ctrl+Tab", down(vk::TAB, 0, CTRL), 0x194},
        {"Enter", down(vk::RETURN, u'\r'), 0x0D},
        {"keypad Enter", down(vk::RETURN, u'\r', GREY), 0x0D},
        {"Ctrl+Enter", down(vk::RETURN, u'\n', CTRL), 0x0A},
        {"Backspace", down(vk::BACK, u'\b'), 0x08},
        {"Ctrl+Backspace", down(vk::BACK, u'\x7F', CTRL), 0x7F},
        {"Esc", down(vk::ESCAPE, u'\x1B'), 0x1B},
        {"Alt+Esc", down(vk::ESCAPE, u'\x1B', ALT), 0x101},
        // Function keys with Shift, Ctrl and Alt.
        {"F1", down(vk::F1, 0), 0x13B},
        {"Shift+F1", down(vk::F1, 0, SHIFT), 0x154},
        {"Ctrl+F1", down(vk::F1, 0, CTRL), 0x15E},
        {"Alt+F1", down(vk::F1, 0, ALT), 0x168},
        {"F10", down(vk::F1 + 9, 0), 0x144},
        {"F11", down(vk::F1 + 10, 0), 0x185},
        {"Shift+F12", down(vk::F12, 0, SHIFT), 0x188},
        {"Alt+F12", down(vk::F12, 0, ALT), 0x18C},
        // Alt with a key: the key's own character, whatever Shift makes of it.
        {"Alt+A", down(vk::KEY_A, u'a', ALT), 0x11E},
        {"Alt+Shift+A", down(vk::KEY_A, u'A', ALT | SHIFT), 0x11E},
        {"Alt+1", down(vk::KEY_0 + 1, u'1', ALT), 0x178},
        {"Alt+Shift+1", down(vk::KEY_0 + 1, u'!', ALT | SHIFT), 0x178},
        {"Alt+minus", down(VK_OEM_MINUS, u'-', ALT), 0x182},
        {"Ctrl+Alt+A", down(vk::KEY_A, 0, CTRL | ALT), 0x11E},
        // AltGr types characters, which code page 437 may lack.
        {"AltGr+Q (@)", down(VK_Q, u'@', ALTGR), 0x40},
        {"AltGr+S (sharp s)", down(0x53, u'\u00DF', ALTGR), 0xE1},
        {"AltGr+E (euro)", down(0x45, u'\u20AC', ALTGR), 0},
        // Alt with keypad digits composes a character, reported as Alt is let go.
        {"Alt+keypad 1", down(VK_NUMPAD1, 0, ALT | CK_NUMLOCK), 0},
        {"Alt+keypad End", down(vk::END, 0, ALT), 0},
        {"Alt released with e acute", up(vk::MENU, u'\u00E9'), 0x82},
        {"Alt released alone", up(vk::MENU, 0), 0},
        // Modifiers and locks alone are no keys.
        {"Shift", down(vk::SHIFT, 0, SHIFT), 0},
        {"Ctrl", down(vk::CONTROL, 0, CTRL), 0},
        {"Caps Lock", down(VK_CAPITAL, 0, CK_CAPSLOCK), 0},
    };
    for (const Case& c : cases) {
        const PcKey got = pc_key(c.record);
        EXPECT_EQ(got.code, c.code) << c.what << ": got 0x" << std::hex << got.code;
        EXPECT_EQ(got.count, c.code ? 1 : 0) << c.what;
    }
}

TEST(WinconKeys, AutoRepeatCountsEachPress) {
    KeyRecord k = down(vk::RIGHT, 0, GREY);
    k.repeat_count = 3;
    EXPECT_EQ(pc_key(k), (PcKey{0x14D, 3}));
    k.repeat_count = 0;  // a console that leaves the count out still pressed it once
    EXPECT_EQ(pc_key(k), (PcKey{0x14D, 1}));
}

// Behind the size notice only Esc and Ctrl+C act; every other key is dropped,
// and what is no key (a release, a modifier alone) is not even that.
TEST(WinconKeys, WhatKeysDoAtTheSizeNotice) {
    const struct {
        const char* what;
        KeyRecord record;
        AtNotice does;
    } cases[] = {
        {"Esc", down(vk::ESCAPE, u'\x1B'), AtNotice::QUIT},
        {"Esc released", up(vk::ESCAPE, u'\x1B'), AtNotice::NOTHING},
        {"Shift+Esc", down(vk::ESCAPE, u'\x1B', SHIFT), AtNotice::QUIT},
        {"Ctrl+C", down(0x43, u'\x03', CTRL), AtNotice::INTERRUPT},
        {"x", down(0x58, u'x'), AtNotice::DROP},
        {"Ctrl+S", down(0x53, u'\x13', CTRL), AtNotice::DROP},
        {"F10", down(vk::F1 + 9, 0), AtNotice::DROP},
        {"Enter", down(vk::RETURN, u'\r'), AtNotice::DROP},
        {"Alt+Esc", down(vk::ESCAPE, u'\x1B', ALT), AtNotice::DROP},
        {"Shift alone", down(vk::SHIFT, 0, SHIFT), AtNotice::NOTHING},
        {"x released", up(0x58, u'x'), AtNotice::NOTHING},
    };
    for (const auto& c : cases) EXPECT_EQ(at_notice(pc_key(c.record)), c.does) << c.what;
}

TEST(WinconKeys, LockStatesFromTheControlKeyState) {
    const std::pair<uint32_t, uint8_t> cases[] = {
        {0, 0},
        {CK_CAPSLOCK, pc::SHIFT_CAPS},
        {CK_NUMLOCK, pc::SHIFT_NUM},
        {CK_SCROLLLOCK, pc::SHIFT_SCROLL},
        {CK_CAPSLOCK | CK_NUMLOCK | CK_SCROLLLOCK | SHIFT | CTRL | ALT | GREY, pc::SHIFT_LOCKS},
        {SHIFT | CK_RIGHT_CTRL | CK_RIGHT_ALT, 0},
    };
    for (auto [state, bits] : cases) EXPECT_EQ(lock_bits(state), bits) << std::hex << state;
}

}  // namespace
