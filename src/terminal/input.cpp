// Waiting for the user: keys read from the terminal and decoded for the PC,
// the lock states when they change, and sleeping through delay loops and
// sounds. Where the system tells the lock states is a file of each platform's
// (console_locks_linux.cpp, console_locks_portable.cpp).
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "terminal/host_state.h"
#include "terminal/signals.h"

namespace terminal {

namespace {

constexpr uint16_t ESC = 0x1B;
constexpr uint16_t CTRL_C = 0x03;

int poll_ms(int64_t us) {
    if (us < 0) return -1;
    const int64_t ms = (us + 999) / 1000;
    return ms > 60000 ? 60000 : int(ms);
}

}  // namespace

// --- waiting for keys ------------------------------------------------------------------

int TerminalHost::State::wait_ms(uint64_t now, uint64_t next_lock_poll) const {
    int64_t wait = -1;
    auto sooner = [&](uint64_t at) {
        const int64_t left = at > now ? int64_t(at - now) : 0;
        if (wait < 0 || left < wait) wait = left;
    };
    if (decoder.pending()) sooner(esc_deadline);
    if (lock_source != LockSource::NONE) sooner(next_lock_poll);
    if (frame_owed) sooner(last_draw_us + MIN_FRAME_US);
    return poll_ms(wait);
}

bool TerminalHost::State::read_keys(std::vector<Decoded>& keys) {
    char buf[4096];
    const ssize_t n = ::read(in_fd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) hang_up();
    if (n <= 0) return false;
    // A terminal that never answers the query: its replies are no longer awaited.
    if (kitty.awaiting() && monotonic_us() >= reply_deadline) {
        kitty.stop_awaiting();
        decoder.allow_strings(false);
    }
    decoder.feed(std::string_view(buf, size_t(n)), keys);
    esc_deadline = monotonic_us() + uint64_t(esc_timeout_us);
    return true;
}

bool TerminalHost::State::deliver(pc::Machine& m, const std::vector<Decoded>& keys) {
    bool changed = false;
    bool dropped = false;
    for (const Decoded& d : keys) {
        if (d.kind == Kind::REPLY) {
            kitty_reply(d.reply);
            continue;
        }
        if (d.locks && kitty.pushed()) {
            m.set_locks(*d.locks);
            changed = true;
        }
        if (d.kind != Kind::KEY) continue;
        if (kitty.raise_signal_key(d.key)) {
            if (service_signals(&m)) return true;
            continue;
        }
        if (!too_small(m)) {
            m.press_key(d.key);
            changed = true;
            continue;
        }
        // Nobody can see what a key would do behind the notice: only the two
        // that end the program act, every other is dropped with a click.
        if (d.key == ESC) end(m, EXIT_QUIT);
        if (d.key == CTRL_C) {
            raise(SIGINT);
            if (service_signals(&m)) return true;
            continue;
        }
        dropped = true;
    }
    if (dropped) write(screen.bell());
    return changed;
}

void TerminalHost::State::draw_if_owed(const pc::Machine& m, uint64_t now) {
    if (frame_owed && now >= last_draw_us + MIN_FRAME_US) draw(m);
}

void TerminalHost::wait_input(pc::Machine& m) {
    State& s = *state_;
    if (!s.active) return;
    if (s.service_signals(&m)) return;
    if (s.poll_locks(m)) return;
    uint64_t next_lock_poll = monotonic_us() + LOCK_POLL_US;
    std::vector<Decoded> keys;
    // Until anything changes for the PC: a key, a lock, a resize or a resume.
    for (;;) {
        pollfd fds[2] = {{s.in_fd, POLLIN, 0}, {signals::wake_fd(), POLLIN, 0}};
        const int ready = poll(fds, 2, s.wait_ms(monotonic_us(), next_lock_poll));
        if (ready < 0 && errno != EINTR) s.hang_up();
        if (ready > 0 && (fds[1].revents & POLLIN)) signals::drain();
        if (s.service_signals(&m)) return;

        keys.clear();
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            s.read_keys(keys);
        } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            s.hang_up();
        }
        const uint64_t now = monotonic_us();
        if (s.decoder.pending() && now >= s.esc_deadline) s.decoder.flush(keys);
        s.draw_if_owed(m, now);
        bool changed = s.deliver(m, keys);
        if (s.lock_source != LockSource::NONE && now >= next_lock_poll) {
            next_lock_poll = now + LOCK_POLL_US;
            changed = s.poll_locks(m) || changed;
        }
        if (changed) return;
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
        pollfd fd = {signals::wake_fd(), POLLIN, 0};
        if (poll(&fd, 1, poll_ms(int64_t(end - now))) > 0 && (fd.revents & POLLIN))
            signals::drain();
        if (s.active) s.service_signals(&m);
    }
}

void TerminalHost::speaker(const pc::Machine& m, const pc::SpeakerEvent& e) {
    State& s = *state_;
    if (!s.active || e.kind == pc::SpeakerEvent::TONE_OFF) return;
    // A click moves the speaker dozens of times; one bell stands for them all.
    if (e.kind == pc::SpeakerEvent::PULSE && s.bell_rung && e.at_us >= s.bell_pc_us &&
        e.at_us - s.bell_pc_us < CLICK_LENGTH_US)
        return;
    s.bell_rung = true;
    s.bell_pc_us = e.at_us;
    s.draw(m);
    s.write(s.screen.bell());
}

}  // namespace terminal
