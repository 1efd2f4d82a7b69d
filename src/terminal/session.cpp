// The terminal session: checking the terminal, entering and leaving
// full-screen mode, acting on signals (end, suspend, resume, resize),
// presenting the screen, and ending the program with its standard output shown.
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cp437.h"
#include "host/pc_key_codes.h"
#include "terminal/host_state.h"
#include "terminal/signals.h"
#include "terminal/terminfo.h"

namespace terminal {

namespace {

// Every terminal answers the device attributes, after its answers to the
// queries before: that answer ends the wait for them.
constexpr const char* DEVICE_ATTRIBUTES_QUERY = "\x1b[0c";

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Set the terminal's modes and check that every one took: tcsetattr succeeds
// when any of them did. False with errno set (EINVAL when some did not take).
bool set_modes(int fd, const termios& t) {
    while (tcsetattr(fd, TCSADRAIN, &t) != 0)
        if (errno != EINTR) return false;
    termios now{};
    while (tcgetattr(fd, &now) != 0)
        if (errno != EINTR) return false;
    if (same_modes(now, t)) return true;
    errno = EINVAL;
    return false;
}

}  // namespace

int64_t esc_timeout_us(const char* escdelay) {
    if (!escdelay || !*escdelay) return ESC_TIMEOUT_US;
    int64_t ms = 0;
    for (const char* c = escdelay; *c; ++c) {
        if (*c < '0' || *c > '9') return ESC_TIMEOUT_US;
        ms = std::min<int64_t>(ms * 10 + (*c - '0'), ESC_TIMEOUT_MAX_US / 1000);
    }
    return ms * 1000;
}

uint64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

TerminalHost::State* TerminalHost::State::live = nullptr;

void TerminalHost::State::restore_at_exit() {
    if (live) live->leave();
}

// --- entering and leaving ---------------------------------------------------------

void TerminalHost::State::update_size() {
    winsize ws{};
    if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
        return;
    }
    const int l = terminfo::number("lines"), c = terminfo::number("cols");
    rows = l > 0 ? l : 24;
    cols = c > 0 ? c : 80;
}

bool TerminalHost::State::enter(std::string& error) {
    termios t = saved;
    // Keys one at a time, unechoed, CR as typed; Ctrl+C and Ctrl+Z still signal.
    // Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+\ are keys the PC program may want.
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;
    t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (!set_modes(in_fd, t)) {
        error =
            std::string("cannot put the terminal into full-screen mode: ") + std::strerror(errno);
        // Whatever did take is taken back: never half-set.
        set_modes(in_fd, saved);
        return false;
    }
    active = true;
    update_size();
    // The questions of the start, asked once: whether the kitty protocol is
    // there (unless the locks are known otherwise), and the cursor's colour.
    std::string queries = screen.cursor_colour_query();
    if (lock_source == LockSource::NONE) queries = kitty.query() + queries;
    std::string on = screen.enter() + kitty.on_enter();
    if (!queries.empty()) {
        on += queries + DEVICE_ATTRIBUTES_QUERY;
        awaiting = true;
        reply_deadline = monotonic_us() + REPLY_WAIT_US;
    }
    decoder.allow_strings(awaiting);
    write(on);
    arm_crash_restore();
    return true;
}

void TerminalHost::State::reply(const Decoded& d, const pc::Machine& m) {
    switch (d.reply) {
        case Reply::DEVICE_ATTRIBUTES:
            stop_awaiting();
            return;
        case Reply::CURSOR_COLOUR:
            // The colour to give back: from now on the cursor may take others.
            screen.terminal_cursor_colour(d.colour);
            arm_crash_restore();
            draw(m);
            return;
        case Reply::KITTY_FLAGS: {
            const std::string push = kitty.on_answer(active);
            if (push.empty()) return;
            write(push);
            arm_crash_restore();
            return;
        }
        case Reply::NONE:
            return;
    }
}

void TerminalHost::State::stop_awaiting() {
    awaiting = false;
    decoder.allow_strings(false);
}

uint64_t TerminalHost::State::held_deadline() const {
    // While replies are awaited, held bytes may be one split in transit: they
    // wait for the rest as long as the replies are awaited.
    return awaiting ? std::max(esc_deadline, reply_deadline) : esc_deadline;
}

void TerminalHost::State::arm_crash_restore() {
    signals::arm_crash_restore(kitty.pop_if_pushed() + screen.leave_sequence(), saved, out_fd,
                               in_fd);
}

void TerminalHost::State::leave() {
    if (!active) return;
    active = false;
    signals::disarm_crash_restore();
    const std::string off = kitty.on_leave() + screen.leave();
    if (!gone) write(off);
    if (!set_modes(in_fd, saved))
        std::fprintf(stderr,
                     "bvqconfg: cannot put back the terminal's settings (%s); 'stty sane' does\n",
                     std::strerror(errno));
}

void TerminalHost::State::write(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size() && !gone) {
        const ssize_t n = ::write(out_fd, bytes.data() + at, bytes.size() - at);
        if (n > 0) {
            at += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            usleep(1000);
        } else {
            gone = true;
        }
    }
    // While the program is ending its status stands, and a save under way
    // (signals held) is never cut short: the terminal is only marked gone, and
    // its hang-up ends the program once the save is over.
    if (gone && active && !ending && !signals::held()) hang_up();
}

