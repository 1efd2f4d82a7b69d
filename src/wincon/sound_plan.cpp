// Speaker events collected into notes, handed out for the sleeps that pay
// their time.
#include "wincon/sound_plan.h"

#include <algorithm>

namespace wincon {

namespace {
constexpr uint64_t OPEN = UINT64_MAX;  // a tone still sounding
}

void SoundPlan::event(const pc::SpeakerEvent& e) {
    switch (e.kind) {
        case pc::SpeakerEvent::TONE_ON:
            in_click_ = false;
            tone_on_ = true;
            notes_.push_back({e.frequency, e.at_us, OPEN});
            break;
        case pc::SpeakerEvent::TONE_OFF:
            if (tone_on_ && !notes_.empty()) notes_.back().end_us = e.at_us;
            tone_on_ = false;
            break;
        case pc::SpeakerEvent::PULSE: {
            const bool same_click = in_click_ && !notes_.empty() && e.at_us >= last_pulse_us_ &&
                                    e.at_us - last_pulse_us_ <= CLICK_GAP_US;
            if (!same_click) {
                // One pulse alone is a click of unknown pitch: it lasts until the next.
                notes_.push_back({0, e.at_us, e.at_us});
                in_click_ = true;
            } else {
                Note& n = notes_.back();
                const uint64_t period = e.at_us - last_pulse_us_;
                if (period > 0) n.frequency = uint32_t(1000000 / period);
                // The speaker line falls half a period after the last pulse.
                n.end_us = e.at_us + period / 2;
            }
            last_pulse_us_ = e.at_us;
            break;
        }
    }
}

std::vector<Note> SoundPlan::take(uint64_t from_us, uint64_t to_us) {
    std::vector<Note> out;
    std::vector<Note> kept;
    for (const Note& n : notes_) {
        const uint64_t start = std::max(n.start_us, from_us), end = std::min(n.end_us, to_us);
        if (end > start && n.frequency > 0) out.push_back({n.frequency, start, end});
        // A sounding tone or a click whose pulses may still come stays.
        const bool last = &n == &notes_.back();
        if (n.end_us > to_us || (last && (tone_on_ || in_click_))) kept.push_back(n);
    }
    notes_ = kept;
    return out;
}

bool SoundPlan::rings_bell(const pc::SpeakerEvent& e) {
    if (e.kind == pc::SpeakerEvent::TONE_OFF) return false;
    if (e.kind == pc::SpeakerEvent::PULSE && bell_rung_ && e.at_us >= bell_us_ &&
        e.at_us - bell_us_ < CLICK_LENGTH_US)
        return false;
    bell_rung_ = true;
    bell_us_ = e.at_us;
    return true;
}

}  // namespace wincon
