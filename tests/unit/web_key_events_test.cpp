// The web host's key events: what KeyboardEvent's code, key and modifiers
// give the PC, as the Windows console host's key records do; pasted text;
// the lock states.
#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "web/key_events.h"

namespace {

using web::BrowserKey;
using web::KEY_ALT;
using web::KEY_ALT_GRAPH;
using web::KEY_CTRL;
using web::KEY_META;
using web::KEY_SHIFT;

struct Case {
    const char* what;
    BrowserKey key;
    uint16_t code;
};

TEST(WebKeyEvents, KeysToPcCodes) {
    const Case cases[] = {
        {"a letter", {"KeyD", "d", 0}, 'd'},
        {"a capital", {"KeyD", "D", KEY_SHIFT}, 'D'},
        {"a digit", {"Digit4", "4", 0}, '4'},
        {"a keypad digit with NumLock", {"Numpad7", "7", 0}, '7'},
        {"the keypad's Home without NumLock", {"Numpad7", "Home", 0}, 0x147},
        {"the keypad's centre", {"Numpad5", "Clear", 0}, 0},
        {"Up", {"ArrowUp", "ArrowUp", 0}, 0x148},
        {"Down", {"ArrowDown", "ArrowDown", 0}, 0x150},
        {"Left", {"ArrowLeft", "ArrowLeft", 0}, 0x14B},
        {"Right", {"ArrowRight", "ArrowRight", 0}, 0x14D},
        {"Ctrl+Right", {"ArrowRight", "ArrowRight", KEY_CTRL}, 0x174},
        {"Home", {"Home", "Home", 0}, 0x147},
        {"End", {"End", "End", 0}, 0x14F},
        {"Ctrl+Home", {"Home", "Home", KEY_CTRL}, 0x177},
        {"Ctrl+End", {"End", "End", KEY_CTRL}, 0x175},
        {"PgDn", {"PageDown", "PageDown", 0}, 0x151},
        {"Ins", {"Insert", "Insert", 0}, 0x152},
        {"Del", {"Delete", "Delete", 0}, 0x153},
        {"Tab", {"Tab", "Tab", 0}, 0x09},
        {"Shift+Tab", {"Tab", "Tab", KEY_SHIFT}, 0x10F},
        {"Backspace", {"Backspace", "Backspace", 0}, 0x08},
        {"Enter", {"Enter", "Enter", 0}, 0x0D},
        {"the keypad's Enter", {"NumpadEnter", "Enter", 0}, 0x0D},
        {"Ctrl+Enter", {"Enter", "Enter", KEY_CTRL}, 0x0A},
        {"Esc", {"Escape", "Escape", 0}, 0x1B},
        {"F1", {"F1", "F1", 0}, 0x13B},
        {"F10", {"F10", "F10", 0}, 0x144},
        {"Shift+F10", {"F10", "F10", KEY_SHIFT}, 0x15D},
        {"F11", {"F11", "F11", 0}, 0x185},
        {"F12", {"F12", "F12", 0}, 0x186},
        {"Ctrl+S saves as F10 does", {"KeyS", "s", KEY_CTRL}, 0x144},
        {"Ctrl+C", {"KeyC", "c", KEY_CTRL}, 0x03},
        {"Ctrl with a letter another layout puts there", {"KeyQ", "a", KEY_CTRL}, 0x01},
        {"Ctrl with a key whose letter the layout lacks", {"KeyW", "\u0436", KEY_CTRL}, 0x17},
        {"Ctrl+[", {"BracketLeft", "[", KEY_CTRL}, 0x1B},
        {"Ctrl+Space", {"Space", " ", KEY_CTRL}, 0x103},
        {"Ctrl+2", {"Digit2", "2", KEY_CTRL}, 0x103},
        {"Ctrl+1 types nothing", {"Digit1", "1", KEY_CTRL}, 0},
        {"Alt+X", {"KeyX", "x", KEY_ALT}, 0x12D},
        {"Alt+Shift+1 is Alt+1", {"Digit1", "!", KEY_ALT | KEY_SHIFT}, 0x178},
        {"Alt+Up", {"ArrowUp", "ArrowUp", KEY_ALT}, 0x198},
        {"AltGr types its character", {"KeyQ", "@", KEY_CTRL | KEY_ALT | KEY_ALT_GRAPH}, '@'},
        {"a character of code page 437", {"Semicolon", "\u00E9", 0}, 0x82},
        {"a block typed by other means", {"", "\u2588", 0}, 0xDB},
        {"a character the code page lacks", {"KeyE", "\u20AC", 0}, 0},
        {"a character beyond 16 bits", {"", "\U0001F600", 0}, 0},
        {"a space", {"Space", " ", 0}, ' '},
        {"a modifier alone", {"ShiftLeft", "Shift", KEY_SHIFT}, 0},
        {"a dead key", {"BracketLeft", "Dead", 0}, 0},
        {"the system's own keys with Meta", {"KeyS", "s", KEY_META}, 0},
        {"no key value at all", {"", "", 0}, 0},
        {"ill-formed UTF-8", {"", "\xC3", 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(web::pc_key(c.key), c.code) << c.what;
}

TEST(WebKeyEvents, PastedTextIsTyped) {
    EXPECT_EQ(web::pasted_key('x'), 'x');
    EXPECT_EQ(web::pasted_key('\n'), 0x0D);
    EXPECT_EQ(web::pasted_key('\r'), 0x0D);
    EXPECT_EQ(web::pasted_key('\t'), 0x09);
    EXPECT_EQ(web::pasted_key(0x00C7), 0x80);  // Ç
    EXPECT_EQ(web::pasted_key(0x07), 0) << "a control code is no key";
    EXPECT_EQ(web::pasted_key(0x20AC), 0) << "the code page has no euro";
}

TEST(WebKeyEvents, LockStates) {
    EXPECT_EQ(web::lock_bits(false, false, false), 0);
    EXPECT_EQ(web::lock_bits(true, false, false), pc::SHIFT_CAPS);
    EXPECT_EQ(web::lock_bits(false, true, false), pc::SHIFT_NUM);
    EXPECT_EQ(web::lock_bits(false, false, true), pc::SHIFT_SCROLL);
    EXPECT_EQ(web::lock_bits(true, true, true), pc::SHIFT_LOCKS);
}

}  // namespace
