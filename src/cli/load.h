// --load's reading of a file of --print's lines. Inside the command line only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/named_settings.h"

namespace cli {

// One NAME="VALUE" line of the file.
struct LoadedValue {
    const TargetField* setting;
    // What the quotes hold, each backslash taken away with the character it
    // escapes kept: the UTF-8 text --set would take for the setting.
    std::string text;
    size_t line;  // from 1
};

struct LoadResult {
    std::vector<LoadedValue> values;  // in the file's order, each setting at most once
    std::string problem;              // why the file cannot be read; empty when it was
    size_t line = 0;                  // the problem's line, from 1; 0: the file as a whole
};

// The file's bytes, as --print wrote them: lines NAME="VALUE" with a backslash
// before \ " $ ` and nowhere else, so that a file means to --load what it means
// to a shell that sources it. Also taken: blank lines and lines whose first
// character is #; blanks (spaces, tabs) before and after a line; CR LF line
// ends and a last line without one; a UTF-8 byte order mark, and UTF-16 with
// its byte order mark (Windows PowerShell 5.1 writes that).
LoadResult read_settings_lines(std::string_view file);

}  // namespace cli
