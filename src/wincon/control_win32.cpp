// The console's control events. The handler runs on a thread of its own, so
// it acts on nothing itself: it notes the event and wakes the host, which
// puts the console back and ends the program where nothing is cut off (never
// inside a save). After the window closes, logoff or shutdown the system ends
// the process once the handler returns, so it waits instead.
#include <atomic>

#include "host/system_message.h"
#include "wincon/host_state_win32.h"

namespace wincon::control {

namespace {

std::atomic<int> pending_status{0};
HANDLE wake = nullptr;

BOOL WINAPI on_control(DWORD type) {
    int status = 0;
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            status = EXIT_INTERRUPT;
            break;
        case CTRL_CLOSE_EVENT:
            status = EXIT_CLOSED;
            break;
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            status = EXIT_SHUTDOWN;
            break;
        default:
            return FALSE;
    }
    note(status);
    if (status != EXIT_INTERRUPT) {
        // The host ends the process; until then the system must not.
        for (;;) Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

bool install(std::string& error) {
    if (!wake) wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wake) {
        error = "cannot create an event: " + host::windows_message(GetLastError());
        return false;
    }
    if (!SetConsoleCtrlHandler(on_control, TRUE)) {
        error = "cannot handle the console's control events: " +
                host::windows_message(GetLastError());
        return false;
    }
    return true;
}

HANDLE wake_event() {
    return wake;
}

int pending() {
    return pending_status.load();
}

void note(int status) {
    int none = 0;
    pending_status.compare_exchange_strong(none, status);
    if (wake) SetEvent(wake);
}

}  // namespace wincon::control
