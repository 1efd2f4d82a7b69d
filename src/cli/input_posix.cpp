// --load's file on POSIX: the file or standard input read to its end with
// read(2), a FIFO or a pipe as well as a regular file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cli/input.h"

namespace cli {

InputResult read_input(const std::string& path, std::string& bytes) {
    bytes.clear();
    const bool standard_input = path == "-";
    int fd = STDIN_FILENO;
    if (!standard_input) {
        do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return {InputStatus::CANNOT_OPEN, errno};
    }
    InputResult result;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = {InputStatus::CANNOT_READ, errno};
            break;
        }
        if (n == 0) break;
        if (bytes.size() + size_t(n) > INPUT_LIMIT) {
            result = {InputStatus::TOO_LONG, 0};
            break;
        }
        bytes.append(buf, size_t(n));
    }
    if (!standard_input) ::close(fd);
    return result;
}

}  // namespace cli
