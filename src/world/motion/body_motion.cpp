/*
 * Computes one step of a body's motion from its last velocity, its throttle and a unit heading.
 * The order is fixed: inertia, throttle, thrust, friction, then the stop threshold. All results
 * stay in local variables until the end, so a rejected step leaves the state as it was.
 */
#include "world/motion/body_motion.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kavel {

Vec2 advanceBodyMotion(const BodyMotionParams& p, BodyMotionState& state, Vec2 heading, float elapsedMs,
                       float thrust) {
    if (thrust < 0.0f) {
        thrust = p.maxThrust;
    }
    const std::initializer_list<float> parameters{p.maxThrust, p.accelerationStep, p.decelerationStep, p.weight,
                                                  p.inertiaFactor, p.frictionX, p.frictionY, p.stopThresholdX,
                                                  p.stopThresholdY};
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!std::all_of(parameters.begin(), parameters.end(), finite) ||
        !std::all_of(parameters.begin(), parameters.end(), [](float v) { return v >= 0.0f; })) {
        return {};
    }
    const std::initializer_list<float> others{state.velocityX, state.velocityY, state.speed, state.throttle,
                                              heading.x, heading.y, elapsedMs, thrust};
    if (!std::all_of(others.begin(), others.end(), finite) || !(p.weight > 0.0f) || !(elapsedMs > 0.0f) ||
        elapsedMs > 100.0f) {
        return {};
    }
    const double length = std::hypot(static_cast<double>(heading.x), static_cast<double>(heading.y));
    if (std::fabs(length - 1.0) > 0.001) {
        return {};
    }

    Vec2 v{};
    float previousSpeed = 0.0f;
    if (p.useInertia) {
        v = {state.velocityX * p.inertiaFactor, state.velocityY * p.inertiaFactor};
        previousSpeed = state.speed;
    }

    float throttle = state.throttle;
    if (p.useInertia && p.coasting) {
        // Coasting moves the throttle toward zero and ends exactly there: with a step of 3, 7 goes
        // to 4, 1 and 0.
        throttle = std::fabs(throttle) <= p.decelerationStep
                       ? 0.0f
                       : (throttle > 0.0f ? throttle - p.decelerationStep : throttle + p.decelerationStep);
    } else {
        throttle = std::min(thrust, state.throttle + p.accelerationStep);
    }
    // Thrust is added only below a tenth of the maximum, judged by the speed before this step.
    // With maxThrust 50 the bound is 5; throttle 20 and weight 2 then add 1 along the heading.
    if (!p.coasting && previousSpeed < 0.1f * p.maxThrust && throttle != 0.0f) {
        v.x += heading.x * throttle * 0.1f / p.weight;
        v.y += heading.y * throttle * 0.1f / p.weight;
    }

    v.x *= p.frictionX;
    v.y *= p.frictionY;
    // Elapsed time scales the displacement and the stop threshold, while inertia, thrust and
    // friction apply once per call. At 28 ms the threshold counts double, and both axes must be
    // below it to stop.
    const float steps = elapsedMs / 14.0f;
    if (std::fabs(v.x) <= steps * p.stopThresholdX && std::fabs(v.y) <= steps * p.stopThresholdY) {
        v = {};
    }

    const float speed = std::hypot(v.x, v.y);
    const Vec2 displacement{steps * v.x, steps * v.y};
    if (!std::isfinite(speed) || !std::isfinite(displacement.x) || !std::isfinite(displacement.y)) {
        return {};
    }
    state = {v.x, v.y, speed, throttle};
    return displacement;
}

} // namespace kavel
