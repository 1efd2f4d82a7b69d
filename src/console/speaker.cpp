// The speaker: a note from timer channel 2 and a click driven on port 61h,
// each blocking its caller for the whole sound in counted delay loops.
#include "console/console.h"
#include "pc/pc.h"

namespace console {

namespace {
constexpr uint32_t TONE_UNIT = pc::TONE_UNIT_ITERATIONS;
constexpr uint32_t CLICK_HALF_PULSE = 288;
constexpr int CLICK_PULSES = 48;
}  // namespace

void tone(int16_t frequency, uint16_t duration) {
    if (frequency < 20 || frequency > 20000) return;
    pc::Machine& m = pc::machine();
    const uint16_t divisor = uint16_t(pc::PIT_CLOCK_HZ / uint32_t(frequency));
    m.outp(0x43, 0xB6);
    m.outp(0x42, uint8_t(divisor & 0xFF));
    m.outp(0x42, uint8_t(divisor >> 8));
    const uint8_t v = m.inp(0x61);
    m.outp(0x61, uint8_t(v | 0x03));
    const uint16_t units = duration == 0 ? 1 : duration;
    for (uint16_t i = 0; i < units; ++i) m.delay_loop(TONE_UNIT);
    m.outp(0x61, v);
}

int16_t click() {
    pc::Machine& m = pc::machine();
    const uint8_t v = m.inp(0x61);
    for (int i = 0; i < CLICK_PULSES; ++i) {
        m.outp(0x61, uint8_t(v & 0xFC));
        m.delay_loop(CLICK_HALF_PULSE);
        m.outp(0x61, uint8_t((v & 0xFC) | 0x02));
        m.delay_loop(CLICK_HALF_PULSE);
    }
    m.outp(0x61, v);
    return 0;
}

}  // namespace console
