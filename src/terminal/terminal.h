// The host that shows the software PC on a real terminal and feeds it keys,
// lock states, time and sound.
#pragma once

#include <memory>
#include <string>

#include "pc/pc.h"

namespace terminal {

// Exit status when there is no terminal the program can work on, or the
// terminal refuses the settings full-screen mode needs.
constexpr int EXIT_NO_TERMINAL = 2;

class TerminalHost : public pc::Host {
public:
    TerminalHost();
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    // Check standard input and output and TERM, then enter full-screen mode.
    // On failure, error says why (for standard error) and nothing was written.
    bool open(std::string& error);

    void present(const pc::Machine& m) override;
    void wait_input(pc::Machine& m) override;
    void speaker(const pc::Machine& m, const pc::SpeakerEvent& e) override;
    void sleep(pc::Machine& m, uint64_t us) override;
    [[noreturn]] void terminate(pc::Machine& m, int status) override;
    // VTE's terminals (VTE_VERSION set) open their menu on F10.
    bool may_keep_key(uint16_t keycode) const override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace terminal
