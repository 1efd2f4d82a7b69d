// A host for tests: keys and lock changes come from a script, time is a
// virtual clock, sounds are recorded, and ending the program throws.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"

namespace support {

// Thrown by terminate(): the program ended with this status.
struct ProgramExit {
    int status;
};

// Thrown when the program waits for input and the script has nothing left:
// the test fails at once instead of hanging.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the key script ran dry while the program waited") {}
};

class ScriptedHost : public pc::Host {
public:
    // --- the script, consumed one event per wait for input ----------------
    ScriptedHost& key(uint16_t keycode);
    ScriptedHost& keys(std::initializer_list<uint16_t> keycodes);
    ScriptedHost& text(std::string_view chars);  // each byte as a character key
    ScriptedHost& locks(uint8_t lock_bits);      // Caps, Num, Scroll Lock now stand so
    // Run f when the script reaches this point (before the next event).
    ScriptedHost& then(std::function<void(pc::Machine&)> f);
    size_t pending() const { return script_.size(); }

    // --- what the program did ----------------------------------------------
    std::vector<pc::SpeakerEvent> sounds;
    uint64_t clock_us = 0;  // virtual time slept
    int presents = 0;
    int waits = 0;
    int tones() const;   // notes started
    int clicks() const;  // 48 speaker pulses make one click

    void present(const pc::Machine& m) override;
    void wait_input(pc::Machine& m) override;
    void speaker(const pc::Machine& m, const pc::SpeakerEvent& e) override;
    void sleep(pc::Machine& m, uint64_t us) override;
    [[noreturn]] void terminate(pc::Machine& m, int status) override;

private:
    struct Event {
        enum Kind { KEY, LOCKS, CALL } kind;
        uint16_t value;
        std::function<void(pc::Machine&)> call;
    };
    std::deque<Event> script_;
};

// The PC's screen as tests read it (rows and columns from 1).
std::string row_text(int row);   // the row's characters, one byte per cell
std::string row_attrs(int row);  // the row's attribute bytes
uint8_t char_at(int row, int col);
uint8_t attr_at(int row, int col);
std::string trimmed(const std::string& s);  // without trailing blanks
struct Cursor {
    int row, col;
    bool operator==(const Cursor&) const = default;
};
Cursor cursor();  // from 1

}  // namespace support
