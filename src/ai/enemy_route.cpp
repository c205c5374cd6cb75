/*
 * Plans and follows enemy routes for both pursuit and wandering. A small state machine picks a
 * goal, polls the planned route until it can be settled, then drives its legs until the route is
 * lost or its time runs out. It reaches the world only through callbacks that stepEnemyRoute wires
 * up, and these choose targets, test obstacles, steer and decide on fire. Each new plan first
 * saves the current route, so a failed plan can fall back to it. Route probes held in the
 * navigation graph have one owner at a time and must be released when a route is dropped.
 */
#include "ai/enemy_route.h"

#include "ai/movement_step.h"
#include "ai/steering.h"
#include "content/level.h"
#include "content/property_readers.h"
#include "world/math/whole_numbers.h"
#include "world/game_world.h"
#include "world/gameplay/weapon_fire.h"
#include "world/infrastructure/nav_obstacle_sync.h"
#include "world/math/directions.h"
#include "world/setup/behaviour_configuration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kavel {

namespace {

// Owner ids with this bit set are turned away before they are used as actor indexes, so
// projectiles do not block a route.
constexpr uint64_t kProjectileOwnerBit = uint64_t{1} << 62;
constexpr uint32_t kHiddenFlag = 0x8;
// While a plan is under way its validation runs at most once per this many milliseconds, not on
// every tick.
constexpr int32_t kPollIntervalMs = 17;
constexpr uint16_t kPlainGroundValue = 0xFF;

bool isPursuitRoute(const NativeEnemyDrive& drive) {
    return drive.routeType == kRouteSeeker || drive.routeType == kRouteTracker;
}

// Kinds whose zero-length leg still points somewhere: cop, walker, burner, jeep, roller, heli, tank.
bool zeroLegKeepsDirection(int32_t kind) { return kind == 22 || (kind >= 25 && kind <= 29) || kind == 32; }

// A leg of no length has no direction, which nextEnemyLeg treats as failure. For the kinds listed
// above it becomes direction 0 instead, so their leg still counts.
int32_t legDirectionOf(const NativeNavPoint& from, const NativeNavPoint& to, int32_t kind) {
    const int32_t direction = vectorDirection({to.u - from.u, to.v - from.v});
    if (direction == kNoDirection && zeroLegKeepsDirection(kind)) {
        return 0;
    }
    return direction;
}


const ContentObject* objectOf(const GameWorld& world, uint64_t actor) {
    if (world.content == nullptr || actor >= world.content->objects.size()) {
        return nullptr;
    }
    return &world.content->objects[actor];
}

// The cell's terrain value is plain ground: walls, water and part-ground cells carry other values.
// The placement flags say what stands on a cell, not whether a vehicle may wander there.
bool cellIsFreeGround(const Level& level, int32_t column, int32_t row) {
    // The bounds test has to come before the casts to size_t, where a negative column or row would
    // turn into a huge index. This table is laid out row by row, unlike the actor grid.
    if (column < 0 || row < 0 || column >= level.width || row >= level.height) {
        return false;
    }
    const size_t width = static_cast<size_t>(level.width);
    const size_t cell = static_cast<size_t>(row) * width + static_cast<size_t>(column);
    return cell < level.cellEdgeMasks.size() && level.cellEdgeMasks[cell] == kPlainGroundValue;
}

// The obstacle query built by enemyQuery keeps only a pointer to this struct, so the struct must
// outlive every call made through that query. Changing target here also changes what an existing
// query ignores.
struct BlockerContext {
    const GameWorld* world = nullptr;
    uint64_t self = 0;
    std::optional<uint64_t> target;
};

// The returned function points into the world's graph and is valid only while that graph stays in
// place. It snaps a copy of the point and so leaves the caller's point as it was. Without a graph
// the function is empty.
NativeNavSnapFunction graphSnap(GameWorld& world) {
    if (!world.navGraph) {
        return {};
    }
    NativeNavGraph* graph = &*world.navGraph;
    return [graph](const NativeNavPoint& point) {
        NativeNavPoint probe = point;
        return graph->snapPoint(probe);
    };
}

NativeNavObstacleQuery enemyQuery(const BlockerContext* blockers) {
    return [blockers](const NativeNavPoint& from, const NativeNavPoint& to, const NativeNavPoint& clearance,
                      bool pointQuery) {
        return enemyObstacleQuery(*blockers->world, blockers->self, blockers->target, from, to, clearance, pointQuery);
    };
}

// The target stays where the route leads: exactly on the goal at the last leg, in the goal's cell
// before it.
bool enemyTargetUnmoved(const GameWorld& world, const NativeEnemyRouteState& state) {
    // A missing target, an out-of-range index or a generation of 0 counts as moved, which makes an
    // expired pursuit let go of its route.
    if (!state.target || *state.target >= world.actors.size()) {
        return false;
    }
    const ActorState& target = world.actors[*state.target];
    const ContentObject* object = objectOf(world, *state.target);
    if (target.generation == 0 || object == nullptr) {
        return false;
    }
    // Exact float comparison works here because the goal was copied from the target's position
    // when it was acquired. Before the last leg, staying within the same 64 by 32 cell is enough,
    // so small movements do not force a new plan.
    const bool lastLeg = state.cursor + 1 >= state.points.size();
    if (lastLeg) {
        const bool visible = (world.actorStateFlags(*state.target) & kHiddenFlag) == 0;
        return visible && object->position.x == state.goal.x && object->position.y == state.goal.y;
    }
    return floorCellIndex(object->position.x, 64.0f) == state.goalColumn &&
           floorCellIndex(object->position.y, 32.0f) == state.goalRow;
}

bool standsOn(const NativeNavPoint& anchor, ContentPosition point) {
    const NativeNavPoint p = navSpacePoint(point.x, point.y);
    return p.u == anchor.u && p.v == anchor.v;
}

const WeaponSlot* currentSlot(const ActorState& actor) {
    return actor.currentWeapon < actor.weapons.size() ? &actor.weapons[actor.currentWeapon] : nullptr;
}

} // namespace

