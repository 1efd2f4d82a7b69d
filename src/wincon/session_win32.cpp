// The console session: checking standard input and output, the PC's own
// screen buffer made the active one and the console put back on every way
// out, the window's size, drawing only the cells that changed, and ending
// the program with its standard output shown.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/cp437.h"
#include "host/system_message.h"
#include "host/utf16.h"
#include "wincon/host_state_win32.h"

namespace wincon {

namespace {

constexpr wchar_t TITLE[] = L"bvqconfg";
constexpr DWORD TITLE_MAX = 32768;

// A fault must still put the console back: the session it restores.
LONG WINAPI on_fault(EXCEPTION_POINTERS*) {
    ConsoleHost::State::restore_at_exit();
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string error_text(const char* what) {
    return std::string(what) + ": " + host::windows_message(GetLastError());
}

}  // namespace

uint64_t monotonic_us() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return uint64_t(now.QuadPart / frequency.QuadPart * 1000000 +
                    now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

ConsoleHost::State* ConsoleHost::State::live = nullptr;

void ConsoleHost::State::restore_at_exit() {
    if (live) live->leave();
}

// --- entering and leaving ---------------------------------------------------------

bool ConsoleHost::State::enter(std::string& error) {
    screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE) {
        error = error_text("cannot create a console screen buffer");
        return false;
    }
    // Key events one by one, Ctrl+C among them; the window's size changes
    // reported. Quick Edit stays as the user set it.
    const DWORD in_mode =
        ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (saved_in_mode & ENABLE_QUICK_EDIT_MODE);
    if (!SetConsoleMode(in, in_mode)) {
        error = error_text("cannot set the console's input mode");
        CloseHandle(screen);
        screen = INVALID_HANDLE_VALUE;
        return false;
    }
    // No wrapping at the row's end; the bell still rings.
    SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT);
    if (!SetConsoleActiveScreenBuffer(screen)) {
        error = error_text("cannot show the console screen buffer");
        SetConsoleMode(in, saved_in_mode);
        CloseHandle(screen);
        screen = INVALID_HANDLE_VALUE;
        return false;
    }
    active = true;
    SetConsoleTitleW(TITLE);
    // A window smaller than the PC's screen grows to it where the console
    // allows; one that cannot keeps its size and folds or shows the notice.
    update_size();
    const COORD largest = GetLargestConsoleWindowSize(screen);
    if ((cols < pc::TEXT_COLUMNS || rows < pc::TEXT_ROWS) && largest.X >= pc::TEXT_COLUMNS &&
        largest.Y >= pc::TEXT_ROWS) {
        const COORD size{SHORT(std::max(cols, pc::TEXT_COLUMNS)),
                         SHORT(std::max(rows, pc::TEXT_ROWS))};
        const SMALL_RECT window{0, 0, SHORT(size.X - 1), SHORT(size.Y - 1)};
        if (SetConsoleScreenBufferSize(screen, size)) SetConsoleWindowInfo(screen, TRUE, &window);
        update_size();
    }
    return true;
}

void ConsoleHost::State::leave() {
    if (!active) return;
    active = false;
    SetConsoleActiveScreenBuffer(shown_before);
    SetConsoleMode(in, saved_in_mode);
    SetConsoleCursorInfo(shown_before, &saved_cursor);
    SetConsoleTitleW(saved_title.c_str());
    CloseHandle(screen);
    screen = INVALID_HANDLE_VALUE;
}

void ConsoleHost::State::update_size() {
    CONSOLE_SCREEN_BUFFER_INFO bi;
    if (!GetConsoleScreenBufferInfo(screen, &bi)) return;
    int wcols = bi.srWindow.Right - bi.srWindow.Left + 1;
    int wrows = bi.srWindow.Bottom - bi.srWindow.Top + 1;
    // A buffer larger than its window scrolls under the PC's screen: make it
    // the window's size, where the console lets it.
    if (bi.dwSize.X != wcols || bi.dwSize.Y != wrows) {
        const SMALL_RECT window{0, 0, SHORT(wcols - 1), SHORT(wrows - 1)};
        SetConsoleWindowInfo(screen, TRUE, &window);
        SetConsoleScreenBufferSize(screen, COORD{SHORT(wcols), SHORT(wrows)});
        if (GetConsoleScreenBufferInfo(screen, &bi)) {
            wcols = bi.srWindow.Right - bi.srWindow.Left + 1;
            wrows = bi.srWindow.Bottom - bi.srWindow.Top + 1;
        }
    }
    if (wcols != cols || wrows != rows) shown_valid = false;
    cols = wcols;
    rows = wrows;
    left = bi.srWindow.Left;
    top = bi.srWindow.Top;
}

void ConsoleHost::State::service_control() {
    const int status = control::pending();
    if (!status) return;
    leave();
    std::_Exit(status);
}

// --- drawing ------------------------------------------------------------------------

void ConsoleHost::State::draw(const pc::Machine& m) {
    if (!active) return;
    last_draw_us = monotonic_us();
    frame_owed = false;
    Frame next = compose_frame(m, rows, cols);
    const std::vector<Span> spans =
        shown_valid ? changed_spans(shown, next) : changed_spans(Frame{}, next);
    std::vector<CHAR_INFO> line;
    for (const Span& s : spans) {
        line.resize(size_t(s.last - s.first + 1));
        for (int c = s.first; c <= s.last; ++c) {
            const ConsoleCell& cell = next.at(s.row, c);
            line[size_t(c - s.first)].Char.UnicodeChar = wchar_t(cell.ch);
            line[size_t(c - s.first)].Attributes = cell.attributes;
        }
        SMALL_RECT to{SHORT(left + s.first), SHORT(top + s.row), SHORT(left + s.last),
                      SHORT(top + s.row)};
        WriteConsoleOutputW(screen, line.data(), COORD{SHORT(line.size()), 1}, COORD{0, 0}, &to);
    }
    if (next.cursor_row >= 0)
        SetConsoleCursorPosition(
            screen, COORD{SHORT(left + next.cursor_col), SHORT(top + next.cursor_row)});
    const CONSOLE_CURSOR_INFO ci{next.cursor.size, next.cursor.visible ? TRUE : FALSE};
    if (!cursor_known || ci.dwSize != cursor_set.dwSize || ci.bVisible != cursor_set.bVisible) {
        SetConsoleCursorInfo(screen, &ci);
        cursor_set = ci;
        cursor_known = true;
    }
    shown = std::move(next);
    shown_valid = true;
}

// --- the host's interface -------------------------------------------------------------

ConsoleHost::ConsoleHost() : state_(std::make_unique<State>()) {}

ConsoleHost::~ConsoleHost() {
    state_->leave();
    if (State::live == state_.get()) State::live = nullptr;
    if (state_->shown_before != INVALID_HANDLE_VALUE) CloseHandle(state_->shown_before);
}

bool ConsoleHost::open(std::string& error) {
    State& s = *state_;
    DWORD mode = 0;
    s.in = GetStdHandle(STD_INPUT_HANDLE);
    if (s.in == INVALID_HANDLE_VALUE || !s.in || !GetConsoleMode(s.in, &mode)) {
        error = "standard input is not a console";
        return false;
    }
    s.saved_in_mode = mode;
    s.out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (s.out == INVALID_HANDLE_VALUE || !s.out || !GetConsoleMode(s.out, &mode) ||
        !GetConsoleCursorInfo(s.out, &s.saved_cursor)) {
        error = "standard output is not a console";
        return false;
    }
    if (s.shown_before == INVALID_HANDLE_VALUE)
        s.shown_before = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
    if (s.shown_before == INVALID_HANDLE_VALUE) {
        error = error_text("cannot open the console's screen buffer");
        return false;
    }
    std::vector<wchar_t> title(TITLE_MAX);
    const DWORD n = GetConsoleTitleW(title.data(), TITLE_MAX);
    s.saved_title.assign(title.data(), n < TITLE_MAX ? n : 0);
    if (!control::install(error)) return false;
    static bool registered = false;
    if (!registered) {
        std::atexit(State::restore_at_exit);
        SetUnhandledExceptionFilter(on_fault);
        registered = true;
    }
    State::live = state_.get();
    s.sound_device = sound_device_present();
    if (!s.enter(error)) return false;
    s.opened = true;
    return true;
}

void ConsoleHost::present(const pc::Machine& m) {
    State& s = *state_;
    if (!s.active) return;
    s.service_control();
    // While keys pour in (a paste), at most one update a frame: the program
    // presents again soon, and wait_input draws what is owed should no key
    // come.
    DWORD waiting = 0;
    if (monotonic_us() - s.last_draw_us < MIN_FRAME_US &&
        GetNumberOfConsoleInputEvents(s.in, &waiting) && waiting > 0) {
        s.frame_owed = true;
        return;
    }
    s.draw(m);
}

[[noreturn]] void ConsoleHost::terminate(pc::Machine& m, int status) {
    state_->end(m, status);
}

[[noreturn]] void ConsoleHost::State::end(const pc::Machine& m, int status) {
    State& s = *this;
    // The program's own status stands, whatever event came meanwhile.
    if (s.active) {
        s.draw(m);
        s.leave();
    }
    if (s.opened) {
        const std::u16string text =
            host::utf8_to_utf16(host::transcript_text(m.transcript(), m.columns(), true));
        DWORD written = 0;
        if (!text.empty())
            WriteConsoleW(s.shown_before, reinterpret_cast<const wchar_t*>(text.data()), DWORD(text.size()),
                          &written, nullptr);
    }
    std::exit(status);
}

}  // namespace wincon
