// The signals a fault raises synchronously (a bad access, a bad instruction, an
// abort): the save never holds them and the terminal host restores the
// terminal on them, since the program cannot go on where they happen. POSIX only.
#pragma once

#include <signal.h>

namespace host {

inline constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};

}  // namespace host