// A spider's anchor takes priority over the ordinary one. An actor with neither is placed by its
// object position, and an unknown actor yields a default point, so callers that need a real
// position must check the index themselves.
NativeNavPoint actorAnchorPoint(const GameWorld& world, uint64_t actor) {
    if (actor >= world.actors.size()) {
        return {};
    }
    const ActorState& state = world.actors[actor];
    if (state.spiderAI && state.spiderAI->anchor) {
        return state.spiderAI->anchor->point;
    }
    if (state.navAnchor) {
        return state.navAnchor->point;
    }
    const ContentObject* object = objectOf(world, actor);
    if (object == nullptr) {
        return {};
    }
    return navSpacePoint(object->position.x, object->position.y);
}

// The box around the leg is widened on all sides by twice the body size plus the speed. A body of
// 10 at speed 3 gives a margin of 23, so an anchor 23 units past the leg's end is still on track
// and one at 24 is not. The two precisions can disagree right at the edge, so each kind must keep
// the one it uses.
bool pointInLegBox(const NativeNavPoint& anchor, const NativeNavPoint& legStart, const NativeNavPoint& legEnd,
                   float bodySize, float speed, bool doublePrecision) {
    if (doublePrecision) {
        const double margin = 2.0 * static_cast<double>(bodySize) + speed;
        const double uMin = std::min<double>(legStart.u, legEnd.u) - margin;
        const double uMax = std::max<double>(legStart.u, legEnd.u) + margin;
        const double vMin = std::min<double>(legStart.v, legEnd.v) - margin;
        const double vMax = std::max<double>(legStart.v, legEnd.v) + margin;
        return anchor.u >= uMin && anchor.u <= uMax && anchor.v >= vMin && anchor.v <= vMax;
    }
    const float margin = 2.0f * bodySize + speed;
    return anchor.u >= std::min(legStart.u, legEnd.u) - margin && anchor.u <= std::max(legStart.u, legEnd.u) + margin &&
           anchor.v >= std::min(legStart.v, legEnd.v) - margin && anchor.v <= std::max(legStart.v, legEnd.v) + margin;
}

// Moves a route through three states: idle, where it waits for the scan timer and then acquires a
// goal; active, where the plan is polled; and engaged, where the legs are driven. The flags
// engaged and routeActive tell them apart, and engaged is tested first. Bit 1 of the status
// mirrors engaged, and bit 2 helps the caller tell pursuit from wandering.
int32_t enemyRouteStateStep(NativeEnemyRouteState& state, EnemyAIStatus& status, const NativeEnemyDrive& drive,
                            const RouteStepInput& input, const RouteStepCallbacks& callbacks) {
    const bool pursuit = isPursuitRoute(drive);
    // A spider never drives its pursuit; anyone else may drive on while a plan is under way.
    const auto finish = [&] {
        // Forward drive is filled in only when nothing has chosen a command yet, so a reverse or
        // forward command set by the drive callback survives.
        if (pursuit && drive.kind == 31) {
            status.command = 0;
        } else if (status.command == 0 &&
                   (drive.straight || (drive.routeType == kRoutePatrol && drive.moveDuringPathSearch))) {
            status.command = kKeyForward;
        }
        status.routeType = drive.routeType;
    };
    const auto setBit = [&](int32_t bit, bool on) {
        status.status = on ? (status.status | bit) : (status.status & ~bit);
    };

    if (state.engaged) {
        // Leaving the track ends the route at once and skips finish, so command and route type
        // stay as they were. Wandering also zeroes its timer and can acquire a new goal on its
        // next step, while a pursuit keeps the time it had left.
        if (!input.onTrack) {
            setBit(1, false);
            state.routeActive = false;
            state.engaged = false;
            if (!pursuit) {
                state.scanTimer = 0;
            }
            return 1;
        }
        setBit(1, true);
        if (state.scanTimer < 1) {
            // When the time runs out, a pursuit whose target has not moved is extended by another
            // scan delay. Any other route drops back to idle. Nothing is driven on this tick in
            // either case.
            if (pursuit && input.targetUnmoved) {
                state.scanTimer += drive.scanDelay;
            } else {
                state.routeActive = false;
                state.engaged = false;
            }
            finish();
            return 0;
        }
        state.scanTimer -= input.elapsed;
        callbacks.drive();
        const int32_t result = pursuit && input.targetIsPlayer ? kRouteDroveTowardPlayer : 0;
        finish();
        return result;
    }

    setBit(1, false);
    if (!state.routeActive) {
        if (state.scanTimer > 0) {
            state.scanTimer -= input.elapsed;
        } else {
            // Adding the delay instead of assigning it keeps the overshoot: a timer at -5 with a
            // delay of 200 restarts at 195, so scans keep their average pace. It is added whether
            // or not a goal is found, which spaces out failed searches too.
            state.scanTimer += drive.scanDelay;
            if (callbacks.acquire()) {
                // A zero poll timer lets the first validation run on the very next step.
                state.pollTimer = 0;
                state.routeActive = true;
            } else {
                setBit(2, pursuit);
            }
        }
        finish();
        return 0;
    }

    state.pollTimer -= input.elapsed;
    if (state.pollTimer > 0) {
        finish();
        return 0;
    }
    state.pollTimer += kPollIntervalMs;
    const int checked = callbacks.validate ? callbacks.validate() : 0;
    // Both results end the polling and try to settle the plan. The result of advance, not the sign
    // here, decides whether the route is driven.
    if (checked == -1 || checked == 1) {
        if (callbacks.advance()) {
            state.engaged = true;
            setBit(1, true);
            setBit(2, !pursuit);
            // Once the new route is engaged the saved ones can no longer be returned to, so their
            // probes are released. A pursuit also clears the wander route, which would otherwise
            // keep its own probes while it stands idle.
            callbacks.dropSaved();
            if (pursuit) {
                callbacks.clearWander();
            }
        } else {
            state.engaged = false;
            setBit(2, pursuit);
            callbacks.pop();
        }
        // These writes must follow the callbacks, because pop replaces the whole state with the
        // saved copy and would wipe out anything set before it.
        state.routeActive = false;
        state.scanTimer += drive.scanDelay;
        finish();
        return 0;
    }
    if (checked == -2 && drive.routeType != kRouteSeeker) {
        // Still planning: a tracker keeps waiting for its route where a seeker gives up.
        state.scanTimer -= input.elapsed;
        finish();
        return 0;
    }
    state.routeActive = false;
    state.scanTimer += drive.scanDelay;
    callbacks.pop();
    if (!pursuit) {
        setBit(2, false);
    }
    finish();
    return 0;
}

