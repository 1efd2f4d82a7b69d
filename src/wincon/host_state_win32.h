// The console session's state, shared by the host's Win32 source files: the
// handles and modes it found and puts back, the window's size, what the
// window shows, the lock states and the pacing of updates and sounds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "wincon/frame.h"
#include "wincon/sound_plan.h"
#include "wincon/wincon.h"

namespace wincon {

// Updates closer together than this are skipped while more input waits.
constexpr uint64_t MIN_FRAME_US = 16667;
// Notes shorter than this are not worth a call that plays them.
constexpr uint64_t SHORTEST_NOTE_US = 5000;

uint64_t monotonic_us();

// Whether the machine has a device that plays tones (sound_win32.cpp).
bool sound_device_present();

struct ConsoleHost::State {
    HANDLE in = INVALID_HANDLE_VALUE;      // standard input, the console's input
    HANDLE out = INVALID_HANDLE_VALUE;     // standard output, the screen buffer found
    // The screen buffer found, opened on CONOUT$ before ours is made: under
    // wine the standard output handle follows the active buffer, so only
    // this one leads back to the console's history and modes.
    HANDLE shown_before = INVALID_HANDLE_VALUE;
    HANDLE screen = INVALID_HANDLE_VALUE;  // the PC's own screen buffer
    DWORD saved_in_mode = 0;
    CONSOLE_CURSOR_INFO saved_cursor{};
    std::wstring saved_title;
    bool opened = false;  // open() succeeded
    bool active = false;  // the PC's screen buffer is the console's

    // The window, and where it stands in the screen buffer.
    int rows = pc::TEXT_ROWS, cols = pc::TEXT_COLUMNS;
    int left = 0, top = 0;
    // What the window shows; invalid after a resize.
    Frame shown;
    bool shown_valid = false;
    CONSOLE_CURSOR_INFO cursor_set{};
    bool cursor_known = false;
    uint64_t last_draw_us = 0;
    bool frame_owed = false;

    int last_locks = -1;

    bool sound_device = false;
    SoundPlan sound;

    // Entering and leaving the PC's screen buffer (session_win32.cpp).
    bool enter(std::string& error);
    void leave();
    void update_size();
    void draw(const pc::Machine& m);
    bool too_small() const { return shown_valid && shown.notice; }
    // Act on a control event or Ctrl+C: put the console back and end the
    // program with the event's status. A save holds the events back before
    // they reach the host's handler, so none is noted while one runs.
    void service_control();
    // Put the console back and end with the program's transcript shown.
    [[noreturn]] void end(const pc::Machine& m, int status);

    // Waiting for input (input_win32.cpp).
    bool read_locks_now(pc::Machine& m);
    // Hand what the console sent to the PC, or while the notice shows act on
    // it there; true when anything changed for the PC.
    bool deliver(pc::Machine& m, const INPUT_RECORD* records, DWORD count);
    // The click for keys the notice drops: a tone where the PC's sound
    // plays, the console's bell otherwise.
    void click();

    // The session every way out restores (atexit, a fault, a control event).
    static State* live;
    static void restore_at_exit();
};

// The console's control events: Ctrl+C, Ctrl+Break, the window closed,
// logoff and shutdown (control_win32.cpp). The handler only notes the event
// and wakes the host, which ends the program when it next runs; for the
// events after which the system ends the process itself, the handler waits
// for that.
namespace control {
bool install(std::string& error);
// Signalled while an event waits to be acted on.
HANDLE wake_event();
// The exit status of the first event that arrived, 0 when none did.
int pending();
// Note an event from the host's own thread (Ctrl+C read as a key).
void note(int status);
}  // namespace control

}  // namespace wincon
