// Signals: the flags the handlers set, the pipe that wakes the host, and the
// last-resort terminal restore of a fault.
#include "terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/fault_signals.h"

namespace terminal::signals {

namespace {

// Set by the handlers, acted on by the host when the program next calls it,
// so that nothing is cut off in the middle (a file being written).
volatile sig_atomic_t exit_sig = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

// Every signal whose default ends the process, that can be caught and that
// the program does not raise on itself by a fault.
constexpr int ENDING[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU};

// A fault cannot build sequences or take locks: what it writes is kept ready.
char crash_bytes[512];
size_t crash_size = 0;
termios crash_termios{};
int crash_fd = 1, crash_in_fd = 0;
volatile sig_atomic_t crash_armed = 0;

#ifndef BVQ_SANITIZED
constexpr auto& FAULTS = host::FAULT_SIGNALS;
#else
// The sanitizer reports the others itself.
constexpr int FAULTS[] = {SIGABRT, SIGTRAP, SIGSYS};
#endif

extern "C" void on_fault(int sig) {
    if (crash_armed) {
        crash_armed = 0;
        [[maybe_unused]] ssize_t n = ::write(crash_fd, crash_bytes, crash_size);
        while (tcsetattr(crash_in_fd, TCSANOW, &crash_termios) != 0 && errno == EINTR) {
        }
    }
    // The default action now, with the signal's own status and core.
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
            if (!exit_sig) exit_sig = sig;
            break;
    }
    if (wake_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

bool set_action(int sig, void (*handler)(int), std::string& error) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocked poll or read returns at once. A fault's handler
    // runs once; raising the signal again takes the default action.
    sa.sa_flags = handler == on_fault ? SA_RESETHAND : 0;
    if (sigaction(sig, &sa, nullptr) == 0) return true;
    error = std::string("cannot install the handler of signal ") + std::to_string(sig) + ": " +
            std::strerror(errno);
    return false;
}

bool take(volatile sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

}  // namespace

bool install(std::string& error) {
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
    for (int sig : ENDING)
        if (!set_action(sig, on_signal, error)) return false;
    for (int sig : {SIGTSTP, SIGCONT, SIGWINCH})
        if (!set_action(sig, on_signal, error)) return false;
    for (int sig : FAULTS)
        if (!set_action(sig, on_fault, error)) return false;
    return set_action(SIGXFSZ, SIG_IGN, error);
}

int wake_fd() {
    return wake_pipe[0];
}

void drain() {
    char buf[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

int exit_signal() {
    if (!exit_sig) return 0;
    sigset_t mask;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0 && sigismember(&mask, exit_sig) == 1)
        return 0;
    return exit_sig;
}

bool take_stop() {
    return take(stop_requested);
}

bool take_resume() {
    return take(resumed);
}

bool take_resize() {
    return take(resized);
}

void stop_now() {
    std::string error;
    set_action(SIGTSTP, SIG_DFL, error);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    set_action(SIGTSTP, on_signal, error);
}

void arm_crash_restore(const std::string& bytes, const termios& modes, int out_fd, int in_fd) {
    crash_armed = 0;
    crash_size = std::min(bytes.size(), sizeof crash_bytes);
    std::memcpy(crash_bytes, bytes.data(), crash_size);
    crash_termios = modes;
    crash_fd = out_fd;
    crash_in_fd = in_fd;
    crash_armed = 1;
}

void disarm_crash_restore() {
    crash_armed = 0;
}

}  // namespace terminal::signals
