// The push a body takes from a hit.

#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"

#include <cmath>

namespace kavel {

void GameWorld::pushActor(uint64_t actor, int32_t direction) {
    if (actor >= actors.size()) {
        return;
    }
    ActorState& body = actors[actor];
    // A generator with births stays where its births expect it.
    if (!body.movable || !body.generatorEntries.empty()) {
        return;
    }
    const Vec2 step = directionVector(direction);
    const float scale = 40.0f / body.weight;
    if (actor == player) {
        playerMotion.velocityX += step.x * scale;
        playerMotion.velocityY += step.y * scale;
        holdVelocityInRange(playerMotion, velocityBound);
        playerMotion.speed = std::hypot(playerMotion.velocityX, playerMotion.velocityY);
        return;
    }
    // Pushes add up on a body at rest, which no step of its own holds in range.
    body.velocityX += step.x * scale;
    body.velocityY += step.y * scale;
    holdVelocityInRange(body, velocityBound);
}

} // namespace kavel
