/*
 * Drives one AI tick for actors that follow a behaviour configuration, and hands spiders and
 * ordinary enemies to their own drives. A tick runs in a fixed order: choose a target, replace it
 * with a waypoint when the straight way is blocked, turn, decide on fire, settle the drive
 * command, move the body, then shoot. The state kept on the actor links the ticks: the search
 * path, the drive line, the timers and the flag for a reached patrol point. Everything before the
 * move works from the position the actor had when the tick began.
 */
#include "ai/ai_motion.h"
#include "ai/movement_step.h"
#include "ai/steering.h"
#include "content/level.h"
#include "content/property_readers.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/math/iso_geometry.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavel {

namespace {

constexpr uint32_t kHiddenFlag = 0x8;
constexpr uint64_t kSearchNodeLimit = 2048;
// Squares of 32 and 8, because they are compared with squared iso distances.
constexpr float kSearchGoalMovedSquared = 1024.0f;
constexpr float kWaypointReachedSquared = 64.0f;

// The shorter way round the 24 directions: 23 and 1 differ by 22, so the result is 2.
int32_t ringDistance(int32_t a, int32_t b) {
    const int32_t d = std::abs(a - b) % 24;
    return std::min(d, 24 - d);
}

// Draws an integer of [lo, hi] from the world's generator through a fixed reduction, so that every
// standard library gives the same sequence.
int32_t drawUniform(std::mt19937& random, int32_t lo, int32_t hi) {
    // The span counts both ends and is taken in 64 bits, so the full int32 range does not
    // overflow. For [-3, 3] it is 7, and a draw of 2^31 gives 7 * 2^31 >> 32 = 3, hence 0.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
    const uint64_t draw = static_cast<uint32_t>(random());
    return static_cast<int32_t>(lo + static_cast<int64_t>((span * draw) >> 32));
}

// No other living, visible actor stands in the cell.
bool cellHasNoOtherActor(const GameWorld& world, uint64_t self, int32_t column, int32_t row) {
    const ActorCellGrid& grid = world.cells;
    // A cell outside the grid counts as empty; the caller's ground test has to refuse it where
    // that matters.
    if (column < 0 || row < 0 || column >= grid.width || row >= grid.height) {
        return true;
    }
    // Cells are stored column by column, so the height is the stride.
    const size_t cell = static_cast<size_t>(grid.height) * static_cast<size_t>(column) + static_cast<size_t>(row);
    if (cell >= grid.cellHeads.size()) {
        return true;
    }
    // The guard ends the walk after at most one step more than there are actors, even if the chain
    // loops.
    size_t guard = 0;
    for (uint64_t other = grid.cellHeads[cell]; other != kNoIndex && guard <= world.actors.size();
         other = other < grid.nextInCell.size() ? grid.nextInCell[other] : kNoIndex, ++guard) {
        if (other == self || other >= world.actors.size() || !world.actors[other].alive ||
            (world.actorStateFlags(other) & kHiddenFlag) != 0) {
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

// Returns whether the actor is pursuing as a seeker or tracker; an index without both an actor and
// a placed object gives false. Kind 31 is handed on before the enemy settings are looked at, so it
// takes the spider drive even when they are enabled.
bool GameWorld::advanceActorAI(uint64_t actor, float dt) {
    if (actor >= actors.size() || content == nullptr || actor >= content->objects.size()) {
        return false;
    }
    const std::span<const ContentPosition> path = actorPatrolPath(actor);
    const auto kind = static_cast<int32_t>(actorKind(actor));
    const bool walker = kind == 25;
    if (kind == 31) {
        return advanceSpiderAI(actor, dt, path);
    }
    ActorState& state = actors[actor];
    if (state.enemySettings.enabled) {
        return advanceOrdinaryEnemyAI(actor, dt, path);
    }

    const ContentObject& object = content->objects[actor];
    const BehaviourConfig& behaviour = state.behaviour;
    const float dtMs = dt * 1000.0f;
    // Whole milliseconds by the world clock, which must already include this tick. The fractions
    // are not lost: with ticks of 16.5 ms the clock reads 16.5 and then 33, giving 16 and then 17.
    const auto elapsed = static_cast<int32_t>(std::floor(clockMs) - std::floor(clockMs - static_cast<double>(dtMs)));
    // A copy, while `object` is a reference: comparing the two after the move shows whether the
    // actor changed place.
    const ContentPosition p = object.position;

    // Cleared first, so a key command found later in the tick was given in this tick.
    if (state.steeringReady) {
        state.steering.keyCommand = 0;
        state.steering.turretCommand = 0;
    }
    // The anchor must exist from here on: the idle check and the move both dereference it.
    if (!state.navAnchor) {
        state.navAnchor = NavAnchor{navSpacePoint(p.x, p.y), p.x, p.y};
        markActorDirty(actor);
    }

    // The movement step.
    const ContentPosition q = playerPosition();
    const bool playerKnown = player < actors.size() && player < content->objects.size();
    const ContentObject* playerObject = playerKnown ? &content->objects[player] : nullptr;
    const WeaponSlot* slot = state.currentWeapon < state.weapons.size() ? &state.weapons[state.currentWeapon] : nullptr;
    const float fireRange = slot != nullptr ? slot->fireRange : 0.0f;
    MovementStepContext step;
    step.elapsed = dtMs;
    step.own = p;
    step.player = q;
    step.facing = state.direction;
    step.playerClass = playerObject != nullptr ? static_cast<int32_t>(playerObject->classIndex) : 0;
    step.playerAlive = playerKnown && actors[player].alive;
    step.playerVisible = playerObject == nullptr || !(playerObject->flags.invisible && *playerObject->flags.invisible);
    step.lineOfSight = level != nullptr && level->isSegmentClear(p.x, p.y, q.x, q.y, 1.0f, false);
    step.fireRange = fireRange;
    step.path = path;
    // Set by the previous tick on stopping at a patrol point; it is cleared below once the
    // movement step has been chosen, so it is reported once.
    step.reachedPoint = state.aiTurnFlag;
    step.trackingAllowed = true;
    step.noPursuitWalk = false;
    step.sixStepFacing = false;
    step.walker = walker;
    const MovementStep movement = chooseMovementStep(behaviour, state.movementStep, step);
    state.aiTurnFlag = false;
    state.searchTimerMs -= dtMs;
    state.aiStepFlag = false;
    state.avoidOthers = state.movementStep.tracking;

    const bool pursuing = state.avoidOthers;
    const bool lock = pursuing && (behaviour.seeker || behaviour.tracker);
    const float minDistance = behaviour.minDistance;
    const float minSquared = minDistance * minDistance;

    // The target.
    std::optional<ContentPosition> target;
    if (pursuing) {
        // A pursuer that may move heads for the player only while farther off than the minimum
        // distance. With 100, a player at 120 is the target; at 80 the movement step's own target
        // applies.
        if (behaviour.mode != kMovementFixed || walker) {
            const double far = isoLengthSquared(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y);
            target = far > static_cast<double>(minSquared) ? std::optional<ContentPosition>(q) : movement.moveTarget;
        } else {
            target = movement.moveTarget;
        }
    } else if (behaviour.mode == kMovementRandom && !movement.moveTarget) {
        // The pause runs down only while wandering. Coming within 2 of the target drops it and
        // starts a new pause, and a failed pick waits just as long before the next try.
        state.wanderTimerMs -= dtMs;
        if (state.wanderTarget && isoDistanceSquared(*state.wanderTarget, p) < 4.0f) {
            state.wanderTarget.reset();
            state.wanderTimerMs = behaviour.randomDelay;
        }
        if (!state.wanderTarget && state.wanderTimerMs <= 0.0f && level != nullptr) {
            std::mt19937* generator = &random;
            const GameWorld* world = this;
            const Level* terrain = level;
            state.wanderTarget = pickRandomFreeCell(
                p, behaviour.randomRange, level->width, level->height,
                [generator](int32_t lo, int32_t hi) { return drawUniform(*generator, lo, hi); },
                [world, terrain, actor](int32_t column, int32_t row) {
                    // Tests the ground at the cell's centre: column 2, row 3 is sampled at (160,
                    // 112).
                    return terrain->isGroundAt(static_cast<float>(column) * 64.0f + 32.0f,
                                               static_cast<float>(row) * 32.0f + 16.0f) &&
                           cellHasNoOtherActor(*world, actor, column, row);
                });
            if (!state.wanderTarget) {
                state.wanderTimerMs = behaviour.randomDelay;
            }
        }
        target = state.wanderTarget;
    } else {
        target = movement.moveTarget;
    }

    // The path search toward the target.
    if (target && level != nullptr) {
        // The way is direct only if both the terrain and the other bodies leave room for this
        // body; any search or path left over is then dropped.
        const bool direct = level->isSegmentClear(p.x, p.y, target->x, target->y, state.bodySize, false) &&
                            !bodyBlocksSegment(actor, p, *target, state.bodySize, pursuing, false);
        if (direct) {
            state.searchPath.clear();
            state.searchPathCursor = 0;
            state.searchGoal.reset();
            state.search.reset();
        } else {
            const bool goalMoved =
                !state.searchGoal || isoDistanceSquared(*state.searchGoal, *target) > kSearchGoalMovedSquared;
            // A new search needs the timer run out and either a moved goal or a used-up path. A
            // search already pending is replaced only when the goal has moved, so a steady goal
            // does not restart it each tick.
            if (state.searchTimerMs <= 0.0f && (goalMoved || state.searchPathCursor >= state.searchPath.size()) &&
                (!state.search || goalMoved)) {
                state.search = NavigationSearch(*level, p, *target, state.bodySize, kSearchNodeLimit);
                // The search is only requested here; this tick goes on with whatever path the
                // actor already has.
                pathSearchRequested = true;
                state.searchGoal = target;
            }
            // Skips every waypoint already within 8, so the actor does not turn back for points it
            // has passed closely.
            while (state.searchPathCursor < state.searchPath.size() &&
                   isoDistanceSquared(state.searchPath[state.searchPathCursor], p) <= kWaypointReachedSquared) {
                ++state.searchPathCursor;
            }
            if (state.searchPathCursor < state.searchPath.size()) {
                target = state.searchPath[state.searchPathCursor];
            } else {
                // Without a waypoint the actor does not drive blindly at the obstacle; it may
                // still turn toward the look target.
                target.reset();
            }
        }
    }

    // The drive goal and the point to face.
    if (target && (!state.aiDriveGoal || isoDistanceSquared(*state.aiDriveGoal, *target) > 0.0001f)) {
        // The start is renewed only when the goal shifts by more than 0.01, so the line from start
        // to goal stays put while it is driven.
        state.aiDriveStart = p;
        state.aiDriveGoal = target;
    }
    const std::optional<ContentPosition> goal = target ? target : movement.lookTarget;

    const bool canTurn = state.settings.canTurnOnPlace;
    const float distanceSquared = isoDistanceSquared(p, q);
    const bool clearToPlayer = level != nullptr && level->isSegmentClear(p.x, p.y, q.x, q.y, state.bodySize, false);
    const bool seesPlayer = pursuing && clearToPlayer && minSquared >= distanceSquared;

    // Turning.
    int32_t desired = kNoCompassDirection;
    if (goal && (canTurn || state.currentSpeed >= 1.0f)) {
        // The heading follows the drive line from its start rather than from the present position,
        // so sideways drift does not swing the body.
        const ContentPosition from = target && state.aiDriveStart ? *state.aiDriveStart : p;
        const Vec2 g = toNavSpace(*goal);
        const Vec2 f = toNavSpace(from);
        desired = vectorDirection({g.x - f.x, g.y - f.y});
    }
    const float turnTimeout = state.settings.turnTimeoutMs;
    const bool twoPieces = state.vehicle.twoPieces;
    if (state.steeringReady) {
        NativeSteeringState& steering = state.steering;
        // Ring positions for each compass direction, counted from 1. With factor 2, direction 5
        // aims at ring 11, and rings 11 and 12 both divide back to 5.
        const int32_t factor = kind == 31 ? 6 : ((kind == 25 || (kind >= 27 && kind <= 30) || kind == 32) ? 1 : 2);
        if (desired < kNoCompassDirection) {
            steerToward(state.vehicle, steering, desired, seesPlayer, elapsed, state.currentSpeed, state.speedMax);
            if (twoPieces && seesPlayer) {
                steering.turretTimerMs -= elapsed;
                if (steering.turretTimerMs <= 0) {
                    // Overshoot is carried into the next delay: a delay of 100 with the timer at
                    // -20 leaves 80. An overshoot beyond a whole delay is cut to 0.
                    steering.turretTimerMs = std::max(steering.turretTimerMs + steering.turretTurnDelayMs, 0);
                    steering.turretRingTarget = factor * desired + 1;
                    stepTurnTowardTarget(state.vehicle, steering, true, false);
                }
            }
        }
        if (twoPieces) {
            steering.turretDirection = (steering.turretRing - 1) / factor;
        }
        state.direction = steering.bodyDirection;
    } else {
        // Without steering state the body turns one direction per timeout: 120 ms saved up against
        // a timeout of 50 gives two steps and keeps 20.
        state.turnAccumulator += dtMs;
        if (desired < kNoCompassDirection) {
            while (state.direction != desired && state.turnAccumulator >= turnTimeout) {
                // A half turn goes upward.
                const bool upward = (desired - state.direction + 24) % 24 <= 12;
                // Adding 23 steps down by one without going negative: 0 becomes 23.
                state.direction = (state.direction + (upward ? 1 : 23)) % 24;
                state.turnAccumulator -= turnTimeout;
            }
            if (state.direction == desired) {
                state.turnAccumulator = 0.0f;
            }
        }
    }

    // The motion command, then the fire decision.
    ActorMotionCommand command;
    command.direction = static_cast<uint32_t>(reduceDirection(state.direction));
    command.drive = target ? 1 : 0;
    const int32_t aim = directionFromVector(q.x - p.x, q.y - p.y);
    // An actor that cannot turn on the spot must already face the player to within one direction.
    const bool canFireLine =
        pursuing && clearToPlayer && (canTurn || (aim < kNoCompassDirection && ringDistance(aim, state.direction) <= 1));
    const bool trackerAmmo = currentAmmoIsTracker(*this, actor);

    bool fire = false;
    bool aimed = false;
    if (pursuing && !state.weapons.empty()) {
        const auto facing = static_cast<int32_t>(state.facingDirection());
        const bool finite = std::isfinite(minDistance) && std::isfinite(fireRange) && std::isfinite(p.x) &&
                            std::isfinite(p.y) && std::isfinite(q.x) && std::isfinite(q.y);
        // Tracker ammunition needs neither a clear line nor a matching heading, but the range
        // limits below still hold for it.
        if (facing <= 23 && minDistance >= 0.0f && fireRange > 0.0f && finite &&
            (trackerAmmo || (canFireLine && desired == facing))) {
            const Vec2 to = toNavSpace(q);
            const Vec2 from = toNavSpace(p);
            const Vec2 d{to.x - from.x, to.y - from.y};
            const double length = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y;
            // Only the fire range test drops the fraction: a squared length of 100.7 passes a fire
            // range of 10 but fails a minimum distance of 10.
            if (length <= static_cast<double>(minSquared) &&
                std::trunc(length) <= static_cast<double>(fireRange) * fireRange) {
                fire = true;
                aimed = vectorDirection(d) == facing;
            }
        }
        if (state.steeringReady) {
            // A key command given in this tick spoils the aim, though not the decision to fire.
            if (state.steering.keyCommand != 0) {
                aimed = false;
            }
            if (twoPieces && seesPlayer) {
                state.steering.steeringFlag = fire;
            }
        }
    }

    // Stop and shoot, back off, stop at a patrol point, and keep to the line being driven.
    if (canFireLine && minSquared >= distanceSquared) {
        // With a minimum distance of 100 the actor stops from 100 inwards and reverses from 50
        // inwards, a quarter of the square being half the distance. Forward thrust is cut first,
        // so it does not work against the reversing.
        command.drive = 0;
        if (distanceSquared <= minSquared * 0.25f) {
            state.hasVelocity = false;
            state.thrust = std::min(state.thrust, 0.0f);
            command.drive = 2;
        }
    } else if (target && movement.patrolPoint && !pursuing && behaviour.mode == kMovementPatrol) {
        const float stop = walker ? 5.0f : 64.0f;
        if (isoDistanceSquared(p, *target) <= stop * stop) {
            command.drive = 0;
            state.aiTurnFlag = movement.patrolPoint;
        }
    }
    // A pursuer has no line to keep, so only other movement is given the offset from its drive
    // line.
    if (!pursuing && state.aiDriveStart && state.aiDriveGoal) {
        command.offsetMode =
            behaviour.mode == kMovementRandom ? 1 : (behaviour.mode == kMovementPatrol ? 2 : 0);
        const auto [ox, oy] = navSpaceOffsetToLine(unprojectFromView(p.x, p.y),
                                                   unprojectFromView(state.aiDriveStart->x, state.aiDriveStart->y),
                                                   unprojectFromView(state.aiDriveGoal->x, state.aiDriveGoal->y),
                                                   walker || kind == 32);
        command.offsetX = ox;
        command.offsetY = oy;
    }
    // Must follow the stop and reverse decisions above, since the idle check and the walking
    // animation read this final command.
    state.driveCommand = command.drive == 1 ? kKeyForward : (command.drive == 2 ? kKeyReverse : 0);

    // Idle looking around.
    if (state.steeringReady) {
        const bool onePiece = !twoPieces && (kind == 22 || (kind >= 25 && kind <= 29)) &&
                              state.steering.bodyTurnDelayMs > 0;
        const bool twoPiece = twoPieces && (kind == 30 || kind == 32);
        // Only a seeker or tracker standing on its anchor's navigation point, with no drive or key
        // command, looks around.
        if ((onePiece || twoPiece) && state.vehicle.canTurnOnPlace && (behaviour.seeker || behaviour.tracker) &&
            sameNavPoint(p, state.navAnchor->worldX, state.navAnchor->worldY) && state.driveCommand == 0 &&
            state.steering.keyCommand == 0) {
            if (onePiece) {
                lookAroundBody(state.vehicle, state.steering, elapsed, *this);
            } else {
                lookAroundTurret(state.vehicle, state.steering, elapsed, *this);
            }
            state.direction = state.steering.bodyDirection;
        }
    }

    regenerateShield(actor);
    state.animWalking = walker && command.drive != 0;

    const AIMoveOutcome moved = moveAIVehicle(*this, actor, command, dt, &*state.navAnchor, p, true);
    // A consumed move ends the tick here: the animation state stays as it was and no shot is made.
    if (!moved.result.consumed) {
        if ((walker || kind == 32) && !moved.result.obstructed &&
            ((moved.displacement.x == 0.0f && moved.displacement.y == 0.0f) || !lastMoveSeparated)) {
            state.velocityX = 0.0f;
            state.velocityY = 0.0f;
        }
        if (walker) {
            // Backing off counted as walking before the move; from here only driving forward does.
            state.animWalking = state.driveCommand == kKeyForward;
        }
        state.animMoved = isoDistanceSquared(p, object.position) > 0.0001f;
        if (moved.result.obstructed) {
            // An empty path counts as used up, so it no longer holds back a new search for the
            // same goal.
            state.searchPath.clear();
            state.searchPathCursor = 0;
        }
        state.animFiring = fire && state.visibleWhenFiring;
        // Called even when `fire` is false, so the weapon code hears of every tick whose move was
        // not consumed.
        fireWeapon(actor, aimed, false, std::nullopt, fire, 0);
    }
    return lock;
}

} // namespace kavel
