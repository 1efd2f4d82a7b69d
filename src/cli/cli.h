// The command line: --print, --set and --load over the settings program's load, checks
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
constexpr int EXIT_TARGET = 1;     // bvq.exe, -C's folder or --load's file unusable, or save failed
constexpr int EXIT_USAGE = 64;     // unknown option, malformed or unknown NAME=VALUE (in FILE too)
constexpr int EXIT_REFUSED = 65;   // a value broke its field's rule; nothing written
constexpr int EXIT_CONFLICT = 75;  // bvq.exe changed since it was read, or locked; nothing written

struct Outcome {
    bool run_form = false;  // only -C was given: the form runs, in that folder
    int status = EXIT_OK;
};

// Everything the command line asks for, with the program's name in argv[0].
// Writes to standard output and standard error only.
Outcome run_command_line(int argc, char** argv);

// A setting's bytes as --print shows them, for a shell to read: in double
// quotes, each byte as the glyph the form draws for it, in UTF-8, with a
// backslash before \ " $ ` and nothing else. 0xFF, which the PC draws as a
// blank, is the no-break space, so that no two bytes look alike. Shown values
// hold no NUL (a text ends at its NUL).
std::string quote_value(const std::string& bytes);
// The characters quote_value puts a backslash before: those that would end
// the quotes or mean something to a shell inside double quotes.
bool needs_backslash(char c);

// The value of NAME=VALUE as code page 437 bytes: every character stands for
// itself, so that a value reads the same whether a shell took it from
// --print's quotes or a person typed it. A character is the glyph of a byte
// as quote_value writes it (the pictures of the control codes, the no-break
// space for 0xFF) or an ASCII control code as it is. On failure returns false
// with why: a character the PC has no byte for, or no UTF-8 at all.
bool parse_value(const std::string& text, std::string& bytes, std::string& why);

// What the user gave, for a message: as it was typed, with every control code
// and every byte that is no UTF-8 as \xHH, so that nothing of it acts on the
// terminal. quote_typed puts it in double quotes, with a backslash before each
// quote and backslash of its own, so that "\"A" is the value "A.
std::string typed_text(const std::string& text);
std::string quote_typed(const std::string& text);

}  // namespace cli
