#pragma once

// An actor's behaviour as its content words give it, and the small records the movement steps keep.

#include "content/content_model.h"

#include <cstdint>
#include <optional>

namespace kavel {

inline constexpr int32_t kMovementFixed = 0;
inline constexpr int32_t kMovementPatrol = 1;
inline constexpr int32_t kMovementStraight = 2;
inline constexpr int32_t kMovementRandom = 3;
inline constexpr int32_t kMovementNone = 4;

struct BehaviourConfig {
    int32_t mode = kMovementNone;
    bool seeker = false;
    bool tracker = false;
    bool guardian = false;
    bool guardUsesOwnPosition = false; // measure the guard range from the actor, not the centre
    std::optional<int32_t> target;     // class index named by "Target"
    float sensorRange = 0.0f;
    float minDistance = 0.0f;
    float scanDelay = 250.0f; // ms, at least 1
    float visionAngle = 360.0f;
    float guardRange = 0.0f;
    ContentPosition location;
    ContentPosition centre;
    int32_t pathId = -1;
    bool reverse = false;
    bool closed = false;
    float randomRange = 0.0f;
    float randomDelay = 0.0f; // ms
    bool operator==(const BehaviourConfig&) const = default;
};

inline constexpr int32_t kRouteSeeker = 1;
inline constexpr int32_t kRouteTracker = 2;
inline constexpr int32_t kRouteRandom = 4;
inline constexpr int32_t kRoutePatrol = 12;

// One route's settings for the ordinary enemy AI.
struct NativeEnemyDrive {
    int32_t routeType = kRouteSeeker;
    int32_t scanDelay = 0; // ms
    int32_t kind = 25;     // the actor's ActorKind
    bool straight = false; // the movement mode is Straight
    bool moveDuringPathSearch = false;
    bool operator==(const NativeEnemyDrive&) const = default;
};

// Kept by the actor so that a re-created AI block resumes its patrol.
struct MovementStepState {
    float scanTimer = 0.0f; // ms
    bool tracking = false;
    bool pathInitialised = false;
    bool pathReverse = false;
    int32_t pathIndex = -1;
    bool operator==(const MovementStepState&) const = default;
};

} // namespace kavel
