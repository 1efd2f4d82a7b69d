// A program run in a pseudo-terminal under a real terminal emulator (libvterm): the
// end-to-end tests drive it with bytes and read back the screen the user would see.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/pty_terminal.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Hang guard for every wait; generous so that sanitizer builds never trip it when healthy.
constexpr Millis DEFAULT_TIMEOUT{10000};

// What wait_exit() returns when the child had to be killed at the timeout.
constexpr int EXIT_TIMED_OUT = -1;

// F1 to F12 as libvterm names them.
inline VTermKey function_key(int n) {
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

struct SessionOptions {
    int rows = 25;
    int cols = 80;
    // TERM for the child; nullopt leaves it unset.
    std::optional<std::string> term = "xterm-256color";
    // Working directory of the child; empty keeps the current one.
    std::string cwd;
    // Drop root privileges in the child (to nobody), so that file modes bind it the way
    // they bind a user. Has no effect when the tests do not run as root.
    bool unprivileged = false;
    // Extra or overriding environment variables.
    std::vector<std::pair<std::string, std::string>> env;
    // The emulator answers the child's queries (its device attributes); false for a
    // terminal that answers nothing, whose answers a test sends itself if at all.
    bool answers = true;
};

using pty::Cell;
using pty::Pos;

class Session {
public:
    // Starts argv[0] (a path, not looked up in PATH) with argv as its arguments.
    explicit Session(const std::vector<std::string>& argv, SessionOptions options = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pid_t pid() const { return term_->pid(); }

    // Writes bytes to the terminal's input, as keys typed by the user.
    void send(const std::string& bytes);
    // A key as the emulator encodes it for the modes the child has set (for instance the
    // application cursor keys that full-screen programs switch on).
    void key(VTermKey k, VTermModifier mod = VTERM_MOD_NONE);

    // Pumps the child's output into the emulator until pred() holds, the child's terminal
    // closes with pred() still false, or the timeout passes. A failure carries the screen.
    testing::AssertionResult wait_for(const std::function<bool()>& pred,
                                      const std::string& what = "condition",
                                      Millis timeout = DEFAULT_TIMEOUT);
    // Anywhere on the screen.
    testing::AssertionResult wait_for_text(const std::string& text,
                                           Millis timeout = DEFAULT_TIMEOUT);
    // Row `row` reads exactly `text`, trailing blanks ignored.
    testing::AssertionResult wait_for_row(int row, const std::string& text,
                                          Millis timeout = DEFAULT_TIMEOUT);
    // The cursor stands at `at`.
    testing::AssertionResult wait_for_cursor(Pos at, Millis timeout = DEFAULT_TIMEOUT);
    // Reads whatever output is available now, without waiting.
    void pump();

    // Waits for the child to end and drains its output. Returns the exit status, 128 plus
    // the signal for a child killed by a signal, or EXIT_TIMED_OUT after killing it.
    int wait_exit(Millis timeout = DEFAULT_TIMEOUT);
    // Whether the child has ended (reaps it when it has; does not read output).
    bool exited();
    bool timed_out() const { return timed_out_; }

    void send_signal(int sig);
    // Closes the terminal's master side, as when the terminal window goes away.
    void close_master();
    // Changes the terminal size the child sees (SIGWINCH) and the emulator's size.
    void resize(int rows, int cols);

    // Screen, 1-based rows and columns.
    int rows() const;
    int cols() const;
    // The UTF-8 text of one row; trailing blanks dropped unless keep_trailing.
    std::string row_text(int row, bool keep_trailing = false) const;
    // `len` cells from (row, col), blanks kept.
    std::string text_at(int row, int col, int len) const;
    Cell cell(int row, int col) const;
    // Position of the first occurrence of text on the screen (within a row).
    std::optional<Pos> find_text(const std::string& text) const;
    std::vector<std::string> screen_lines() const;
    // All rows with numbers, the cursor and the terminal modes: for failure messages.
    std::string dump() const;

    Pos cursor() const;
    bool cursor_visible() const { return term_->cursor_visible(); }
    int cursor_shape() const { return term_->cursor_shape(); }
    // The terminal driver's settings of the child's terminal now; false when unreadable.
    bool terminal_modes(termios& modes) const;
    bool altscreen() const { return term_->altscreen(); }
    int bell_count() const { return term_->bells(); }

    // Raw bytes the child has written; mark() and since() bracket a stretch of them.
    const std::string& raw() const { return raw_; }
    size_t mark() const { return raw_.size(); }
    std::string since(size_t mark) const { return raw_.substr(mark); }

private:
    // Reads once, waiting up to `wait`; false when nothing more will ever come.
    bool read_once(Millis wait);
    void feed(const char* bytes, size_t n);
    void flush_replies();
    void kill_and_reap();

    std::unique_ptr<pty::Terminal> term_;
    bool eof_ = false;
    bool reaped_ = false;
    bool timed_out_ = false;
    bool answers_ = true;
    int status_ = 0;
    std::string raw_;
};

}  // namespace e2e
