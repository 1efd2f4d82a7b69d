// A program in an 80 x 25 pseudo-terminal for the benchmark: every chunk of its output is
// timed as it arrives, and a terminal emulator (libvterm) keeps the screen it would show.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"

namespace bench {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;
using Millis = std::chrono::milliseconds;

// What a stretch of output came to: its size and when its last byte arrived.
struct Burst {
    size_t bytes = 0;
    Clock::time_point last{};  // the last chunk's arrival; the start when none came
};

class PtySession {
public:
    // Starts argv[0] (a path) in cwd with a small fixed environment and TERM.
    PtySession(const std::vector<std::string>& argv, const std::string& cwd,
               const std::string& term, int rows = 25, int cols = 80);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t pid() const { return term_->pid(); }
    // Just before the fork: what a start-up time is measured from.
    Clock::time_point started() const { return started_; }

    // The bytes the emulator sends for a key in the modes the program has set.
    std::string key_bytes(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
    // Writes bytes as typed keys; returns the time the write finished.
    Clock::time_point send(const std::string& bytes);

    // Reads output until pred() holds on the emulated screen or the timeout passes.
    bool wait_for(const std::function<bool()>& pred, Millis timeout);
    // Reads until no output has come for `quiet`; waits up to first_wait for the first byte.
    // The emulator sees the bytes only afterwards, so that it adds nothing to the timing.
    Burst read_until_quiet(Micros quiet, Micros first_wait);
    // Reads whatever comes for the whole of `how_long`; returns how many bytes came.
    size_t drain_for(Millis how_long);
    // Arrival of the last chunk read so far.
    Clock::time_point last_arrival() const { return last_arrival_; }

    size_t mark() const { return raw_.size(); }
    std::string since(size_t mark) const { return raw_.substr(mark); }
    int bells() const { return term_->bells(); }

    // The screen, rows and columns from 1.
    std::optional<pty::Pos> find_text(const std::string& text) const {
        return term_->find_text(text);
    }
    pty::Pos cursor() const { return term_->cursor(); }
    std::string dump() const;

private:
    // One read of what is there; false when the terminal has closed.
    bool read_chunk(std::string& into);
    void feed(const std::string& bytes);

    std::unique_ptr<pty::Terminal> term_;
    bool eof_ = false;
    Clock::time_point started_{};
    Clock::time_point last_arrival_{};
    std::string raw_;
};

}  // namespace bench
