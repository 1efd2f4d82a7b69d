// A wait of the program's own, as a DOS program waits: counted delay loops on
// the PC's clock, shown before the wait begins.
#include "console/console.h"
#include "pc/pc.h"

namespace console {

void wait_ms(uint16_t ms) {
    pc::Machine& m = pc::machine();
    const uint64_t us = uint64_t(ms) * 1000;
    // Rounded up: the wait lasts at least what was asked.
    m.delay_loop(uint32_t((us * pc::TONE_UNIT_ITERATIONS + pc::TONE_UNIT_MICROSECONDS - 1) /
                          pc::TONE_UNIT_MICROSECONDS));
    // Paid now, so that the screen is shown while the program waits.
    m.pay_delay();
}

}  // namespace console
