#pragma once

// The records of the active set: what the tick hands to one entity step, the rest test's answer and
// the membership copy a checkpoint keeps.

#include "world/records/world_input.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kavel {

struct GameWorld;

struct EntityStepContext {
    GameWorld* world = nullptr;
    const float* dt = nullptr; // seconds
    const WorldInput* input = nullptr;
    bool* lockWarning = nullptr;
};

struct ActorRestState {
    bool atRest = false;
    bool mayLeaveSet = false;
};

struct ActiveSlotEntry {
    uint64_t slot = 0;
    bool present = false;
    bool operator==(const ActiveSlotEntry&) const = default;
};

struct ActiveSetSnapshot {
    std::vector<uint64_t> active;           // holes included
    std::vector<ActiveSlotEntry> actorSlots; // one per actor, in actor order
    std::map<uint64_t, uint64_t> projectileSlots; // projectile id (top bit clear) to its slot
    bool operator==(const ActiveSetSnapshot&) const = default;
};

// The hole marker of the active set; it never names an entity.
inline constexpr uint64_t kActiveSetHole = ~uint64_t{0};

} // namespace kavel
