// The command line's standard output and standard error: every byte it writes
// goes through these, so that each platform supplies them in a file of its own.
#pragma once

#include <string_view>

namespace cli {
// Writes UTF-8 text to standard output / standard error. False when not all of it could
// be written; the error is then the platform's (errno on POSIX).
bool write_out(std::string_view text);
bool write_err(std::string_view text);
// Flushes standard output; false when what was written could not all go out.
bool flush_out();
// Why standard output failed first, as the platform's code (errno on POSIX,
// the system's error on Windows) for platform::error_text.
int output_error();
}  // namespace cli
