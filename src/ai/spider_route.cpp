/*
 * Plans and follows a spider's routes, one slot each for seek and patrol. stepSpiderRoute gathers
 * the tick's facts and hands them to spiderRouteStateStep, which calls back to acquire a goal,
 * check the plan in passes, keep or pop the result, and drive along it. Acquiring saves the slot's
 * state as its alternate, so a search that fails can fall back on it. Planning registers probes in
 * the shared navigation graph, and each path that drops a route has to release them without
 * removing those another held route still uses.
 */
#include "ai/spider_route.h"

#include "ai/enemy_route.h"
#include "ai/steering.h"
#include "content/level.h"
#include "content/property_readers.h"
#include "world/math/whole_numbers.h"
#include "world/setup/behaviour_configuration.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/infrastructure/nav_obstacle_sync.h"
#include "world/records/state_ranges.h"
#include "world/gameplay/weapon_fire.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace kavel {

namespace {

constexpr uint32_t kHiddenFlag = 0x8;
constexpr int32_t kPollIntervalMs = 17;
constexpr float kPatrolStopDistance = 4.0f;


// Adding to the cursor, not subtracting from the size, keeps an empty route from wrapping round: 0
// + 1 >= 0 makes it count as on its last leg. With three points the answer turns true at cursor 2.
bool atLastLeg(const SpiderRouteState& state) { return state.cursor + 1 >= state.points.size(); }

bool liveActor(const GameWorld& world, std::optional<uint64_t> actor) {
    return actor && *actor < world.actors.size() && world.actors[*actor].alive &&
           world.actors[*actor].generation != 0;
}

const ContentObject* objectOf(const GameWorld& world, uint64_t actor) {
    if (world.content == nullptr || actor >= world.content->objects.size()) {
        return nullptr;
    }
    return &world.content->objects[actor];
}

// Without a graph the result is an empty function, and the planner uses its points as given.
// Otherwise the lambda holds a raw pointer into the world's graph, so it must not outlive that
// graph. snapPoint gets a local copy, which leaves the caller's point untouched.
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

struct SpiderQueryContext {
    const GameWorld* world = nullptr;
    uint64_t self = 0;
    std::optional<uint64_t> ignored;
};

// Captures the pointer and not the context, so the context must stay alive as long as the returned
// function is used. checkSpiderRoute keeps it as a local across both planner calls.
NativeNavObstacleQuery spiderQuery(const SpiderQueryContext* query) {
    return [query](const NativeNavPoint& from, const NativeNavPoint& to, const NativeNavPoint& clearance,
                   bool pointQuery) {
        return query->world->spiderNavigationObstacle(query->self, query->ignored, from, to, clearance, pointQuery);
    };
}

// On the last leg the target must stand exactly on the stored goal, while on earlier legs it may
// move within its 64 by 32 cell. With the goal at x = 100, a target at 120 is still in column 1
// and counts as unmoved, but at 130 it is in column 2 and does not. A dead or hidden target, or a
// route without one, gives false.
bool spiderTargetUnmoved(const GameWorld& world, const SpiderRouteState& state) {
    if (!liveActor(world, state.target)) {
        return false;
    }
    const ContentObject* object = objectOf(world, *state.target);
    if (object == nullptr || (world.actorStateFlags(*state.target) & kHiddenFlag) != 0) {
        return false;
    }
    if (atLastLeg(state)) {
        return object->position.x == state.goal.x && object->position.y == state.goal.y;
    }
    return floorCellIndex(object->position.x, 64.0f) == floorCellIndex(state.goal.x, 64.0f) &&
           floorCellIndex(object->position.y, 32.0f) == floorCellIndex(state.goal.y, 32.0f);
}

std::set<uint64_t> pointObjects(const SpiderRouteState& state) {
    std::set<uint64_t> objects;
    for (const NativeNavPoint& point : state.points) {
        if (point.object != kNavNoObject) {
            objects.insert(point.object);
        }
    }
    return objects;
}

} // namespace

