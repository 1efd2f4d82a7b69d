// Key events to PC key codes: the named keys by their key value, with the
// modifiers of the event; Ctrl with a letter as its control code; Alt with
// the key's own character, as the BIOS reports it; characters by what they
// type, in code page 437.
#include "web/key_events.h"

#include <string>

#include "host/cp437.h"
#include "host/pc_key_codes.h"
#include "pc/pc.h"

namespace web {

namespace {

using host::Named;

struct NamedValue {
    std::string_view key;
    Named named;
};
constexpr NamedValue NAMED[] = {
    {"ArrowUp", Named::UP},     {"ArrowDown", Named::DOWN},     {"ArrowLeft", Named::LEFT},
    {"ArrowRight", Named::RIGHT}, {"Home", Named::HOME},        {"End", Named::END},
    {"PageUp", Named::PGUP},    {"PageDown", Named::PGDN},      {"Insert", Named::INS},
    {"Delete", Named::DEL},     {"Clear", Named::CENTER},       {"Tab", Named::TAB},
    {"Enter", Named::ENTER},    {"Backspace", Named::BACKSPACE}, {"Escape", Named::ESCAPE},
    {"F1", Named::F1},          {"F2", Named::F2},              {"F3", Named::F3},
    {"F4", Named::F4},          {"F5", Named::F5},              {"F6", Named::F6},
    {"F7", Named::F7},          {"F8", Named::F8},              {"F9", Named::F9},
    {"F10", Named::F10},        {"F11", Named::F11},            {"F12", Named::F12},
};

int host_mods(int mods) {
    return ((mods & KEY_SHIFT) ? host::MOD_SHIFT : 0) | ((mods & KEY_CTRL) ? host::MOD_CTRL : 0) |
           ((mods & KEY_ALT) ? host::MOD_ALT : 0);
}

// The one character a key value stands for; -1 for a named value ("Shift",
// "Dead", "Unidentified") or anything longer.
long single_character(std::string_view key) {
    if (key.empty()) return -1;
    const host::Utf8Char c = host::utf8_char(key, true);
    if (c.len != key.size()) return -1;
    return c.cp;
}

// The letter or digit of a physical key ("KeyQ", "Digit7"), or 0.
char key_of_code(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return char(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5];
    return 0;
}

// A typed character's PC code, 0 when code page 437 has none for it.
uint16_t character_code(long ch) {
    if (ch < 0) return 0;
    if (ch < 0x20 || ch == 0x7F) return uint16_t(ch);
    const int code = host::cp437_from_unicode(char32_t(ch));
    return code < 0 ? 0 : uint16_t(code);
}

// Ctrl with a character key: the control code DOS reads for it, by the
// letter the layout puts on the key (or the key's own letter when the layout
// gives none), and for the punctuation the PC has control codes for.
uint16_t control_code(const BrowserKey& k, long ch) {
    if (ch >= 'a' && ch <= 'z') return uint16_t(ch - 'a' + 1);
    if (ch >= 'A' && ch <= 'Z') return uint16_t(ch - 'A' + 1);
    switch (ch) {
        case '[':
        case '\\':
        case ']':
        case '^':
        case '_':
            return uint16_t(ch & 0x1F);
        case '6':
            return 0x1E;  // Ctrl+^ on the key that has it shifted
        case '-':
            return 0x1F;  // Ctrl+_ likewise
        default:
            break;
    }
    const char own = key_of_code(k.code);
    if (own >= 'a' && own <= 'z') return uint16_t(own - 'a' + 1);
    return 0;
}

}  // namespace

uint16_t pc_key(const BrowserKey& k) {
    if (k.mods & KEY_META) return 0;  // the system's and the browser's own keys
    const long ch = single_character(k.key);
    // AltGr types a character of the layout, whatever Ctrl and Alt it reports.
    if ((k.mods & KEY_ALT_GRAPH) && ch >= 0x20)
        return host::pc_code({Named::NONE, 0, character_code(ch)});
    const bool ctrl = k.mods & KEY_CTRL, alt = k.mods & KEY_ALT;
    for (const NamedValue& n : NAMED)
        if (k.key == n.key) return host::pc_code({n.named, host_mods(k.mods), 0});
    // Ctrl+Space and Ctrl+2 type the NUL byte, Ctrl+@, as on the PC.
    if (ctrl && !alt && (ch == ' ' || ch == '@' || k.code == "Digit2"))
        return host::pc_code({Named::SPACE, host::MOD_CTRL, 0});
    if (alt) {
        // Letters and digits by the key itself (Alt+Shift+1 is Alt+1), the
        // rest by what it types.
        uint16_t own = uint16_t(key_of_code(k.code));
        if (own == 0 && ch > 0x20 && ch < 0x7F) own = uint16_t(ch);
        if (ch == ' ') own = ' ';
        return own ? host::pc_code({Named::NONE, host::MOD_ALT, own}) : 0;
    }
    if (ch < 0) return 0;
    if (ctrl) return host::pc_code({Named::NONE, 0, control_code(k, ch)});
    return host::pc_code({Named::NONE, 0, character_code(ch)});
}

uint16_t pasted_key(char32_t ch) {
    if (ch == '\r' || ch == '\n') return host::pc_code({Named::ENTER, 0, 0});
    if (ch == '\t') return host::pc_code({Named::TAB, 0, 0});
    if (ch < 0x20 || ch == 0x7F) return 0;
    return character_code(long(ch));
}

uint8_t lock_bits(bool caps, bool num, bool scroll) {
    return uint8_t((caps ? pc::SHIFT_CAPS : 0) | (num ? pc::SHIFT_NUM : 0) |
                   (scroll ? pc::SHIFT_SCROLL : 0));
}

}  // namespace web
