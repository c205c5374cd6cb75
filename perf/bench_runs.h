#pragma once

// How long a benchmark case measures. The test command's smoke run (KAVEL_BENCH_SMOKE set) only
// checks that every case runs and reports no error: a case's own minimum time, fixed iteration
// count or repetitions, which override --benchmark_min_time, then shrink to one short pass.

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace kavel {

inline bool benchSmokeRun() {
    static const bool smoke = std::getenv("KAVEL_BENCH_SMOKE") != nullptr;
    return smoke;
}

inline double benchMinTime(double seconds) {
    return benchSmokeRun() ? 1e-6 : seconds;
}

inline benchmark::IterationCount benchIterations(benchmark::IterationCount count) {
    return benchSmokeRun() ? 1 : count;
}

inline int benchRepetitions(int count) {
    return benchSmokeRun() ? 1 : count;
}

} // namespace kavel