// Steps either the pursuit or the wander route of one enemy and returns the state machine's
// result. The callbacks capture locals of this function by reference, so they must not be kept
// after the call.
int32_t stepEnemyRoute(EnemyTickContext& context, NativeEnemyRouteState& state, bool pursue) {
    GameWorld& world = context.world;
    ActorState& actor = context.state;
    const NativeEnemySettings& settings = actor.enemySettings;
    const NativeEnemyDrive& drive = pursue ? settings.pursuit : settings.wander;

    RouteStepInput input;
    input.elapsed = context.elapsed;
    // Kind 22 uses the double-precision box test; the other kinds use the float one.
    input.onTrack = pointInLegBox(context.anchor, state.legStart, state.legEnd, actor.bodySize, actor.currentSpeed,
                                  actor.kind == 22);
    input.targetUnmoved = enemyTargetUnmoved(world, state);
    input.targetIsPlayer = state.target && *state.target == world.player;

    BlockerContext blockers{&world, context.actor, state.target};
    RouteStepCallbacks callbacks;
    callbacks.acquire = [&] { return acquireEnemyGoal(context, state, pursue); };
    callbacks.validate = [&]() -> int {
        // With no plan to check, 0 is returned. The state machine matches that to none of its
        // waiting or settling cases, so it drops the route and pops.
        if (!state.plannedRoute) {
            return 0;
        }
        blockers.target = state.target;
        return validateRoute(*state.plannedRoute, enemyQuery(&blockers), graphSnap(world));
    };
    callbacks.advance = [&] { return advanceEnemyRoute(context, state); };
    callbacks.pop = [&] { popEnemyRoute(world.navGraph, state); };
    callbacks.dropSaved = [&] {
        if (world.navGraph) {
            dropSavedRoutes(*world.navGraph, state);
        } else {
            state.saved.clear();
        }
    };
    callbacks.clearWander = [&] {
        NativeEnemyRouteState& wander = context.ai.wander;
        if (world.navGraph) {
            dropSavedRoutes(*world.navGraph, wander);
        } else {
            wander.saved.clear();
        }
        wander.routeActive = false;
        wander.engaged = false;
        // The wander points themselves are kept, but a point that refers to an object no longer
        // live in the graph loses the reference. Otherwise it could name a slot that later belongs
        // to something else.
        for (NativeNavPoint& point : wander.points) {
            if (!world.navGraph || point.object >= world.navGraph->objects.size() ||
                !world.navGraph->objects[point.object].live) {
                point.object = kNavNoObject;
            }
        }
    };
    callbacks.drive = [&] { driveEnemyRoute(context, state, pursue); };
    return enemyRouteStateStep(state, context.status, drive, input, callbacks);
}

// Gives a random goal a second plan before it is replaced. The first call with a goal set raises
// the count to 1 and keeps it; the next raises it to 2, resets it to 0 and asks for a new goal.
// Reaching the last leg also resets the count. A goal with either coordinate at exactly 0 counts
// as not set.
bool keepRandomGoal(const NativeEnemyRouteState& state, int32_t& randomRetries) {
    if (!state.points.empty() && state.cursor + 1 >= state.points.size()) {
        randomRetries = 0;
        return false;
    }
    if (state.goal.x != 0.0f && state.goal.y != 0.0f) {
        ++randomRetries;
        if (randomRetries < 2) {
            return true;
        }
    }
    // A goal given up counts afresh, so the next one gets its second plan too.
    randomRetries = 0;
    return false;
}

// Hands out the cached point until advance is true, so asking again does not move the cursor. The
// cursor belongs to the enemy and keeps its place and direction between calls. An empty path
// returns nothing and leaves the cursor alone.
std::optional<ContentPosition> nextPatrolPoint(PatrolCursor& cursor, std::span<const ContentPosition> path,
                                               ContentPosition position, bool reverse, bool closed, bool advance) {
    const bool wasInitialised = cursor.initialised;
    if (wasInitialised && !advance && cursor.cachedPoint) {
        return cursor.cachedPoint;
    }
    bool initialised = cursor.initialised;
    bool cursorReverse = cursor.reverse;
    int32_t index = cursor.index;
    // Equivalent to the spider's cursor rules, which the enemy shares.
    std::optional<ContentPosition> point;
    if (path.empty()) {
        return std::nullopt;
    }
    if (!initialised) {
        int64_t best = 0;
        for (size_t i = 0; i < path.size(); ++i) {
            const int64_t distance =
                std::llabs(truncatedCoordinate(path[i].x) - truncatedCoordinate(position.x)) +
                std::llabs(truncatedCoordinate(path[i].y) - truncatedCoordinate(position.y));
            // On a tie the later point wins, because an equal distance also replaces the best one.
            // Distance is the sum of the whole-number differences in x and y.
            if (i == 0 || distance <= best) {
                best = distance;
                index = static_cast<int32_t>(i);
            }
        }
        initialised = true;
        // The reverse setting is read only on this first call. After that the cursor holds its own
        // direction, which an open path flips at its ends.
        cursorReverse = reverse;
    } else if (advance && path.size() >= 2) {
        const auto count = static_cast<int32_t>(path.size());
        // With three points and index 2 going forward, next becomes 3 and is out of range: a
        // closed path wraps to 0, an open one turns round and goes to 1. Paths of a single point
        // never get here, since the turned step would leave the range too.
        int32_t next = index + (cursorReverse ? -1 : 1);
        if (next < 0 || next >= count) {
            if (closed) {
                next = next < 0 ? count - 1 : 0;
            } else {
                cursorReverse = !cursorReverse;
                next = index + (cursorReverse ? -1 : 1);
            }
        }
        index = next;
    }
    cursor.initialised = initialised;
    cursor.reverse = cursorReverse;
    cursor.index = index;
    // The index may come from an earlier, longer path, so it is checked again against the path
    // given now.
    if (index < 0 || static_cast<size_t>(index) >= path.size()) {
        return std::nullopt;
    }
    point = path[static_cast<size_t>(index)];
    cursor.cachedPoint = point;
    cursor.cachedColumn = floorCellIndex(point->x, 64.0f);
    cursor.cachedRow = floorCellIndex(point->y, 32.0f);
    return point;
}

