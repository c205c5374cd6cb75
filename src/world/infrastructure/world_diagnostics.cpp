// The world's diagnostics list: bounded, and some notes once per class and message.

#include "world/game_world.h"

#include <utility>

namespace kavel {

void GameWorld::addDiagnostic(std::string line) {
    if (diagnostics.size() < kDiagnosticsLimit) {
        diagnostics.push_back(std::move(line));
    }
}

void GameWorld::noteDiagnosticOnce(uint32_t classIndex, std::string line) {
    if (reportedClassDiagnostics.emplace(classIndex, line).second) {
        addDiagnostic(std::move(line));
    }
}

} // namespace kavel
