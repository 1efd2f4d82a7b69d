// The save on its own (see save.h).
#include "bench/save.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/measure.h"
#include "platform/file.h"
#include "target/target.h"

namespace bench {

namespace {

// Each save's time, changing the drive back and forth; empty when one failed.
std::vector<double> time_saves(int saves) {
    std::vector<double> ms;
    for (int i = 0; i < saves; ++i) {
        target::TargetSnapshot snap;
        if (target::read_target(snap).status != target::FileStatus::OK) return {};
        uint8_t wanted[layout::TARGET_BYTES];
        std::memcpy(wanted, snap.bytes, sizeof wanted);
        // The drive is the first setting, its one byte the first.
        wanted[0] = uint8_t(i % 2 ? 'C' : 'D');
        const auto start = std::chrono::steady_clock::now();
        const target::FileResult r = target::write_target(snap, wanted, false);
        const auto end = std::chrono::steady_clock::now();
        if (r.status != target::FileStatus::OK) return {};
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return ms;
}

}  // namespace

SaveFigures run_save_benchmark(const std::string& dir, int saves) {
    namespace fs = std::filesystem;
    SaveFigures f;
    f.saves = saves;
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    fs::current_path(dir, ec);
    if (ec) return f;
    const std::vector<double> guarded = time_saves(saves);
    platform::calls.create_new = [](const char*, platform::Handle&) {
        return platform::Error(EROFS);
    };
    const std::vector<double> unguarded = time_saves(saves);
    platform::calls = platform::real_calls();
    fs::current_path(before, ec);
    if (guarded.empty() || unguarded.empty()) return f;
    f.median_ms = median(guarded);
    f.p99_ms = percentile(guarded, 99);
    f.unguarded_median_ms = median(unguarded);
    f.unguarded_p99_ms = percentile(unguarded, 99);
    f.ok = true;
    return f;
}

}  // namespace bench
