#pragma once

// The ordinary enemy AI's records: its settings, and the block an actor owns while the AI drives it
// with its pursuit and wander routes.

#include "ai/navigation/nav_point.h"
#include "ai/navigation/route_checks.h"
#include "content/content_model.h"
#include "world/records/behaviour_config.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

// The defaults are those every configuration starts from.
struct NativeEnemySettings {
    bool enabled = false;
    NativeEnemyDrive pursuit; // Seeker or Tracker route
    NativeEnemyDrive wander;  // Patrol or Random route
    int32_t sensorRange = 0;  // navigation units
    int32_t minDistance = 0;
    int32_t visionAngle = 360; // degrees
    int32_t randomRange = 0;
    int32_t stopDistance = 5; // 5 for a walker, 64 for every other kind
    bool canTurnOnPlace = false;
    bool reverse = false;
    bool closed = false;
    bool guardian = false;
    NativeNavPoint guardianLocation; // in world pixels
    NativeNavPoint guardianCentre;   // in navigation space
    int32_t guardianRange = 0;
    bool operator==(const NativeEnemySettings&) const = default;
};

struct PatrolCursor {
    bool initialised = false;
    bool reverse = false;
    int32_t index = -1;
    std::optional<ContentPosition> cachedPoint;
    int32_t cachedColumn = 0;
    int32_t cachedRow = 0;
    bool operator==(const PatrolCursor&) const = default;
};

inline constexpr int32_t kNoDirection = 24;

// One route of the enemy AI. An empty state has every field zero or empty except the objects of
// the two leg points (none) and the leg direction (none).
struct NativeEnemyRouteState {
    bool routeActive = false; // a route is planned and under validation
    bool engaged = false;     // the enemy follows the route
    int32_t scanTimer = 0;    // ms to the next planning attempt
    int32_t pollTimer = 0;    // ms to the next route check
    std::optional<NativeRoute> plannedRoute;
    std::vector<NativeNavPoint> points;       // the route's points after it was turned into legs
    std::vector<NativeNavPoint> reservations; // probes the settled route keeps registered
    uint64_t cursor = 0;                      // index of the current leg's end point
    NativeNavPoint legStart;
    NativeNavPoint legEnd;
    ContentPosition goal; // world pixels
    int32_t goalColumn = 0; // x / 64
    int32_t goalRow = 0;    // y / 32
    std::optional<uint64_t> target; // the actor being chased
    int32_t legDirection = kNoDirection;
    int32_t arrival = 0;
    // Copies of the state pushed before each new plan; their own `saved` lists are empty.
    std::vector<NativeEnemyRouteState> saved;
    bool operator==(const NativeEnemyRouteState&) const = default;
};

// Owned by its actor through a unique pointer and deep-copied with it.
struct NativeEnemyAI {
    NativeEnemyRouteState pursuit;
    NativeEnemyRouteState wander;
    PatrolCursor patrol;
    int32_t randomRetries = 0;
    int32_t status = 0; // low two bits equal to 1: the enemy pursues
    int32_t lastRouteType = 0;
    bool operator==(const NativeEnemyAI&) const = default;
};

// What one AI tick carries between its steps.
struct EnemyAIStatus {
    int32_t status = 0;  // copied from and back to the AI block
    int32_t command = 0; // 0, 200 or 208
    int32_t routeType = 0;
};

} // namespace kavel
