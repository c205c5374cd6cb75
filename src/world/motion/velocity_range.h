#pragma once

// The level's velocity range (GameWorld::velocityBound), held where a velocity or thrust is
// written: by a body's own motion step, a push, a hit, a contact response or a CREATE. A tick then
// leaves every actor and the player within it without a walk over the whole world, and quiet
// actors, which nothing writes, stay as they were. A bound of 0 (a world built by hand) holds nothing.

#include "world/records/actor_state.h"
#include "world/records/motion_records.h"
#include "world/records/state_ranges.h"

namespace kavel {

inline void holdInVelocityRange(float& value, float bound) {
    if (bound > 0.0f && !state_ranges::velocityInRange(value, bound)) {
        value = state_ranges::clampVelocity(value, bound);
    }
}

inline void holdVelocityInRange(ActorState& actor, float bound) {
    holdInVelocityRange(actor.velocityX, bound);
    holdInVelocityRange(actor.velocityY, bound);
    holdInVelocityRange(actor.thrust, bound);
}

// A body's whole motion: its components and the speed measured from them, which a component
// held after its measure would leave beyond the speed's range.
inline void holdMotionInRange(ActorState& actor, float bound) {
    holdVelocityInRange(actor, bound);
    actor.currentSpeed = state_ranges::heldSpeed(actor.currentSpeed, bound);
}

inline void holdVelocityInRange(VehicleMotion& motion, float bound) {
    holdInVelocityRange(motion.velocityX, bound);
    holdInVelocityRange(motion.velocityY, bound);
    holdInVelocityRange(motion.thrust, bound);
}

} // namespace kavel
