// The kitty keyboard protocol: the bytes that ask for it, switch its reports
// on and off, and the reports themselves.
#include "terminal/kitty_keyboard.h"

#include <signal.h>

#include <array>
#include <string_view>

#include "host/cp437.h"
#include "pc/pc.h"

namespace terminal::kitty {

namespace {

// Ask whether it is there; then have every key reported as a sequence (1 + 8)
// with its text (16), which carries the lock states; and the flags popped
// again on the way out.
constexpr const char* QUERY = "\x1b[?u";
constexpr const char* PUSH = "\x1b[>25u";
constexpr const char* POP = "\x1b[<u";

// The PC codes of the keys the terminal driver would turn into signals.
constexpr uint16_t CTRL_C = 0x03;
constexpr uint16_t CTRL_Z = 0x1A;

// The codes of the Caps Lock and Num Lock keys.
constexpr int CAPS_LOCK = 57358;
constexpr int NUM_LOCK = 57360;
// Private-use code points: the keypad, the lock and the modifier keys.
constexpr int PRIVATE_FIRST = 57344;
constexpr int PRIVATE_LAST = 63743;
constexpr int KEYPAD_DIGITS = 57399;  // 0 to 9
constexpr int KEYPAD_SIGNS = 57409;   // the characters of KEYPAD_CHARS
constexpr int KEYPAD_MOTION = 57417;  // the keys of KEYPAD_NAV
constexpr std::string_view KEYPAD_CHARS = "./*-+\r=,";
constexpr std::array<Named, 11> KEYPAD_NAV = {Named::LEFT, Named::RIGHT, Named::UP,    Named::DOWN,
                                              Named::PGUP, Named::PGDN,  Named::HOME,  Named::END,
                                              Named::INS,  Named::DEL,   Named::CENTER};

// A keypad key: named, or the character it types in ch.
Named keypad(int code, uint16_t& ch) {
    if (code >= KEYPAD_DIGITS && code < KEYPAD_DIGITS + 10) {
        ch = uint16_t('0' + code - KEYPAD_DIGITS);
        return Named::NONE;
    }
    if (code >= KEYPAD_SIGNS && code < KEYPAD_SIGNS + int(KEYPAD_CHARS.size())) {
        ch = uint8_t(KEYPAD_CHARS[size_t(code - KEYPAD_SIGNS)]);
        return ch == '\r' ? Named::ENTER : Named::NONE;
    }
    if (code >= KEYPAD_MOTION && code < KEYPAD_MOTION + int(KEYPAD_NAV.size()))
        return KEYPAD_NAV[size_t(code - KEYPAD_MOTION)];
    return Named::NONE;
}

}  // namespace

std::string Keyboard::on_enter() {
    if (!available_) return {};
    pushed_ = true;
    return PUSH;
}

std::string Keyboard::query() {
    if (queried_ || available_) return {};
    queried_ = true;
    return QUERY;
}

std::string Keyboard::on_answer(bool active) {
    if (available_) return {};
    available_ = true;
    if (!active) return {};
    pushed_ = true;
    return PUSH;
}

bool Keyboard::raise_signal_key(uint16_t key) const {
    // With every key reported, Ctrl+C and Ctrl+Z no longer raise their signals
    // in the terminal driver: do what those would have done.
    if (!pushed_ || (key != CTRL_C && key != CTRL_Z)) return false;
    raise(key == CTRL_C ? SIGINT : SIGTSTP);
    return true;
}

std::string Keyboard::on_leave() {
    const std::string out = pop_if_pushed();
    pushed_ = false;
    return out;
}

std::string Keyboard::pop_if_pushed() const {
    return pushed_ ? POP : "";
}

// "CSI code ; mods u": the kitty protocol's (and xterm's other-keys) report.
KeyEvent report(size_t used, const CsiParams& p) {
    const int code = p.at(0, 0);
    const int mods = p.modifiers(1);
    KeyEvent k;
    k.kind = Kind::KEY;
    k.used = used;
    // Every report carries the locks; no modifiers given means none are on.
    int locks = lock_bits(mods);
    if (p.sub[1] == 3) {  // a key release
        k.kind = Kind::DROPPED;
        k.locks = uint8_t(locks);
        return k;
    }
    // A lock key's own press comes with the state from before it toggled.
    if (code == CAPS_LOCK) locks ^= pc::SHIFT_CAPS;
    if (code == NUM_LOCK) locks ^= pc::SHIFT_NUM;
    k.locks = uint8_t(locks);
    const int keep = mods & (MOD_SHIFT | MOD_ALT | MOD_CTRL | MOD_META);
    auto as = [&](Named n) {
        k.named = n;
        k.mods = keep;
        return k;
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
        case ' ':
            if (keep == MOD_CTRL) return as(Named::SPACE);
            break;
        default:
            break;
    }
    // The text the key typed, when the terminal reports it, says it best.
    if (p.n > 2 && p.v[2] >= 0x20 && !(keep & (MOD_ALT | MOD_META | MOD_CTRL))) {
        const int ch = host::cp437_from_unicode(char32_t(p.v[2]));
        if (ch >= 0) k.code = uint16_t(ch);
        return k;
    }
    if (code >= PRIVATE_FIRST && code <= PRIVATE_LAST) {
        uint16_t ch = 0;
        const Named n = keypad(code, ch);
        if (n != Named::NONE) return as(n);
        k.code = ch;
        return k;
    }
    if (code < 0x20) return k;
    if (keep & (MOD_ALT | MOD_META)) {
        if (code < 0x7F) {
            k.mods = MOD_ALT;
            k.code = uint16_t(code);
        }
        return k;
    }
    if (keep & MOD_CTRL) {
        if ((code >= 'a' && code <= 'z') || (code >= '@' && code <= '_'))
            k.code = uint16_t(code & 0x1F);
        return k;
    }
    int ch = host::cp437_from_unicode(char32_t(code));
    // Letters come as their unshifted key; Shift and Caps Lock make capitals.
    const bool capital = bool(keep & MOD_SHIFT) != bool(mods & MOD_CAPS_LOCK);
    if (capital && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (ch >= 0) k.code = uint16_t(ch);
    return k;
}

}  // namespace terminal::kitty