float spiderScanDelay(const ContentObject& object, const BehaviourConfig& behaviour, bool pursue) {
    const TextNode* block = findBehaviourBlock(object, pursue ? "Seeker" : "Patrol");
    // Within the delays a stored route timer may hold, as the ordinary enemies' are.
    return std::min(readBlockFloat(block, "Scan-Delay", pursue ? behaviour.scanDelay : 250.0f),
                    static_cast<float>(state_ranges::kRefillDelayMs));
}

// Handles one of three phases per call: following an engaged route, checking a planned one, or
// waiting for the next scan. Timers are added to instead of assigned, so an overshoot carries
// over: a scan timer at −6 with a delay of 250 becomes 244. In status, bit 1 marks a route being
// followed, and bit 2 tells a patrol route (3) from a seek route (1).
void spiderRouteStateStep(SpiderRouteState& state, int32_t& status, const SpiderStepInput& input,
                          const SpiderStepCallbacks& callbacks) {
    const auto setBit = [&](int32_t bit, bool on) { status = on ? (status | bit) : (status & ~bit); };
    if (state.engaged) {
        if (input.onTrack) {
            setBit(1, true);
            if (state.scanTimer > 0.0f) {
                state.scanTimer -= input.elapsed;
                callbacks.drive();
            } else if (input.pursue && input.targetUnmoved) {
                state.scanTimer += input.scanDelay;
            } else {
                state.routeActive = false;
                state.engaged = false;
            }
            return;
        }
        setBit(1, false);
        state.routeActive = false;
        state.engaged = false;
        // A patrol that has left its leg scans again on the next call, whereas seek first waits
        // out what is left of its delay.
        if (!input.pursue) {
            state.scanTimer = 0.0f;
        }
        return;
    }
    if (state.routeActive) {
        state.pollTimer -= input.elapsed;
        if (state.pollTimer > 0.0f) {
            return;
        }
        // The timer starts at 0 on acquiring, so the first check falls on the next step. With 16
        // ms ticks it goes to −16 and back up to 1, then to −15 and up to 2, which gives a check
        // in each of those ticks.
        state.pollTimer += static_cast<float>(kPollIntervalMs);
        const SpiderSearchResult result = callbacks.validate ? callbacks.validate() : SpiderSearchResult::None;
        switch (result) {
        case SpiderSearchResult::Waiting:
            state.scanTimer -= input.elapsed;
            return;
        case SpiderSearchResult::Failed:
            state.routeActive = false;
            state.engaged = false;
            setBit(2, input.pursue);
            // The state here is the slot's current route, which pop overwrites with the alternate,
            // timers and flags included. The delay is added afterwards so that it lands on the
            // restored state; added before, it would be lost.
            callbacks.pop();
            state.scanTimer += input.scanDelay;
            return;
        case SpiderSearchResult::Usable:
            state.routeActive = false;
            state.engaged = true;
            setBit(1, true);
            setBit(2, !input.pursue);
            callbacks.keep();
            if (input.pursue) {
                callbacks.clearPatrolAlternate();
            }
            // Comes on top of the delay charged when the scan began. From a timer of 0 and a delay
            // of 250, one waiting pass of 16 ms leaves 234, and the usable route then has 484 ms
            // before the next scan.
            state.scanTimer += input.scanDelay;
            return;
        case SpiderSearchResult::None:
            break;
        }
        state.routeActive = false;
        state.scanTimer += input.scanDelay;
        callbacks.pop();
        if (!input.pursue) {
            setBit(2, false);
        }
        return;
    }
    if (state.scanTimer > 0.0f) {
        state.scanTimer -= input.elapsed;
        return;
    }
    // Charged before acquire because acquire copies this state into the alternate, so a route
    // restored later already carries the delay. It also spaces out scans that find nothing.
    state.scanTimer += input.scanDelay;
    if (callbacks.acquire()) {
        state.pollTimer = 0.0f;
        state.routeActive = true;
    } else {
        // A seek scan without a goal sets bit 2 and so frees patrol to run; a patrol scan without
        // one clears it.
        setBit(2, input.pursue);
    }
}

