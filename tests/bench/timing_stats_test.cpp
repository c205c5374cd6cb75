// The statistics of a timing series, the reasons of a non-standard run and the status line.

#include "bench/benchmark_scenes.h"
#include "bench/timing_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kavel {
namespace {

// The results are compared exactly, so percentiles must not be interpolated. Each one is the
// element at index floor(n * p) of the sorted series: ten samples give index 5 for p50, which
// holds 6, and index 9 for p95, which holds 10.
TEST(BenchmarkTimingStats, NearestRankPercentiles) {
    const struct {
        const char* name;
        std::vector<double> samples;
        BenchmarkTiming expected; // samples, mean, p50, p95, p99, max
    } cases[] = {
        {"empty", {}, {0, 0, 0, 0, 0, 0}},
        {"one", {4.5}, {1, 4.5, 4.5, 4.5, 4.5, 4.5}},
        {"two: every rank is the larger", {7, 3}, {2, 5, 7, 7, 7, 7}},
        {"3, 1, 2", {3, 1, 2}, {3, 2, 2, 3, 3, 3}},
        {"1..10 reversed", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {10, 5.5, 6, 10, 10, 10}},
    };
    // An empty series is valid input and must give zeros, not a division by zero.
    for (const auto& c : cases) {
        const BenchmarkTiming t = benchmarkTimingStats(c.samples);
        EXPECT_EQ(t.samples, c.expected.samples) << c.name;
        EXPECT_EQ(t.meanMs, c.expected.meanMs) << c.name;
        EXPECT_EQ(t.p50Ms, c.expected.p50Ms) << c.name;
        EXPECT_EQ(t.p95Ms, c.expected.p95Ms) << c.name;
        EXPECT_EQ(t.p99Ms, c.expected.p99Ms) << c.name;
        EXPECT_EQ(t.maxMs, c.expected.maxMs) << c.name;
    }

    // The standard 1200 samples: indices 600, 1140, 1188 and 1199 of the sorted series.
    std::vector<double> standard;
    // Pushed in descending order, so reading p50 without sorting would give 600 instead of 601.
    // Once sorted, index i holds i + 1.
    for (int i = 1200; i >= 1; --i) {
        standard.push_back(i);
    }
    const BenchmarkTiming t = benchmarkTimingStats(standard);
    EXPECT_EQ(t.p50Ms, 601);
    EXPECT_EQ(t.p95Ms, 1141);
    EXPECT_EQ(t.p99Ms, 1189);
    EXPECT_EQ(t.maxMs, 1200);
    EXPECT_EQ(t.meanMs, 600.5);
}

TEST(BenchmarkTimingStats, RejectsBadSamples) {
    // Zero is refused in both signs, like negative, NaN and infinite values. The bad value sits
    // between good ones, so a check of just the first or last sample would miss it.
    for (const double bad : {0.0, -0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        try {
            benchmarkTimingStats({1.0, 2.0, bad, 3.0});
            // Reached when nothing was thrown; without it an accepted bad value would pass
            // unnoticed.
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid benchmark timing sample");
        }
    }
}

TEST(BenchmarkReasons, EachOnce) {
    BenchmarkReport report;
    // An empty reason still clears the standard flag but leaves no text behind.
    report.addNonstandardReason("");
    EXPECT_FALSE(report.standard);
    EXPECT_EQ(report.nonstandardReason, "");

    report.addNonstandardReason(kReasonAudioUnavailable);
    report.addNonstandardReason(kReasonDriverVsync);
    report.addNonstandardReason(kReasonAudioUnavailable);
    // Inside a recorded reason, shorter than it: not added.
    report.addNonstandardReason("VSync");
    report.addNonstandardReason("");
    EXPECT_EQ(report.nonstandardReason, "audio unavailable; driver VSync enabled");

    const char* all[] = {kReasonCustomSampleCount, kReasonAudioUnavailable, kReasonTestAudioBackend,
                         kReasonDriverVsync,       kReasonPresetDrawable,   kReasonDrawableChanged,
                         kReasonNoOverlappingFire};
    BenchmarkReport every;
    // The second round offers the same reasons again; the expected text holds each one once, in
    // the order of first adding.
    for (int round = 0; round < 2; ++round) {
        for (const char* reason : all) {
            every.addNonstandardReason(reason);
        }
    }
    EXPECT_EQ(every.nonstandardReason,
              "custom sample count; audio unavailable; test or unavailable audio backend; driver VSync enabled; "
              "default preset drawable is not 640x480; drawable size changed during benchmark; Burner encounter "
              "produced no overlapping fire");
}

TEST(BenchmarkStatusLine, PhaseAndPercent) {
    // Both phases share one progress scale: 119 * 100 / 1320 and 120 * 100 / 1320 both cut down to
    // 9, so the percentage does not restart when WARMUP turns into TEST at 120.
    const int64_t total = 120 + 1200;
    EXPECT_EQ(benchmarkStatusLine(0, benchmarkScenes[0].map, 0, 120, total), "1/7 CAVE/T1C2.3DG WARMUP 0%  B: CANCEL");
    EXPECT_EQ(benchmarkStatusLine(0, "CAVE/T1C2.3DG", 119, 120, total), "1/7 CAVE/T1C2.3DG WARMUP 9%  B: CANCEL");
    EXPECT_EQ(benchmarkStatusLine(2, "UNDERGROUND/T2U1.3DG", 120, 120, total),
              "3/7 UNDERGROUND/T2U1.3DG TEST 9%  B: CANCEL");
    // 1319 * 100 / 1320 is 99.9 and is cut down, not rounded up to 100.
    EXPECT_EQ(benchmarkStatusLine(6, "HITEK/T2H2.3DG", total - 1, 120, total), "7/7 HITEK/T2H2.3DG TEST 99%  B: CANCEL");
}

} // namespace
} // namespace kavel