// Returns the first actor that passes every test in column, row and cell-list order, which need
// not be the nearest one. Only actors of the class named by the behaviour's target are considered.
// A negative range switches the search off.
std::optional<uint64_t> findEnemyTarget(const GameWorld& world, uint64_t actor, const NativeNavPoint& anchor) {
    if (actor >= world.actors.size() || world.content == nullptr || world.level == nullptr) {
        return std::nullopt;
    }
    const ActorState& self = world.actors[actor];
    const ContentObject* own = objectOf(world, actor);
    const NativeEnemySettings& settings = self.enemySettings;
    if (!self.behaviour.target || own == nullptr) {
        return std::nullopt;
    }
    const int32_t range = settings.guardian ? settings.guardianRange : settings.sensorRange;
    if (range < 0) {
        return std::nullopt;
    }
    const ActorCellGrid& grid = world.cells;
    const int32_t column = floorCellIndex(own->position.x, 64.0f);
    const int32_t row = floorCellIndex(own->position.y, 32.0f);
    // This only limits which cells are visited; the exact distance test follows for each actor. A
    // range of 100 gives about 178.9 / 64 = 2 columns and 89.4 / 32 = 2 rows on each side after
    // whole division.
    const int32_t columnRadius = truncatedExtent(2.0 * range * 0.8944271802902222) / 64;
    const int32_t rowRadius = truncatedExtent(2.0 * range * 0.4472135901451111) / 32;
    const int32_t firstColumn = std::max(column - columnRadius, 0);
    const int32_t lastColumn = std::min(column + columnRadius, std::min(grid.width, world.level->width) - 1);
    const int32_t firstRow = std::max(row - rowRadius, 0);
    const int32_t lastRow = std::min(row + rowRadius, std::min(grid.height, world.level->height) - 1);
    // The vision angle becomes a number of direction steps allowed to either side of the facing:
    // 90 gives 3, and 360 gives 12. Twelve is the largest distance on the ring of 24 directions,
    // so a guardian or a 360 degree viewer sees all round.
    const int32_t sectors = settings.guardian ? 12 : (settings.visionAngle % 361) / 30;
    const NativeNavPoint reference =
        settings.guardian && settings.guardianCentre.u >= 0.0f && settings.guardianCentre.v >= 0.0f
            ? settings.guardianCentre
            : anchor;
    const double rangeSquared = static_cast<double>(range) * range;

    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
        for (int32_t r = firstRow; r <= lastRow; ++r) {
            // The actor grid is stored column by column: with a height of 10, column 3 and row 4
            // give cell 34. Swapping the two would read another cell's list without any error.
            const size_t cell = static_cast<size_t>(grid.height) * static_cast<size_t>(c) + static_cast<size_t>(r);
            if (cell >= grid.cellHeads.size()) {
                continue;
            }
            // The counter bounds the walk by the number of actors, so a list that loops back on
            // itself cannot hang the tick.
            size_t guard = 0;
            for (uint64_t other = grid.cellHeads[cell]; other != kNoIndex && guard <= world.actors.size();
                 other = other < grid.nextInCell.size() ? grid.nextInCell[other] : kNoIndex, ++guard) {
                if (other >= world.actors.size() || other >= world.content->objects.size()) {
                    continue;
                }
                const ActorState& candidate = world.actors[other];
                const ContentObject& object = world.content->objects[other];
                if (object.classIndex != static_cast<uint32_t>(*self.behaviour.target) ||
                    (world.actorStateFlags(other) & kHiddenFlag) != 0 || candidate.itemTimerMs >= 1.0f ||
                    !candidate.alive) {
                    continue;
                }
                const NativeNavPoint point = actorAnchorPoint(world, other);
                if (navDistanceSquared(reference, point) > rangeSquared) {
                    continue;
                }
                int32_t direction = vectorDirection({point.u - reference.u, point.v - reference.v});
                // A candidate exactly on the reference point has no direction of its own and is
                // tested as direction 0. Further on, an unknown direction or facing lets the
                // candidate pass the vision test.
                if (point.u == reference.u && point.v == reference.v) {
                    direction = 0;
                }
                const int32_t facing = self.direction;
                if (direction == kNoDirection || facing == kNoDirection || directionRingDistance(direction, facing) <= sectors) {
                    return other;
                }
            }
        }
    }
    return std::nullopt;
}

