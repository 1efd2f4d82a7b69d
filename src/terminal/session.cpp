// The terminal session: checking the terminal, entering and leaving
// full-screen mode, signals (end, suspend, resume, resize), presenting the
// screen, and ending the program with its standard output shown.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "terminal/cp437.h"
#include "terminal/host_state.h"
#include "terminal/terminfo.h"

namespace terminal {

namespace {

// Set by the handlers, acted on by the host when the program next calls it,
// so that nothing is cut off in the middle (a file being written).
volatile sig_atomic_t exit_signal = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

constexpr int HANDLED[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// The kitty keyboard protocol: ask whether it is there; then have every key
// reported as a sequence (1 + 8) with its text (16), which carries the lock
// states; and the flags popped again on the way out.
constexpr const char* KITTY_QUERY = "\x1b[?u";
constexpr const char* KITTY_PUSH = "\x1b[>25u";
constexpr const char* KITTY_POP = "\x1b[<u";

// A crash cannot build sequences or take locks: what it writes is kept ready.
char crash_bytes[512];
size_t crash_size = 0;
termios crash_termios{};
int crash_fd = 1, crash_in_fd = 0;
volatile sig_atomic_t crash_armed = 0;

#if defined(__SANITIZE_ADDRESS__)
#define BVQ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BVQ_SANITIZED 1
#endif
#endif
#ifndef BVQ_SANITIZED
constexpr int CRASHES[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
#else
constexpr int CRASHES[] = {SIGABRT};  // the sanitizer reports the others itself
#endif

extern "C" void on_crash(int sig) {
    if (crash_armed) {
        crash_armed = 0;
        [[maybe_unused]] ssize_t n = ::write(crash_fd, crash_bytes, crash_size);
        tcsetattr(crash_in_fd, TCSANOW, &crash_termios);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

extern "C" void on_signal(int sig) {
    const int saved_errno = errno;
    switch (sig) {
        case SIGTSTP:
            stop_requested = 1;
            break;
        case SIGCONT:
            resumed = 1;
            break;
        case SIGWINCH:
            resized = 1;
            break;
        default:
            if (!exit_signal) exit_signal = sig;
            break;
    }
    if (wake_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

void install(int sig) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked poll or read returns at once
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void drain_signal_pipe() {
    char buf[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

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

int signal_pipe() {
    return wake_pipe[0];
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

void TerminalHost::State::enter() {
    termios t = saved;
    // Keys one at a time, unechoed, CR as typed; Ctrl+C and Ctrl+Z still signal.
    // Ctrl+S, Ctrl+Q, Ctrl+V and Ctrl+\ are keys the PC program may want.
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;
    t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    tcsetattr(in_fd, TCSADRAIN, &t);
    active = true;
    update_size();
    std::string on = screen.enter();
    if (kitty) {
        on += KITTY_PUSH;
        kitty_pushed = true;
    } else if (!kitty_queried && lock_source == 0) {
        on += KITTY_QUERY;
        kitty_queried = true;
    }
    write(on);
    arm_crash_restore();
}

void TerminalHost::State::kitty_on() {
    kitty = true;
    if (!active || kitty_pushed) return;
    kitty_pushed = true;
    write(KITTY_PUSH);
    arm_crash_restore();
}

void TerminalHost::State::arm_crash_restore() {
    const std::string seq =
        (kitty_pushed ? std::string(KITTY_POP) : std::string()) + screen.leave_sequence();
    crash_armed = 0;
    crash_size = std::min(seq.size(), sizeof crash_bytes);
    std::memcpy(crash_bytes, seq.data(), crash_size);
    crash_termios = saved;
    crash_fd = out_fd;
    crash_in_fd = in_fd;
    crash_armed = 1;
}

void TerminalHost::State::leave() {
    if (!active) return;
    active = false;
    crash_armed = 0;
    std::string off = kitty_pushed ? KITTY_POP : "";
    kitty_pushed = false;
    off += screen.leave();
    if (!gone) write(off);
    tcsetattr(in_fd, TCSADRAIN, &saved);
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
    if (gone && active) hang_up();
}

[[noreturn]] void TerminalHost::State::hang_up() {
    gone = true;
    active = false;
    tcsetattr(in_fd, TCSANOW, &saved);
    _exit(EXIT_HANGUP);
}

bool TerminalHost::State::service_signals(const pc::Machine* m) {
    if (exit_signal) {
        const int sig = exit_signal;
        leave();
        _exit(128 + sig);
    }
    bool redraw = false;
    if (stop_requested) {
        stop_requested = 0;
        leave();
        // Stop as the default action would, with the terminal as it was.
        signal(SIGTSTP, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTSTP);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(SIGTSTP);
        install(SIGTSTP);
        resumed = 1;
    }
    if (resumed) {
        resumed = 0;
        // Whatever ran meanwhile may have changed the modes and the screen.
        leave();
        enter();
        redraw = true;
    }
    if (resized) {
        resized = 0;
        update_size();
        screen.invalidate();
        redraw = true;
    }
    if (exit_signal) return service_signals(m);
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

TerminalHost::TerminalHost() : state_(new State) {}

TerminalHost::~TerminalHost() {
    state_->leave();
    if (State::live == state_) State::live = nullptr;
    delete state_;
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
    const int found = terminfo::load(term, s.out_fd);
    if (found == 0) {
        error = std::string("the terminal type '") + term + "' is not known to terminfo";
        return false;
    }
    if (found < 0) {
        error = std::string("no terminfo database was found for the terminal type '") + term + "'";
        return false;
    }
    if (!s.screen.load(term, s.utf8, error)) return false;
    if (tcgetattr(s.in_fd, &s.saved) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    if (wake_pipe[0] < 0) {
        if (pipe(wake_pipe) != 0) {
            error = std::string("cannot create a pipe: ") + std::strerror(errno);
            return false;
        }
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    for (int sig : HANDLED) install(sig);
    for (int sig : CRASHES) signal(sig, on_crash);
    static bool registered = false;
    if (!registered) {
        std::atexit(State::restore_at_exit);
        registered = true;
    }
    State::live = state_;
    s.esc_timeout_us = esc_timeout_us(std::getenv("ESCDELAY"));
    s.probe_locks();
    s.opened = true;
    s.enter();
    return true;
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
    State& s = *state_;
    if (s.active) {
        present(m);
        s.leave();
    }
    if (s.opened && !s.gone) {
        const std::string text = transcript_text(m.transcript(), m.columns(), s.utf8);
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
