#pragma once

// Timed CREATE entries of actors and projectiles, and the trail handed to the effects they spawn.

#include <cstdint>

namespace kavel {

// One entry of an actor's ordinary CREATE list. Times run on the owner's age.
struct CreateEntry {
    uint32_t classIndex = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float dueMs = 0.0f;    // next due time; trunc("Delay") at setup
    float repeatMs = 0.0f; // trunc("Repeat-timeout"); 0 runs once
    float trailStep = 0.0f;
    float trailX = 0.0f; // the previous spawn point, truncated
    float trailY = 0.0f;
    bool trailSet = false;
    int32_t direction = 0; // given to every spawned actor
    bool done = false;
    bool atCurrentPosition = false;
    uint32_t statementIndex = 0; // the "create" statement of the object's properties it came from
    bool operator==(const CreateEntry&) const = default;
};

// A statement index that names no statement: the entry launches without modifiers. A stored entry
// read back without its statement carries it until the restore looks the statement up again.
inline constexpr uint32_t kNoCreateStatement = ~uint32_t{0};

// The same for an ammunition class's CREATE on each projectile; due and repeat are not truncated.
struct ProjectileCreateEntry {
    uint32_t classIndex = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float dueMs = 0.0f;
    float repeatMs = 0.0f;
    float trailStep = 0.0f;
    float trailX = 0.0f;
    float trailY = 0.0f;
    bool trailSet = false;
    bool done = false;
    bool atCurrentPosition = false;
    bool operator==(const ProjectileCreateEntry&) const = default;
};

// Drawn by the renderer as repeated copies of the effect from (x, y) to its position, `step` apart.
struct CreateTrail {
    float x = 0.0f;
    float y = 0.0f;
    float step = 0.0f;
    bool operator==(const CreateTrail&) const = default;
};

} // namespace kavel
