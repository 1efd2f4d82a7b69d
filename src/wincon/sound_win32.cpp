// Time and sound: delay loops slept on the control events' wake-up, the
// speaker's notes played as real tones during the sleeps that pay their time
// where a sound device can play them, the console's bell otherwise.
#include "wincon/host_state_win32.h"

// After windows.h, which it builds on.
#include <mmsystem.h>

namespace wincon {

namespace {
// The frequencies Beep plays.
constexpr uint32_t BEEP_LOWEST = 37, BEEP_HIGHEST = 32767;
}  // namespace

bool sound_device_present() {
    return waveOutGetNumDevs() > 0;
}

void ConsoleHost::sleep(pc::Machine& m, uint64_t us) {
    State& s = *state_;
    present(m);
    const uint64_t pc_end = m.now_us(), pc_start = pc_end > us ? pc_end - us : 0;
    const uint64_t start = monotonic_us(), end = start + us;
    if (s.sound_device) {
        // Each note when its time comes; Beep returns once it has sounded.
        for (const Note& n : s.sound.take(pc_start, pc_end)) {
            const uint64_t at = start + (n.start_us - pc_start), length = n.end_us - n.start_us;
            const uint64_t now = monotonic_us();
            if (at > now) Sleep(DWORD((at - now) / 1000));
            if (length >= SHORTEST_NOTE_US && n.frequency >= BEEP_LOWEST &&
                n.frequency <= BEEP_HIGHEST && monotonic_us() + length <= end + 1000)
                Beep(n.frequency, DWORD(length / 1000));
        }
    }
    for (;;) {
        const uint64_t now = monotonic_us();
        if (now >= end) return;
        if (WaitForSingleObject(control::wake_event(), DWORD((end - now + 999) / 1000)) ==
            WAIT_OBJECT_0)
            s.service_control();
    }
}

void ConsoleHost::speaker(const pc::Machine& m, const pc::SpeakerEvent& e) {
    State& s = *state_;
    if (!s.active) return;
    if (s.sound_device) {
        s.sound.event(e);
        return;
    }
    if (!s.sound.rings_bell(e)) return;
    s.draw(m);
    DWORD written = 0;
    WriteConsoleW(s.screen, L"\a", 1, &written, nullptr);
}

}  // namespace wincon
