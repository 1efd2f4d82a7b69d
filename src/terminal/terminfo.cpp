// The terminfo calls, kept in one file because term.h defines macros with
// common names; and the built-in xterm description used in their place.
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstring>
#include <string_view>

namespace terminal::terminfo {

namespace {
// tputs hands out one byte at a time through a plain function.
std::string* collector = nullptr;
int collect(int c) {
    if (collector) collector->push_back(char(c));
    return c;
}

bool present(const char* s) {
    return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

// xterm's own description (xterm-256color), as far as the screen uses it:
// what every terminal answering to an xterm-like name understands.
struct Capability {
    const char* name;
    const char* value;
};
constexpr Capability BUILT_IN_STRINGS[] = {
    {"cup", "\x1b[%i%p1%d;%p2%dH"},
    {"cuf", "\x1b[%p1%dC"},
    {"cub", "\x1b[%p1%dD"},
    {"cud", "\x1b[%p1%dB"},
    {"cuu", "\x1b[%p1%dA"},
    {"hpa", "\x1b[%i%p1%dG"},
    {"vpa", "\x1b[%i%p1%dd"},
    {"cuf1", "\x1b[C"},
    {"cub1", "\b"},
    {"cud1", "\n"},
    {"cuu1", "\x1b[A"},
    {"home", "\x1b[H"},
    {"sgr0", "\x1b(B\x1b[m"},
    {"bold", "\x1b[1m"},
    {"blink", "\x1b[5m"},
    {"rev", "\x1b[7m"},
    {"smul", "\x1b[4m"},
    {"setaf", "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"setab", "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"civis", "\x1b[?25l"},
    {"cnorm", "\x1b[?12l\x1b[?25h"},
    {"smcup", "\x1b[?1049h\x1b[22;0;0t"},
    {"rmcup", "\x1b[?1049l\x1b[23;0;0t"},
    {"clear", "\x1b[H\x1b[2J"},
    {"bel", "\a"},
    {"Ss", "\x1b[%p1%d q"},
    {"Se", "\x1b[2 q"},
    {"ich", "\x1b[%p1%d@"},
};
constexpr const char* BUILT_IN_FLAGS[] = {"am", "bce", "msgr", "xenl"};
struct Number {
    const char* name;
    int value;
};
constexpr Number BUILT_IN_NUMBERS[] = {{"colors", 256}, {"cols", 80}, {"lines", 24}};

bool built_in = false;

// The entry named cap in a built-in table, or null.
template <typename Entry, size_t N>
const Entry* built_in_entry(const Entry (&table)[N], const char* cap) {
    for (const Entry& e : table)
        if (std::strcmp(e.name, cap) == 0) return &e;
    return nullptr;
}

}  // namespace

bool xterm_like(const std::string& term) {
    for (const char* name :
         {"xterm", "kitty", "foot", "ghostty", "wezterm", "alacritty", "contour"})
        if (term.rfind(name, 0) == 0) return true;
    return false;
}

Loaded load(const char* term, int fd) {
    TERMINAL* before = cur_term;
    int err = 0;
    built_in = false;
    const bool loaded = setupterm(term, fd, &err) == OK;
    // Loading again replaces the description (a refused one too, for a
    // printing terminal): the old one is ours to free.
    if (before && before != cur_term) del_curterm(before);
    if (loaded) return Loaded::DATABASE;
    // A printing terminal is refused with its description loaded.
    if (err == 1 && cur_term && tigetflag("hc") > 0) return Loaded::HARDCOPY;
    if (err == 1) return Loaded::UNKNOWN;
    if (xterm_like(term)) {
        built_in = true;
        return Loaded::BUILT_IN;
    }
    return err == 0 ? Loaded::UNKNOWN : Loaded::NO_DATABASE;
}

std::string text(const char* cap) {
    if (built_in) {
        const Capability* c = built_in_entry(BUILT_IN_STRINGS, cap);
        return c ? c->value : "";
    }
    const char* s = tigetstr(cap);
    return present(s) ? std::string(s) : std::string();
}

int number(const char* cap) {
    if (built_in) {
        const Number* n = built_in_entry(BUILT_IN_NUMBERS, cap);
        return n ? n->value : -1;
    }
    const int n = tigetnum(cap);
    return n < 0 ? -1 : n;
}

bool flag(const char* cap) {
    if (built_in) {
        for (const char* f : BUILT_IN_FLAGS)
            if (std::strcmp(f, cap) == 0) return true;
        return false;
    }
    return tigetflag(cap) > 0;
}

std::string format(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    const char* expanded = tiparm(cap.c_str(), p1, p2);
    if (!expanded) return {};
    // The built-in capabilities have no padding to apply.
    if (built_in) return expanded;
    std::string out;
    collector = &out;
    tputs(expanded, 1, collect);
    collector = nullptr;
    return out;
}

}  // namespace terminal::terminfo
