// --load's file, or standard input for "-", read whole: one file per platform
// (input_posix.cpp, input_win32.cpp). Inside the command line only.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// Far more than any list of the nine settings: a file beyond it is no such list,
// and nothing reads on without end from a device that never ends.
constexpr size_t INPUT_LIMIT = size_t(1) << 20;

enum class InputStatus { OK, CANNOT_OPEN, CANNOT_READ, TOO_LONG };

struct InputResult {
    InputStatus status = InputStatus::OK;
    int err = 0;  // the platform's code for CANNOT_OPEN and CANNOT_READ, for error_text
};

// The bytes of the file at path (UTF-8), or of standard input when path is
// "-", up to INPUT_LIMIT. On Windows a console's input is read as the
// characters typed, in UTF-8, up to a Ctrl+Z.
InputResult read_input(const std::string& path, std::string& bytes);

}  // namespace cli
