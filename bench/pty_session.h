// A program in an 80 x 25 pseudo-terminal for the benchmark: every chunk of its output is
// timed as it arrives, and a terminal emulator (libvterm) keeps the screen it would show.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

    pid_t pid() const { return pid_; }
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
    int bells() const { return bells_; }

    // The screen, rows and columns from 1.
    std::string row_text(int row) const;
    std::optional<std::pair<int, int>> find_text(const std::string& text) const;
    std::pair<int, int> cursor() const;
    std::string dump() const;

private:
    // One read of what is there; false when the terminal has closed.
    bool read_chunk(std::string& into);
    void feed(const std::string& bytes);
    void flush_replies();
    static int on_bell(void* user);
    static void on_output(const char* s, size_t len, void* user);

    pid_t pid_ = -1;
    int master_ = -1;
    bool eof_ = false;
    Clock::time_point started_{};
    Clock::time_point last_arrival_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int bells_ = 0;
    std::string raw_;
    std::string replies_;   // the emulator's answers to queries, for the program
    std::string captured_;  // key bytes being encoded
    bool capturing_ = false;
};

}  // namespace bench
