// The host that shows the software PC in a web page and feeds it keys, lock
// states, time and sound: the core compiled to WebAssembly, suspended through
// Asyncify wherever the PC waits, and the page's script doing the rest
// (screen.js, keys.js, audio.js, page.js).
#pragma once

#include "pc/pc.h"

namespace web {

class WebHost : public pc::Host {
public:
    void present(const pc::Machine& m) override;
    // Suspends the program until the page has a key or a lock change.
    void wait_input(pc::Machine& m) override;
    void speaker(const pc::Machine& m, const pc::SpeakerEvent& e) override;
    void sleep(pc::Machine& m, uint64_t us) override;
    // Shows the exit in the page, then keeps the program suspended for good:
    // a new start is a new instance of the module.
    [[noreturn]] void terminate(pc::Machine& m, int status) override;
};

}  // namespace web
