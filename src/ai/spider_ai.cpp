/*
 * Runs one tick of a spider: builds its AI state on the first call, lets the seek and patrol
 * routes pick drive and steering, then moves the body and fires. Seek is stepped before patrol
 * because the status bits it leaves decide whether patrol may run in the same tick. Both routes
 * write into one SpiderTickContext, from which the motion command and the aimed flag are read
 * afterwards. The patrol cursor is mirrored into the actor's movement state, where a newly built
 * AI state picks it up again.
 */
#include "ai/ai_motion.h"
#include "ai/enemy_route.h"
#include "ai/spider_route.h"
#include "ai/steering.h"
#include "content/property_readers.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/math/iso_geometry.h"
#include "world/records/state_ranges.h"
#include "world/setup/actor_instantiation.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// Scales by multiply and shift instead of a remainder: a 32-bit draw gives 0 to n − 1, so
// 0x80000000 with n = 24 gives 12. Each call advances the world's shared random sequence.
int32_t drawBounded(GameWorld& world, uint32_t n) {
    const uint64_t p = world.nativeRandoms[0].draw();
    return static_cast<int32_t>((p * n) >> 32);
}

} // namespace

bool GameWorld::advanceSpiderAI(uint64_t actor, float dt, std::span<const ContentPosition> path) {
    if (actor >= actors.size() || content == nullptr || actor >= content->objects.size()) {
        return false;
    }
    ActorState& state = actors[actor];
    const ContentObject& object = content->objects[actor];
    if (!state.spiderAI) {
        SpiderAI& created = state.spiderAI.emplace();
        const MovementStepState& movement = state.movementStep;
        if (movement.pathInitialised && movement.pathIndex >= 0) {
            created.patrolInitialised = true;
            created.patrolIndex = movement.pathIndex;
            created.patrolReverse = movement.pathReverse;
        }
        // The simple movement's search belongs to a drive the spider no longer takes.
        state.searchPath.clear();
        state.searchPathCursor = 0;
        state.search.reset();
        state.aiStepFlag = false;
    }
    SpiderAI& ai = *state.spiderAI;
    if (!ai.anchor) {
        ai.anchor = NavAnchor{navSpacePoint(object.position.x, object.position.y), object.position.x, object.position.y};
        markActorDirty(actor);
    }

    takeSpiderVehicleShape(state);
    const NativeVehicleSpec& vehicleShape = state.vehicle;

    NativeSteeringState& steering = ai.steering;
    if (!ai.steeringInitialised) {
        const int32_t facing = state.direction;
        steering = NativeSteeringState{};
        // Rings count from 1 while directions count from 0, hence the + 1 here and the − 1 when
        // the direction is written back. The body direction is cut down to a multiple of 6: facing
        // 20 gives ring 21, body direction 18 and table index 21.
        steering.bodyRing = facing + 1;
        steering.bodyRingTarget = facing + 1;
        steering.bodyRingPrevious = facing + 1;
        steering.turretRing = 1;
        steering.turretRingTarget = 1;
        steering.turretRingPrevious = 1;
        steering.bodyTurnDelayMs = vehicleShape.turnTimeoutMs;
        steering.turretTurnDelayMs = 0;
        steering.bodyDirection = (facing / 6) * 6;
        steering.tableIndex = (steering.bodyDirection + 3) % 24;
        steering.bodyTimerMs = std::max(0, truncateToInt32(state.spiderTurnTimerMs));
        steering.turretDirectionSet = false;
        ai.steeringInitialised = true;
    }

    steering.keyCommand = 0;
    state.aiStepFlag = false;
    state.driveCommand = 0;
    const float dtMs = dt * 1000.0f;
    // Takes the difference of two floored clock values, so fractions are not lost over many ticks:
    // at 16.7 ms per tick the clock passes 16.7, 33.4 and 50.1, giving 16, 17 and 17, together 50.
    const auto elapsed = static_cast<float>(std::floor(clockMs) - std::floor(clockMs - static_cast<double>(dtMs)));
    const ContentPosition before = object.position;
    SpiderTickContext context(*this, actor, state, object, ai);
    context.elapsed = elapsed;
    context.path = path;

    const BehaviourConfig& behaviour = state.behaviour;
    if (behaviour.seeker) {
        stepSpiderRoute(context, ai.seek, true);
    }
    // Bit 1 without bit 2 is what a usable seek route leaves behind, and it holds patrol back. A
    // seek scan that finds no goal sets bit 2, which lets patrol run in this very tick.
    if ((ai.status & 3) != 1 && behaviour.mode == kMovementPatrol) {
        stepSpiderRoute(context, ai.patrol, false);
    }

    state.movementStep.pathInitialised = ai.patrolInitialised;
    state.movementStep.pathReverse = ai.patrolReverse;
    state.movementStep.pathIndex = ai.patrolIndex;
    state.movementStep.tracking = ai.seek.current.target.has_value();
    state.movementStep.scanTimer = ai.seek.current.scanTimer;
    const int32_t command = context.drive == 1 ? kKeyForward : (context.drive == 2 ? kKeyReverse : 0);
    state.driveCommand = command;
    state.avoidOthers = (ai.status & 3) == 1;

    if (steering.bodyTurnDelayMs > 0 && vehicleShape.canTurnOnPlace && (behaviour.seeker || behaviour.tracker) &&
        sameNavPoint(object.position, ai.anchor->worldX, ai.anchor->worldY) && command == 0 &&
        steering.keyCommand == 0) {
        // The draw is made once the body has reached its target ring, so a turning spider takes no
        // random number here. One value in 150 starts a new turn, to a ring from 1 to 24.
        if (steering.bodyRing == steering.bodyRingTarget && drawBounded(*this, 150) == 74) {
            steering.bodyRingTarget = drawBounded(*this, 24) + 1;
        }
        if (steering.bodyTimerMs < 0) {
            stepTurnTowardTarget(vehicleShape, steering, false, true);
        }
        steering.keyCommand = turnKeyFor(vehicleShape.kind, steering.bodyRing, steering.bodyRingTarget);
        advanceSpiderBodyTurn(vehicleShape, steering, static_cast<int32_t>(elapsed));
    }

    state.direction = steering.bodyRing - 1;
    state.spiderTurnTimerMs = static_cast<float>(steering.bodyTimerMs);
    state.animWalking = command == kKeyForward && state.direction % 6 == 0;

    regenerateShield(actor);

    ActorMotionCommand motion;
    motion.direction = static_cast<uint32_t>(steering.bodyDirection);
    motion.drive = context.drive;
    motion.offsetX = context.lateralX;
    motion.offsetY = context.lateralY;
    motion.offsetMode = context.mode;
    NavAnchor* restAnchor = ai.anchor ? &*ai.anchor : (state.navAnchor ? &*state.navAnchor : nullptr);
    const AIMoveOutcome moved = moveAIVehicle(*this, actor, motion, dt, restAnchor, object.position);

    if (!moved.result.consumed) {
        if (!moved.result.obstructed &&
            ((moved.displacement.x == 0.0f && moved.displacement.y == 0.0f) || !lastMoveSeparated)) {
            state.velocityX = 0.0f;
            state.velocityY = 0.0f;
        }
        // The threshold is on the squared distance, so a shift of up to 0.01 still counts as
        // standing.
        state.animMoved = isoDistanceSquared(before, object.position) > 0.0001f;
        state.animFiring = context.aimed && state.visibleWhenFiring;
        const bool ready = context.aimed && !state.weapons.empty() && weaponReady(*this, state);
        fireWeapon(actor, ready, false, std::nullopt, std::nullopt, 2);
    }
    return context.pursuedPlayer;
}

} // namespace kavel
