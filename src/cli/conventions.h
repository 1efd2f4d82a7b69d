// What the command line does in each platform's own way: the spellings of
// the help option, the help's words about the shell, and folder names
// joined for messages (conventions_posix.cpp, conventions_win32.cpp).
// Inside the command line only.
#pragma once

#include <string>

namespace cli::conventions {

// Whether arg asks for the help (--help everywhere, and the platform's own).
bool is_help(const std::string& arg);

// The help's line for the help option itself.
extern const char* const HELP_OPTION_LINE;
// How the help describes --print's lines, after "print the nine settings".
extern const char* const HELP_PRINT_LINES;
// The help's paragraph on giving and keeping a VALUE in this platform's shells.
extern const char* const HELP_VALUES;

// Appends the folder dir (as -C was given it) to path, as the messages name
// the folders one inside the other; a rooted dir starts over.
void add_folder(std::string& path, const std::string& dir);

}  // namespace cli::conventions
