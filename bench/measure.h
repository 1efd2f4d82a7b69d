// The measurements every program in the table gets: one key's bytes and latency, a stretch
// of idle waiting, and the medians and percentiles taken over many of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/proc_stats.h"
#include "bench/pty_session.h"

namespace bench {

// No output for this long after a key: the program has finished answering it. Latency is
// measured to the last byte's arrival, so the interval itself is not in the figure.
constexpr Micros QUIET{3000};
// How long a key may take before its first byte; a key with no output waits this long.
constexpr Millis FIRST_BYTE_WAIT{200};

struct KeyResult {
    size_t bytes = 0;
    double latency_ms = 0;  // from just before the write to the last byte; 0 when none came
    int bells = 0;
};

KeyResult press(PtySession& s, const std::string& bytes, Micros quiet = QUIET,
                Micros first_wait = FIRST_BYTE_WAIT);

struct IdleResult {
    double cpu_ms = 0;       // user + system
    double run_us = 0;       // on a CPU, finer grained
    uint64_t wakeups = 0;    // voluntary context switches
    uint64_t preempted = 0;  // involuntary ones
    size_t bytes = 0;        // output while idle
    bool ok = false;
};

// Sends nothing for `how_long` and takes what the process spent meanwhile.
IdleResult idle(PtySession& s, std::chrono::seconds how_long);

double median(std::vector<double> v);
// p from 0 to 100, nearest rank.
double percentile(std::vector<double> v, double p);

}  // namespace bench
