// The terminfo database, behind plain functions so that the rest of the host
// does not see term.h's macros (lines, columns, bell, ...).
#pragma once

#include <string>

namespace terminal::terminfo {

// Load the description of term for the terminal on fd. Returns 1 when loaded,
// 0 when term is unknown, -1 when there is no terminfo database.
int load(const char* term, int fd);

// A string capability, empty when the terminal lacks it.
std::string text(const char* cap);
// A numeric capability, -1 when absent.
int number(const char* cap);
bool flag(const char* cap);

// A capability with parameters filled in and its padding applied, ready to
// be written. Empty when cap is empty.
std::string format(const std::string& cap, int p1 = 0, int p2 = 0);

}  // namespace terminal::terminfo
