#pragma once

// The records of how moving things meet: a body as the contact engine sees it, the one contact a
// sweep over the navigation graph reports, the contact of an actor's move and the outcome of one
// movement step of ammunition.

#include "world/math/vec2.h"

#include <cstdint>
#include <optional>

namespace kavel {

// ContactBody::bodyType
inline constexpr uint32_t kContactSolidDecor = 1;
inline constexpr uint32_t kContactWaterDecor = 2;
inline constexpr uint32_t kContactActor = 3; // an actor or a projectile

// ContactBody::contactClass: the shape the engine tests.
inline constexpr uint32_t kContactNone = 1;
inline constexpr uint32_t kContactPoint = 2;
inline constexpr uint32_t kContactSegment = 3; // axis-parallel
inline constexpr uint32_t kContactBox = 4;     // axis-parallel
inline constexpr uint32_t kContactCircle = 5;

// One body for one contact query, in navigation space; built fresh for each query, never stored.
struct ContactBody {
    uint64_t bodyId = 0; // identity + 1; 0 = no body
    uint64_t ownerId = 0; // owner's actor index + 1; 0 = none
    uint32_t generation = 0;
    uint32_t ownerGeneration = 0; // the owner's generation when the body was made
    uint32_t bodyType = kContactActor;
    uint32_t kind = 0; // ActorKind
    uint32_t contactClass = kContactCircle;
    uint32_t age = 0; // whole milliseconds, wrapped to 32 bits
    bool ignoresOwner = false;
    Vec2 position;
    float shape[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // segment ends or box min and max: u0, v0, u1, v1
    float size = 0.0f;                        // circle radius or half box size
    bool hidden = false;                      // takes part in no contact now
};

// The contact a sweep over the navigation graph reports.
struct GraphSweepContact {
    bool found = false;
    uint64_t tag = 0; // graph owner tag of the body met
    Vec2 point;       // navigation space
    bool touchedAmmo = false; // an accepted candidate was an ammunition body
    bool untestable = false;  // the mover's shape cannot be swept, or a candidate's shape is unknown
};

// The first body an actor's move meets.
struct MoveContact {
    bool handled = false; // the sweep ran
    bool untestable = false;
    bool ignored = false;     // found, but a filter lets the mover pass through it
    bool touchedAmmo = false; // a request to stop even outside navigation mode
    uint64_t tag = 0;
    Vec2 point;
    bool found = false;
    std::optional<ContactBody> body;       // when the body met can be described
    std::optional<uint64_t> projectile;    // the projectile hit, or the one the hit actor carries
    std::optional<uint64_t> graphObject;   // the winning body's graph object, to sync next to
};

// The outcome of one movement step of a projectile.
struct AmmoStepResult {
    bool handled = false; // false: the caller moves the projectile against the level's edges
    bool stopped = false;
    Vec2 position; // pixels
    std::optional<uint64_t> hitActor;
    Vec2 contactPoint; // pixels
    bool contact = false;
    bool positionSet = false;
    bool bounced = false;
};

} // namespace kavel
