/*
 * Keeps the reasons a benchmark run is non-standard and turns a run that passes every check into
 * one whole-number score from its scenes' mean frame times.
 */
#include "bench/benchmark_report.h"

#include "bench/number_text.h"

#include <cmath>

namespace kavel {

void BenchmarkReport::addNonstandardReason(const std::string& reason) {
    standard = false;
    if (reason.empty() || nonstandardReason.find(reason) != std::string::npos) {
        return;
    }
    if (!nonstandardReason.empty()) {
        nonstandardReason += "; ";
    }
    nonstandardReason += reason;
}

std::optional<uint32_t> benchmarkScore(const BenchmarkReport& report) {
    if (!report.complete || !report.standard || report.scenes.size() != benchmarkScenes.size() ||
        report.warmupSteps != 120 || report.measuredSteps != 1200) {
        return std::nullopt;
    }
    for (size_t i = 0; i < benchmarkScenes.size(); ++i) {
        const BenchmarkSceneResult& scene = report.scenes[i];
        const BenchmarkScene& row = benchmarkScenes[i];
        // Scenes must come in table order, each with one frame sample per measured step.
        if (scene.id != row.id || scene.frame.samples != static_cast<uint64_t>(report.measuredSteps) ||
            scene.burnerCrossfire != row.burnerCrossfire) {
            return std::nullopt;
        }
        // A crossfire scene counts only if at least two burners really fired together.
        if (row.burnerCrossfire && (scene.maxBurnersFiringRecent100ms < 2 || scene.stepsWithTwoBurnersFiring == 0)) {
            return std::nullopt;
        }
    }
    // The means as report.json holds them, so that the score the file states is the one its
    // reader computes again from the file.
    double logSum = 0.0;
    for (const BenchmarkSceneResult& scene : report.scenes) {
        const double mean = asStoredInReport(scene.frame.meanMs);
        // Zero or less has no usable logarithm, and the negated comparison also turns away NaN.
        if (!std::isfinite(mean) || !(mean > 0.0)) {
            return std::nullopt;
        }
        logSum += std::log(mean);
    }
    const double geometricMean = std::exp(logSum / static_cast<double>(report.scenes.size()));
    // A geometric mean of 16.667 ms gives 1000 points, 8.333 ms gives 2000.
    const double points = (1000.0 / 60.0) * 1000.0 / geometricMean;
    // Up to this limit, adding 0.5 and flooring still fits in 32 bits.
    if (!std::isfinite(points) || points > 4294967294.5) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(std::floor(points + 0.5));
}

} // namespace kavel