// Tells whether an actor takes up room for routes and free-cell checks. Dead actors and effects
// never do, and a hidden one does only if its settings keep its box. Even then a body size above 0
// is required.
bool isSolidActor(const GameWorld& world, uint64_t actor) {
    if (actor >= world.actors.size()) {
        return false;
    }
    const ActorState& state = world.actors[actor];
    if (!state.alive || world.actorKind(actor) == ActorKind::Fx) {
        return false;
    }
    if ((world.actorStateFlags(actor) & kHiddenFlag) != 0) {
        if (objectOf(world, actor) == nullptr || !state.settings.keepBoxWhenInvisible) {
            return false;
        }
    }
    // Lifts, gates and generators follow their own visible flag in addition to the hidden flag
    // tested above.
    const bool mechanism = state.lift.has_value() || state.gate.has_value() || !state.generatorEntries.empty();
    if (mechanism && !state.visible) {
        return false;
    }
    return state.bodySize > 0.0f;
}

// A cell is free when its terrain is plain ground and neither a solid actor nor a live projectile
// with a size stands in it. Cells on the level but outside the actor grid count as free once the
// terrain test passes, as nothing is listed there.
bool enemyCellFree(const GameWorld& world, int32_t column, int32_t row) {
    if (world.level == nullptr || !cellIsFreeGround(*world.level, column, row)) {
        return false;
    }
    const ActorCellGrid& grid = world.cells;
    if (column >= grid.width || row >= grid.height) {
        return true;
    }
    const size_t cell = static_cast<size_t>(grid.height) * static_cast<size_t>(column) + static_cast<size_t>(row);
    if (cell < grid.cellHeads.size()) {
        size_t guard = 0;
        for (uint64_t other = grid.cellHeads[cell]; other != kNoIndex && guard <= world.actors.size();
             other = other < grid.nextInCell.size() ? grid.nextInCell[other] : kNoIndex, ++guard) {
            if (isSolidActor(world, other)) {
                return false;
            }
        }
    }
    const BareAmmoCells& ammo = world.ammoCells;
    if (cell < ammo.cellHeads.size()) {
        size_t guard = 0;
        // This list holds projectile ids, not indexes, so each one is looked up first. An id
        // without a record is skipped, but its link is still followed so that the rest of the
        // chain is checked.
        for (uint64_t id = ammo.cellHeads[cell]; id != kNoIndex && guard <= world.projectiles.size(); ++guard) {
            const auto record = world.projectileIds.find(id);
            if (record != world.projectileIds.end() && record->second < world.projectiles.size()) {
                const Projectile& projectile = world.projectiles[record->second];
                if (projectile.live && projectile.size > 0.0f) {
                    const ContentClass* cls =
                        world.content != nullptr && projectile.classIndex < world.content->classes.size()
                            ? &world.content->classes[projectile.classIndex]
                            : nullptr;
                    const bool classHidden = cls != nullptr && cls->flags.invisible.has_value() && *cls->flags.invisible;
                    // The class's list is read only for the rare hidden one.
                    if ((!projectile.blinkHidden && !classHidden) ||
                        (cls != nullptr &&
                         readPropertyBool(textNodesOrEmpty(cls->properties), "Keep-bb-when-invisible", false))) {
                        return false;
                    }
                }
            }
            const auto link = ammo.links.find(id);
            id = link == ammo.links.end() ? kNoIndex : link->second.next;
        }
    }
    return true;
}

// Decides whether the owner of a graph obstacle stands in this enemy's way. The tag bits must be
// tested before the owner is used as an actor index. The enemy itself and its target never block,
// otherwise no route could start or reach its goal.
bool enemyRouteBlocks(const GameWorld& world, uint64_t self, std::optional<uint64_t> target, uint64_t owner) {
    if ((owner & kNavOwnerDecor) != 0) {
        const uint64_t index = owner & ~kNavOwnerDecor;
        // Terrain boxes block unless they are marked as water; an index outside the list does not
        // block.
        return world.level != nullptr && index < world.level->terrainBoxes.size() &&
               !world.level->terrainBoxes[index].water;
    }
    if ((owner & kProjectileOwnerBit) != 0) {
        return false;
    }
    if (owner >= world.actors.size() || owner == self || (target && owner == *target)) {
        return false;
    }
    if (!isSolidActor(world, owner)) {
        return false;
    }
    const ActorKind kind = world.actorKind(owner);
    if (kind == ActorKind::Ammo) {
        return false;
    }
    // Items block like other solid actors unless their settings reserve them for the player.
    if (kind == ActorKind::Item) {
        return objectOf(world, owner) == nullptr || !world.actors[owner].settings.onlyForPlayerItem;
    }
    return true;
}

std::optional<NativeNavObstacle> enemyObstacleQuery(const GameWorld& world, uint64_t self,
                                                    std::optional<uint64_t> target, const NativeNavPoint& from,
                                                    const NativeNavPoint& to, const NativeNavPoint& clearance,
                                                    bool pointQuery) {
    if (!world.navGraph) {
        return std::nullopt;
    }
    const bool cop = self < world.actors.size() && world.actors[self].kind == 22;
    const BlockerContext blockers{&world, self, target};
    const BlockerContext* context = &blockers;
    // The filter holds a pointer to the local blockers, which is sound because the query finishes
    // before this function returns.
    const NativeNavOwnerFilter filter = [context](uint64_t owner) {
        return enemyRouteBlocks(*context->world, context->self, context->target, owner);
    };
    return firstObstacleOnSegment(*world.navGraph, from, to, clearance.u, clearance.v, pointQuery, filter, cop);
}

