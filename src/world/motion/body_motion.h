#pragma once

// The motion step of moving bodies without steering (ammunition): thrust along a unit heading,
// inertia, friction and the stop below a threshold. Velocities are in pixels per 14 ms.

#include "world/math/vec2.h"

namespace kavel {

struct BodyMotionParams {
    float maxThrust = 0.0f;
    float accelerationStep = 0.0f;
    float decelerationStep = 0.0f;
    float weight = 1.0f;
    float inertiaFactor = 1.0f;
    float frictionX = 1.0f;
    float frictionY = 1.0f;
    float stopThresholdX = 0.0f;
    float stopThresholdY = 0.0f;
    bool useInertia = false;
    bool coasting = false;
};

struct BodyMotionState {
    float velocityX = 0.0f;
    float velocityY = 0.0f;
    float speed = 0.0f;
    float throttle = 0.0f;
};

// A negative thrust stands for the maximum thrust. Returns the displacement of the step; invalid
// numbers, an elapsed time outside (0, 100] ms or a heading that is not a unit vector give (0, 0)
// and leave the state unchanged.
Vec2 advanceBodyMotion(const BodyMotionParams& params, BodyMotionState& state, Vec2 heading, float elapsedMs,
                       float thrust);

} // namespace kavel