// Binds the state machine to the world for one slot. The callbacks capture locals by reference and
// are valid just for this call. The on-track and target tests are taken before the step, so they
// describe the leg as the previous tick left it.
void stepSpiderRoute(SpiderTickContext& context, SpiderRouteSlot& slot, bool pursue) {
    GameWorld& world = context.world;
    ActorState& actor = context.state;
    SpiderRouteState& state = slot.current;

    SpiderStepInput input;
    input.elapsed = context.elapsed;
    input.scanDelay = spiderScanDelay(context.object, actor.behaviour, pursue);
    input.pursue = pursue;
    input.onTrack = pointInLegBox(actorAnchorPoint(world, context.actor), state.legStart, state.legEnd, actor.bodySize,
                                  actor.currentSpeed, false);
    input.targetUnmoved = spiderTargetUnmoved(world, state);

    SpiderStepCallbacks callbacks;
    callbacks.acquire = [&] { return acquireSpiderGoal(context, slot, pursue); };
    callbacks.validate = [&] { return checkSpiderRoute(context, slot.current, pursue); };
    callbacks.drive = [&] { driveSpiderRoute(context, slot.current, pursue); };
    callbacks.pop = [&] { popSpiderRoute(world.navGraph, slot); };
    callbacks.keep = [&] { keepCurrentSpiderRoute(world.navGraph, slot); };
    callbacks.clearPatrolAlternate = [&] { clearPatrolAlternate(world.navGraph, context.ai.patrol); };

    // Sampled before the step, which clears the engaged flag. On the tick a route is lost the
    // function returns early and leaves the drive as it was.
    const bool engagedOffTrack = state.engaged && !input.onTrack;
    spiderRouteStateStep(state, context.ai.status, input, callbacks);
    if (engagedOffTrack) {
        return;
    }
    if (pursue) {
        // A spider never walks or backs off along its seek route: it turns and fires.
        context.drive = 0;
    } else if (context.drive == 0 &&
               context.state.settings.moveDuringPathSearch) {
        // Reached by a patrol step that left the drive at 0, be it while searching or while the
        // body still turns toward its leg.
        context.drive = 1;
    }
}

