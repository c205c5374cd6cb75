#pragma once

// The request to run the benchmark, handed from a game session back to the program's entry.

#include <string>

namespace kavel {

struct BenchmarkLaunch {
    bool requested = false;
    bool defaultSettings = false; // the benchmark's own preset instead of the user's settings
    std::string dataDir;
    std::string optionsFile;
    std::string controllerMap; // empty when none
};

} // namespace kavel
