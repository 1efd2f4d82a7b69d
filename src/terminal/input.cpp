// Waiting for the user: keys read from the terminal and decoded for the PC,
// lock states where the system tells them, and sleeping through delay loops.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#ifdef __linux__
#include <linux/kd.h>
#endif

#include "terminal/host_state.h"

namespace terminal {

namespace {

enum LockSource { NO_LOCKS = 0, KEYBOARD_FLAGS = 1, KEYBOARD_LEDS = 2 };

constexpr uint16_t CTRL_C = 0x03;
constexpr uint16_t CTRL_Z = 0x1A;

int poll_ms(int64_t us) {
    if (us < 0) return -1;
    const int64_t ms = (us + 999) / 1000;
    return ms > 60000 ? 60000 : int(ms);
}

}  // namespace

// --- lock states ---------------------------------------------------------------------

void TerminalHost::State::probe_locks() {
    lock_source = NO_LOCKS;
#ifdef __linux__
    // Only the Linux console answers these; anywhere else the locks stay off.
    char flags = 0;
    if (ioctl(in_fd, KDGKBLED, &flags) == 0)
        lock_source = KEYBOARD_FLAGS;
    else if (ioctl(in_fd, KDGETLED, &flags) == 0)
        lock_source = KEYBOARD_LEDS;
#endif
}

bool TerminalHost::State::poll_locks(pc::Machine& m) {
    if (lock_source == NO_LOCKS) return false;
    int locks = 0;
#ifdef __linux__
    char flags = 0;
    if (ioctl(in_fd, lock_source == KEYBOARD_FLAGS ? KDGKBLED : KDGETLED, &flags) != 0)
        return false;
    // The keyboard flags and the LEDs use the same three bits.
    locks = ((flags & K_CAPSLOCK) ? pc::SHIFT_CAPS : 0) |
            ((flags & K_NUMLOCK) ? pc::SHIFT_NUM : 0) |
            ((flags & K_SCROLLLOCK) ? pc::SHIFT_SCROLL : 0);
#endif
    if (locks == last_locks) return false;
    last_locks = locks;
    m.set_locks(uint8_t(locks));
    return true;
}

// --- waiting for keys ------------------------------------------------------------------

void TerminalHost::wait_input(pc::Machine& m, int64_t timeout_us) {
    State& s = *state_;
    if (!s.active) return;
    if (s.service_signals(&m)) return;
    if (!s.held_keys.empty() && !s.too_small(m)) {
        for (uint16_t k : s.held_keys) m.press_key(k);
        s.held_keys.clear();
        return;
    }
    if (s.poll_locks(m)) return;
    const uint64_t start = monotonic_us();
    uint64_t esc_deadline = start + uint64_t(s.esc_timeout_us);
    uint64_t next_lock_poll = start + LOCK_POLL_US;
    std::vector<Decoded> keys;
    char buf[4096];
    for (;;) {
        const uint64_t now = monotonic_us();
        bool forever = timeout_us < 0;
        int64_t wait = forever ? 0 : int64_t(start + uint64_t(timeout_us)) - int64_t(now);
        auto sooner = [&](uint64_t at) {
            const int64_t left = int64_t(at) - int64_t(now);
            if (forever || left < wait) wait = left;
            forever = false;
        };
        if (s.decoder.pending()) sooner(esc_deadline);
        if (s.lock_source != 0) sooner(next_lock_poll);
        if (s.frame_owed) sooner(s.last_draw_us + MIN_FRAME_US);
        if (!forever && wait < 0) wait = 0;
        if (forever) wait = -1;

        pollfd fds[2] = {{s.in_fd, POLLIN, 0}, {signal_pipe(), POLLIN, 0}};
        const int ready = poll(fds, 2, poll_ms(wait));
        if (ready < 0 && errno != EINTR) s.hang_up();
        if (ready > 0 && (fds[1].revents & POLLIN)) drain_signal_pipe();
        if (s.service_signals(&m)) return;

        keys.clear();
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t n = read(s.in_fd, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) s.hang_up();
            if (n > 0) {
                s.decoder.feed(std::string_view(buf, size_t(n)), keys);
                esc_deadline = monotonic_us() + uint64_t(s.esc_timeout_us);
            }
        } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            s.hang_up();
        }
        const uint64_t after = monotonic_us();
        if (s.decoder.pending() && after >= esc_deadline) s.decoder.flush(keys);
        if (s.frame_owed && after >= s.last_draw_us + MIN_FRAME_US) s.draw(m);

        bool changed = false;
        for (const Decoded& d : keys) {
            if (d.kitty_flags >= 0 && !s.kitty) s.kitty_on();
            if (d.locks >= 0 && s.kitty_pushed) {
                m.set_locks(uint8_t(d.locks));
                changed = true;
            }
            // With every key reported, Ctrl+C and Ctrl+Z no longer raise their
            // signals in the terminal driver: do what those would have done.
            if (s.kitty_pushed && (d.key == CTRL_C || d.key == CTRL_Z)) {
                raise(d.key == CTRL_C ? SIGINT : SIGTSTP);
                if (s.service_signals(&m)) return;
                continue;
            }
            if (d.key != 0 && s.too_small(m)) {
                s.held_keys.push_back(d.key);  // acting on them unseen could save blind
            } else if (d.key != 0) {
                m.press_key(d.key);
                changed = true;
            }
        }
        if (s.lock_source != 0 && after >= next_lock_poll) {
            next_lock_poll = after + LOCK_POLL_US;
            changed = s.poll_locks(m) || changed;
        }
        if (changed) return;
        if (timeout_us >= 0 && after >= start + uint64_t(timeout_us) && !s.decoder.pending())
            return;
    }
}

// --- time and sound ----------------------------------------------------------------------

void TerminalHost::sleep(pc::Machine& m, uint64_t us) {
    State& s = *state_;
    present(m);
    const uint64_t end = monotonic_us() + us;
    for (;;) {
        const uint64_t now = monotonic_us();
        if (now >= end) return;
        pollfd fd = {signal_pipe(), POLLIN, 0};
        if (poll(&fd, 1, poll_ms(int64_t(end - now))) > 0 && (fd.revents & POLLIN))
            drain_signal_pipe();
        if (s.active) s.service_signals(&m);
    }
}

void TerminalHost::speaker(const pc::Machine& m, const pc::SpeakerEvent& e) {
    State& s = *state_;
    if (!s.active || e.kind == pc::SpeakerEvent::TONE_OFF) return;
    // A click moves the speaker dozens of times; one bell stands for them all.
    const uint64_t now = monotonic_us();
    if (e.kind == pc::SpeakerEvent::PULSE) {
        const bool same_click = s.bell_rung && now - s.last_pulse_us < CLICK_PAUSE_US &&
                                e.at_us >= s.bell_pc_us && e.at_us - s.bell_pc_us < CLICK_LENGTH_US;
        s.last_pulse_us = now;
        if (same_click) return;
    }
    s.bell_rung = true;
    s.bell_pc_us = e.at_us;
    s.draw(m);
    s.write(s.screen.bell());
}

}  // namespace terminal
