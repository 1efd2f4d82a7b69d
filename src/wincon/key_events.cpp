// Key events to PC key codes: the named keys by their virtual key, with the
// modifiers of the control key state; characters by what they type, in code
// page 437; Alt with the key's own character, as the BIOS reports it. And
// what a key does while the size notice shows.
#include "wincon/key_events.h"

#include "host/cp437.h"
#include "host/pc_key_codes.h"
#include "pc/pc.h"

namespace wincon {

namespace {

using host::Named;

constexpr uint32_t ALT = CK_LEFT_ALT | CK_RIGHT_ALT;
constexpr uint32_t CTRL = CK_LEFT_CTRL | CK_RIGHT_CTRL;

int mods_of(uint32_t state) {
    return ((state & CK_SHIFT) ? host::MOD_SHIFT : 0) | ((state & CTRL) ? host::MOD_CTRL : 0) |
           ((state & ALT) ? host::MOD_ALT : 0);
}

Named named_of(const KeyRecord& k, bool ctrl, bool alt) {
    const uint16_t v = k.virtual_key;
    if (v >= vk::F1 && v <= vk::F12) return Named(int(Named::F1) + (v - vk::F1));
    switch (v) {
        case vk::UP:
            return Named::UP;
        case vk::DOWN:
            return Named::DOWN;
        case vk::LEFT:
            return Named::LEFT;
        case vk::RIGHT:
            return Named::RIGHT;
        case vk::HOME:
            return Named::HOME;
        case vk::END:
            return Named::END;
        case vk::PRIOR:
            return Named::PGUP;
        case vk::NEXT:
            return Named::PGDN;
        case vk::INSERT:
            return Named::INS;
        case vk::DELETE_KEY:
            return Named::DEL;
        case vk::CLEAR:
            return Named::CENTER;
        case vk::TAB:
            return Named::TAB;
        case vk::RETURN:
            return Named::ENTER;
        case vk::BACK:
            return Named::BACKSPACE;
        case vk::ESCAPE:
            return Named::ESCAPE;
        case vk::SPACE:
            return ctrl ? Named::SPACE : Named::NONE;
        case vk::KEY_2:
            // Ctrl+2 types the NUL byte, Ctrl+@, as on the PC.
            return ctrl && !alt ? Named::SPACE : Named::NONE;
        default:
            return Named::NONE;
    }
}

// A key of the numeric keypad's digits: with NumLock, VK_NUMPAD0-9; without,
// the cursor keys the keypad shares, told from the grey ones by the console's
// enhanced-key flag.
bool keypad_digit(const KeyRecord& k) {
    if (k.virtual_key >= vk::NUMPAD0 && k.virtual_key <= vk::NUMPAD9) return true;
    if (k.control_state & CK_ENHANCED) return false;
    switch (k.virtual_key) {
        case vk::INSERT:
        case vk::END:
        case vk::DOWN:
        case vk::NEXT:
        case vk::LEFT:
        case vk::CLEAR:
        case vk::RIGHT:
        case vk::HOME:
        case vk::UP:
        case vk::PRIOR:
            return true;
        default:
            return false;
    }
}

// The ASCII character of the key Alt is held with: letters and digits by the
// key itself (so Alt+Shift+1 is Alt+1, as the BIOS has it), the rest by what
// it types.
uint16_t alt_character(const KeyRecord& k) {
    const uint16_t v = k.virtual_key;
    if (v >= vk::KEY_A && v <= vk::KEY_Z) return uint16_t('a' + (v - vk::KEY_A));
    if (v >= vk::KEY_0 && v <= vk::KEY_9) return uint16_t('0' + (v - vk::KEY_0));
    return k.ch >= 0x20 && k.ch < 0x7F ? k.ch : 0;
}

// A typed character's PC code, 0 when code page 437 has none for it.
uint16_t character_code(char16_t ch) {
    if (ch >= 0xD800 && ch <= 0xDFFF) return 0;  // a half of a character beyond the PC's
    if (ch < 0x20 || ch == 0x7F) return ch;      // Ctrl with a key, as DOS reads it
    const int code = host::cp437_from_unicode(ch);
    return code < 0 ? 0 : uint16_t(code);
}

PcKey pressed(uint16_t code, uint16_t count) {
    if (code == 0) return {};
    return {code, count == 0 ? uint16_t(1) : count};
}

}  // namespace

PcKey pc_key(const KeyRecord& k) {
    const uint32_t s = k.control_state;
    const bool alt = s & ALT, ctrl = s & CTRL;
    if (!k.key_down) {
        // Alt with keypad digits types the character they number once Alt is
        // let go; the console then reports it with Alt's release.
        if (k.virtual_key == vk::MENU && k.ch)
            return pressed(host::pc_code({Named::NONE, 0, character_code(k.ch)}), 1);
        return {};
    }
    // AltGr comes as Ctrl with the right Alt; what it types is a character.
    const bool altgr = (s & CK_RIGHT_ALT) && (s & CK_LEFT_CTRL) && k.ch >= 0x20;
    if (altgr)
        return pressed(host::pc_code({Named::NONE, 0, character_code(k.ch)}), k.repeat_count);
    // The digits of an Alt+keypad character are no keys of their own.
    if (alt && !ctrl && keypad_digit(k)) return {};
    const Named named = named_of(k, ctrl, alt);
    if (named != Named::NONE) return pressed(host::pc_code({named, mods_of(s), 0}), k.repeat_count);
    if (alt)
        return pressed(host::pc_code({Named::NONE, host::MOD_ALT, alt_character(k)}),
                       k.repeat_count);
    if (k.ch == 0) return {};
    return pressed(host::pc_code({Named::NONE, 0, character_code(k.ch)}), k.repeat_count);
}

AtNotice at_notice(const PcKey& key) {
    if (key.count == 0) return AtNotice::NOTHING;
    if (key.code == PC_ESC) return AtNotice::QUIT;
    if (key.code == PC_CTRL_C) return AtNotice::INTERRUPT;
    return AtNotice::DROP;
}

uint8_t lock_bits(uint32_t control_state) {
    return uint8_t(((control_state & CK_CAPSLOCK) ? pc::SHIFT_CAPS : 0) |
                   ((control_state & CK_NUMLOCK) ? pc::SHIFT_NUM : 0) |
                   ((control_state & CK_SCROLLLOCK) ? pc::SHIFT_SCROLL : 0));
}

}  // namespace wincon
