// --load's file on Windows: a file opened by its UTF-16 name, standard input
// as the bytes of a pipe or a file, or, from a console, as the characters
// typed (ReadConsoleW), whatever the console's code page.
#include <windows.h>

#include "cli/input.h"
#include "host/utf16.h"

namespace cli {

namespace {

constexpr DWORD CHUNK = 65536;
constexpr char16_t CTRL_Z = 0x1A;

InputResult read_handle(HANDLE h, std::string& bytes) {
    static char buf[CHUNK];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, CHUNK, &got, nullptr)) {
            const DWORD err = GetLastError();
            // A pipe whose writer has closed it has ended.
            if (err == ERROR_BROKEN_PIPE) return {};
            return {InputStatus::CANNOT_READ, int(err)};
        }
        if (got == 0) return {};
        if (bytes.size() + got > INPUT_LIMIT) return {InputStatus::TOO_LONG, 0};
        bytes.append(buf, got);
    }
}

// What is typed at the console up to a Ctrl+Z, as cmd's own programs read it.
InputResult read_console(HANDLE h, std::string& bytes) {
    std::u16string typed;
    static char16_t buf[CHUNK / 2];
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(h, buf, DWORD(CHUNK / 2), &got, nullptr))
            return {InputStatus::CANNOT_READ, int(GetLastError())};
        const std::u16string_view part(buf, got);
        const size_t end = part.find(CTRL_Z);
        typed.append(part.substr(0, end));
        if (got == 0 || end != std::u16string_view::npos) break;
        if (typed.size() > INPUT_LIMIT) return {InputStatus::TOO_LONG, 0};
    }
    bytes = host::utf16_to_utf8(typed);
    if (bytes.size() > INPUT_LIMIT) return {InputStatus::TOO_LONG, 0};
    return {};
}

}  // namespace

InputResult read_input(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (path == "-") {
        const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
        if (!h || h == INVALID_HANDLE_VALUE)
            return {InputStatus::CANNOT_OPEN, ERROR_INVALID_HANDLE};
        DWORD mode;
        return GetConsoleMode(h, &mode) ? read_console(h, bytes) : read_handle(h, bytes);
    }
    const std::u16string name = host::utf8_to_utf16(path);
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {InputStatus::CANNOT_OPEN, int(GetLastError())};
    const InputResult result = read_handle(h, bytes);
    CloseHandle(h);
    return result;
}

}  // namespace cli
