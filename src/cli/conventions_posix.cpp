// The command line's conventions on POSIX systems: GNU options, a POSIX
// shell's quoting and its `.` to read --print's lines back, '/' in paths.
#include "cli/conventions.h"

namespace cli::conventions {

bool is_help(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

const char* const HELP_OPTION_LINE = "  -h, --help               show this help and exit\n";

const char* const HELP_PRINT_LINES =
    " as NAME=\"VALUE\" lines,\n"
    "                           for a shell to read\n";

const char* const HELP_VALUES =
    "A VALUE is UTF-8 text, each character as it stands: one of the PC code page,\n"
    "or the glyph the form draws for a byte (\xE2\x98\xBA for 0x01, \xE2\x8C\x82 for 0x7F, "
    "no-break space\n"
    "for 0xFF). --print writes those glyphs, so a shell that reads its lines\n"
    "holds the same values: after `. ./saved`, --set \"drive=$drive\" keeps it.\n";

void add_folder(std::string& path, const std::string& dir) {
    if (!dir.empty() && dir[0] == '/')
        path = dir;
    else if (path.empty() || path.back() == '/')
        path += dir;
    else
        path += "/" + dir;
}

}  // namespace cli::conventions
