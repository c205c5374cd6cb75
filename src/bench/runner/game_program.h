#pragma once

// The game program's entry: game sessions, and the benchmark in the same process whenever a
// session ends with the benchmark requested.

#include "app/program/benchmark_launch.h"

#include <string>
#include <vector>

namespace kavel {

// The two runs the entry alternates between; the real ones unless a caller measures the entry.
struct GameProgramSteps {
    int (*runGame)(int argc, char** argv, BenchmarkLaunch& launch, bool resumed) = nullptr;
    int (*runBenchmark)(int argc, char** argv, bool embedded) = nullptr;
};

GameProgramSteps realGameProgramSteps();

// The benchmark's arguments from the launch record: the program, --data, --options-file, then
// --default-settings and --controller-map when chosen.
std::vector<std::string> benchmarkLaunchArguments(const std::string& program, const BenchmarkLaunch& launch);

// Runs the game; after each session that requested the benchmark, runs it embedded and then the
// game again, resumed at its main menu. A benchmark window closed (result 3) ends with 0.
int runGameProgram(int argc, char** argv, const GameProgramSteps& steps);

} // namespace kavel
