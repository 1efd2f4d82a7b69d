// The terminfo calls, kept in one file because term.h defines macros with
// common names.
#include "terminal/terminfo.h"

#include <curses.h>
#include <term.h>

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
}  // namespace

int load(const char* term, int fd) {
    TERMINAL* before = cur_term;
    int err = 0;
    if (setupterm(term, fd, &err) != OK) return err == 0 ? 0 : -1;
    // Loading again replaces the description; the old one is ours to free.
    if (before && before != cur_term) del_curterm(before);
    return 1;
}

std::string text(const char* cap) {
    const char* s = tigetstr(cap);
    return present(s) ? std::string(s) : std::string();
}

int number(const char* cap) {
    const int n = tigetnum(cap);
    return n < 0 ? -1 : n;
}

bool flag(const char* cap) {
    return tigetflag(cap) > 0;
}

std::string format(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    const char* expanded = tiparm(cap.c_str(), p1, p2);
    if (!expanded) return {};
    std::string out;
    collector = &out;
    tputs(expanded, 1, collect);
    collector = nullptr;
    return out;
}

}  // namespace terminal::terminfo
