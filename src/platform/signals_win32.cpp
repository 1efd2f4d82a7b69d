// The save's signal hold on Windows: a console control handler that waits
// while a save runs, then passes the event on.
#include <windows.h>

#include <algorithm>

#include "platform/file.h"

namespace platform {

namespace {

// Console control events come on a thread of their own. While a save holds
// them, the handler waits here; then it passes the event on.
SRWLOCK hold_lock = SRWLOCK_INIT;
CONDITION_VARIABLE hold_released = CONDITION_VARIABLE_INIT;
unsigned holds = 0;
bool handler_installed = false;

// The threads of the events that came during the hold, for the release to
// wait for. More at once than this are passed on without being waited for.
constexpr size_t HELD_EVENTS_MAX = 8;
HANDLE held_events[HELD_EVENTS_MAX];
size_t held_event_count = 0;

// How long the release waits for the handlers after ours to act on the held
// events. The system's own handler ends the program at once, as a blocked
// signal does when it is let in; a host's may take its time (after the
// window closes it waits for the program to end), and the program goes on.
constexpr DWORD PASS_ON_WAIT_MS = 500;

BOOL WINAPI wait_for_save(DWORD) {
    AcquireSRWLockExclusive(&hold_lock);
    if (holds > 0 && held_event_count < HELD_EVENTS_MAX) {
        HANDLE self;
        if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                            SYNCHRONIZE, FALSE, 0))
            held_events[held_event_count++] = self;
    }
    while (holds > 0) SleepConditionVariableSRW(&hold_released, &hold_lock, INFINITE, 0);
    ReleaseSRWLockExclusive(&hold_lock);
    // On to the handler installed before ours (the host's), or the system's,
    // which ends the program.
    return FALSE;
}

}  // namespace

// What the hold found: how many holds there were before it.
struct SignalState {
    unsigned holds_before;
};

SignalState* hold_signals() {
    AcquireSRWLockExclusive(&hold_lock);
    // Handlers run newest first: installed at the first save, ours comes
    // before the host's, which it installed at its start.
    if (!handler_installed) handler_installed = SetConsoleCtrlHandler(wait_for_save, TRUE);
    SignalState* state = new SignalState{holds};
    ++holds;
    ReleaseSRWLockExclusive(&hold_lock);
    return state;
}

void release_signals(SignalState* state) {
    if (!state) return;
    AcquireSRWLockExclusive(&hold_lock);
    holds = state->holds_before;
    HANDLE passed_on[HELD_EVENTS_MAX];
    size_t count = 0;
    if (holds == 0) {
        count = held_event_count;
        std::copy(held_events, held_events + count, passed_on);
        held_event_count = 0;
    }
    ReleaseSRWLockExclusive(&hold_lock);
    WakeAllConditionVariable(&hold_released);
    delete state;
    // An event held back acts now, before the program goes on, as a signal
    // let in by the mask does: its thread ends once every handler has had it.
    if (count > 0) WaitForMultipleObjects(DWORD(count), passed_on, TRUE, PASS_ON_WAIT_MS);
    for (size_t i = 0; i < count; ++i) CloseHandle(passed_on[i]);
}

}  // namespace platform
