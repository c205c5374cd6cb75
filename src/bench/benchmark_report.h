#pragma once

// One benchmark run as a record: where and how it ran, whether it finished, and the timings of
// each measured scene. Stored as report.json and report.html in the run's folder.

#include "bench/benchmark_scenes.h"
#include "persist/game_options.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavel {

struct BenchmarkTiming {
    uint64_t samples = 0;
    double meanMs = 0.0;
    double p50Ms = 0.0;
    double p95Ms = 0.0;
    double p99Ms = 0.0;
    double maxMs = 0.0;
};

struct BenchmarkSceneResult {
    std::string id;
    std::string map;
    std::string mapFingerprint; // FNV-1a 64 of the map file, 16 hexadecimal digits
    float x = 0.0f;
    float y = 0.0f;
    uint64_t nearbyEnemiesAtStart = 0;
    uint64_t initialRows = 0;
    uint64_t finalRows = 0;
    uint64_t finalLive = 0;
    uint64_t maxProjectiles = 0;
    bool burnerCrossfire = false;
    uint64_t maxBurnersFiringRecent100ms = 0;
    uint64_t stepsWithTwoBurnersFiring = 0;
    std::optional<double> startupRssMib;
    std::optional<double> sampledPeakRssMib;
    BenchmarkTiming world;
    BenchmarkTiming animation;
    BenchmarkTiming audio;
    BenchmarkTiming cpuUpdateTotal;
    BenchmarkTiming renderPresent;
    BenchmarkTiming frame;
};

struct BenchmarkReport {
    std::string startedUtc;
    std::string build;
    std::string platform;
    std::string cpu;
    std::string gpu;
    std::string glVersion;
    std::string audioBackend;
    std::string error; // "Cancelled" when the user stopped the run
    std::string nonstandardReason;
    bool complete = false;
    bool standard = true;
    std::string settingsPreset = "default";      // or "user"
    std::string settingsSource = "fixed-preset"; // or "game-menu", "game-defaults"
    GameOptions options = makeBenchmarkOptions(nullptr);
    int32_t drawableWidth = 0;
    int32_t drawableHeight = 0;
    int32_t swapInterval = 0;
    int32_t warmupSteps = 120;
    int32_t measuredSteps = 1200;
    std::vector<BenchmarkSceneResult> scenes;

    // Marks the run non-standard; a non-empty reason that the text does not already contain is
    // appended, after "; " when others stand before it.
    void addNonstandardReason(const std::string& reason);
};

struct LoadedBenchmarkReport {
    BenchmarkReport report;
    std::filesystem::path runFolder;
};

// The one score rule: 1000 points at 60 steps per second, from the geometric mean of the seven
// scenes' frame means. Empty unless the run is complete, standard and played by the table.
std::optional<uint32_t> benchmarkScore(const BenchmarkReport& report);

} // namespace kavel
