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
    // What entering full-screen mode adds: the query the first time (unless the
    // locks are known otherwise), or our flags again once the terminal answered.
    std::string on_enter(bool ask);
    // The terminal answered the query: our flags, when in full-screen mode.
    std::string on_answer(bool active);
    // A reply from the terminal: what to write for it (our flags, the first
    // time it answers the query). The device attributes end the wait.
    std::string on_reply(Reply reply, bool active);
    // The query went out and its replies have not all come: the terminal's
    // answers may hold strings.
    bool awaiting() const { return awaiting_; }
    // Give up waiting (the terminal answers nothing).
    void stop_awaiting() { awaiting_ = false; }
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
    bool available_ = false, pushed_ = false, queried_ = false, awaiting_ = false;
};

// A report of "CSI params u", used bytes long.
KeyEvent report(size_t used, const CsiParams& p);

}  // namespace terminal::kitty
