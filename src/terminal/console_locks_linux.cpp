// The lock states on the Linux console, which alone answers its keyboard
// ioctls: the keyboard flags where the console has them, else its LEDs.
#include <linux/kd.h>
#include <sys/ioctl.h>

#include "terminal/host_state.h"

namespace terminal {

void TerminalHost::State::probe_locks() {
    lock_source = LockSource::NONE;
    // Anywhere but the Linux console both fail and the locks stay off.
    char flags = 0;
    if (ioctl(in_fd, KDGKBLED, &flags) == 0)
        lock_source = LockSource::KEYBOARD_FLAGS;
    else if (ioctl(in_fd, KDGETLED, &flags) == 0)
        lock_source = LockSource::KEYBOARD_LEDS;
}

bool TerminalHost::State::poll_locks(pc::Machine& m) {
    if (lock_source == LockSource::NONE) return false;
    char flags = 0;
    const unsigned long request = lock_source == LockSource::KEYBOARD_FLAGS ? KDGKBLED : KDGETLED;
    if (ioctl(in_fd, request, &flags) != 0) return false;
    // The keyboard flags and the LEDs use the same three bits.
    const int locks = ((flags & K_CAPSLOCK) ? pc::SHIFT_CAPS : 0) |
                      ((flags & K_NUMLOCK) ? pc::SHIFT_NUM : 0) |
                      ((flags & K_SCROLLLOCK) ? pc::SHIFT_SCROLL : 0);
    if (locks == last_locks) return false;
    last_locks = locks;
    m.set_locks(uint8_t(locks));
    return true;
}

}  // namespace terminal
