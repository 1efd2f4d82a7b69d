// The terminal session's state, shared by the host's source files: the saved
// terminal settings, the screen, the key decoder, the lock states and the
// pacing of updates and bells.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/kitty_keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace terminal {

// How long a lone Esc waits for the rest of a sequence, unless ESCDELAY (in
// milliseconds) says otherwise: long enough for a sequence split in transit,
// short enough that Esc still feels immediate.
constexpr int64_t ESC_TIMEOUT_US = 100000;
constexpr int64_t ESC_TIMEOUT_MAX_US = 10000000;
// ESCDELAY's value in microseconds, or the default when it is unset or not a number.
int64_t esc_timeout_us(const char* escdelay);
// How long the replies to the host's queries are awaited at most.
constexpr uint64_t REPLY_WAIT_US = 2000000;
// How often lock states are read where they can only be polled.
constexpr int64_t LOCK_POLL_US = 100000;
// A click moves the speaker for about 92 ms of the PC's clock (its pulses
// 1.9 ms apart): a pulse later than this after the bell's first starts the
// next click, however soon it follows in real time (a paste).
constexpr uint64_t CLICK_LENGTH_US = 91000;
// Updates closer together than this are skipped while more input waits.
constexpr uint64_t MIN_FRAME_US = 16667;
// Exit status when the terminal goes away: SIGHUP's.
constexpr int EXIT_HANGUP = 129;
// Exit status of Esc at the size notice: Esc's on the form, nothing written.
constexpr int EXIT_QUIT = 0;

uint64_t monotonic_us();

// Where the lock states come from when no key report carries them.
enum class LockSource { NONE, KEYBOARD_FLAGS, KEYBOARD_LEDS };

struct TerminalHost::State {
    Screen screen;
    KeyDecoder decoder;
    kitty::Keyboard kitty;
    int in_fd = 0, out_fd = 1;
    bool utf8 = false;
    bool vte = false;     // a VTE terminal, which keeps F10 for its menu
    bool opened = false;  // open() succeeded
    bool active = false;  // the terminal is in full-screen mode
    bool gone = false;    // the terminal went away: write nothing more
    bool ending = false;  // the program is ending with a status of its own
    termios saved{};
    int rows = 24, cols = 80;
    LockSource lock_source = LockSource::NONE;
    int last_locks = -1;
    int64_t esc_timeout_us = ESC_TIMEOUT_US;
    uint64_t esc_deadline = 0;    // held bytes of a sequence are resolved then
    bool awaiting = false;        // the replies to the queries at the start are still to come
    uint64_t reply_deadline = 0;  // and are no longer awaited then
    bool bell_rung = false;
    uint64_t bell_pc_us = 0;  // the PC clock at the bell's first pulse
    std::string out;
    uint64_t last_draw_us = 0;
    bool frame_owed = false;  // an update was skipped and is still to be drawn

    bool too_small(const pc::Machine& m) { return !screen.shows(m, rows, cols); }

    // Full-screen mode and the terminal settings it needs, on and off. enter()
    // gives false with a reason, the terminal as it was, when the terminal
    // refuses the settings; leave() reports on standard error when it cannot
    // put them back.
    bool enter(std::string& error);
    void leave();
    void update_size();
    // A reply to one of the queries at the start: the kitty protocol's, the
    // cursor colour's, the device attributes'.
    void reply(const Decoded& d, const pc::Machine& m);
    // The replies are no longer awaited: they came, or their time is up.
    void stop_awaiting();
    // When bytes held for the rest of a sequence are resolved.
    uint64_t held_deadline() const;
    // Keep what a fault would have to write to put the terminal back.
    void arm_crash_restore();
    // Write everything, or end the program when the terminal is gone.
    void write(const std::string& bytes);
    void draw(const pc::Machine& m);
    // Act on signals that arrived. Returns true when the screen was redrawn
    // (a resize or a resume). Ends the program for the signals that end it.
    bool service_signals(const pc::Machine* m);
    [[noreturn]] void hang_up();
    // End the program with status: the screen left, the program's output shown.
    [[noreturn]] void end(const pc::Machine& m, int status);

    // The jobs of waiting for input (input.cpp).
    bool poll_locks(pc::Machine& m);
    void probe_locks();
    // How long poll may sleep before the first deadline (-1: until input).
    int wait_ms(uint64_t now, uint64_t next_lock_poll) const;
    // Read what the terminal sent; false when there was nothing.
    bool read_keys(std::vector<Decoded>& keys);
    // Hand the keys to the PC; true when anything changed for it.
    bool deliver(pc::Machine& m, const std::vector<Decoded>& keys);
    void draw_if_owed(const pc::Machine& m, uint64_t now);

    // The session every way out restores (atexit, as a last resort).
    static State* live;
    static void restore_at_exit();
};

}  // namespace terminal
