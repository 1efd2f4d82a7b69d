// The console window of a program started on its own, held open at the end
// until a key is pressed, with a line saying so.
#include <cstdlib>
#include <string>

#include "host/utf16.h"
#include "wincon/host_state_win32.h"
#include "wincon/key_events.h"
#include "wincon/lone_window.h"

namespace wincon {

namespace {

bool is_console(HANDLE h) {
    DWORD mode;
    return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

ConsoleCompany company() {
    ConsoleCompany c;
    DWORD ids[2];
    c.processes = unsigned(GetConsoleProcessList(ids, 2));
    // Wine in a terminal has a window too, never shown.
    const HWND window = GetConsoleWindow();
    c.window_shown = window && IsWindowVisible(window);
    c.input_console = is_console(GetStdHandle(STD_INPUT_HANDLE));
    c.output_console = is_console(GetStdHandle(STD_OUTPUT_HANDLE));
    return c;
}

// Until a key that types or moves something is pressed: releases, a
// modifier or a lock key alone do not count. False when the console fails.
bool wait_for_key(HANDLE in) {
    const HANDLE wake = control::wake_event();
    const HANDLE handles[2] = {in, wake};
    for (;;) {
        // The window closed meanwhile: the form's handler waits for the end.
        if (const int status = control::pending()) std::_Exit(status);
        if (WaitForMultipleObjects(wake ? 2 : 1, handles, FALSE, INFINITE) == WAIT_FAILED)
            return false;
        INPUT_RECORD r;
        DWORD got = 0;
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(in, &waiting)) return false;
        if (waiting == 0) continue;
        if (!ReadConsoleInputW(in, &r, 1, &got)) return false;
        if (got == 1 && r.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
            const KeyRecord key{k.bKeyDown != FALSE, k.wRepeatCount, k.wVirtualKeyCode,
                                k.wVirtualScanCode, char16_t(k.uChar.UnicodeChar),
                                k.dwControlKeyState};
            if (pc_key(key).code != 0) return true;
        }
    }
}

}  // namespace

void hold_lone_window() {
    if (!holds_window_at_exit(company())) return;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD saved_mode = 0;
    GetConsoleMode(in, &saved_mode);
    // Every key as a key, Ctrl+C among them; none typed before counts.
    SetConsoleMode(in, ENABLE_EXTENDED_FLAGS | (saved_mode & ENABLE_QUICK_EDIT_MODE));
    FlushConsoleInputBuffer(in);
    // On a line of its own, a blank one between it and what the program said.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    const COORD at = info.dwCursorPosition;
    const std::u16string prompt = host::utf8_to_utf16(std::string(at.X ? "\r\n" : "") +
                                                      (at.X || at.Y ? "\r\n" : "") + CLOSE_PROMPT);
    DWORD written = 0;
    WriteConsoleW(out, reinterpret_cast<const wchar_t*>(prompt.data()), DWORD(prompt.size()),
                  &written, nullptr);
    wait_for_key(in);
    SetConsoleMode(in, saved_mode);
}

}  // namespace wincon
