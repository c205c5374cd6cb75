#pragma once

// The motion step of AI vehicles and drifting bodies, twin of the player's VehicleMotion::step:
// no steering, no partial-thrust factor, an undoubled sideways push, an optional velocity offset, no
// push for a drifting or launched body, and a legged body not divided by its weight.

#include "world/records/motion_records.h"
#include "world/math/vec2.h"

#include <cstdint>

namespace kavel {

// Returns the world displacement of one step and updates the state; any invalid number, or a push
// with a weight of 0 or less on a body that is not legged, gives (0, 0) and leaves it untouched.
Vec2 advanceActorMotion(ActorMotionState& state, const ActorMotionCommand& command, float dt,
                        const ActorMotionParams& params);

// The player's turn delay in whole milliseconds from its motion parameters, at least 1: the
// 0.018 s default gives 17, as the single-precision seconds fall just short of 18.
int32_t playerTurnDelayMs(const VehicleMotionParams& params);

} // namespace kavel
