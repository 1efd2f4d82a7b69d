// The form engine's cost per key with no terminal: Google Benchmark over the scripted host.
#pragma once

namespace bench {

struct EngineFigures {
    double keys_per_second = 0;  // median of the repetitions
    double ns_per_key = 0;
};

EngineFigures run_engine_benchmark();

}  // namespace bench
