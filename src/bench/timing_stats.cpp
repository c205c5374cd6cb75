/*
 * Turns one series of step times into its summary: checks every sample, averages, then sorts its
 * own copy to pick the percentiles.
 */
#include "bench/timing_stats.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kavel {

namespace {

double sortedAt(const std::vector<double>& sorted, double fraction) {
    const double n = static_cast<double>(sorted.size());
    // Four samples at 0.5 give index 2, the third smallest; at 0.95, 3.8 is cut to 3. The cap
    // keeps the index inside; the series must not be empty.
    const size_t index = std::min(static_cast<size_t>(std::trunc(n * fraction)), sorted.size() - 1);
    return sorted[index];
}

} // namespace

BenchmarkTiming benchmarkTimingStats(std::vector<double> samples) {
    BenchmarkTiming timing;
    if (samples.empty()) {
        return timing;
    }
    for (const double sample : samples) {
        if (!std::isfinite(sample) || !(sample > 0.0)) {
            throw std::invalid_argument("Invalid benchmark timing sample");
        }
    }
    double sum = 0.0;
    // Summed before sorting, because the order of additions affects rounding.
    for (const double sample : samples) {
        sum += sample;
    }
    timing.samples = samples.size();
    timing.meanMs = sum / static_cast<double>(samples.size());
    std::sort(samples.begin(), samples.end());
    timing.p50Ms = sortedAt(samples, 0.5);
    timing.p95Ms = sortedAt(samples, 0.95);
    timing.p99Ms = sortedAt(samples, 0.99);
    timing.maxMs = samples.back();
    return timing;
}

} // namespace kavel