// Tests from cheap to exact: the player's state and class, a rectangle of cells, the distance in
// navigation space, then the viewing angle. Obstacles between the two are not looked at here; the
// route check deals with them.
bool spiderSeesPlayer(const GameWorld& world, uint64_t spider) {
    if (spider >= world.actors.size() || world.content == nullptr || world.player >= world.actors.size()) {
        return false;
    }
    const ContentObject* playerObject = objectOf(world, world.player);
    const ContentObject* own = objectOf(world, spider);
    const ActorState& player = world.actors[world.player];
    const ActorState& self = world.actors[spider];
    if (playerObject == nullptr || own == nullptr || !player.alive ||
        (playerObject->flags.invisible.has_value() && *playerObject->flags.invisible) || player.itemTimerMs >= 1.0f) {
        return false;
    }
    const BehaviourConfig& behaviour = self.behaviour;
    // Written as a negated comparison so that a NaN range is refused along with negative ones.
    if (!(behaviour.sensorRange >= 0.0f) || !behaviour.target ||
        playerObject->classIndex != static_cast<uint32_t>(*behaviour.target)) {
        return false;
    }
    // A coarse filter built from twice the range: 200 gives a reach of 400, about 357 by 178
    // units, hence 5 columns and 5 rows to either side. It is cut off at the level's edges, and
    // the distance test below uses the range itself.
    const double reach = static_cast<double>(behaviour.sensorRange) * 2.0;
    const int64_t columns = truncatedExtent(reach * static_cast<double>(0.8944272f)) / 64;
    const int64_t rows = truncatedExtent(reach * static_cast<double>(0.4472136f)) / 32;
    const int64_t column = floorCellIndex(own->position.x, 64.0f);
    const int64_t row = floorCellIndex(own->position.y, 32.0f);
    const int64_t playerColumn = floorCellIndex(playerObject->position.x, 64.0f);
    const int64_t playerRow = floorCellIndex(playerObject->position.y, 32.0f);
    const int64_t levelColumns = world.level != nullptr ? world.level->width : INT32_MAX;
    const int64_t levelRows = world.level != nullptr ? world.level->height : INT32_MAX;
    if (playerColumn < std::max<int64_t>(column - columns, 0) ||
        playerColumn > std::min<int64_t>(column + columns, levelColumns - 1) ||
        playerRow < std::max<int64_t>(row - rows, 0) || playerRow > std::min<int64_t>(row + rows, levelRows - 1)) {
        return false;
    }
    const NativeNavPoint from = actorAnchorPoint(world, spider);
    const NativeNavPoint to = actorAnchorPoint(world, world.player);
    const double range = behaviour.sensorRange;
    if (navDistanceSquared(from, to) > range * range) {
        return false;
    }
    int32_t difference = 0;
    if (!(from.u == to.u && from.v == to.v)) {
        const int32_t direction = vectorDirection({to.u - from.u, to.v - from.v});
        const int32_t body = self.spiderAI ? self.spiderAI->steering.bodyDirection : self.direction;
        difference = direction == kNoDirection ? 0 : directionRingDistance(direction, body);
    }
    const float angle = std::isfinite(behaviour.visionAngle) ? std::trunc(behaviour.visionAngle) : 0.0f;
    // Each full 30 degrees allows one more direction step to either side: 90 gives 3, 360 gives
    // 12, and 400 wraps to 39 and gives 1. The clamp keeps the float within what an int32_t can
    // hold. Below 30, or when the angle is not finite, the player must be straight ahead.
    const int32_t sectors = (static_cast<int32_t>(std::clamp(angle, -1e9f, 1e9f)) % 361) / 30;
    return difference <= sectors;
}

bool acquireSpiderGoal(SpiderTickContext& context, SpiderRouteSlot& slot, bool pursue) {
    GameWorld& world = context.world;
    ActorState& actor = context.state;
    SpiderRouteState& state = slot.current;
    std::optional<uint64_t> target;
    ContentPosition goal;
    if (pursue) {
        if (!spiderSeesPlayer(world, context.actor)) {
            return false;
        }
        target = world.player;
        goal = world.content->objects[world.player].position;
    } else {
        // Moves on to the next patrol point if the last route was used up and its arrival code had
        // bit 1 set. A route lost on the way is planned again to the same point.
        const bool advance = !state.points.empty() && state.cursor >= state.points.size() && (state.arrival & 1) != 0;
        std::optional<ContentPosition> point =
            nextSpiderPatrolPoint(context.ai.patrolInitialised, context.ai.patrolReverse, context.ai.patrolIndex,
                                  context.path, context.object.position, actor.behaviour.reverse,
                                  actor.behaviour.closed, advance);
        const NativeNavPoint anchor = actorAnchorPoint(world, context.actor);
        if (point && navSpacePoint(point->x, point->y).u == anchor.u && navSpacePoint(point->x, point->y).v == anchor.v) {
            // A route of no length is dropped by the planner: standing on its point, the spider
            // would never patrol. It takes the next point instead.
            point = nextSpiderPatrolPoint(context.ai.patrolInitialised, context.ai.patrolReverse, context.ai.patrolIndex,
                                          context.path, context.object.position, actor.behaviour.reverse,
                                          actor.behaviour.closed, true);
        }
        if (!point) {
            return false;
        }
        goal = *point;
    }

    // An alternate still held would lose its probes when overwritten.
    if (slot.alternate && world.navGraph) {
        // Probes that the current state also holds are spared, since that state becomes the new
        // alternate right after.
        releaseRouteProbes(*world.navGraph, *slot.alternate, collectRouteProbes(state));
    }
    // A copy, so the current state keeps its old points and cursor until a checked route replaces
    // them. The patrol cursor lives outside the slot, and popping the route does not rewind it.
    slot.alternate = state;

    state.target = target;
    state.goal = goal;
    const NativeNavPoint goalPoint = target ? actorAnchorPoint(world, *target) : navSpacePoint(goal.x, goal.y);
    // Planning starts from the spider's anchor with its body size as clearance on both axes. Seek
    // limits the detour corners to the sensor range, while patrol passes 0 for no limit.
    state.plannedRoute =
        makeNativeRoute(actorAnchorPoint(world, context.actor), goalPoint, {actor.bodySize, actor.bodySize, kNavNoObject},
                        pursue ? actor.behaviour.sensorRange : 0.0f, graphSnap(world));
    return true;
}