// Picks a goal, saves the current route and starts a new plan. The route state is left untouched
// when no goal is found, although the patrol cursor and retry count may already have changed. On
// success the caller must later settle the plan or pop it.
bool acquireEnemyGoal(EnemyTickContext& context, NativeEnemyRouteState& state, bool pursue) {
    GameWorld& world = context.world;
    ActorState& actor = context.state;
    const NativeEnemySettings& settings = actor.enemySettings;
    std::optional<uint64_t> target;
    ContentPosition goal;

    if (pursue) {
        target = findEnemyTarget(world, context.actor, context.anchor);
        if (target) {
            // A guardian that sees no target still gets a goal, its own location, while other
            // pursuers give up here.
            goal = world.content->objects[*target].position;
        } else if (settings.guardian) {
            goal = {settings.guardianLocation.u, settings.guardianLocation.v};
        } else {
            return false;
        }
    } else if (actor.behaviour.mode == kMovementRandom) {
        if (keepRandomGoal(state, context.ai.randomRetries)) {
            goal = state.goal;
        } else {
            if (world.level == nullptr) {
                return false;
            }
            NativeRandomState& stream = world.nativeRandoms[1];
            const auto draw = [&stream](int32_t lo, int32_t hi) {
                const uint64_t p = stream.draw();
                const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
                // Scales a 32-bit draw onto the inclusive range lo to hi by multiplying and
                // shifting, without a modulo. For 5 to 9 the span is 5, and a draw of 2^31 gives
                // 2, so the result is 7. The stream is shared through the world, so extra or
                // reordered draws change later results.
                return static_cast<int32_t>(lo + static_cast<int64_t>((span * p) >> 32));
            };
            const GameWorld* view = &world;
            const auto free = [view](int32_t column, int32_t row) { return enemyCellFree(*view, column, row); };
            const std::optional<ContentPosition> cell =
                pickRandomFreeCell(context.position, static_cast<float>(settings.randomRange), world.level->width,
                                   world.level->height, draw, free);
            if (!cell) {
                return false;
            }
            goal = *cell;
        }
    } else {
        // The patrol moves on only if the last route was used up and its final arrival code had
        // bit 1 set. After a failed or broken-off route the same point is tried again.
        const bool advance =
            !state.points.empty() && state.cursor >= state.points.size() && (state.arrival & 1) != 0;
        std::optional<ContentPosition> point =
            nextPatrolPoint(context.ai.patrol, context.path, context.position, settings.reverse, settings.closed, advance);
        if (point && standsOn(context.anchor, *point)) {
            // A route of no length is dropped by the planner: standing on its point, the enemy would
            // never patrol. It takes the next point instead.
            point = nextPatrolPoint(context.ai.patrol, context.path, context.position, settings.reverse,
                                    settings.closed, true);
        }
        if (!point) {
            return false;
        }
        goal = *point;
    }

    NativeEnemyRouteState copy = state;
    // The copy drops its own history before it is stored. Without this each saved route would
    // contain all earlier ones, and the state would grow with every plan.
    copy.saved.clear();
    copy.saved.shrink_to_fit();
    state.saved.push_back(std::move(copy));
    // The saved copy now owns the probes of the route it holds.
    state.plannedRoute.reset();
    state.reservations.clear();

    state.target = target;
    state.goal = goal;
    state.goalColumn = floorCellIndex(goal.x, 64.0f);
    state.goalRow = floorCellIndex(goal.y, 32.0f);
    // For a target the route ends at its anchor, while state.goal holds its object position, which
    // enemyTargetUnmoved compares later.
    const NativeNavPoint goalPoint = target ? actorAnchorPoint(world, *target) : navSpacePoint(goal.x, goal.y);
    float cornerRange = 0.0f;
    if (pursue) {
        cornerRange = static_cast<float>(settings.sensorRange);
    } else if (actor.behaviour.mode == kMovementRandom) {
        cornerRange = static_cast<float>(settings.randomRange);
    }
    state.plannedRoute = makeNativeRoute(context.anchor, goalPoint, {actor.bodySize, actor.bodySize, kNavNoObject},
                                         cornerRange, graphSnap(world));
    return true;
}

// Turns a finished plan into points to drive. The old points are cleared before settling, so a
// false result leaves the state without a usable route and the caller is expected to pop.
bool advanceEnemyRoute(EnemyTickContext& context, NativeEnemyRouteState& state) {
    if (!state.plannedRoute) {
        return false;
    }
    state.points.clear();
    state.cursor = 0;
    const BlockerContext blockers{&context.world, context.actor, state.target};
    std::optional<NativeRouteLeg> settled = settleRoute(*state.plannedRoute, enemyQuery(&blockers));
    if (!settled) {
        return false;
    }
    state.points = std::move(settled->points);
    state.cursor = 0;
    // The probes must be moved into the state before the plan is reset, or nothing would be left
    // that could release them.
    state.reservations = std::move(state.plannedRoute->reservations);
    state.plannedRoute.reset();
    return nextEnemyLeg(state, context.state.kind);
}

// Returns false both when there is no further leg and when the new leg has no direction. Callers
// treat the two alike and stop driving forward.
bool nextEnemyLeg(NativeEnemyRouteState& state, int32_t kind) {
    if (!advanceRouteLeg(state)) {
        return false;
    }
    state.legDirection = legDirectionOf(state.legStart, state.legEnd, kind);
    return state.legDirection != kNoDirection;
}

// Drops the current route and brings back the last saved one. The current probes are released
// first, since the state that lists them is about to be overwritten. With nothing saved, the route
// is simply emptied.
void popEnemyRoute(std::optional<NativeNavGraph>& graph, NativeEnemyRouteState& state) {
    if (graph) {
        removeRouteReservations(*graph, state);
    }
    if (state.saved.empty()) {
        state.plannedRoute.reset();
        state.points.clear();
        state.reservations.clear();
        state.cursor = 0;
        return;
    }
    // Only the last copy comes back; the older ones are forgotten and must not keep their probes.
    if (graph) {
        for (size_t i = 0; i + 1 < state.saved.size(); ++i) {
            removeRouteReservations(*graph, state.saved[i]);
        }
    }
    // The copy is moved out first because the assignment below replaces the very vector that holds
    // it. Its history is cleared, so a second pop in a row finds nothing to restore.
    NativeEnemyRouteState restored = std::move(state.saved.back());
    restored.saved.clear();
    state = std::move(restored);
}

