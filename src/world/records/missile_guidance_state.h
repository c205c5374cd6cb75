#pragma once

// The route planning state of a guided missile, with the guidance it falls back to when planning
// toward a new target fails.

#include "ai/navigation/nav_point.h"
#include "ai/navigation/route_checks.h"
#include "content/content_model.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

enum class MissileGuidanceMode : int32_t {
    Scanning = 0,
    Planning = 1,
    Following = 2,
};

// The target's world position and cell when it was sampled.
struct MissileTargetSample {
    float x = 0.0f;
    float y = 0.0f;
    int32_t column = 0;
    int32_t row = 0;
    bool operator==(const MissileTargetSample&) const = default;
};

struct MissileRoute {
    std::optional<NativeRoute> planned;
    std::vector<NativeNavPoint> legPoints;    // point 0 = where the missile was
    std::vector<NativeNavPoint> reservations; // probes still registered in the graph
    bool operator==(const MissileRoute&) const = default;
};

// The guidance in force before a new target was sampled.
struct PendingMissileRoute {
    MissileRoute route;
    MissileGuidanceMode mode = MissileGuidanceMode::Scanning;
    int32_t scanTimer = 0;
    int32_t planTimer = 0;
    int32_t turnTimer = 0;
    int32_t heading = 1; // half step 1..48
    MissileTargetSample sample;
    std::optional<uint64_t> targetActor;
    std::vector<ContentPosition> path;
    uint64_t pathCursor = 0;
    ContentPosition waypoint;
    bool operator==(const PendingMissileRoute&) const = default;
};

struct MissileGuidanceState {
    MissileRoute route;
    std::optional<PendingMissileRoute> pending;
    bool operator==(const MissileGuidanceState&) const = default;
};

} // namespace kavel