// Does a single planning pass per call, so a long route is spread over several polls. The target
// is passed along as the actor to ignore, or the player being hunted could block the route leading
// to it.
SpiderSearchResult checkSpiderRoute(SpiderTickContext& context, SpiderRouteState& state, bool pursue) {
    if (!state.plannedRoute) {
        return SpiderSearchResult::None;
    }
    GameWorld& world = context.world;
    const SpiderQueryContext query{&world, context.actor, state.target};
    const NativeNavObstacleQuery obstacles = spiderQuery(&query);
    const int checked = validateRoute(*state.plannedRoute, obstacles, graphSnap(world));
    if (checked == -2) {
        return SpiderSearchResult::Waiting;
    }
    // Results 1 and −1 both go on to settling, which fails if no leg is complete.
    if (checked == 0) {
        return SpiderSearchResult::None;
    }
    std::optional<NativeRouteLeg> settled = settleRoute(*state.plannedRoute, obstacles);
    if (!settled) {
        return SpiderSearchResult::Failed;
    }
    state.points = std::move(settled->points);
    state.cursor = 0;
    if (!nextSpiderLeg(state)) {
        return SpiderSearchResult::Failed;
    }
    if (!pursue) {
        return SpiderSearchResult::Usable;
    }
    const int32_t direction =
        vectorDirection({state.points[1].u - state.points[0].u, state.points[1].v - state.points[0].v});
    // Seek accepts one straight segment in direction 0, 6, 12 or 18, because the spider fires
    // along it instead of walking around obstacles. A clear line in direction 7, or a route with a
    // detour corner, counts as failed.
    return state.points.size() == 2 && direction % 6 == 0 ? SpiderSearchResult::Usable : SpiderSearchResult::Failed;
}

// False covers two cases: there is no further leg, or the next one has no length and thus no
// direction to steer by.
bool nextSpiderLeg(SpiderRouteState& state) {
    if (!advanceRouteLeg(state)) {
        return false;
    }
    return vectorDirection({state.legEnd.u - state.legStart.u, state.legEnd.v - state.legStart.v}) != kNoDirection;
}

// Probes are released before the current route is overwritten, as their ids would be gone
// afterwards; those the alternate shares stay in the graph. Without an alternate just the plan,
// points and cursor are cleared, and timers and flags remain.
void popSpiderRoute(std::optional<NativeNavGraph>& graph, SpiderRouteSlot& slot) {
    if (graph) {
        const std::set<uint64_t> keep = slot.alternate ? collectRouteProbes(*slot.alternate) : std::set<uint64_t>{};
        releaseRouteProbes(*graph, slot.current, keep);
    }
    slot.current.plannedRoute.reset();
    slot.current.points.clear();
    slot.current.cursor = 0;
    if (slot.alternate) {
        slot.current = std::move(*slot.alternate);
        slot.alternate.reset();
    }
}

