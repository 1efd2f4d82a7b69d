// Keys by name with their modifiers, as every host reads them before they
// become PC codes: the terminal from escape sequences, a console from its key
// events.
#pragma once

#include <cstdint>

namespace host {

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

// One key as a host read it.
struct NamedKey {
    Named named = Named::NONE;
    int mods = 0;  // MOD_SHIFT, MOD_ALT, MOD_CTRL (MOD_META counts as Alt)
    // When not named: the code page 437 character typed (a control code for
    // Ctrl+letter), or with MOD_ALT the ASCII character of the key; 0 no key.
    uint16_t code = 0;
};

}  // namespace host
