// Iteration counts of the benchmarks that fix their own. The suites run every benchmark once as
// a smoke run (TAGWRIGHT_BENCH_SMOKE set, see bench_smoke.py): one iteration, one repetition,
// enough to show that it reaches its loop and leaves nothing behind. The figures come from
// full runs by hand.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace testing_support {

inline bool BenchSmokeRun() { return std::getenv("TAGWRIGHT_BENCH_SMOKE") != nullptr; }

// `full` in a full run, 1 in the smoke run.
inline benchmark::IterationCount FullOrSmoke(benchmark::IterationCount full) { return BenchSmokeRun() ? 1 : full; }

}  // namespace testing_support
