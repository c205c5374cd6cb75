/*
 * Advances velocity, thrust and speed by one step and returns the displacement in view space, for
 * the player and for other actors. Both paths carry over old velocity, add forward and sideways
 * pushes, apply friction, then project the result. They work on local copies and store them only
 * once the result is finite, so a rejected step leaves the state as it was. The time step scales
 * displacement and stop thresholds, while thrust changes, grip and friction factors apply once per
 * call.
 */
#include "world/motion/vehicle_motion.h"

#include "world/math/directions.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

bool allFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// NaN fails this comparison too, so it counts as not allowed.
bool noneNegative(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return v >= 0.0f; });
}

// Thrust released: it moves toward 0 by the step, becoming 0 within one step of it.
float relaxThrust(float thrust, float step) {
    // Without this case, a thrust of 0.3 with a step of 0.5 would become -0.2 and swing around 0.
    if (std::fabs(thrust) <= step) {
        return 0.0f;
    }
    return thrust > 0.0f ? thrust - step : thrust + step;
}

// Friction, then the stop below the per-axis thresholds scaled to the step.
Vec2 applyFriction(Vec2 v, float k, const std::array<float, 2>& factor, const std::array<float, 2>& threshold) {
    v.x *= factor[0];
    v.y *= factor[1];
    // Both axes must be slow before either is cleared, so a body moving along one axis keeps its
    // small drift on the other. With k 2 and a threshold of 0.01, the limit is 0.02.
    if (k * threshold[0] >= std::fabs(v.x) && k * threshold[1] >= std::fabs(v.y)) {
        return {};
    }
    return v;
}

// Velocities are per 14 ms.
constexpr float kRateStepS = 0.014f;

} // namespace

// A step longer than 0.1 s is dropped whole: no movement and no state change. A NaN dt passes this
// test and is refused in step.
Vec2 VehicleMotion::advance(const WorldInput& input, float dt, const VehicleMotionParams& params) {
    if (dt > 0.1f) {
        return {};
    }
    VehicleMotionParams scaled = params;
    const float pressed = std::fabs(input.thrust);
    // Partial thrust lowers the speed limit as well as the push in step: 0.5 halves both.
    if (pressed > 0.0f && pressed < 1.0f) {
        scaled.speedMax *= pressed;
    }
    return step(input, dt, scaled);
}

Vec2 VehicleMotion::step(const WorldInput& input, float dt, const VehicleMotionParams& p) {
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        return {};
    }
    if (!allFinite({p.thrustMin, p.thrustMax, p.accelerationStep, p.decelerationStep, p.weight, p.grip,
                    p.frictionFactor[0], p.frictionFactor[1], p.frictionThreshold[0], p.frictionThreshold[1],
                    p.speedMax, p.turnTimeoutS, turnTimer, velocityX, velocityY, speed, thrust, input.thrust,
                    input.turn})) {
        return {};
    }
    // Bounds on either side of 0 also keep the std::clamp call below valid, as it needs its lower
    // bound not above its upper one.
    if (!(p.weight > 0.0f) || !(p.turnTimeoutS > 0.0f) || !(p.thrustMin <= 0.0f) || !(p.thrustMax >= 0.0f) ||
        !noneNegative({p.accelerationStep, p.decelerationStep, p.grip, p.frictionFactor[0], p.frictionFactor[1],
                       p.frictionThreshold[0], p.frictionThreshold[1]})) {
        return {};
    }

    int32_t d = reduceDirection(direction);
    float timer = turnTimer;
    // One direction step takes twice the timeout: 0.018 s gives 0.036 s per step, so 12 steps take
    // 0.432 s.
    const float halfTurns = 2.0f * p.turnTimeoutS;

    if (input.aimPresent) {
        const int32_t m = std::isfinite(input.aimX) && std::isfinite(input.aimY)
                              ? directionFromVector(input.aimX, input.aimY)
                              : kNoCompassDirection;
        const auto opposite = [&](int32_t heading) { return reduceDirection(m - heading) == 12; };
        if (m == kNoCompassDirection || m == d || (p.reverseSteering && opposite(d))) {
            // Clearing the timer stops time spent on target from counting towards the next turn.
            timer = 0.0f;
        } else {
            timer += dt;
            // Ends within 12 steps: at the aim, or facing away from it when reversed.
            while (timer >= halfTurns && m != d && !(p.reverseSteering && opposite(d))) {
                // Picks the shorter way round the 24 directions: from 22 to 2 the difference wraps
                // to 4, so d counts up through 23 and 0. An exact half turn also counts up.
                bool up = reduceDirection(m - d) <= 12;
                if (p.reverseSteering) {
                    up = !up;
                }
                d = reduceDirection(d + (up ? 1 : -1));
                timer -= halfTurns;
            }
        }
    }

    Vec2 v{};
    float s0 = 0.0f;
    // Without inertia each step starts from rest, and s0 of 0 keeps the old speed from blocking
    // the push.
    if (p.useInertia) {
        v = {velocityX * p.grip, velocityY * p.grip};
        s0 = speed;
    }

    const float t = input.thrust;
    float newThrust = thrust;
    if (t > 0.0f) {
        newThrust = std::min(newThrust + p.accelerationStep, p.thrustMax);
    } else if (t < 0.0f) {
        newThrust = std::max(newThrust - 3.0f * p.decelerationStep, p.thrustMin);
    } else {
        newThrust = relaxThrust(newThrust, p.decelerationStep);
    }

    // Thrust pushes only while the carried speed is below a tenth of speedMax, such as 4.5 for 45,
    // although newThrust keeps building above that. The sign of newThrust sets the push direction;
    // the input gives only its strength.
    if (t != 0.0f && s0 < p.speedMax * 0.1f && newThrust != 0.0f) {
        const Vec2 ahead = directionVector(d);
        const float pressed = std::min(std::fabs(t), 1.0f);
        v.x += ahead.x * newThrust / p.weight * pressed;
        v.y += ahead.y * newThrust / p.weight * pressed;
    }

    const float push = std::clamp(std::clamp(input.turn, -1.0f, 1.0f) * 2.0f, p.thrustMin, p.thrustMax);
    // Six of 24 directions is a quarter turn, so this push is at right angles to the heading.
    const Vec2 side = directionVector(d - 6);
    v.x += side.x * push;
    v.y += side.y * push;

    // Converts dt to units of 14 ms: a step of 0.028 s gives k 2 and moves the body by twice its
    // velocity.
    const float k = dt / kRateStepS;
    v = applyFriction(v, k, p.frictionFactor, p.frictionThreshold);

    const float newSpeed = std::hypot(v.x, v.y);
    const Vec2 displacement = projectToView(k * v.x, k * v.y);
    if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(newSpeed)) {
        return {};
    }
    direction = d;
    turnTimer = timer;
    velocityX = v.x;
    velocityY = v.y;
    speed = newSpeed;
    thrust = newThrust;
    return displacement;
}

