// PtySession: fork into a pseudo-terminal, timed reads of the program's output, the emulated
// screen read back as text.
#include "bench/pty_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace bench {

namespace {

// Waits up to `wait` for the terminal to have output.
bool readable(int fd, Micros wait) {
    pollfd p{fd, POLLIN, 0};
    // Splits microseconds into seconds and nanoseconds: 1,500,000 becomes 1 s and 500,000,000 ns.
    timespec ts{time_t(wait.count() / 1000000), long(wait.count() % 1000000) * 1000};
    // A hang-up counts as readable too, so that the read that follows finds the end; a signal
    // gives false.
    return ppoll(&p, 1, &ts, nullptr) > 0;
}

}  // namespace

// The strings and pointer arrays are made before the fork, which leaves the child just chdir and
// execve. execve searches no PATH, so argv[0] has to be a path.
PtySession::PtySession(const std::vector<std::string>& argv_in, const std::string& cwd,
                       const std::string& term, int rows, int cols) {
    std::vector<std::string> env_s = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                                      "LC_ALL=C.UTF-8", "HOME=" + cwd, "TERM=" + term};
    std::vector<std::string> argv_s = argv_in;
    std::vector<char*> argv, envp;
    // These point into argv_s, which must not change from here on.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    started_ = Clock::now();
    last_arrival_ = started_;
    term_ = std::make_unique<pty::Terminal>(rows, cols, [&] {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
    });
}

// The wait after the kill reaps the child, so that repeated start-ups leave no zombies; a signal
// merely restarts it.
PtySession::~PtySession() {
    kill(term_->pid(), SIGKILL);
    int st = 0;
    while (waitpid(term_->pid(), &st, 0) < 0 && errno == EINTR) {
    }
}

// Programs may ask the terminal questions; the emulator's answers go back as if typed. send()
// calls this in turn for output it took while it could not write.
void PtySession::feed(const std::string& bytes) {
    term_->feed(bytes.data(), bytes.size());
    const std::string replies = term_->take_replies();
    if (!replies.empty()) send(replies);
}

bool PtySession::read_chunk(std::string& into) {
    if (eof_) return false;
    char buf[65536];
    ssize_t n = read(term_->master(), buf, sizeof buf);
    if (n > 0) {
        last_arrival_ = Clock::now();
        raw_.append(buf, size_t(n));
        into.append(buf, size_t(n));
        return true;
    }
    // True with nothing added: callers look at the size of `into` to tell whether bytes came.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    eof_ = true;  // EIO: the program has closed the terminal
    return false;
}

std::string PtySession::key_bytes(VTermKey key, VTermModifier mod) {
    return term_->key_bytes(key, mod);
}

Clock::time_point PtySession::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(term_->master(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // Any other error gives up the rest of the bytes; the caller is not told.
            break;
        } else {
            // The program may be blocked writing to us: take its output so it reads on.
            std::string chunk;
            if (readable(term_->master(), Micros{1000})) read_chunk(chunk);
            feed(chunk);
        }
    }
    return Clock::now();
}

// The screen changes only in feed(), so pred is asked once at the start and again after each
// batch.
bool PtySession::wait_for(const std::function<bool()>& pred, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        auto left = std::chrono::duration_cast<Micros>(deadline - Clock::now());
        if (left.count() <= 0 || eof_) return false;
        // Waits in slices of at most 50 ms, then goes round to check pred and the deadline again.
        if (!readable(term_->master(), std::min(left, Micros{50000}))) continue;
        std::string chunk;
        // Takes all that is there before the emulator sees it, so pred is not asked between chunks
        // already waiting.
        while (readable(term_->master(), Micros{0}) && read_chunk(chunk)) {
        }
        // Nothing came and the terminal has closed: pred has the last word on the screen as it
        // stands.
        if (chunk.empty() && !read_chunk(chunk)) return pred();
        feed(chunk);
    }
}

// With quiet at 3 ms and chunks at 10 and 12 ms, it returns at about 15 ms with `last` at 12.
Burst PtySession::read_until_quiet(Micros quiet, Micros first_wait) {
    Burst b;
    b.last = Clock::now();
    std::string got;
    Micros wait = first_wait;
    while (!eof_ && readable(term_->master(), wait)) {
        const size_t before = got.size();
        if (!read_chunk(got)) break;
        // A read that brought nothing leaves the longer first wait in force.
        if (got.size() > before) {
            b.last = last_arrival_;
            wait = quiet;
        }
    }
    b.bytes = got.size();
    feed(got);
    return b;
}

size_t PtySession::drain_for(Millis how_long) {
    const auto deadline = Clock::now() + how_long;
    std::string got;
    for (;;) {
        auto left = std::chrono::duration_cast<Micros>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // A closed terminal polls as ready at once, which would make this loop spin; sleeping
        // fills the rest of the time instead.
        if (eof_) {
            timespec ts{time_t(left.count() / 1000000), long(left.count() % 1000000) * 1000};
            nanosleep(&ts, nullptr);
            continue;
        }
        if (readable(term_->master(), left)) read_chunk(got);
    }
    feed(got);
    return got.size();
}

std::string PtySession::dump() const {
    const pty::Pos at = cursor();
    return term_->rows_dump() + "cursor " + std::to_string(at.row) + "," + std::to_string(at.col) +
           ", " + std::to_string(raw_.size()) + " bytes\n";
}

}  // namespace bench
