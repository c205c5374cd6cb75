#pragma once

// A shot's motion within the level's velocity bound (state_ranges): the tick holds it there after
// every advance and every shot fired, and a restore refuses a stored shot beyond it.

#include "world/records/projectile.h"
#include "world/records/state_ranges.h"

namespace kavel {

inline bool projectileMotionInRange(const Projectile& p, float bound) {
    using namespace state_ranges;
    const float world = worldVelocityLimit(bound);
    return velocityInRange(p.velocityX, bound) && velocityInRange(p.velocityY, bound) &&
           velocityInRange(p.thrust, bound) && velocityInRange(p.speed, speedLimit(bound)) &&
           velocityInRange(p.worldVelocityX, world) && velocityInRange(p.worldVelocityY, world);
}

// Does nothing before the world has its bound.
inline void keepProjectileMotionInRange(Projectile& p, float bound) {
    using namespace state_ranges;
    if (!(bound > 0.0f)) {
        return;
    }
    const float world = worldVelocityLimit(bound);
    const auto hold = [](float& value, float limit) {
        if (!velocityInRange(value, limit)) {
            value = clampVelocity(value, limit);
        }
    };
    hold(p.velocityX, bound);
    hold(p.velocityY, bound);
    hold(p.thrust, bound);
    hold(p.speed, speedLimit(bound));
    hold(p.worldVelocityX, world);
    hold(p.worldVelocityY, world);
}

} // namespace kavel
