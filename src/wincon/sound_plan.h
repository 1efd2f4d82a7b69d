// The PC's speaker as notes a console can play: a tone from the moment the
// timer drives the speaker to the moment it stops, a click from the pulses
// moved by hand, at the frequency their spacing gives. The notes wait for the
// sleep that pays the PC's time for them, so that playing them never holds
// the program up longer than the PC itself would.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/pc.h"

namespace wincon {

// A note in the PC's time.
struct Note {
    uint32_t frequency;
    uint64_t start_us, end_us;
    bool operator==(const Note&) const = default;
};

// Pulses further apart than this belong to two clicks.
constexpr uint64_t CLICK_GAP_US = 20000;
// A click moves the speaker for about 92 ms of the PC's clock: a pulse later
// than this after the bell's first starts the next bell.
constexpr uint64_t CLICK_LENGTH_US = 91000;
// Its pitch: the pulses come about 1.93 ms apart. The host's own click (a key
// the size notice drops) sounds the same.
constexpr uint32_t CLICK_FREQUENCY = 520;

class SoundPlan {
public:
    void event(const pc::SpeakerEvent& e);
    // The notes that sound while the PC's clock runs from from_us to to_us
    // (the stretch a sleep pays), in order and cut to that stretch; what ends
    // within it is then done with.
    std::vector<Note> take(uint64_t from_us, uint64_t to_us);
    // Where no note can be played, the bell stands for them: once for a tone,
    // once for a click, however many pulses it has.
    bool rings_bell(const pc::SpeakerEvent& e);

private:
    std::vector<Note> notes_;  // done, or the last still sounding
    bool tone_on_ = false;
    bool in_click_ = false;
    uint64_t last_pulse_us_ = 0;
    bool bell_rung_ = false;
    uint64_t bell_us_ = 0;
};

}  // namespace wincon
