#pragma once

// The statistics of one timing series of a scene, and the texts of every reason that makes a run
// non-standard.

#include "bench/benchmark_report.h"

#include <vector>

namespace kavel {

inline constexpr const char* kReasonCustomSampleCount = "custom sample count";
inline constexpr const char* kReasonAudioUnavailable = "audio unavailable";
inline constexpr const char* kReasonTestAudioBackend = "test or unavailable audio backend";
inline constexpr const char* kReasonDriverVsync = "driver VSync enabled";
inline constexpr const char* kReasonPresetDrawable = "default preset drawable is not 640x480";
inline constexpr const char* kReasonDrawableChanged = "drawable size changed during benchmark";
inline constexpr const char* kReasonNoOverlappingFire = "Burner encounter produced no overlapping fire";

// Count, mean (in recorded order) and the nearest-rank percentiles 50, 95, 99 and the maximum.
// An empty series gives all zeros. Throws std::invalid_argument("Invalid benchmark timing
// sample") when any sample is not finite or not above 0.
BenchmarkTiming benchmarkTimingStats(std::vector<double> samples);

} // namespace kavel
