/*
 * Turns a motion command into one tick of movement: the actor's stored velocity, thrust and speed
 * are advanced, then it either comes to rest or its body is moved. The two small queries beside it
 * tell a drive whether its ammunition tracks and whether two positions share a navigation point.
 */
#include "ai/ai_motion.h"

#include "content/property_readers.h"
#include "world/game_world.h"
#include "world/motion/velocity_range.h"
#include "world/records/state_ranges.h"
#include "world/infrastructure/nav_obstacle_sync.h"
#include "world/motion/vehicle_motion.h"

#include <algorithm>
#include <cctype>

namespace kavel {

AIMoveOutcome moveAIVehicle(GameWorld& world, uint64_t actor, const ActorMotionCommand& command, float dt,
                            NavAnchor* restAnchor, ContentPosition position, bool stepVelocity) {
    // At rest the displacement is still filled in, while the result stays empty because the body
    // is never moved.
    AIMoveOutcome outcome;
    ActorState& state = world.actors[actor];
    ActorMotionState motion{state.velocityX, state.velocityY, state.thrust, state.currentSpeed, state.hasVelocity};
    outcome.displacement = advanceActorMotion(motion, command, dt, state.motion);
    state.velocityX = motion.velocityX;
    state.velocityY = motion.velocityY;
    state.thrust = motion.thrust;
    state.currentSpeed = state_ranges::heldSpeed(motion.speed, world.velocityBound);
    state.hasVelocity = motion.hasVelocity;

    // Velocities are per 14 ms.
    const float dtMs = dt * 1000.0f;
    // A 28 ms tick doubles the per-14 ms velocity: 3 becomes a step of 6.
    float navStep[2] = {state.velocityX * dtMs / 14.0f, state.velocityY * dtMs / 14.0f};
    if (stepVelocity) {
        const float perStep = 14.0f / dtMs;
        navStep[0] = state.velocityX / perStep;
        navStep[1] = state.velocityY / perStep;
        state.velocityX = navStep[0] * perStep;
        state.velocityY = navStep[1] * perStep;
    }
    // A route's pull grows with the distance from its line, and a grip above the friction at
    // every step.
    holdVelocityInRange(state, world.velocityBound);
    // The rest test gets the step taken before the velocity was held in range, and moveBody below
    // gets the same one.
    const ActorRestState rest = world.actorRestState(actor, navStep[0], navStep[1]);
    if (rest.atRest) {
        outcome.atRest = true;
        state.moved = false;
        if (restAnchor != nullptr) {
            restAnchor->worldX = position.x;
            restAnchor->worldY = position.y;
        }
        state.velocityX = 0.0f;
        state.velocityY = 0.0f;
        if (rest.mayLeaveSet) {
            world.removeCurrentFromActiveSet(actor);
        }
        return outcome;
    }
    outcome.result = world.moveBody(actor, outcome.displacement.x, outcome.displacement.y, true, navStep);
    return outcome;
}

bool currentAmmoIsTracker(GameWorld& world, uint64_t actor) {
    const ActorState& state = world.actors[actor];
    // No content, a weapon index past the slots or an ammunition class outside the content's
    // classes all answer false.
    if (world.content == nullptr || state.currentWeapon >= state.weapons.size()) {
        return false;
    }
    const int32_t ammo = state.weapons[state.currentWeapon].ammoClassIndex;
    return ammo >= 0 && static_cast<size_t>(ammo) < world.content->classes.size() &&
           world.classSettingsOf(static_cast<uint32_t>(ammo)).trackerBehaviour;
}

bool sameNavPoint(ContentPosition a, float bx, float by) {
    // Compares the mapped points exactly, so the navigation mapping alone sets the tolerance.
    const NativeNavPoint p = navSpacePoint(a.x, a.y);
    const NativeNavPoint q = navSpacePoint(bx, by);
    return p.u == q.u && p.v == q.v;
}

} // namespace kavel
