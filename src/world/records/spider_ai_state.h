#pragma once

// The spider AI's block: a patrol and a seek route slot, its own anchor and its own steering.

#include "ai/navigation/nav_point.h"
#include "ai/navigation/route_checks.h"
#include "content/content_model.h"
#include "world/records/nav_anchor.h"
#include "world/records/vehicle_steering.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

struct SpiderRouteState {
    bool routeActive = false;
    bool engaged = false;
    float scanTimer = 0.0f; // ms
    float pollTimer = 0.0f; // ms
    std::optional<NativeRoute> plannedRoute;
    std::vector<NativeNavPoint> points; // the settled route's points; their objects are its reservations
    uint64_t cursor = 0;
    NativeNavPoint legStart;
    NativeNavPoint legEnd;
    ContentPosition goal;           // world pixels
    std::optional<uint64_t> target; // always the player when set
    int32_t arrival = 0;
    bool operator==(const SpiderRouteState&) const = default;
};

struct SpiderRouteSlot {
    SpiderRouteState current;
    std::optional<SpiderRouteState> alternate; // one saved route instead of a stack
    bool operator==(const SpiderRouteSlot&) const = default;
};

// Owned by its actor through a unique pointer and deep-copied with it.
struct SpiderAI {
    bool patrolInitialised = false;
    bool patrolReverse = false;
    int32_t patrolIndex = -1;
    SpiderRouteSlot patrol;
    SpiderRouteSlot seek;
    int32_t status = 0; // low two bits equal to 1: pursuing
    // Replaces the actor's own anchor for the graph while set.
    std::optional<NavAnchor> anchor;
    NativeSteeringState steering;
    bool steeringInitialised = false;
    bool operator==(const SpiderAI&) const = default;
};

enum class SpiderSearchResult : int32_t {
    None = 0,      // no planned route, or the check gave 0
    Waiting = 1,   // the check gave -2
    Usable = 2,    // the repaired route is usable
    Failed = 3,    // the repair failed, or a pursuit route is not one straight main-direction leg
};

} // namespace kavel
