// The PC's key codes: the scan codes the BIOS gives for the cursor block,
// the function keys and Alt with a character key, as 0x100 + the scan code.
#include "host/pc_key_codes.h"

#include <array>
#include <string_view>

namespace host {

namespace {

// Ctrl+@ (the NUL byte, also Ctrl+Space) is an extended key on the PC.
constexpr uint16_t PC_CTRL_AT = 0x103;
constexpr uint16_t PC_F10 = 0x144;
// Ctrl+S is F10's second key: terminals that keep F10 for a menu (VTE's)
// still deliver it, and no field of the form needs the DC3 character.
constexpr uint16_t CTRL_S = 0x13;

// Scan codes of the cursor block with nothing, Ctrl and Alt held.
struct NavCodes {
    Named key;
    uint8_t plain, ctrl, alt;
};
constexpr std::array<NavCodes, 10> NAV = {{
    {Named::UP, 0x48, 0x8D, 0x98},
    {Named::DOWN, 0x50, 0x91, 0xA0},
    {Named::LEFT, 0x4B, 0x73, 0x9B},
    {Named::RIGHT, 0x4D, 0x74, 0x9D},
    {Named::HOME, 0x47, 0x77, 0x97},
    {Named::END, 0x4F, 0x75, 0x9F},
    {Named::PGUP, 0x49, 0x84, 0x99},
    {Named::PGDN, 0x51, 0x76, 0xA1},
    {Named::INS, 0x52, 0x92, 0xA2},
    {Named::DEL, 0x53, 0x93, 0xA3},
}};

// The PC code for a named key; Alt wins over Ctrl, Ctrl over Shift, as the
// BIOS checks them.
uint16_t named_code(Named n, int mods) {
    const bool alt = mods & (MOD_ALT | MOD_META), ctrl = mods & MOD_CTRL, shift = mods & MOD_SHIFT;
    for (const auto& nav : NAV)
        if (nav.key == n) return uint16_t(0x100 + (alt ? nav.alt : ctrl ? nav.ctrl : nav.plain));
    if (n >= Named::F1 && n <= Named::F10) {
        const int i = int(n) - int(Named::F1);
        return uint16_t(0x100 + i + (alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B));
    }
    if (n == Named::F11 || n == Named::F12) {
        const int i = n == Named::F12 ? 1 : 0;
        return uint16_t(0x100 + i + (alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85));
    }
    switch (n) {
        case Named::TAB:
            return alt ? 0x1A5 : ctrl ? 0x194 : shift ? 0x10F : 0x09;
        case Named::ENTER:
            return alt ? 0x11C : ctrl ? 0x0A : 0x0D;
        case Named::BACKSPACE:
            return alt ? 0x10E : ctrl ? 0x7F : 0x08;
        case Named::ESCAPE:
            return alt ? 0x101 : 0x1B;
        case Named::SPACE:
            return ctrl && !alt ? PC_CTRL_AT : ' ';
        default:
            return 0;  // the keypad's centre key has no code of its own
    }
}

// PC scan codes of the letter keys a-z.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Alt with a printable character: the PC code of the key that types it.
uint16_t alt_code(uint8_t ch) {
    constexpr std::string_view shifted = "!@#$%^&*()_+{}:\"~|<>?";
    constexpr std::string_view unshifted = "1234567890-=[];'`\\,./";
    if (size_t i = shifted.find(char(ch)); i != std::string_view::npos) ch = unshifted[i];
    if (ch >= 'A' && ch <= 'Z') ch = uint8_t(ch - 'A' + 'a');
    if (ch >= 'a' && ch <= 'z') return uint16_t(0x100 + LETTER_SCAN[ch - 'a']);
    if (ch >= '1' && ch <= '9') return uint16_t(0x178 + ch - '1');
    switch (ch) {
        case '0':
            return 0x181;
        case '-':
            return 0x182;
        case '=':
            return 0x183;
        case '[':
            return 0x11A;
        case ']':
            return 0x11B;
        case ';':
            return 0x127;
        case '\'':
            return 0x128;
        case '`':
            return 0x129;
        case '\\':
            return 0x12B;
        case ',':
            return 0x133;
        case '.':
            return 0x134;
        case '/':
            return 0x135;
        case ' ':
            return ' ';
        default:
            return 0;
    }
}

}  // namespace

uint16_t pc_code(const NamedKey& k) {
    uint16_t code = k.code;
    if (k.named != Named::NONE)
        code = named_code(k.named, k.mods);
    else if (k.mods & (MOD_ALT | MOD_META))
        code = k.code < 0x7F ? alt_code(uint8_t(k.code)) : 0;
    return code == CTRL_S ? PC_F10 : code;
}

}  // namespace host
