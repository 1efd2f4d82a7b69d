// What the kernel counts for a process: CPU time, context switches and peak resident memory,
// summed over its threads.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace bench {

struct ProcSample {
    double cpu_ms = 0;       // user + system time, /proc/PID/stat (clock ticks)
    uint64_t run_ns = 0;     // time on a CPU, /proc/PID/task/*/schedstat (finer grained)
    uint64_t voluntary = 0;  // context switches: waits that ended (wake-ups)
    uint64_t involuntary = 0;
    uint64_t hwm_kb = 0;  // VmHWM
    bool ok = false;
};

ProcSample sample_process(pid_t pid);

}  // namespace bench
