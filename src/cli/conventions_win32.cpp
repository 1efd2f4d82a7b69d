// The command line's conventions on Windows: /? beside the GNU options, the
// quoting of cmd and PowerShell, '\' between folders and drive letters.
#include "cli/conventions.h"

namespace cli::conventions {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// A drive letter and its colon: "C:", or "C:\..." and "C:..." after it.
bool has_drive(const std::string& dir) {
    return dir.size() >= 2 && dir[1] == ':' &&
           ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z'));
}

}  // namespace

bool is_help(const std::string& arg) {
    return arg == "--help" || arg == "-h" || arg == "/?";
}

const char* const HELP_OPTION_LINE = "  /?, -h, --help           show this help and exit\n";

const char* const HELP_PRINT_LINES = " as NAME=\"VALUE\" lines\n";

const char* const HELP_VALUES =
    "A VALUE is text, each character as it stands: one of the PC code page, or the\n"
    "glyph the form draws for a byte (\xE2\x98\xBA for 0x01, \xE2\x8C\x82 for 0x7F, no-break "
    "space for\n"
    "0xFF); --print writes those glyphs. In cmd, put a NAME=VALUE that holds blanks\n"
    "or any of & | < > ^ in double quotes: --set \"security_level_0=Head office\";\n"
    "in PowerShell, in single quotes: --set 'security_level_0=Head office'.\n";

// The system takes '/' as well, but the messages name folders as Windows
// does, with '\' throughout.
void add_folder(std::string& path, const std::string& dir) {
    std::string d = dir;
    for (char& c : d)
        if (c == '/') c = '\\';
    if (has_drive(d) || (!d.empty() && d[0] == '\\'))
        path = d;
    else if (path.empty() || is_separator(path.back()) || path.back() == ':')
        path += d;
    else
        path += "\\" + d;
}

}  // namespace cli::conventions