// Keeps the probes the settled points refer to and removes the rest of both routes. If the routes
// hold 10 to 13 and the points use 10 and 12, then 11 and 13 leave the graph. The alternate and
// the plan are reset last because the ids are gathered from the slot.
void keepCurrentSpiderRoute(std::optional<NativeNavGraph>& graph, SpiderRouteSlot& slot) {
    const std::set<uint64_t> keep = pointObjects(slot.current);
    if (graph) {
        // One set, so a probe both routes hold leaves the graph once.
        std::set<uint64_t> release = collectRouteProbes(slot.current);
        if (slot.alternate) {
            const std::set<uint64_t> alternate = collectRouteProbes(*slot.alternate);
            release.insert(alternate.begin(), alternate.end());
        }
        for (const uint64_t probe : release) {
            if (keep.count(probe) == 0) {
                graph->remove(probe);
            }
        }
    }
    slot.alternate.reset();
    slot.current.plannedRoute.reset();
}

// Called when seek takes over. The patrol's current route loses its flags but keeps its points and
// probes, so patrol later starts with a fresh scan, and acquire then carries those probes over
// into the alternate.
void clearPatrolAlternate(std::optional<NativeNavGraph>& graph, SpiderRouteSlot& patrol) {
    if (graph && patrol.alternate) {
        releaseRouteProbes(*graph, *patrol.alternate, collectRouteProbes(patrol.current));
    }
    patrol.alternate.reset();
    patrol.current.routeActive = false;
    patrol.current.engaged = false;
}

// Packs the three separate cursor fields into a PatrolCursor and writes them back even if no point
// is found. An empty path leaves them untouched.
std::optional<ContentPosition> nextSpiderPatrolPoint(bool& initialised, bool& cursorReverse, int32_t& index,
                                                     std::span<const ContentPosition> path, ContentPosition position,
                                                     bool reverse, bool closed, bool advance) {
    if (path.empty()) {
        return std::nullopt;
    }
    PatrolCursor cursor;
    cursor.initialised = initialised;
    cursor.reverse = cursorReverse;
    cursor.index = index;
    // The enemy's cursor follows the same rules; without a cached point it reads the index.
    const std::optional<ContentPosition> point = nextPatrolPoint(cursor, path, position, reverse, closed, advance);
    initialised = cursor.initialised;
    cursorReverse = cursor.reverse;
    index = cursor.index;
    return point;
}

// Returns bits that driveSpiderRoute acts on: 1 ends the leg, 4 selects standing and aiming, and 2
// together with 4 asks to back off. On the last leg of a pursuit the distance to the live target
// is judged first, and the leg's end counts if that yields nothing.
int32_t spiderArrivalCode(const SpiderArrivalQuery& query) {
    if (query.pursue && query.target && query.routeEnded) {
        const int32_t code =
            attackArrivalCode(navDistanceSquared(query.anchor, *query.target), static_cast<double>(query.minDistance));
        if (code != kArrivalNone) {
            return code;
        }
    }
    const double toEnd = navDistanceSquared(query.anchor, query.legEnd);
    if (!query.atLastLeg) {
        // The limit is squared, so a leg ends within 8 units: an offset of (5, 6) gives 61 and
        // arrives, (6, 6) gives 72 and does not.
        return toEnd <= 64.0 ? kArrivalLegEnd : kArrivalNone;
    }
    return routeEndArrivalCode(toEnd, query.pursue ? query.minDistance : kPatrolStopDistance);
}

