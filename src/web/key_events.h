// The browser's key events to the PC's key codes and lock states. The record
// holds what a KeyboardEvent says of a key (its physical code, the key value
// the layout gives it, the modifiers held), so that the translation is a
// plain function that builds and is tested anywhere.
#pragma once

#include <cstdint>
#include <string_view>

namespace web {

// Modifier bits as the page packs them from a KeyboardEvent.
constexpr int KEY_SHIFT = 1;
constexpr int KEY_ALT = 2;
constexpr int KEY_CTRL = 4;
constexpr int KEY_META = 8;
constexpr int KEY_ALT_GRAPH = 16;  // getModifierState("AltGraph")

// One keydown as the page saw it.
struct BrowserKey {
    std::string_view code;  // KeyboardEvent.code: "KeyA", "Numpad7", "ArrowUp"
    std::string_view key;   // KeyboardEvent.key: "a", "Home", "F10", "é"
    int mods = 0;
};

// The PC code of the key, as the Windows console host maps its key records:
// the named keys by their key value, with Shift, Ctrl and Alt; Ctrl with a
// letter as its control code; Alt with the key's own character; any other
// key by the character it types, in code page 437. 0 when the PC has no such
// key (a modifier alone, a dead key, a character the code page lacks, Meta).
uint16_t pc_key(const BrowserKey& k);

// The PC's code of one character of pasted text: line ends are Enter, a tab
// is Tab; 0 for what no key types.
uint16_t pasted_key(char32_t ch);

// The shift flags' lock bits for the states getModifierState reports.
uint8_t lock_bits(bool caps, bool num, bool scroll);

}  // namespace web
