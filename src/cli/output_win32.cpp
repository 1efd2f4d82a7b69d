// Standard output and standard error on Windows: to a console through
// WriteConsoleW, so that every character shows whatever the console's code
// page; to a pipe or a file as the UTF-8 bytes they are. Nothing is buffered
// but the start of a character that the next piece of text completes.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "cli/output.h"
#include "host/utf16.h"

namespace cli {

namespace {

// Older consoles take only so much in one call.
constexpr size_t CONSOLE_CHUNK = 8192;
constexpr size_t FILE_CHUNK = size_t(1) << 20;

struct Stream {
    explicit Stream(DWORD w) : which(w) {}
    DWORD which;  // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
    bool probed = false;
    bool console = false;
    std::string pending;  // console: an unfinished character, held for the next piece
    DWORD failed = 0;     // the first failure, for flush_out
};

Stream out_stream{STD_OUTPUT_HANDLE};
Stream err_stream{STD_ERROR_HANDLE};

// What errno says of a failed write, for callers that ask the C library.
int errno_of(DWORD err) {
    switch (err) {
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:  // wine's word for ERROR_NO_DATA
            return EPIPE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        default:
            return EIO;
    }
}

bool fail(Stream& s, DWORD err) {
    if (!s.failed) s.failed = err;
    SetLastError(err);
    errno = errno_of(err);
    return false;
}

HANDLE handle_of(Stream& s) {
    const HANDLE h = GetStdHandle(s.which);
    if (!s.probed) {
        // A console answers GetConsoleMode; NUL, pipes and files do not.
        DWORD mode;
        s.console = h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
        s.probed = true;
    }
    return h;
}

bool write_console(Stream& s, HANDLE h, std::string_view utf8) {
    const std::u16string text = host::utf8_to_utf16(utf8);
    for (size_t at = 0; at < text.size();) {
        size_t n = std::min(CONSOLE_CHUNK, text.size() - at);
        // A surrogate pair stays in one call.
        if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF) --n;
        DWORD done = 0;
        if (!WriteConsoleW(h, reinterpret_cast<const wchar_t*>(text.data() + at), DWORD(n), &done,
                           nullptr))
            return fail(s, GetLastError());
        if (done == 0) return fail(s, ERROR_WRITE_FAULT);
        at += done;
    }
    return true;
}

bool write_bytes(Stream& s, HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD done = 0;
        const DWORD n = DWORD(std::min(FILE_CHUNK, bytes.size()));
        if (!WriteFile(h, bytes.data(), n, &done, nullptr)) return fail(s, GetLastError());
        if (done == 0) return fail(s, ERROR_WRITE_FAULT);
        bytes.remove_prefix(done);
    }
    return true;
}

bool write_to(Stream& s, std::string_view text) {
    const HANDLE h = handle_of(s);
    if (!h || h == INVALID_HANDLE_VALUE) return fail(s, ERROR_INVALID_HANDLE);
    if (!s.console) return write_bytes(s, h, text);
    std::string all = std::move(s.pending);
    all.append(text);
    const size_t whole = host::utf8_whole_prefix(all);
    s.pending = all.substr(whole);
    all.resize(whole);
    return write_console(s, h, all);
}

// An unfinished character that nothing will complete now shows as U+FFFD.
bool finish_pending(Stream& s) {
    if (s.pending.empty()) return true;
    const std::string rest = std::move(s.pending);
    s.pending.clear();
    return write_console(s, GetStdHandle(s.which), rest);
}

}  // namespace

bool write_out(std::string_view text) {
    return write_to(out_stream, text);
}

bool write_err(std::string_view text) {
    return write_to(err_stream, text);
}

bool flush_out() {
    finish_pending(err_stream);
    if (!finish_pending(out_stream) || out_stream.failed)
        return fail(out_stream, out_stream.failed);
    // What went to a file has reached the system; FlushFileBuffers would wait
    // for the disk, which no other tool does for its output either.
    return true;
}

int output_error() {
    return int(out_stream.failed ? out_stream.failed : ERROR_WRITE_FAULT);
}

}  // namespace cli
