// The command line: --print and --set over the settings program's load, checks
// and save, -C, --help and --version. No terminal and no form is involved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// Exit statuses of the command line beside the form's own (0, 1, 2, 7,
// 128 + n). The new ones are the usual sysexits values, so that none of
// them can be mistaken for "no terminal" (2) or an ended form.
constexpr int EXIT_OK = 0;
constexpr int EXIT_TARGET = 1;     // bvq.exe or the -C folder unusable, or its save failed
constexpr int EXIT_USAGE = 64;     // unknown option, malformed or unknown NAME=VALUE
constexpr int EXIT_REFUSED = 65;   // a value broke its field's rule; nothing written
constexpr int EXIT_CONFLICT = 75;  // bvq.exe changed since it was read, or locked; nothing written

struct Outcome {
    bool run_form = false;  // only -C was given: the form runs, in that folder
    int status = EXIT_OK;
};

// Everything the command line asks for, with the program's name in argv[0].
// Writes to standard output and standard error only.
Outcome run_command_line(int argc, char** argv);

// A setting's bytes as --print shows them: in double quotes, printable ASCII
// as it is except \ " $ ` which get a backslash, every other byte as \xHH.
std::string quote_value(const std::string& bytes);

// The value of NAME=VALUE as code page 437 bytes: a quoted value as
// quote_value writes it (UTF-8 characters allowed among the escapes), or a
// bare value taken as UTF-8 text. On failure returns false with why and
// sets malformed when the quoting itself is wrong rather than a character.
bool parse_value(const std::string& text, std::string& bytes, std::string& why, bool& malformed);

}  // namespace cli
