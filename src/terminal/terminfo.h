// The terminfo database, behind plain functions so that the rest of the host
// does not see term.h's macros (lines, columns, bell, ...); and xterm's
// capabilities built in, for terminals that answer to an xterm-like name the
// machine's database does not know (a terminal's own entry missing after ssh).
#pragma once

#include <string>

namespace terminal::terminfo {

enum class Loaded {
    DATABASE,    // the description of the terminal type, from the database
    BUILT_IN,    // an xterm-like type the database lacks: xterm's capabilities
    UNKNOWN,     // the database has no usable description (none, or a generic one)
    HARDCOPY,    // a printing terminal
    NO_DATABASE  // no terminfo database was found, and the type is no xterm
};

// Load the description of term for the terminal on fd.
Loaded load(const char* term, int fd);

// Whether a terminal type names an xterm or a terminal that emulates one
// (kitty, foot, Ghostty, WezTerm, alacritty, ...).
bool xterm_like(const std::string& term);

// A string capability, empty when the terminal lacks it.
std::string text(const char* cap);
// A numeric capability, -1 when absent.
int number(const char* cap);
bool flag(const char* cap);

// A capability with parameters filled in and its padding applied, ready to
// be written. Empty when cap is empty.
std::string format(const std::string& cap, int p1 = 0, int p2 = 0);

}  // namespace terminal::terminfo
