// One key, idle waiting, and the order statistics of the table.
#include "bench/measure.h"

#include <algorithm>
#include <cmath>

namespace bench {

// Turns raw session reads into figures. press() and idle() both take a reading before and after
// and keep the difference, of bells in one and of kernel counters in the other; median() and
// percentile() sort their own copy, so the caller's order stays, and give NAN for no values.
KeyResult press(PtySession& s, const std::string& bytes, Micros quiet, Micros first_wait) {
    KeyResult r;
    const int bells = s.bells();
    const auto t0 = Clock::now();
    s.send(bytes);
    const Burst b = s.read_until_quiet(quiet, first_wait);
    r.bytes = b.bytes;
    if (b.bytes > 0) r.latency_ms = std::chrono::duration<double, std::milli>(b.last - t0).count();
    r.bells = s.bells() - bells;
    return r;
}

IdleResult idle(PtySession& s, std::chrono::seconds how_long) {
    IdleResult r;
    const ProcSample before = sample_process(s.pid());
    r.bytes = s.drain_for(how_long);
    const ProcSample after = sample_process(s.pid());
    // The byte count is kept even when a sample failed; ok stays false to mark the rest as unset.
    if (!before.ok || !after.ok) return r;
    r.cpu_ms = after.cpu_ms - before.cpu_ms;
    r.run_us = double(after.run_ns - before.run_ns) / 1000.0;
    r.wakeups = after.voluntary - before.voluntary;
    r.preempted = after.involuntary - before.involuntary;
    r.ok = true;
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // For 200 values and p = 99 the rank is 198, so v[197] is returned. The clamp below lifts the
    // rank 0 of p = 0 to 1.
    size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    rank = std::clamp<size_t>(rank, 1, v.size());
    return v[rank - 1];
}

}  // namespace bench
