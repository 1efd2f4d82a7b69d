// Terminal input bytes to named keys with modifiers: the escape sequences of
// xterm, rxvt and the Linux console, whatever TERM says, Alt as an Esc prefix
// and UTF-8 characters. Which PC code a key gives is pc_key_codes' business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/named_keys.h"

namespace terminal {

using host::MOD_ALT;
using host::MOD_CAPS_LOCK;
using host::MOD_CTRL;
using host::MOD_META;
using host::MOD_NUM_LOCK;
using host::MOD_SHIFT;
using host::Named;

// One key read from the front of the input, before it becomes a PC code.
struct KeyEvent : host::NamedKey {
    size_t used = 0;  // bytes taken; 0 means more bytes are needed to tell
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
