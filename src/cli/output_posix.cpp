// Standard output and standard error on POSIX, through stdio: standard output
// stays buffered until flush_out, and a reader that has gone raises SIGPIPE as
// for any other tool.
#include <cerrno>
#include <cstdio>

#include "cli/output.h"

namespace cli {

namespace {

int out_failed = 0;  // errno of standard output's first failure

bool write_to(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && !std::ferror(stream);
}

}  // namespace

bool write_out(std::string_view text) {
    if (write_to(stdout, text)) return true;
    if (!out_failed) out_failed = errno;
    return false;
}

bool write_err(std::string_view text) {
    return write_to(stderr, text);
}

bool flush_out() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    if (!out_failed) out_failed = errno;
    return false;
}

int output_error() {
    return out_failed ? out_failed : EIO;
}

}  // namespace cli
