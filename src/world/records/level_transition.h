#pragma once

#include <cstdint>
#include <string>

namespace kavel {

// A requested change of level, waiting for the application.
struct LevelTransition {
    uint64_t sourceActor = 0; // the actor whose use requested it
    std::string target;       // a level path; one starting with "*" ends the level instead
    int64_t price = 0;        // money taken from the player when the transition is committed
    bool operator==(const LevelTransition&) const = default;
};

} // namespace kavel
