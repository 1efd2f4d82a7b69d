// A console with a history, as cmd leaves it, for the end-to-end tests under
// wine: this program writes numbered lines, runs bvqconfg.exe in the same
// console as cmd runs a command (living on through its Ctrl+C), writes more
// after it, a line longer than the window among them, and then writes down
// what the console holds.
//   console_stage.exe OUTFILE PROGRAM [ARGS...]
// OUTFILE gets "status N", "buffer COLS ROWS", "window LEFT TOP RIGHT BOTTOM",
// "cursor COL ROW", "mode MODE" (the output's), then "row N TEXT" for each row
// of the buffer down to the cursor's, in UTF-8 without trailing blanks.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int LINES_BEFORE = 12;

void say(const std::wstring& text) {
    DWORD done = 0;
    WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &done,
                  nullptr);
}

BOOL WINAPI live_on(DWORD type) {
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// An argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, L'\\');
    return q + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    for (int i = 1; i <= LINES_BEFORE; ++i) say(L"before " + std::to_wstring(i) + L"\r\n");
    SetConsoleCtrlHandler(live_on, TRUE);

    std::wstring command;
    for (int i = 2; i < argc; ++i) command += (i > 2 ? L" " : L"") + quoted(argv[i]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return 3;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    say(L"after, status " + std::to_wstring(status) + L"\r\n");
    say(L"long " + std::wstring(120, L'w') + L" end\r\n");
    say(L"last\r\n");

    const HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    DWORD mode = 0;
    if (!GetConsoleScreenBufferInfo(out, &info) || !GetConsoleMode(out, &mode)) return 4;
    std::FILE* f = _wfopen(argv[1], L"wb");
    if (!f) return 5;
    std::fprintf(f, "status %lu\n", status);
    std::fprintf(f, "buffer %d %d\n", info.dwSize.X, info.dwSize.Y);
    std::fprintf(f, "window %d %d %d %d\n", info.srWindow.Left, info.srWindow.Top,
                 info.srWindow.Right, info.srWindow.Bottom);
    std::fprintf(f, "cursor %d %d\n", info.dwCursorPosition.X, info.dwCursorPosition.Y);
    std::fprintf(f, "mode %lu\n", mode);
    std::vector<wchar_t> row(size_t(info.dwSize.X));
    for (SHORT r = 0; r <= info.dwCursorPosition.Y; ++r) {
        DWORD got = 0;
        ReadConsoleOutputCharacterW(out, row.data(), DWORD(row.size()), COORD{0, r}, &got);
        std::wstring text(row.data(), got);
        text.erase(text.find_last_not_of(L' ') + 1);
        std::fprintf(f, "row %d %s\n", r, utf8(text).c_str());
    }
    std::fclose(f);
    return int(status);
}
