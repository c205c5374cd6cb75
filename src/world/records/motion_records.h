#pragma once

// Motion settings and state: an AI vehicle's or drifting body's parameters, the player vehicle's
// parameters and motion, its turning animation and the speed override of surprises and speed mode.

#include "world/math/vec2.h"
#include "world/records/world_input.h"

#include <array>
#include <cstdint>

namespace kavel {

// Parameters of the AI vehicle motion step.
struct ActorMotionParams {
    float thrustMin = 0.0f;
    float thrustMax = 0.0f;
    float accelerationStep = 0.0f;
    float decelerationStep = 0.0f;
    float speedMax = 0.0f;
    float weight = 1.0f;
    float grip = 1.0f;
    std::array<float, 2> frictionFactor{1.0f, 1.0f};
    std::array<float, 2> frictionThreshold{0.0f, 0.0f};
    bool useInertia = true;
    bool launched = false;
    bool legged = false; // type word "walker" or "spider"
    bool operator==(const ActorMotionParams&) const = default;
};

// The player vehicle's motion parameters.
struct VehicleMotionParams {
    float thrustMin = -10.0f;
    float thrustMax = 45.0f;
    float accelerationStep = 1.0f;
    float decelerationStep = 0.5f;
    float weight = 15.0f;
    float grip = 1.0f;
    std::array<float, 2> frictionFactor{0.972f, 0.972f};
    std::array<float, 2> frictionThreshold{0.01f, 0.01f};
    float speedMax = 45.0f;
    float turnTimeoutS = 0.018f; // seconds per half turn step
    bool useInertia = true;
    bool reverseSteering = false;
    bool operator==(const VehicleMotionParams&) const = default;
};

// The player vehicle's motion state; velocities in grid axes, grid units per 14 ms.
struct VehicleMotion {
    int32_t direction = 0;
    float turnTimer = 0.0f; // seconds toward the next turn step
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float speed = 0.0f;
    float thrust = 0.0f;

    // One player step: returns (0, 0) and changes nothing when dt is above 0.1 s. A half-pressed
    // thrust also lowers the top speed in proportion.
    Vec2 advance(const WorldInput& input, float dt, const VehicleMotionParams& params);
    // Steering toward the aim, thrust, sideways push and friction; returns the world displacement.
    // Any invalid number gives (0, 0) and leaves the motion as it was.
    Vec2 step(const WorldInput& input, float dt, const VehicleMotionParams& params);
    bool operator==(const VehicleMotion&) const = default;
};

// What an AI caller passes to the motion step and gets back: the actor's velocityX, velocityY,
// thrust, currentSpeed and hasVelocity.
struct ActorMotionState {
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float thrust = 0.0f;
    float speed = 0.0f;
    bool hasVelocity = false;
};

struct ActorMotionCommand {
    uint32_t direction = 0; // 0..23
    int32_t drive = 0;      // 1 forward, 2 reverse, 0 none
    float side = 0.0f;      // sideways push, positive toward direction - 6
    double offsetX = 0.0;   // a velocity correction in grid axes
    double offsetY = 0.0;
    int32_t offsetMode = 0; // the offset is added when 1 or 2
};

// The player's turning animation on the 48-position ring: direction d sits at 2d + 1.
struct PlayerTurnState {
    int32_t ringPosition = 1;
    int32_t targetRing = 1;
    int32_t previousRing = 1;
    int32_t direction = 0;
    int32_t tableIndex = 3; // (direction + 3) mod 24
    int32_t turnTimerMs = 0;
    int32_t turnTimeoutMs = 18;
    bool doubleStep = false;

    // Drops a turn in progress: the timer and the double step.
    void reset() {
        turnTimerMs = 0;
        doubleStep = false;
    }

    // Moves the ring toward the target one step per turnTimeoutMs of elapsed time; a turn command
    // (203 up, 205 down, 0 none) starts the next direction once the target is reached.
    void step(int32_t turnCommand, int32_t elapsedMs);

    // Faces direction (any value, reduced to 0..23) with no turn in progress.
    void reset(int32_t newDirection, int32_t newTurnTimeoutMs) {
        int32_t d = newDirection % 24;
        if (d < 0) {
            d += 24;
        }
        ringPosition = 2 * d + 1;
        targetRing = ringPosition;
        previousRing = ringPosition;
        direction = d;
        tableIndex = (d + 3) % 24;
        turnTimeoutMs = newTurnTimeoutMs;
        reset();
    }
    bool operator==(const PlayerTurnState&) const = default;
};

// Replaces the player's speed maximum and turn time-out while the world holds one.
struct PlayerSpeedOverride {
    float speed = 0.0f;
    int32_t turnDelayMs = 0;
    float unscaledSpeed = 0.0f;  // `speed` before a surprise scaled it
    bool surpriseScaled = false; // `speed` is currently scaled by a speed surprise
    bool operator==(const PlayerSpeedOverride&) const = default;
};

} // namespace kavel