[[noreturn]] void TerminalHost::State::hang_up() {
    gone = true;
    active = false;
    signals::disarm_crash_restore();
    set_modes(in_fd, saved);
    _exit(EXIT_HANGUP);
}

bool TerminalHost::State::service_signals(const pc::Machine* m) {
    if (const int sig = signals::exit_signal()) {
        leave();
        _exit(128 + sig);
    }
    bool redraw = false;
    if (signals::take_stop()) {
        leave();
        signals::stop_now();  // with the terminal as it was
        (void)signals::take_resume();
        redraw = true;
    } else if (signals::take_resume()) {
        redraw = true;
    }
    if (redraw) {
        // Whatever ran meanwhile may have changed the modes and the screen.
        leave();
        std::string error;
        if (!enter(error)) {
            std::fprintf(stderr, "bvqconfg: %s\n", error.c_str());
            _exit(EXIT_NO_TERMINAL);
        }
    }
    if (signals::take_resize()) {
        update_size();
        screen.invalidate();
        redraw = true;
    }
    if (signals::exit_signal()) return service_signals(m);
    if (redraw && m) draw(*m);
    return redraw;
}

void TerminalHost::State::draw(const pc::Machine& m) {
    if (!active) return;
    last_draw_us = monotonic_us();
    frame_owed = false;
    out.clear();
    screen.frame(m, rows, cols, out);
    if (!out.empty()) write(out);
}

// --- the host's interface -------------------------------------------------------------

TerminalHost::TerminalHost() : state_(std::make_unique<State>()) {}

TerminalHost::~TerminalHost() {
    state_->leave();
    if (State::live == state_.get()) State::live = nullptr;
}

bool TerminalHost::open(std::string& error) {
    State& s = *state_;
    if (!isatty(s.in_fd)) {
        error = "standard input is not a terminal";
        return false;
    }
    if (!isatty(s.out_fd)) {
        error = "standard output is not a terminal";
        return false;
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        error = "TERM is not set; set it to your terminal's type";
        return false;
    }
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const std::string name = term;
    switch (terminfo::load(term, s.out_fd)) {
        case terminfo::Loaded::DATABASE:
        case terminfo::Loaded::BUILT_IN:
            break;
        case terminfo::Loaded::UNKNOWN:
            error = "terminfo has no usable description of the terminal type '" + name + "'";
            return false;
        case terminfo::Loaded::HARDCOPY:
            error = "the terminal type '" + name +
                    "' is a printing terminal, which cannot show a screen";
            return false;
        case terminfo::Loaded::NO_DATABASE:
            error = "no terminfo database was found to describe the terminal type '" + name + "'";
            return false;
    }
    if (!s.screen.load(term, s.utf8, error)) return false;
    int got;
    while ((got = tcgetattr(s.in_fd, &s.saved)) != 0 && errno == EINTR) {
    }
    if (got != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    if (!signals::install(error)) return false;
    static bool registered = false;
    if (!registered) {
        std::atexit(State::restore_at_exit);
        registered = true;
    }
    State::live = state_.get();
    s.esc_timeout_us = esc_timeout_us(std::getenv("ESCDELAY"));
    const char* vte = std::getenv("VTE_VERSION");
    s.vte = vte && *vte;
    s.probe_locks();
    if (!s.enter(error)) return false;
    s.opened = true;
    return true;
}

bool TerminalHost::may_keep_key(uint16_t keycode) const {
    host::NamedKey f10;
    f10.named = host::Named::F10;
    return state_->vte && keycode == host::pc_code(f10);
}

void TerminalHost::present(const pc::Machine& m) {
    State& s = *state_;
    if (!s.active) return;
    if (s.service_signals(&m)) return;
    // While keys pour in, at most one update a frame: with more input already
    // waiting, the program presents again soon, and wait_input draws what is
    // owed should that input hold no key.
    if (monotonic_us() - s.last_draw_us < MIN_FRAME_US) {
        pollfd fd = {s.in_fd, POLLIN, 0};
        if (poll(&fd, 1, 0) > 0) {
            s.frame_owed = true;
            return;
        }
    }
    s.draw(m);
}

[[noreturn]] void TerminalHost::terminate(pc::Machine& m, int status) {
    state_->end(m, status);
}

[[noreturn]] void TerminalHost::State::end(const pc::Machine& m, int status) {
    State& s = *this;
    // The program's own status stands: a signal that arrived meanwhile (held
    // through a save) does not turn it into another, nor does a terminal that
    // went away. Signals may be blocked.
    s.ending = true;
    if (s.active) {
        s.draw(m);
        s.leave();
    }
    if (s.opened && !s.gone) {
        const std::string text = host::transcript_text(m.transcript(), m.columns(), s.utf8);
        size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = ::write(s.out_fd, text.data() + at, text.size() - at);
            if (n > 0)
                at += size_t(n);
            else if (!(n < 0 && errno == EINTR))
                break;
        }
    }
    std::exit(status);
}

}  // namespace terminal
