// The host that shows the software PC in a Windows console and feeds it keys,
// lock states, time and sound, through the Win32 console API.
#pragma once

#include <memory>
#include <string>

#include "pc/pc.h"

namespace wincon {

// Exit statuses, as the terminal host's for the same events: no console to
// work on; Ctrl+C or Ctrl+Break (SIGINT's); the console window closed
// (SIGHUP's); logoff or shutdown (SIGTERM's); Esc at the size notice (Esc's
// on the form, nothing written).
constexpr int EXIT_NO_CONSOLE = 2;
constexpr int EXIT_INTERRUPT = 130;
constexpr int EXIT_CLOSED = 129;
constexpr int EXIT_SHUTDOWN = 143;
constexpr int EXIT_QUIT = 0;

// At the program's end: when it is alone in a console window that closes
// with it (started from Explorer), waits for a key with a line saying so
// (lone_window.h says when). Registered with atexit, it runs after the
// console is given back; an ending by a control event does not wait.
void hold_lone_window();

class ConsoleHost : public pc::Host {
public:
    ConsoleHost();
    ~ConsoleHost() override;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    // Check standard input and output, then show the PC on a screen buffer of
    // its own. On failure, error says why (for standard error) and nothing
    // was changed.
    bool open(std::string& error);

    void present(const pc::Machine& m) override;
    void wait_input(pc::Machine& m) override;
    void speaker(const pc::Machine& m, const pc::SpeakerEvent& e) override;
    void sleep(pc::Machine& m, uint64_t us) override;
    [[noreturn]] void terminate(pc::Machine& m, int status) override;

    // The session's state (host_state_win32.h), owned by the host alone.
    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace wincon
