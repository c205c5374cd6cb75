#pragma once

// How long a benchmark case measures, and at what size. The test command runs every program of
// the sanitizer tree with KAVEL_BENCH_SMOKE set, which only checks that every case runs and
// reports no error: a case's own minimum time, fixed iteration count or repetitions, which
// override --benchmark_min_time, then shrink to one short pass.
// - KAVEL_BENCH_SMOKE=1, the smoke run: the largest inputs at a small size of the same shape
//   (benchSize), and the cases that have no small form left out (benchFullSizes), so that each
//   program takes seconds under the sanitizers.
// - KAVEL_BENCH_SMOKE=full: every case at the plain run's size, one pass each. The test command
//   runs in this setting only the cases the smoke run does not reach at that size, each alone.
// Unset, empty or 0: the plain run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

namespace kavel {

enum class BenchSetting { Plain, Smoke, FullSizeSmoke };

inline BenchSetting benchSetting() {
    static const BenchSetting setting = [] {
        const char* value = std::getenv("KAVEL_BENCH_SMOKE");
        if (value == nullptr || *value == '\0' || std::string_view(value) == "0") {
            return BenchSetting::Plain;
        }
        return std::string_view(value) == "full" ? BenchSetting::FullSizeSmoke : BenchSetting::Smoke;
    }();
    return setting;
}

// One short pass of each case, at whatever size.
inline bool benchSmokeRun() {
    return benchSetting() != BenchSetting::Plain;
}

// False in the smoke run, which leaves out the cases that have no small form.
inline bool benchFullSizes() {
    return benchSetting() != BenchSetting::Smoke;
}

// The size of a large input: the plain run's, or in the smoke run a small one of the same shape.
template <typename T>
T benchSize(T plain, T smoke) {
    return benchFullSizes() ? plain : smoke;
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
