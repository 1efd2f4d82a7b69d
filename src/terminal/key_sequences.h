// Terminal input bytes to named keys with modifiers: the escape sequences of
// xterm, rxvt and the Linux console, whatever TERM says, Alt as an Esc prefix
// and UTF-8 characters. Which PC code a key gives is pc_key_codes' business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace terminal {

// Modifier bits as xterm counts them in its "1 + bits" parameter.
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;
constexpr int MOD_CAPS_LOCK = 64;
constexpr int MOD_NUM_LOCK = 128;

// Keys that have their own PC codes with Shift, Ctrl and Alt.
enum class Named {
    NONE,
    UP,
    DOWN,
    LEFT,
    RIGHT,
    HOME,
    END,
    PGUP,
    PGDN,
    INS,
    DEL,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    TAB,
    ENTER,
    BACKSPACE,
    ESCAPE,
    SPACE,  // only with Ctrl: the space bar types its character
    CENTER
};

// One key read from the front of the input, before it becomes a PC code.
struct KeyEvent {
    size_t used = 0;  // bytes taken; 0 means more bytes are needed to tell
    Named named = Named::NONE;
    int mods = 0;  // MOD_SHIFT, MOD_ALT, MOD_CTRL (MOD_META counts as Alt)
    // When not named: the code page 437 character typed (a control code for
    // Ctrl+letter), or with MOD_ALT the ASCII character of the key; 0 no key.
    uint16_t code = 0;
    int locks = -1;        // lock bits (pc::SHIFT_LOCKS) a report carried; -1 none
    int kitty_flags = -1;  // the answer to a keyboard protocol query; -1 none
};

// The parameters of a CSI sequence: numbers separated by ';', each with
// optional ':' sub-parameters of which the first is kept.
struct CsiParams {
    static constexpr int MAX = 8;
    int n = 0;
    std::array<int, MAX> v{};    // -1 where empty
    std::array<int, MAX> sub{};  // first sub-parameter, -1 where none
    int at(int i, int dflt) const { return i < n && v[i] >= 0 ? v[i] : dflt; }
    // Modifier bits from xterm's parameter at index (1 + bits; missing means none).
    int modifiers(int index) const {
        const int m = at(index, 1);
        return m >= 1 ? m - 1 : 0;
    }
};

// Read one key from in. When complete is set no more bytes will follow in
// time (the Esc delay has passed), so a partial sequence is resolved rather
// than waited for: a lone Esc is Esc, a cut-off sequence is dropped.
KeyEvent read_key(std::string_view in, bool complete);

// Lock bits (pc::SHIFT_CAPS, pc::SHIFT_NUM) of xterm-style modifier bits.
int lock_bits(int mods);

}  // namespace terminal
