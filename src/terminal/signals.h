// The host's signals: handlers that only note what arrived and wake the host,
// which acts on it when the program next calls it; and, for faults, a restore
// of the terminal kept ready to be written from the handler itself.
#pragma once

#include <termios.h>

#include <string>

namespace terminal::signals {

// Install every handler, ignore SIGXFSZ (a write past the size limit then
// fails and is reported). False with a reason when the system refused.
bool install(std::string& error);

// The read end of the pipe the handlers write to, and emptying it once poll
// has found it readable (the flags, not the bytes, say what arrived).
int wake_fd();
void drain();

// The first signal that ends the program, 0 when none arrived or while the
// program holds its signals (a save): then it waits as a blocked one would.
int exit_signal();
// Whether the program holds its signals back (a save is under way).
bool held();
// Whether a stop, a resume or a resize arrived since last asked.
bool take_stop();
bool take_resume();
bool take_resize();

// Stop as the default action of SIGTSTP would, and return once resumed.
void stop_now();

// What a fault must write and set to put the terminal back, or nothing.
void arm_crash_restore(const std::string& bytes, const termios& modes, int out_fd, int in_fd);
void disarm_crash_restore();

}  // namespace terminal::signals
