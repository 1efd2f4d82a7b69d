// The lock states where no console tells them (macOS, the BSDs, and the
// portable build on Linux): they come only from the kitty keyboard
// protocol's key reports, so nothing is polled.
#include "terminal/host_state.h"

namespace terminal {

void TerminalHost::State::probe_locks() {
    lock_source = LockSource::NONE;
}

bool TerminalHost::State::poll_locks(pc::Machine&) {
    return false;
}

}  // namespace terminal
