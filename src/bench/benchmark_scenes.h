#pragma once

// What defines a benchmark run: the seven scenes in run order, the options a run plays with, and
// the two program-wide values through which the benchmark talks to the game's drawing and events.

#include "persist/game_options.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavel {

struct BenchmarkScene {
    std::string_view id; // stored in the report, checked by the score
    std::string_view map;
    float x = 0.0f; // player start in level pixels (unused by the generator tour)
    float y = 0.0f;
    bool generatorTour = false;   // the player visits each of the level's generators in turn
    bool burnerCrossfire = false; // enemies cannot be destroyed, the player holds fire
};

inline constexpr size_t kBenchmarkSceneCount = 7;

inline constexpr std::array<BenchmarkScene, kBenchmarkSceneCount> benchmarkScenes{{
    {"cave", "CAVE/T1C2.3DG", 5230.0f, 1080.0f, false, false},
    {"generators", "CPU/T3P2.3DG", 0.0f, 0.0f, true, false},
    {"underground-crowd", "UNDERGROUND/T2U1.3DG", 4870.0f, 2180.0f, false, false},
    {"underground-start", "UNDERGROUND/T2U1.3DG", 3968.0f, 348.0f, false, false},
    {"hitek-burner", "HITEK/T1H1.3DG", 3670.0f, 2570.0f, false, false},
    {"hitek-crowd", "HITEK/T1H1.3DG", 2166.0f, 1107.0f, false, false},
    {"burner-crossfire", "HITEK/T2H2.3DG", 4571.0f, 2841.0f, false, true},
}};

// Set when the window was closed during a run or on its results screen; cleared as a run starts.
extern bool benchmarkWindowClosed;
// The line shown at the bottom of each benchmark frame; empty when none.
extern std::string benchmarkStatusText;

// The status line of one step: "1/7 CAVE/T1C2.3DG WARMUP 0%  B: CANCEL", " TEST " once step
// reaches warmupSteps, the percent being step * 100 / totalSteps.
std::string benchmarkStatusLine(size_t sceneIndex, std::string_view map, int64_t step, int64_t warmupSteps,
                                int64_t totalSteps);

// The fixed preset (640x480 windowed, no VSync or frame cap, music and ground details off, the FPS
// counter on, player "Benchmark"); with user options, their video settings on top of it.
GameOptions makeBenchmarkOptions(const GameOptions* user);

} // namespace kavel
