// The save's signal hold on POSIX systems, over the signal mask.
#include <pthread.h>
#include <signal.h>

#include "host/fault_signals.h"
#include "platform/file.h"

namespace platform {

// The mask and SIGXFSZ action from before the hold.
struct SignalState {
    sigset_t mask_before;
    struct sigaction xfsz_before;
};

SignalState* hold_signals() {
    // Every signal but the faults, which must end the program where they
    // happen; SIGXFSZ is ignored instead, as a blocked one would stay pending
    // and end the program later.
    sigset_t set;
    sigfillset(&set);
    for (int sig : host::FAULT_SIGNALS) sigdelset(&set, sig);
    sigdelset(&set, SIGXFSZ);
    SignalState* state = new SignalState;
    pthread_sigmask(SIG_BLOCK, &set, &state->mask_before);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &state->xfsz_before);
    return state;
}

void release_signals(SignalState* state) {
    if (!state) return;
    sigaction(SIGXFSZ, &state->xfsz_before, nullptr);
    pthread_sigmask(SIG_SETMASK, &state->mask_before, nullptr);
    delete state;
}

}  // namespace platform
