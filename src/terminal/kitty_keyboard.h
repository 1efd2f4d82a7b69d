// The kitty keyboard protocol: asking whether the terminal has it, having
// every key reported with its lock states while the program runs and giving
// the keyboard back, and reading its "CSI code ; mods u" reports.
#pragma once

#include <string>

#include "terminal/key_sequences.h"

namespace terminal::kitty {

// Whether the terminal has it, and whether our flags are in force.
class Keyboard {
public:
    // What entering full-screen mode adds: our flags again once the terminal
    // answered.
    std::string on_enter();
    // The query, the first time it is asked for; nothing after that, or once
    // the terminal has answered.
    std::string query();
    // The terminal answered the query: our flags, when in full-screen mode,
    // the first time.
    std::string on_answer(bool active);
    // While every key comes as a report, Ctrl+C and Ctrl+Z (PC codes) raise
    // SIGINT and SIGTSTP here, as the terminal driver would. True when raised.
    bool raise_signal_key(uint16_t key) const;
    // What leaving adds: the flags taken back.
    std::string on_leave();
    // What a last-resort restore must write: the flags taken back, if pushed.
    std::string pop_if_pushed() const;
    bool available() const { return available_; }
    // Keys come as reports: their lock bits hold, Ctrl+C and Ctrl+Z raise nothing.
    bool pushed() const { return pushed_; }

private:
    bool available_ = false, pushed_ = false, queried_ = false;
};

// A report of "CSI params u", used bytes long.
KeyEvent report(size_t used, const CsiParams& p);

}  // namespace terminal::kitty