// Shortest way round a ring of 24 directions: 23 and 1 differ by 22, so the result is min(22, 2) =
// 2. The result is at most 12.
int32_t directionRingDistance(int32_t a, int32_t b) {
    const int32_t d = std::abs(a - b) % 24;
    return std::min(d, 24 - d);
}

double navDistanceSquared(const NativeNavPoint& a, const NativeNavPoint& b) {
    const double du = static_cast<double>(b.u) - a.u;
    const double dv = static_cast<double>(b.v) - a.v;
    return du * du + dv * dv;
}

// Works on squared distances, so the factor 0.25 stands for half the distance. With a minimum of
// 40, anything up to 20 units is a close attack, up to 40 an attack, and beyond that nothing.
int32_t attackArrivalCode(double distanceSquared, double minDistance) {
    const double minimum = minDistance * minDistance;
    if (distanceSquared <= minimum * 0.25) {
        return kArrivalCloseAttack;
    }
    return distanceSquared <= minimum ? kArrivalAttack : kArrivalNone;
}

// The factor 0.5625 is 0.75 squared. With a stop distance of 40, up to 30 units counts as inside
// the stop and 30 to 40 as the leg's end. With a stop distance of 0 only the exact end point
// matches.
int32_t routeEndArrivalCode(double toEndSquared, double stopDistance) {
    const double stop = stopDistance * stopDistance;
    if (toEndSquared <= stop * 0.5625) {
        return kArrivalInsideStop;
    }
    return toEndSquared <= stop ? kArrivalLegEnd : kArrivalNone;
}

// Accepts a facing within one step of the offset's direction on the ring of 24. A vehicle that can
// turn on the spot always passes, and so does an offset or facing without a direction.
bool facesOffset(float dx, float dy, int32_t navFacing, bool canTurnOnPlace) {
    if (canTurnOnPlace) {
        return true;
    }
    const float u = (dy / 32.0f + dx / 64.0f) * 35.7770881652832f;
    const float v = (dy / 32.0f - dx / 64.0f) * 35.7770881652832f;
    const int32_t direction = vectorDirection({u, v});
    if (direction == kNoDirection || navFacing == kNoDirection) {
        return true;
    }
    return directionRingDistance(direction, navFacing) <= 1;
}

// An attack is checked first, so an enemy close enough to its target stops following its leg. Only
// if that yields nothing does the distance to the leg's end count.
int32_t enemyArrivalCode(const ArrivalQuery& query) {
    if (query.target && query.mayAttack &&
        facesOffset(query.target->u - query.anchor.u, query.target->v - query.anchor.v, query.navFacing,
                    query.canTurnOnPlace)) {
        const int32_t code =
            attackArrivalCode(navDistanceSquared(query.anchor, *query.target), static_cast<double>(query.minDistance));
        if (code != kArrivalNone) {
            return code;
        }
    }
    const double toEnd = navDistanceSquared(query.anchor, query.legEnd);
    if (!query.routeFinished) {
        // Between legs the enemy has arrived within 8 units of the corner, as 64 is 8 squared.
        // Stop and minimum distances apply only at the end of the route.
        return toEnd <= 64.0 ? kArrivalLegEnd : kArrivalNone;
    }
    if (query.target && !facesOffset(query.legEnd.u - query.anchor.u, query.legEnd.v - query.anchor.v,
                                     query.navFacing, query.canTurnOnPlace)) {
        return kArrivalNone;
    }
    return routeEndArrivalCode(toEnd, static_cast<double>(query.stopDistance));
}

// Keeps two answers apart: fire means the target is in range and the route allows a shot, aimed
// means the weapon is also ready and points the right way. Without a target both stay at their
// defaults and the command passes through unchanged.
FireDecision decideEnemyFire(const FireDecisionInput& input) {
    FireDecision decision;
    decision.command = input.command;
    if (!input.hasTarget) {
        return decision;
    }
    const int32_t heading = input.twoPieces ? input.turretDirection : input.facing;
    // A tracker shot skips the tests for a finished route and a matching heading. Kinds 17 to 20
    // do not get this exception even with tracker ammo.
    const bool trackerShot = input.trackerAmmo && !(input.kind >= 17 && input.kind <= 20);
    if (!trackerShot) {
        if (!input.routeFinished) {
            return decision;
        }
        if (input.legDirection != heading) {
            // A one-piece vehicle that cannot turn on the spot turns by driving on.
            if (!input.twoPieces && (input.arrival & 4) != 0 && !input.canTurnOnPlace) {
                decision.command = kKeyForward;
            }
            return decision;
        }
    }
    if (!input.hasWeapons) {
        return decision;
    }
    const double distance = input.distanceSquared;
    const double range = static_cast<double>(input.fireRange) * input.fireRange;
    // Writing the first test as a negated comparison also rejects NaN. The distance loses its
    // fraction before the comparison, so with a range of 10 a squared distance of 100.9 still
    // counts as 100 and is in range.
    if (!(distance >= 0.0) || distance > 4294967295.0 || std::trunc(distance) > range) {
        return decision;
    }
    decision.fire = true;
    if (input.weaponReady && !input.turnKeyHeld) {
        const int32_t aim = input.aimDirection == kNoDirection ? 0 : input.aimDirection;
        decision.aimed = aim == heading;
        if (input.kind == 31) {
            // For kind 31 the body position is one ahead of the facing value, so position 5
            // matches facing 4. This replaces the heading test above.
            decision.aimed = input.spiderBodyPosition - 1 == input.facing;
        }
    }
    return decision;
}

// A weapon that fires one shot at a time is ready as soon as none is in flight, whatever the
// delay. Otherwise it is ready if it has never fired or if the delay has passed.
bool weaponReady(const GameWorld& world, const ActorState& actor) {
    const WeaponSlot* slot = currentSlot(actor);
    if (slot == nullptr) {
        return false;
    }
    if (slot->params.oneByOne && actor.shotsInFlight == 0) {
        return true;
    }
    if (!slot->state.lastFireMs) {
        return true;
    }
    const double clock = std::max(world.clockMs, 0.0);
    const auto now = static_cast<uint64_t>(clock);
    const uint64_t last = *slot->state.lastFireMs;
    // The first comparison guards the unsigned subtraction: a last shot later than the current
    // clock would otherwise wrap to a huge value and count as ready.
    return now >= last && now - last >= slot->params.delayMs;
}

