/*
 * Alternates game sessions and embedded benchmark runs in one process. A session fills a launch
 * record, which is turned into a command line for the benchmark; then the game resumes, until a
 * session ends without a request or the benchmark window is closed.
 */
#include "bench/runner/game_program.h"

#include "app/program/application.h"
#include "bench/runner/benchmark_runner.h"

namespace kavel {

namespace {

// Must match the exit code benchmarkMain gives for a closed window.
constexpr int kBenchmarkWindowClosed = 3;

} // namespace

GameProgramSteps realGameProgramSteps() {
    return GameProgramSteps{&runApplication, &benchmarkMain};
}

std::vector<std::string> benchmarkLaunchArguments(const std::string& program, const BenchmarkLaunch& launch) {
    std::vector<std::string> arguments{program, "--data", launch.dataDir, "--options-file", launch.optionsFile};
    if (launch.defaultSettings) {
        arguments.emplace_back("--default-settings");
    }
    if (!launch.controllerMap.empty()) {
        arguments.emplace_back("--controller-map");
        arguments.push_back(launch.controllerMap);
    }
    return arguments;
}

int runGameProgram(int argc, char** argv, const GameProgramSteps& steps) {
    BenchmarkLaunch launch;
    int result = steps.runGame(argc, argv, launch, false);
    while (launch.requested) {
        std::vector<std::string> arguments =
            benchmarkLaunchArguments(argc > 0 && argv[0] != nullptr ? argv[0] : "ostra", launch);
        // These point into the strings above, which must stay alive and unchanged during the call.
        std::vector<char*> pointers;
        for (std::string& argument : arguments) {
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        if (steps.runBenchmark(static_cast<int>(arguments.size()), pointers.data(), true) == kBenchmarkWindowClosed) {
            return 0;
        }
        // Cleared so the old request cannot start another benchmark after the next session.
        launch = BenchmarkLaunch{};
        result = steps.runGame(argc, argv, launch, true);
    }
    return result;
}

} // namespace kavel