Vec2 advanceActorMotion(ActorMotionState& state, const ActorMotionCommand& command, float dt,
                        const ActorMotionParams& p) {
    // Directions above 23 are refused here, not wrapped.
    if (!(dt > 0.0f) || !std::isfinite(dt) || command.direction > 23) {
        return {};
    }
    if (!allFinite({state.velocityX, state.velocityY, state.thrust, state.speed, command.side, p.thrustMin,
                    p.thrustMax, p.accelerationStep, p.decelerationStep, p.speedMax, p.weight, p.grip,
                    p.frictionFactor[0], p.frictionFactor[1], p.frictionThreshold[0], p.frictionThreshold[1]}) ||
        !std::isfinite(command.offsetX) || !std::isfinite(command.offsetY)) {
        return {};
    }
    if (!(p.thrustMin <= p.thrustMax) ||
        !noneNegative({p.accelerationStep, p.decelerationStep, p.grip, p.frictionFactor[0], p.frictionFactor[1],
                       p.frictionThreshold[0], p.frictionThreshold[1], state.speed})) {
        return {};
    }
    const auto direction = static_cast<int32_t>(command.direction);

    Vec2 v{};
    float s0 = 0.0f;
    // A drifting body keeps its velocity even without inertia, but grip applies only with inertia.
    if (p.useInertia || state.hasVelocity) {
        v = {state.velocityX, state.velocityY};
        if (p.useInertia) {
            v = {v.x * p.grip, v.y * p.grip};
        }
        s0 = state.speed;
    }

    float newThrust = state.thrust;
    bool pushes = false;
    // Drifting and launched bodies ignore the drive command; their thrust just runs down.
    if (state.hasVelocity || (p.useInertia && p.launched)) {
        newThrust = relaxThrust(newThrust, p.decelerationStep);
    } else if (command.drive == 1) {
        newThrust = std::min(newThrust + p.accelerationStep, p.thrustMax);
        pushes = true;
    } else if (command.drive == 2) {
        newThrust = std::max(newThrust - 3.0f * p.decelerationStep, p.thrustMin);
        pushes = true;
    } else {
        newThrust = relaxThrust(newThrust, p.decelerationStep);
    }

    if (pushes && s0 < p.speedMax * 0.1f && newThrust != 0.0f) {
        float divisor = 1.0f;
        if (!p.legged) {
            // Weight matters only here, so a body that does not push may have any finite weight.
            // Returning now is harmless to the state, as nothing has been stored yet.
            if (!(p.weight > 0.0f)) {
                return {};
            }
            divisor = p.weight;
        }
        const Vec2 ahead = directionVector(direction);
        v.x += ahead.x * newThrust / divisor;
        v.y += ahead.y * newThrust / divisor;
    }

    const float sideways = command.side >= 0.0f ? std::min(command.side, p.thrustMax)
                                                : std::max(command.side, p.thrustMin);
    if (sideways != 0.0f) {
        const Vec2 side = directionVector(direction - 6);
        v.x += side.x * sideways;
        v.y += side.y * sideways;
    }

    // The offset joins before friction, so it is damped with the rest and carried into the stored
    // velocity.
    if (command.offsetMode == 1 || command.offsetMode == 2) {
        v = {static_cast<float>(static_cast<double>(v.x) + command.offsetX),
             static_cast<float>(static_cast<double>(v.y) + command.offsetY)};
    }

    const float k = dt / kRateStepS;
    v = applyFriction(v, k, p.frictionFactor, p.frictionThreshold);

    const float newSpeed = std::hypot(v.x, v.y);
    // This step can end a drift, once speed falls below 1, but cannot start one.
    const bool drifting = state.hasVelocity && newSpeed >= 1.0f;
    const Vec2 displacement = projectToView(k * v.x, k * v.y);
    if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(newSpeed)) {
        return {};
    }
    state.velocityX = v.x;
    state.velocityY = v.y;
    state.thrust = newThrust;
    state.speed = newSpeed;
    state.hasVelocity = drifting;
    return displacement;
}

int32_t playerTurnDelayMs(const VehicleMotionParams& params) {
    const double ms = std::trunc(static_cast<double>(params.turnTimeoutS) * 1000.0);
    // Clamping before the cast keeps the value within int32_t: 0.0005 s truncates to 0 and becomes
    // 1, and a non-finite timeout also gives 1.
    return std::isfinite(ms) ? static_cast<int32_t>(std::clamp(ms, 1.0, 2147483647.0)) : 1;
}

} // namespace kavel
