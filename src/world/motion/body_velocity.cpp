// The velocity of a body as the collision responses see it, and its setter.

#include "world/content_readings/classification.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"

namespace kavel {

// Prefers the velocity a body is trying to reach over the stored one while it is driven but has
// not moved, so a blocked body still reports its push. An index outside the actors gives (0, 0).
Vec2 GameWorld::actorVelocity(uint64_t actor) const {
    if (actor >= actors.size()) {
        return {};
    }
    const ActorState& state = actors[actor];
    if (actor == player) {
        ContentPosition reference = playerPreviousPosition;
        // The anchor's world point replaces the previous position as the mark for having moved,
        // except while the pinball surprise is active.
        if (const NavAnchor* anchor = state.navPoint(); anchor != nullptr && !surprise.isActive(kSurprisePinball)) {
            reference = {anchor->worldX, anchor->worldY};
        }
        const ContentPosition at =
            content != nullptr && actor < content->objects.size() ? content->objects[actor].position : ContentPosition{};
        if (at.x == reference.x && at.y == reference.y && playerThrustActive) {
            // The direction vector has length 0.1, so a thrust of 30 gives a velocity of length 3.
            const Vec2 unit = directionVector(playerMotion.direction);
            return {unit.x * playerMotion.thrust, unit.y * playerMotion.thrust};
        }
        return {playerMotion.velocityX, playerMotion.velocityY};
    }
    if (state.hasBehaviour && !state.moved && state.driveCommand != 0) {
        int32_t d = state.direction;
        if (state.spiderAI && state.spiderAI->steeringInitialised) {
            d = state.spiderAI->steering.bodyDirection;
        } else if (content != nullptr && actor < content->objects.size() && state.settings.spiderType) {
            // Rounds down to a quarter turn, after reducing so that negative values work too: 17
            // gives 12, and −1 becomes 23 and gives 18.
            d = reduceDirection(d) / 6 * 6;
        }
        const Vec2 unit = directionVector(d);
        return {unit.x * state.thrust, unit.y * state.thrust};
    }
    return {state.velocityX, state.velocityY};
}

void GameWorld::setActorVelocity(uint64_t actor, Vec2 velocity) {
    if (actor >= actors.size()) {
        return;
    }
    if (actor == player) {
        playerMotion.velocityX = velocity.x;
        playerMotion.velocityY = velocity.y;
        holdVelocityInRange(playerMotion, velocityBound);
        return;
    }
    ActorState& state = actors[actor];
    // A contact response hands velocities from body to body, quiet ones included.
    state.velocityX = velocity.x;
    state.velocityY = velocity.y;
    holdVelocityInRange(state, velocityBound);
    // Set even for a zero velocity; items and bodies in the straight movement mode have it
    // cleared.
    state.hasVelocity = !(state.isItem || state.behaviour.mode == kMovementStraight);
}

} // namespace kavel
