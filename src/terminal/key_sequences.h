// Terminal input bytes to named keys with modifiers: the escape sequences of
// xterm, rxvt and the Linux console, whatever TERM says, Alt as an Esc prefix
// and UTF-8 characters. Which PC code a key gives is pc_key_codes' business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// What the front of the input is.
enum class Kind {
    KEY,         // a key, named or a character
    INCOMPLETE,  // the start of a sequence: more bytes are needed to tell
    DROPPED,     // bytes that mean no key (an unknown sequence, a release, junk)
    STRING,      // a control string (DCS, SOS, PM, APC, OSC), taken whole
    REPLY,       // the terminal's answer to a query of the host's
};

// The replies the host asks for.
enum class Reply { NONE, KITTY_FLAGS, CURSOR_COLOUR, DEVICE_ATTRIBUTES };

// One key read from the front of the input, before it becomes a PC code.
struct KeyEvent : host::NamedKey {
    Kind kind = Kind::INCOMPLETE;
    size_t used = 0;               // bytes taken, all but INCOMPLETE
    std::optional<uint8_t> locks;  // lock bits (pc::SHIFT_LOCKS) a report carried
    Reply reply = Reply::NONE;     // REPLY: which
    int kitty_flags = 0;           // KITTY_FLAGS: the flags in force
    uint32_t colour = 0;           // CURSOR_COLOUR: the cursor's, 0xRRGGBB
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
// than waited for: a lone Esc is Esc, a cut-off sequence is dropped. Only
// while strings may come (a reply is awaited) do ESC P, ESC X, ESC ^ and
// ESC _ start one; otherwise they are Alt with P, X, ^ and _, as xterm sends
// them with its Esc prefix for Meta.
KeyEvent read_key(std::string_view in, bool complete, bool strings = false);

// Lock bits (pc::SHIFT_CAPS, pc::SHIFT_NUM) of xterm-style modifier bits.
int lock_bits(int mods);

}  // namespace terminal
