// bvq.exe files whose settings hold the bytes a shell, cmd or a reader of --print's lines
// could take for something else, for the tests that give --print's values back.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// make_demo_target's options for files that hold every byte from 0x01 to 0xFF over three
// files, texts without their NUL, the look of escapes and of quoting, blanks in front and
// behind: bytes no form could have typed.
std::vector<std::vector<std::string>> hostile_files();

// --set's NAME=VALUE for all nine settings with values the form does take, as hostile:
// quotes, backslashes, what a shell or cmd expands, the glyphs of control codes and the
// no-break space of 0xFF, blanks in front.
std::vector<std::string> hostile_typed_values();

}  // namespace e2e