void driveSpiderRoute(SpiderTickContext& context, SpiderRouteState& state, bool pursue) {
    GameWorld& world = context.world;
    ActorState& actor = context.state;
    NativeSteeringState& steering = context.ai.steering;
    const NativeNavPoint anchor = actorAnchorPoint(world, context.actor);
    const bool liveTarget = liveActor(world, state.target);
    const int32_t elapsedMs = static_cast<int32_t>(context.elapsed);

    SpiderArrivalQuery query;
    query.anchor = anchor;
    query.legEnd = state.legEnd;
    query.atLastLeg = atLastLeg(state);
    query.routeEnded = query.atLastLeg;
    query.pursue = pursue;
    query.minDistance = actor.behaviour.minDistance;
    if (pursue && liveTarget) {
        query.target = actorAnchorPoint(world, *state.target);
    }
    const int32_t code = spiderArrivalCode(query);
    // Stored because the next patrol acquire reads bit 1 to decide whether to move on to another
    // point.
    state.arrival = code;
    WeaponSlot* slot = actor.currentWeapon < actor.weapons.size() ? &actor.weapons[actor.currentWeapon] : nullptr;

    if ((code & 4) != 0) {
        // Steers by the leg as it stood before its end is moved onto the target below, so a moving
        // target affects the steering from the next tick on.
        steerSpiderAlongLeg(actor, state.legStart, state.legEnd, elapsedMs);
        if ((code & 2) != 0) {
            context.drive = 2;
            actor.hasVelocity = false;
            actor.thrust = std::min(actor.thrust, 0.0f);
        }
        if (liveTarget) {
            state.legEnd = actorAnchorPoint(world, *state.target);
        }
        bool fire = false;
        if (liveTarget && slot != nullptr && query.routeEnded) {
            const int32_t direction =
                vectorDirection({state.legEnd.u - state.legStart.u, state.legEnd.v - state.legStart.v});
            const double distance = navDistanceSquared(anchor, state.legEnd);
            // Both sides are truncated squares: a range of 10.5 gives 110, and a squared distance
            // of 110.9 still counts as in range.
            const double range = std::trunc(static_cast<double>(slot->fireRange) * slot->fireRange);
            fire = direction == steering.bodyDirection && std::trunc(distance) <= range;
        }
        if (slot != nullptr) {
            advanceWeaponRamp(slot->params, slot->state, fire);
        }
        const int32_t body = steering.bodyDirection;
        // Being in range is not enough: the body must have finished turning, and its direction
        // rounded to the nearest multiple of 6 must match the actor's. Body 20 rounds to 18, and
        // 21 rounds to 24, which wraps to 0. advanceSpiderAI writes the actor's direction from the
        // ring after the route steps.
        context.aimed = fire && steering.keyCommand == 0 && steering.bodyRing == body + 1 &&
                        (((body + 3) / 6) * 6) % 24 == actor.direction;
    } else {
        // At a leg's end the next leg is loaded and steered in the same tick. If there is none,
        // the spider still turns along its leg but sets no drive.
        if ((code & 1) == 0 || nextSpiderLeg(state)) {
            steerSpiderAlongLeg(actor, state.legStart, state.legEnd, elapsedMs);
            // Walking waits until the body faces a multiple of 6: ring 7 may walk, ring 8 has to
            // turn further.
            if ((steering.bodyRing - 1) % 6 == 0) {
                context.drive = 1;
            }
        } else {
            steerSpiderAlongLeg(actor, state.legStart, state.legEnd, elapsedMs);
        }
        if (actor.visibleWhenFiring && slot != nullptr) {
            advanceWeaponRamp(slot->params, slot->state, false);
        }
    }
    // Measured last, so the sideways correction refers to the leg in force after an advance or a
    // moved target.
    const auto [ox, oy] = navSpaceOffsetToLine({anchor.u, anchor.v}, {state.legStart.u, state.legStart.v},
                                               {state.legEnd.u, state.legEnd.v}, true);
    context.lateralX = ox;
    context.lateralY = oy;
    if (!pursue) {
        context.mode = 2;
    }
    if (pursue && state.target && *state.target == world.player) {
        context.pursuedPlayer = true;
    }
}

} // namespace kavel
