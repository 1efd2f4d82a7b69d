// Standard output and standard error on POSIX, through stdio: standard output
// stays buffered until flush_out, and a reader that has gone raises SIGPIPE as
// for any other tool.
#include <cstdio>

#include "cli/output.h"

namespace cli {

namespace {
bool write_to(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && !std::ferror(stream);
}
}  // namespace

bool write_out(std::string_view text) {
    return write_to(stdout, text);
}

bool write_err(std::string_view text) {
    return write_to(stderr, text);
}

bool flush_out() {
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace cli
