// The save's signal hold in a web page. No signals reach a page; while a save
// runs, the page asks before it is closed or reloaded. Holds nest: the page
// counts them.
#include <emscripten.h>

#include "platform/file.h"

namespace platform {

namespace {

// clang-format off
EM_JS(void, js_saving, (int held), {
    Module.page.files.saving(held);
});
// clang-format on

}  // namespace

struct SignalState {};

SignalState* hold_signals() {
    js_saving(1);
    return new SignalState;
}

void release_signals(SignalState* state) {
    if (!state) return;
    js_saving(0);
    delete state;
}

}  // namespace platform
