// The key decoder: escape sequences of xterm, rxvt, the Linux console and the
// kitty keyboard protocol, whatever TERM says, plus Alt prefixes and UTF-8.
#include "terminal/keys.h"

#include <algorithm>
#include <array>

#include "pc/pc.h"
#include "terminal/cp437.h"

namespace terminal {

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BEL = 0x07;
// Ctrl+@ (the NUL byte, also Ctrl+Space) is an extended key on the PC.
constexpr uint16_t PC_CTRL_AT = 0x103;

// Modifier bits as xterm counts them in its "1 + bits" parameter.
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;
constexpr int MOD_META = 8;
constexpr int MOD_CAPS_LOCK = 64;
constexpr int MOD_NUM_LOCK = 128;

// The kitty protocol's codes of the Caps Lock and Num Lock keys.
constexpr int KITTY_CAPS_LOCK = 57358;
constexpr int KITTY_NUM_LOCK = 57360;

// Sequences longer than these are garbage, not keys; they are dropped whole.
constexpr size_t CSI_MAX = 4096;
constexpr size_t STRING_MAX = 4096;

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
    CENTER
};

// A key before its modifiers are folded into one PC code.
struct Key {
    size_t used = 0;
    Named named = Named::NONE;
    int mods = 0;
    uint16_t code = 0;  // when not named: the code as it stands
    int locks = -1;
    int kitty_flags = -1;
};

Key need_more() {
    return {};
}
Key drop(size_t used) {
    Key k;
    k.used = used;
    return k;
}
Key plain(size_t used, uint16_t code) {
    Key k;
    k.used = used;
    k.code = code;
    return k;
}
Key named(size_t used, Named n, int mods = 0) {
    Key k;
    k.used = used;
    k.named = n;
    k.mods = mods;
    return k;
}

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
uint16_t pc_code(Named n, int mods) {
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
        default:
            return 0;  // the keypad's centre key has no code of its own
    }
}

// Ctrl+S is F10's second key: terminals that keep F10 for a menu (VTE's)
// still deliver it, and no field of the form needs the DC3 character.
constexpr uint16_t CTRL_S = 0x13;
constexpr uint16_t PC_F10 = 0x144;

Decoded finish(const Key& k) {
    Decoded d;
    d.used = k.used;
    d.key = k.named == Named::NONE ? k.code : pc_code(k.named, k.mods);
    if (d.key == CTRL_S) d.key = PC_F10;
    d.locks = k.locks;
    d.kitty_flags = k.kitty_flags;
    return d;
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

// One UTF-8 character: its length in bytes and code point; length 0 when more
// bytes are needed, code point -1 when the bytes are not UTF-8.
struct Utf8 {
    size_t len;
    long cp;
};
Utf8 utf8_char(std::string_view in, bool complete) {
    const uint8_t b0 = uint8_t(in[0]);
    size_t len;
    long cp;
    if (b0 < 0x80) return {1, b0};
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {1, -1};
    }
    for (size_t i = 1; i < len; ++i) {
        if (i >= in.size()) return complete ? Utf8{i, -1} : Utf8{0, -1};
        const uint8_t b = uint8_t(in[i]);
        if ((b & 0xC0) != 0x80) return {i, -1};  // the stray byte starts afresh
        cp = (cp << 6) | (b & 0x3F);
    }
    const long min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {len, -1};
    return {len, cp};
}

// A character typed without Esc in front.
Key character(std::string_view in, bool complete) {
    const uint8_t b = uint8_t(in[0]);
    switch (b) {
        case '\r':
            return plain(1, 0x0D);
        case 0x7F:
        case 0x08:
            return plain(1, 0x08);
        case 0x00:
            return plain(1, PC_CTRL_AT);  // Ctrl+@ or Ctrl+Space: the PC's extended key
        default:
            break;
    }
    if (b < 0x80) return plain(1, b);
    const Utf8 u = utf8_char(in, complete);
    if (u.len == 0) return need_more();
    const int code = u.cp < 0 ? -1 : cp437_from_unicode(char32_t(u.cp));
    return code < 0 ? drop(u.len) : plain(u.len, uint16_t(code));
}

// The parameters of a CSI sequence: numbers separated by ';', each with
// optional ':' sub-parameters of which the first two are kept.
struct Params {
    static constexpr int MAX = 8;
    int n = 0;
    std::array<int, MAX> v{};    // -1 where empty
    std::array<int, MAX> sub{};  // first sub-parameter, -1 where none
    int at(int i, int dflt) const { return i < n && v[i] >= 0 ? v[i] : dflt; }
};

