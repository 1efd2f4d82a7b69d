// Terminal bytes to keys: escape sequences of xterm, rxvt and the Linux
// console, whatever TERM says, plus Alt prefixes and UTF-8 characters.
#include "terminal/key_sequences.h"

#include <algorithm>

#include "host/cp437.h"
#include "pc/pc.h"
#include "terminal/kitty_keyboard.h"

namespace terminal {

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BEL = 0x07;

// Sequences longer than these are garbage, not keys; they are dropped whole.
constexpr size_t CSI_MAX = 4096;
constexpr size_t STRING_MAX = 4096;

KeyEvent need_more() {
    return {};
}
KeyEvent drop(size_t used) {
    KeyEvent k;
    k.kind = Kind::DROPPED;
    k.used = used;
    return k;
}
KeyEvent string_taken(size_t used) {
    KeyEvent k = drop(used);
    k.kind = Kind::STRING;
    return k;
}
KeyEvent reply(size_t used, Reply r, int flags = 0) {
    KeyEvent k = drop(used);
    k.kind = Kind::REPLY;
    k.reply = r;
    k.kitty_flags = flags;
    return k;
}
KeyEvent plain(size_t used, uint16_t code) {
    KeyEvent k;
    k.kind = Kind::KEY;
    k.used = used;
    k.code = code;
    return k;
}
// Alt with the key of an ASCII character.
KeyEvent alt(size_t used, uint8_t ch) {
    KeyEvent k = plain(used, ch);
    k.mods = MOD_ALT;
    return k;
}
KeyEvent named(size_t used, Named n, int mods = 0) {
    KeyEvent k = plain(used, 0);
    k.named = n;
    k.mods = mods;
    return k;
}

// A character typed without Esc in front.
KeyEvent character(std::string_view in, bool complete) {
    const uint8_t b = uint8_t(in[0]);
    switch (b) {
        case '\r':
            return plain(1, 0x0D);
        case 0x7F:
        case 0x08:
            return plain(1, 0x08);
        case 0x00:
            return named(1, Named::SPACE, MOD_CTRL);  // Ctrl+@, also Ctrl+Space
        default:
            break;
    }
    if (b < 0x80) return plain(1, b);
    const host::Utf8Char u = host::utf8_char(in, complete);
    if (u.len == 0) return need_more();
    const int code = u.cp < 0 ? -1 : host::cp437_from_unicode(char32_t(u.cp));
    return code < 0 ? drop(u.len) : plain(u.len, uint16_t(code));
}

CsiParams parse_params(std::string_view p) {
    CsiParams r;
    r.v.fill(-1);
    r.sub.fill(-1);
    int field = 0;
    int part = 0;  // 0 the value, 1 the first sub-parameter, 2+ ignored
    r.n = 1;
    for (char c : p) {
        if (c == ';') {
            if (++field >= CsiParams::MAX) break;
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

// A complete CSI sequence: params, intermediates and the final byte.
KeyEvent csi_key(size_t used, std::string_view params, std::string_view inter, char final) {
    const bool priv = !params.empty() && params[0] >= '<' && params[0] <= '?';
    const CsiParams p = parse_params(priv ? params.substr(1) : params);
    if (priv) {
        if (params[0] == '?' && final == 'u') return reply(used, Reply::KITTY_FLAGS, p.at(0, 0));
        if (params[0] == '?' && final == 'c') return reply(used, Reply::DEVICE_ATTRIBUTES);
        return drop(used);
    }
    if (!inter.empty()) return drop(used);
    int mods = p.modifiers(1);
    std::optional<uint8_t> locks;
    if (p.n > 1) locks = uint8_t(lock_bits(mods));
    auto with = [&](Named n, int extra) {
        KeyEvent r = named(used, n, (mods | extra) & ~(MOD_CAPS_LOCK | MOD_NUM_LOCK));
        r.locks = locks;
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
            return kitty::report(used, p);
        default:
            return drop(used);
    }
}

// ESC [ ...
KeyEvent csi(std::string_view in, bool complete) {
    if (in.size() < 3) return complete ? alt(2, '[') : need_more();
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

// ESC O ...: application cursor keys, F1-F4 and the application keypad, with
// modifiers as older terminals send them: "ESC O 5 P", or "ESC O 1 ; 2 P" as
// CSI does. Whatever the final byte, the sequence is taken whole.
KeyEvent ss3(std::string_view in, bool complete) {
    if (in.size() < 3) return complete ? alt(2, 'O') : need_more();
    const uint8_t first = uint8_t(in[2]);
    if (first < 0x20 || first > 0x7E) return alt(2, 'O');
    size_t i = 2;
    while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
    if (i >= in.size()) return complete ? drop(in.size()) : need_more();
    const uint8_t final = uint8_t(in[i]);
    // Broken off: the byte starts afresh.
    if (final < 0x40 || final > 0x7E) return i == 2 ? alt(2, 'O') : drop(i);
    const std::string_view params = in.substr(2, i - 2);
    const CsiParams p = parse_params(params);
    const int mods = params.find(';') != std::string_view::npos ? p.modifiers(1) : p.modifiers(0);
    const char c = char(final);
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
    return drop(used);
}

// A colour as xterm reports it, "rgb:R/G/B" with one to four hex digits each,
// or "#RGB" with one to four for each; as 0xRRGGBB.
std::optional<uint32_t> reported_colour(std::string_view text) {
    std::string_view parts[3];
    if (text.substr(0, 4) == "rgb:") {
        text.remove_prefix(4);
        for (int i = 0; i < 3; ++i) {
            const size_t end = i < 2 ? text.find('/') : text.size();
            if (end == std::string_view::npos) return std::nullopt;
            parts[i] = text.substr(0, end);
            text.remove_prefix(i < 2 ? end + 1 : end);
        }
    } else if (text.substr(0, 1) == "#" && (text.size() - 1) % 3 == 0) {
        const size_t n = (text.size() - 1) / 3;
        for (int i = 0; i < 3; ++i) parts[i] = text.substr(1 + size_t(i) * n, n);
    } else {
        return std::nullopt;
    }
    uint32_t rgb = 0;
    for (std::string_view part : parts) {
        if (part.empty() || part.size() > 4) return std::nullopt;
        uint32_t v = 0;
        for (char c : part) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            v = v * 16 + uint32_t(digit);
        }
        // Scaled from its digits' range to 0-255, rounded.
        const uint32_t top = (1u << (4 * part.size())) - 1;
        rgb = rgb << 8 | (v * 255 + top / 2) / top;
    }
    return rgb;
}

// A whole string, used bytes long, its text from the third byte to text_end:
// the cursor's colour when it is the answer to the host's query (OSC 12).
KeyEvent whole_string(std::string_view in, size_t used, size_t text_end) {
    constexpr std::string_view CURSOR_COLOUR_ANSWER = "]12;";
    if (in.substr(1, CURSOR_COLOUR_ANSWER.size()) == CURSOR_COLOUR_ANSWER) {
        const size_t from = 1 + CURSOR_COLOUR_ANSWER.size();
        if (const auto rgb = reported_colour(in.substr(from, text_end - from))) {
            KeyEvent k = reply(used, Reply::CURSOR_COLOUR);
            k.colour = *rgb;
            return k;
        }
    }
    return string_taken(used);
}

// ESC ] ..., ESC P ... and the other strings: up to ST (ESC \) or BEL.
KeyEvent string_sequence(std::string_view in, bool complete, bool bel_ends) {
    if (in.size() < 3) return complete ? alt(2, uint8_t(in[1])) : need_more();
    for (size_t i = 2; i < in.size(); ++i) {
        const uint8_t b = uint8_t(in[i]);
        if (b == BEL && bel_ends) return whole_string(in, i + 1, i);
        if (b == ESC) {
            if (i + 1 >= in.size()) return complete ? whole_string(in, in.size(), i) : need_more();
            if (in[i + 1] == '\\') return whole_string(in, i + 2, i);
            // Cut short (urxvt ends its answers so): the Esc starts what follows.
            return whole_string(in, i, i);
        }
    }
    if (complete || in.size() >= STRING_MAX) return string_taken(in.size());
    return need_more();
}

KeyEvent escape(std::string_view in, bool complete, bool strings);

// ESC ESC ...: rxvt's Alt in front of a sequence, or Esc pressed twice.
KeyEvent double_escape(std::string_view in, bool complete) {
    if (in.size() < 3) return complete ? named(1, Named::ESCAPE) : need_more();
    if (in[2] != '[' && in[2] != 'O') return named(1, Named::ESCAPE);
    KeyEvent inner = escape(in.substr(1), complete, false);
    if (inner.kind == Kind::INCOMPLETE) return need_more();
    if (inner.used <= 2) return named(1, Named::ESCAPE);  // ESC followed by a lone Alt+[ or O
    inner.used += 1;
    if (inner.named != Named::NONE) inner.mods |= MOD_ALT;
    return inner;
}

KeyEvent escape(std::string_view in, bool complete, bool strings) {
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
            if (strings) return string_sequence(in, complete, false);
            break;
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
    if (b >= 0x20 && b < 0x7F) return alt(2, b);
    if (b < 0x20) return named(1, Named::ESCAPE);
    // Alt with a non-ASCII character: the PC has no such key.
    const host::Utf8Char u = host::utf8_char(in.substr(1), complete);
    if (u.len == 0) return need_more();
    return drop(1 + u.len);
}

}  // namespace

int lock_bits(int mods) {
    return ((mods & MOD_CAPS_LOCK) ? pc::SHIFT_CAPS : 0) |
           ((mods & MOD_NUM_LOCK) ? pc::SHIFT_NUM : 0);
}

KeyEvent read_key(std::string_view in, bool complete, bool strings) {
    if (in.empty()) return {};
    return uint8_t(in[0]) == ESC ? escape(in, complete, strings) : character(in, complete);
}

}  // namespace terminal