// Drives one tick of an engaged route. The arrival code splits it in two: with bit 4 set the enemy
// holds its attack position and decides on fire, otherwise it steers along the leg and moves on to
// the next one when it arrives.
void driveEnemyRoute(EnemyTickContext& context, NativeEnemyRouteState& state, bool pursue) {
    GameWorld& world = context.world;
    ActorState& actor = context.state;
    const NativeEnemySettings& settings = actor.enemySettings;

    ArrivalQuery query;
    query.anchor = context.anchor;
    query.legEnd = state.legEnd;
    query.minDistance = static_cast<float>(settings.minDistance);
    if (pursue) {
        query.stopDistance = static_cast<float>(settings.minDistance);
    } else if (settings.wander.routeType == kRoutePatrol) {
        query.stopDistance = static_cast<float>(settings.stopDistance);
    }
    // Without ready steering the facing is derived from the direction by a shift of three steps on
    // the ring of 24, so direction 22 becomes 1.
    query.navFacing = actor.steeringReady ? actor.steering.tableIndex : (actor.direction + 3) % 24;
    query.routeFinished = state.cursor + 1 >= state.points.size();
    query.canTurnOnPlace = settings.canTurnOnPlace;
    std::optional<NativeNavPoint> targetPoint;
    if (pursue && state.target) {
        targetPoint = actorAnchorPoint(world, *state.target);
        query.target = targetPoint;
        // Normally an attack waits for the last leg; tracker ammo allows it from any leg.
        query.mayAttack = query.routeFinished || context.trackerAmmo;
    }
    const int32_t code = enemyArrivalCode(query);
    state.arrival = code;
    context.fire = false;
    context.aimed = false;
    WeaponSlot* slot = actor.currentWeapon < actor.weapons.size() ? &actor.weapons[actor.currentWeapon] : nullptr;

    if ((code & 4) != 0) {
        steerEnemyAlongLeg(actor, state.legDirection, true, context.elapsed);
        if ((code & 2) != 0) {
            context.status.command = kKeyReverse;
            actor.hasVelocity = false;
            // Backing off removes forward thrust but keeps a reverse thrust that has already built
            // up.
            actor.thrust = std::min(actor.thrust, 0.0f);
        }
        if (targetPoint) {
            // The leg's end is pulled to the target, so the on-track box and the leg direction
            // follow it while it moves. This has to happen before the fire decision, which
            // compares the new leg direction with the heading.
            state.legEnd = *targetPoint;
            state.legDirection = legDirectionOf(state.legStart, state.legEnd, actor.kind);
        }
        FireDecisionInput input;
        input.hasTarget = state.target.has_value();
        input.trackerAmmo = context.trackerAmmo;
        input.kind = actor.kind;
        input.routeFinished = query.routeFinished;
        input.legDirection = state.legDirection;
        input.facing = actor.direction;
        input.twoPieces = actor.vehicle.twoPieces;
        input.turretDirection = actor.steering.turretDirection;
        input.arrival = code;
        input.canTurnOnPlace = settings.canTurnOnPlace;
        input.hasWeapons = slot != nullptr;
        input.fireRange = slot != nullptr ? slot->fireRange : 0.0f;
        input.weaponReady = weaponReady(world, actor);
        input.turnKeyHeld = actor.steeringReady && actor.steering.keyCommand != 0;
        input.spiderBodyPosition = actor.spiderAI ? actor.spiderAI->steering.bodyRing : actor.steering.bodyRing;
        input.command = context.status.command;
        if (targetPoint) {
            input.distanceSquared = navDistanceSquared(context.anchor, *targetPoint);
            input.aimDirection =
                vectorDirection({targetPoint->u - context.anchor.u, targetPoint->v - context.anchor.v});
        }
        const FireDecision decision = decideEnemyFire(input);
        context.fire = decision.fire;
        context.aimed = decision.aimed;
        context.status.command = decision.command;
        if (slot != nullptr) {
            // The ramp is advanced with the decision itself, so it is also told about ticks in
            // which no shot is wanted.
            advanceWeaponRamp(slot->params, slot->state, context.fire);
        }
        if (actor.steeringReady && actor.vehicle.twoPieces && state.target) {
            actor.steering.steeringFlag = context.fire;
        }
        // Firing cancels a forward command but leaves a reverse one, so an enemy that is too close
        // can shoot while backing off.
        if (context.fire && context.status.command == kKeyForward) {
            context.status.command = 0;
        }
        return;
    }

    // Stays true while the current leg is still being driven. It turns false only when a leg has
    // been finished and no usable one follows, and then no forward command is given here.
    bool nextLeg = true;
    if ((code & 1) != 0) {
        nextLeg = nextEnemyLeg(state, actor.kind);
    }
    steerEnemyAlongLeg(actor, state.legDirection, false, context.elapsed);
    const bool fine = actor.kind == 25 || actor.kind == 32;
    // The offsets go into the context for the movement call, which gets them along with the drive
    // command. They are measured against the leg after any switch to the next one, so they belong
    // to the leg being steered.
    const auto [ox, oy] = navSpaceOffsetToLine({context.anchor.u, context.anchor.v}, {state.legStart.u, state.legStart.v},
                                               {state.legEnd.u, state.legEnd.v}, fine);
    context.lateralX = ox;
    context.lateralY = oy;
    if (nextLeg) {
        context.status.command = kKeyForward;
    }
    if (actor.visibleWhenFiring && slot != nullptr) {
        advanceWeaponRamp(slot->params, slot->state, false);
    }
}

} // namespace kavel