Params parse_params(std::string_view p) {
    Params r;
    r.v.fill(-1);
    r.sub.fill(-1);
    int field = 0;
    int part = 0;  // 0 the value, 1 the first sub-parameter, 2+ ignored
    r.n = 1;
    for (char c : p) {
        if (c == ';') {
            if (++field >= Params::MAX) break;
            r.n = field + 1;
            part = 0;
        } else if (c == ':') {
            ++part;
        } else if (c >= '0' && c <= '9') {
            int& slot = part == 0 ? r.v[field] : r.sub[field];
            if (part > 1) continue;
            slot = slot < 0 ? c - '0' : (slot > 100000 ? slot : slot * 10 + (c - '0'));
        }
    }
    return r;
}

// Modifier bits from xterm's parameter (1 + bits; missing means none).
int modifier_bits(const Params& p, int index) {
    const int m = p.at(index, 1);
    return m >= 1 ? m - 1 : 0;
}

int lock_bits(int mods) {
    return ((mods & MOD_CAPS_LOCK) ? pc::SHIFT_CAPS : 0) |
           ((mods & MOD_NUM_LOCK) ? pc::SHIFT_NUM : 0);
}

// The key of "CSI n ~" (and rxvt's "CSI n ^", "CSI n @", "CSI n $").
Named tilde_key(int n, int& mods) {
    switch (n) {
        case 1:
        case 7:
            return Named::HOME;
        case 2:
            return Named::INS;
        case 3:
            return Named::DEL;
        case 4:
        case 8:
            return Named::END;
        case 5:
            return Named::PGUP;
        case 6:
            return Named::PGDN;
        case 11:
            return Named::F1;
        case 12:
            return Named::F2;
        case 13:
            return Named::F3;
        case 14:
            return Named::F4;
        case 15:
            return Named::F5;
        case 17:
            return Named::F6;
        case 18:
            return Named::F7;
        case 19:
            return Named::F8;
        case 20:
            return Named::F9;
        case 21:
            return Named::F10;
        case 23:
            return Named::F11;
        case 24:
            return Named::F12;
        default:
            break;
    }
    // rxvt's F13-F20 are Shift+F3-F10.
    constexpr std::array<int, 8> shifted = {25, 26, 28, 29, 31, 32, 33, 34};
    for (size_t i = 0; i < shifted.size(); ++i) {
        if (shifted[i] == n) {
            mods |= MOD_SHIFT;
            return Named(int(Named::F3) + int(i));
        }
    }
    return Named::NONE;
}

// Keypad keys of the kitty protocol (private-use code points).
Named kitty_keypad(int code, uint16_t& ch) {
    if (code >= 57399 && code <= 57408) {
        ch = uint16_t('0' + code - 57399);
        return Named::NONE;
    }
    constexpr std::string_view chars = "./*-+\r=,";  // 57409..57416
    if (code >= 57409 && code <= 57416) {
        ch = uint8_t(chars[code - 57409]);
        return ch == '\r' ? Named::ENTER : Named::NONE;
    }
    constexpr std::array<Named, 11> nav = {Named::LEFT, Named::RIGHT, Named::UP,    Named::DOWN,
                                           Named::PGUP, Named::PGDN,  Named::HOME,  Named::END,
                                           Named::INS,  Named::DEL,   Named::CENTER};
    if (code >= 57417 && code <= 57427) return nav[code - 57417];
    return Named::NONE;
}

