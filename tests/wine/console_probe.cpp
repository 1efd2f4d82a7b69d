// A look at bvqconfg.exe's console from outside, for the end-to-end tests
// under wine: the terminal wine draws the console in shows neither the
// cursor's height nor the attribute bytes as they are, so this program
// attaches to the console of the one bvqconfg.exe running and writes down
// what the console itself holds.
//   console_probe.exe OUTFILE
// OUTFILE gets "cursor VISIBLE SIZE COL ROW", "window COLS ROWS", then one
// line of hexadecimal attribute bytes for each row of the window.
#include <windows.h>

// After windows.h, which it builds on.
#include <tlhelp32.h>

#include <cstdio>
#include <vector>

namespace {

DWORD program_process() {
    DWORD pid = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snap, &entry); more; more = Process32NextW(snap, &entry))
        if (_wcsicmp(entry.szExeFile, L"bvqconfg.exe") == 0) pid = entry.th32ProcessID;
    CloseHandle(snap);
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const DWORD pid = program_process();
    if (!pid) return 3;
    FreeConsole();
    if (!AttachConsole(pid)) return 4;
    HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_CURSOR_INFO cursor;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleCursorInfo(out, &cursor) || !GetConsoleScreenBufferInfo(out, &info)) return 5;
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) return 6;
    const int cols = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    std::fprintf(f, "cursor %d %lu %d %d\n", cursor.bVisible ? 1 : 0, cursor.dwSize,
                 info.dwCursorPosition.X - info.srWindow.Left,
                 info.dwCursorPosition.Y - info.srWindow.Top);
    std::fprintf(f, "window %d %d\n", cols, rows);
    std::vector<WORD> attrs(size_t(cols > 0 ? cols : 0));
    for (int r = 0; r < rows && cols > 0; ++r) {
        DWORD got = 0;
        const COORD at{info.srWindow.Left, SHORT(info.srWindow.Top + r)};
        ReadConsoleOutputAttribute(out, attrs.data(), DWORD(cols), at, &got);
        for (DWORD c = 0; c < got; ++c) std::fprintf(f, "%02x", attrs[c] & 0xFF);
        std::fputc('\n', f);
    }
    std::fclose(f);
    return 0;
}
