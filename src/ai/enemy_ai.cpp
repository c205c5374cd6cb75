/*
 * Runs one AI tick for an ordinary enemy and looks up its patrol path. The tick steps the pursuit
 * route first and the wander route only if pursuit is not engaged, then turns the resulting
 * command into look-around turning, movement and a weapon call. A tick context carries status,
 * sideways offsets and fire flags from the route steps to those later stages, while the enemy's
 * own AI state keeps the routes between ticks. Movement comes before the weapon call because a
 * consumed move skips it.
 */
#include "ai/ai_motion.h"
#include "ai/enemy_route.h"
#include "ai/steering.h"
#include "world/game_world.h"
#include "world/math/iso_geometry.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <cmath>

namespace kavel {

// The search runs from the back, so the last path wins when several share an id. An unknown actor,
// missing content or an unmatched id gives an empty span. The result is a view into the content's
// own points and is valid only while those stay in place.
std::span<const ContentPosition> GameWorld::actorPatrolPath(uint64_t actor) const {
    if (actor >= actors.size() || content == nullptr) {
        return {};
    }
    const int32_t id = actors[actor].behaviour.pathId;
    for (auto path = content->paths.rbegin(); path != content->paths.rend(); ++path) {
        if (path->id == id) {
            return path->points;
        }
    }
    return {};
}

// Returns true only when the pursuit step reports driving toward the player. False covers both a
// failed setup and a normal tick without such a drive, so callers cannot tell the two apart.
bool GameWorld::advanceOrdinaryEnemyAI(uint64_t actor, float dt, std::span<const ContentPosition> path) {
    if (actor >= actors.size() || content == nullptr || actor >= content->objects.size()) {
        return false;
    }
    ActorState& state = actors[actor];
    const ContentObject& object = content->objects[actor];
    if (!state.enemyAI) {
        configureEnemyBehaviour(state, object, true);
        if (!state.enemyAI) {
            return false;
        }
    }
    if (!navGraph) {
        buildNavigationGraph(true);
    }
    if (!state.navAnchor) {
        state.navAnchor = NavAnchor{navSpacePoint(object.position.x, object.position.y), object.position.x,
                                    object.position.y};
        markActorDirty(actor);
    }

    const float dtMs = dt * 1000.0f;
    // Subtracting floored clock values carries fractions of a millisecond from tick to tick, as
    // long as the clock advances by dt. With the clock at 100.4 after a 16.6 ms step this gives
    // 100 - 83 = 17, where truncating the step alone would give 16.
    const int32_t elapsed =
        static_cast<int32_t>(std::floor(clockMs) - std::floor(clockMs - static_cast<double>(dtMs)));
    state.aiStepFlag = false;
    state.driveCommand = 0;
    if (state.steeringReady) {
        state.steering.keyCommand = 0;
        state.steering.turretCommand = 0;
    }

    NativeEnemyAI& ai = *state.enemyAI;
    const ContentPosition before = object.position;
    EnemyTickContext context(*this, actor, state, object, ai);
    context.position = before;
    context.anchor = actorAnchorPoint(*this, actor);
    context.elapsed = elapsed;
    // Only kind 22 carries its last route type into the tick. Other kinds start at 0, so a route
    // step that returns without setting a type leaves them with offset mode 0 below.
    context.status = {ai.status, 0, state.kind == 22 ? ai.lastRouteType : 0};
    context.trackerAmmo = !state.weapons.empty() && currentAmmoIsTracker(*this, actor);
    context.path = path;

    const BehaviourConfig& behaviour = state.behaviour;
    int32_t routeResult = 0;
    if (behaviour.seeker || behaviour.tracker) {
        routeResult = stepEnemyRoute(context, ai.pursuit, true);
    }
    // An engaged pursuit leaves bit 1 set and bit 2 clear, while an engaged wander route sets
    // both. Comparing the pair with 1 therefore keeps wandering from overwriting the pursuit's
    // command.
    const bool pursuing = (context.status.status & 3) == 1;
    if (!pursuing) {
        switch (behaviour.mode) {
        case kMovementFixed:
            context.status.command = 0;
            break;
        case kMovementPatrol:
        case kMovementRandom:
            stepEnemyRoute(context, ai.wander, false);
            break;
        case kMovementStraight:
            context.status.command = kKeyForward;
            break;
        default:
            break;
        }
    }
    context.pursuedPlayer = routeResult == kRouteDroveTowardPlayer;

    ai.status = context.status.status;
    ai.lastRouteType = context.status.routeType;
    const int32_t command = context.status.command;
    state.driveCommand = command;
    state.movementStep.scanTimer = static_cast<float>(ai.pursuit.scanTimer);
    state.movementStep.tracking = ai.pursuit.target.has_value();
    state.movementStep.pathInitialised = ai.patrol.initialised;
    state.movementStep.pathReverse = ai.patrol.reverse;
    state.movementStep.pathIndex = ai.patrol.index;
    state.avoidOthers = (ai.status & 3) == 1;

    const int32_t kind = state.kind;
    // Looking around is meant for an enemy at rest: it must stand on its anchor, have no drive
    // command and hold no turn key.
    if (state.steeringReady && state.vehicle.canTurnOnPlace && (behaviour.seeker || behaviour.tracker) &&
        state.navAnchor && sameNavPoint(object.position, state.navAnchor->worldX, state.navAnchor->worldY) &&
        command == 0 && state.steering.keyCommand == 0) {
        const bool onePiece = !state.vehicle.twoPieces && (kind == 22 || (kind >= 25 && kind <= 29));
        const bool twoPiece = state.vehicle.twoPieces && (kind == 30 || kind == 32);
        if (onePiece && state.steering.bodyTurnDelayMs > 0) {
            lookAroundBody(state.vehicle, state.steering, elapsed, *this);
            state.direction = state.steering.bodyDirection;
        } else if (twoPiece) {
            lookAroundTurret(state.vehicle, state.steering, elapsed, *this);
            state.direction = state.steering.bodyDirection;
        }
    }
    // These kinds release a turn key once they drive again from where they rested.
    if (kind >= 26 && kind <= 28 && state.steeringReady && state.steering.keyCommand != 0 && command != 0 &&
        state.navAnchor) {
        const float dx = object.position.x - state.navAnchor->worldX;
        const float dy = object.position.y - state.navAnchor->worldY;
        // The limit is a squared distance, so it means half a unit: offsets of 0.3 and 0.3 give
        // 0.18 and count as resting, 0.4 and 0.4 give 0.32 and do not.
        if (dx * dx + dy * dy < 0.25f) {
            state.steering.keyCommand = 0;
        }
    }

    regenerateShield(actor);

    ActorMotionCommand motion;
    motion.direction = static_cast<uint32_t>(state.direction);
    motion.drive = command == kKeyForward ? 1 : (command == kKeyReverse ? 2 : 0);
    motion.offsetX = context.lateralX;
    motion.offsetY = context.lateralY;
    motion.offsetMode = context.status.routeType == kRouteRandom ? 1 : (context.status.routeType == kRoutePatrol ? 2 : 0);
    const AIMoveOutcome moved =
        moveAIVehicle(*this, actor, motion, dt, state.navAnchor ? &*state.navAnchor : nullptr, object.position);

    if (!moved.result.consumed) {
        if ((kind == 25 || kind == 31 || kind == 32) && !moved.result.obstructed &&
            ((moved.displacement.x == 0.0f && moved.displacement.y == 0.0f) || !lastMoveSeparated)) {
            state.velocityX = 0.0f;
            state.velocityY = 0.0f;
        }
        state.animWalking = kind == 25 && command == kKeyForward;
        state.animMoved = isoDistanceSquared(before, object.position) > 0.0001f;
        state.animFiring = context.fire && state.visibleWhenFiring;
        // The call is made without a fire decision too; context.fire tells it whether a shot is
        // wanted and context.aimed whether the heading matched.
        fireWeapon(actor, context.aimed, false, std::nullopt, context.fire, 2);
    }
    return context.pursuedPlayer;
}

} // namespace kavel