// "CSI code ; mods u": the kitty protocol's (and xterm's other-keys) report.
Key csi_u(size_t used, const Params& p) {
    const int code = p.at(0, 0);
    const int mods = modifier_bits(p, 1);
    Key k = drop(used);
    // Every report carries the locks; no modifiers given means none are on.
    k.locks = lock_bits(mods);
    if (p.sub[1] == 3) return k;  // a key release
    // A lock key's own press comes with the state from before it toggled.
    if (code == KITTY_CAPS_LOCK) k.locks ^= pc::SHIFT_CAPS;
    if (code == KITTY_NUM_LOCK) k.locks ^= pc::SHIFT_NUM;
    const int keep = mods & (MOD_SHIFT | MOD_ALT | MOD_CTRL | MOD_META);
    auto as = [&](Named n) {
        Key r = named(used, n, keep);
        r.locks = k.locks;
        return r;
    };
    switch (code) {
        case 27:
            return as(Named::ESCAPE);
        case 13:
            return as(Named::ENTER);
        case 9:
            return as(Named::TAB);
        case 127:
        case 8:
            return as(Named::BACKSPACE);
        default:
            break;
    }
    // The text the key typed, when the terminal reports it, says it best.
    if (p.n > 2 && p.v[2] >= 0x20 && !(keep & (MOD_ALT | MOD_META | MOD_CTRL))) {
        const int ch = cp437_from_unicode(char32_t(p.v[2]));
        if (ch >= 0) k.code = uint16_t(ch);
        return k;
    }
    if (code >= 57344 && code <= 63743) {  // private use: keypad, lock and modifier keys
        uint16_t ch = 0;
        Named n = kitty_keypad(code, ch);
        if (n != Named::NONE) return as(n);
        k.code = ch;
        return k;
    }
    if (code < 0x20) return k;
    if (keep & (MOD_ALT | MOD_META)) {
        k.code = code < 0x7F ? alt_code(uint8_t(code)) : 0;
        return k;
    }
    if (keep & MOD_CTRL) {
        if ((code >= 'a' && code <= 'z') || (code >= '@' && code <= '_'))
            k.code = uint16_t(code & 0x1F);
        return k;
    }
    int ch = cp437_from_unicode(char32_t(code));
    // Letters come as their unshifted key; Shift and Caps Lock make capitals.
    const bool capital = bool(keep & MOD_SHIFT) != bool(mods & MOD_CAPS_LOCK);
    if (capital && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (ch >= 0) k.code = uint16_t(ch);
    return k;
}

// A complete CSI sequence: params, intermediates and the final byte.
Key csi_key(size_t used, std::string_view params, std::string_view inter, char final) {
    const bool priv = !params.empty() && params[0] >= '<' && params[0] <= '?';
    const Params p = parse_params(priv ? params.substr(1) : params);
    if (priv) {
        Key k = drop(used);
        if (params[0] == '?' && final == 'u') k.kitty_flags = p.at(0, 0);
        return k;
    }
    if (!inter.empty()) return drop(used);
    int mods = modifier_bits(p, 1);
    Key k = drop(used);
    k.locks = p.n > 1 ? lock_bits(mods) : -1;
    auto with = [&](Named n, int extra) {
        Key r = named(used, n, (mods | extra) & ~(MOD_CAPS_LOCK | MOD_NUM_LOCK));
        r.locks = k.locks;
        return r;
    };
    switch (final) {
        case 'A':
            return with(Named::UP, 0);
        case 'B':
            return with(Named::DOWN, 0);
        case 'C':
            return with(Named::RIGHT, 0);
        case 'D':
            return with(Named::LEFT, 0);
        case 'H':
            return with(Named::HOME, 0);
        case 'F':
            return with(Named::END, 0);
        case 'E':
            return with(Named::CENTER, 0);
        case 'Z':
            return with(Named::TAB, MOD_SHIFT);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            // With a first parameter other than 1 this is a report, not a key.
            if (p.at(0, 1) != 1) return drop(used);
            return with(Named(int(Named::F1) + (final - 'P')), 0);
        case '~':
        case '^':
        case '@':
        case '$': {
            int extra = final == '^'   ? MOD_CTRL
                        : final == '@' ? MOD_CTRL | MOD_SHIFT
                        : final == '$' ? MOD_SHIFT
                                       : 0;
            Named n = tilde_key(p.at(0, 0), extra);
            return n == Named::NONE ? drop(used) : with(n, extra);
        }
        case 'u':
            return csi_u(used, p);
        default:
            return drop(used);
    }
}

// ESC [ ...
Key csi(std::string_view in, bool complete) {
    if (in.size() < 3) return complete ? plain(2, alt_code('[')) : need_more();
    if (in[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
        if (in.size() < 4) return complete ? drop(3) : need_more();
        const char c = in[3];
        if (c >= 'A' && c <= 'E') return named(4, Named(int(Named::F1) + (c - 'A')));
        return drop(4);
    }
    size_t i = 2;
    while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
    const size_t params_end = i;
    // rxvt ends shifted keys with '$', which is otherwise an intermediate byte.
    const bool priv = params_end > 2 && in[2] >= '<' && in[2] <= '?';
    if (i < in.size() && in[i] == '$' && !priv && params_end > 2 &&
        (i + 1 >= in.size() || in[i + 1] < 0x40 || in[i + 1] > 0x7E))
        return csi_key(i + 1, in.substr(2, params_end - 2), {}, '$');
    while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
    if (i >= in.size()) {
        if (complete || in.size() >= CSI_MAX) return drop(in.size());
        return need_more();
    }
    const uint8_t final = uint8_t(in[i]);
    if (final < 0x40 || final > 0x7E) return drop(i);  // broken off: the byte starts afresh
    return csi_key(i + 1, in.substr(2, params_end - 2), in.substr(params_end, i - params_end),
                   char(final));
}

// ESC O ...: application cursor keys, F1-F4 and the application keypad.
Key ss3(std::string_view in, bool complete) {
    if (in.size() < 3) return complete ? plain(2, alt_code('O')) : need_more();
    size_t i = 2;
    while (i < in.size() && in[i] >= '0' && in[i] <= '9') ++i;
    if (i >= in.size()) return complete ? drop(in.size()) : need_more();
    const int mods = i > 2 ? std::max(0, in[2] - '1') : 0;
    const char c = in[i];
    const size_t used = i + 1;
    switch (c) {
        case 'A':
            return named(used, Named::UP, mods);
        case 'B':
            return named(used, Named::DOWN, mods);
        case 'C':
            return named(used, Named::RIGHT, mods);
        case 'D':
            return named(used, Named::LEFT, mods);
        case 'H':
            return named(used, Named::HOME, mods);
        case 'F':
            return named(used, Named::END, mods);
        case 'E':
            return named(used, Named::CENTER, mods);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return named(used, Named(int(Named::F1) + (c - 'P')), mods);
        case 'M':
            return named(used, Named::ENTER, mods);
        case 'X':
            return plain(used, '=');
        default:
            break;
    }
    if (c >= 'j' && c <= 'y') return plain(used, uint8_t("*+,-./0123456789"[c - 'j']));
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return plain(2, alt_code('O'));
    return drop(used);
}

// ESC ] ..., ESC P ... and the other strings: up to ST (ESC \) or BEL.
Key string_sequence(std::string_view in, bool complete, bool bel_ends) {
    if (in.size() < 3) return complete ? plain(2, alt_code(uint8_t(in[1]))) : need_more();
    for (size_t i = 2; i < in.size(); ++i) {
        const uint8_t b = uint8_t(in[i]);
        if (b == BEL && bel_ends) return drop(i + 1);
        if (b == ESC) {
            if (i + 1 >= in.size()) return complete ? drop(in.size()) : need_more();
            if (in[i + 1] == '\\') return drop(i + 2);
            return drop(i);  // cut short: the Esc starts what follows
        }
    }
    if (complete || in.size() >= STRING_MAX) return drop(in.size());
    return need_more();
}

Key escape(std::string_view in, bool complete);

// ESC ESC ...: rxvt's Alt in front of a sequence, or Esc pressed twice.
Key double_escape(std::string_view in, bool complete) {
    if (in.size() < 3) return complete ? named(1, Named::ESCAPE) : need_more();
    if (in[2] != '[' && in[2] != 'O') return named(1, Named::ESCAPE);
    Key inner = escape(in.substr(1), complete);
    if (inner.used == 0) return need_more();
    if (inner.used <= 2) return named(1, Named::ESCAPE);  // ESC followed by a lone Alt+[ or O
    inner.used += 1;
    if (inner.named != Named::NONE) inner.mods |= MOD_ALT;
    return inner;
}

Key escape(std::string_view in, bool complete) {
    if (in.size() < 2) return complete ? named(1, Named::ESCAPE) : need_more();
    const uint8_t b = uint8_t(in[1]);
    switch (b) {
        case '[':
            return csi(in, complete);
        case 'O':
            return ss3(in, complete);
        case ']':
            return string_sequence(in, complete, true);
        case 'P':
        case 'X':
        case '^':
        case '_':
            return string_sequence(in, complete, false);
        case ESC:
            return double_escape(in, complete);
        case 0x7F:
        case 0x08:
            return named(2, Named::BACKSPACE, MOD_ALT);
        case '\r':
        case '\n':
            return named(2, Named::ENTER, MOD_ALT);
        case '\t':
            // The Linux console's keymaps send Shift+Tab this way; Alt+Tab,
            // which would read the same, is no key the program uses.
            return named(2, Named::TAB, MOD_SHIFT);
        default:
            break;
    }
    if (b >= 0x20 && b < 0x7F) return plain(2, alt_code(b));
    if (b < 0x20) return named(1, Named::ESCAPE);
    // Alt with a non-ASCII character: the PC has no such key.
    const Utf8 u = utf8_char(in.substr(1), complete);
    if (u.len == 0) return need_more();
    return drop(1 + u.len);
}

}  // namespace

Decoded decode_key(std::string_view in, bool complete) {
    if (in.empty()) return {};
    const Key k = uint8_t(in[0]) == ESC ? escape(in, complete) : character(in, complete);
    return finish(k);
}

void KeyDecoder::run(bool complete, std::vector<Decoded>& keys) {
    size_t at = 0;
    while (at < held_.size()) {
        const Decoded d = decode_key(std::string_view(held_).substr(at), complete);
        if (d.used == 0) break;
        at += d.used;
        if (d.key != 0 || d.locks >= 0 || d.kitty_flags >= 0) keys.push_back(d);
    }
    held_.erase(0, at);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<Decoded>& keys) {
    held_.append(bytes);
    run(false, keys);
}

void KeyDecoder::flush(std::vector<Decoded>& keys) {
    run(true, keys);
}

}  // namespace terminal
