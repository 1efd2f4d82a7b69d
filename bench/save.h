// The save on its own: write_target in this process on a demo target, each save
// flushed to the disk as the program does it, with its journal and without it.
#pragma once

#include <string>

namespace bench {

struct SaveFigures {
    double median_ms = 0, p99_ms = 0;                      // with the journal
    double unguarded_median_ms = 0, unguarded_p99_ms = 0;  // where its folder takes none
    int saves = 0;
    bool ok = false;
};

// Saves a changed drive `saves` times over dir/bvq.exe.
SaveFigures run_save_benchmark(const std::string& dir, int saves);

}  // namespace bench
