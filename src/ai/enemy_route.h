#pragma once

// Route planning and driving of the ordinary enemy AI. A route state waits out its scan delay,
// picks a goal (the target, the guard post, a random free cell or the next patrol point), plans a
// route to it in the navigation graph, checks the plan every 17 ms until it is usable or given up,
// then drives its legs with emulated keys and decides near the target whether to stop, back off,
// turn and fire. Before each new plan the current route is saved, so a failed plan falls back to it.

#include "ai/navigation/nav_point.h"
#include "ai/navigation/route_checks.h"
#include "content/content_model.h"
#include "world/records/enemy_ai_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace kavel {

struct ActorState;
struct GameWorld;

// Arrival codes: bit 0 arrived, bit 1 too close (back off), bit 2 in attack position.
inline constexpr int32_t kArrivalNone = 0;
inline constexpr int32_t kArrivalLegEnd = 1;
inline constexpr int32_t kArrivalInsideStop = 3;
inline constexpr int32_t kArrivalAttack = 5;
inline constexpr int32_t kArrivalCloseAttack = 7;

// Result of a route step whose engaged pursuit drove toward the player.
inline constexpr int32_t kRouteDroveTowardPlayer = 256;

// What one ordinary enemy tick shares between its steps. The references stay valid for the tick:
// actor records never move while a level runs.
struct EnemyTickContext {
    GameWorld& world;
    uint64_t actor = 0;
    ActorState& state;
    const ContentObject& object;
    NativeEnemyAI& ai;
    ContentPosition position;           // the object's position at the start of the tick
    NativeNavPoint anchor;              // actorAnchorPoint at the start of the tick
    int32_t elapsed = 0;                // whole ms of the tick
    EnemyAIStatus status;
    double lateralX = 0.0;              // the route driving's correction toward the leg
    double lateralY = 0.0;
    bool fire = false;
    bool aimed = false;
    bool trackerAmmo = false;           // the current weapon's ammunition has the word "tracker"
    std::span<const ContentPosition> path;
    bool pursuedPlayer = false;

    EnemyTickContext(GameWorld& w, uint64_t a, ActorState& s, const ContentObject& o, NativeEnemyAI& block)
        : world(w), actor(a), state(s), object(o), ai(block) {}
};

struct RouteStepInput {
    int32_t elapsed = 0;
    bool onTrack = false;
    bool targetUnmoved = false;
    bool targetIsPlayer = false;
};

// The operations the state machine runs, bound to a state and a tick. An empty validate counts as a
// check that gave 0; the others must be set.
struct RouteStepCallbacks {
    std::function<bool()> acquire;
    std::function<int()> validate;
    std::function<bool()> advance;
    std::function<void()> pop;
    std::function<void()> dropSaved;
    std::function<void()> clearWander;
    std::function<void()> drive;
};

// One step of a route state's machine; 256 when an engaged pursuit drove toward the player, else 0
// or 1.
int32_t enemyRouteStateStep(NativeEnemyRouteState& state, EnemyAIStatus& status, const NativeEnemyDrive& drive,
                            const RouteStepInput& input, const RouteStepCallbacks& callbacks);

// The route step of the pursuit (pursue) or the wander state, bound to the tick.
int32_t stepEnemyRoute(EnemyTickContext& context, NativeEnemyRouteState& state, bool pursue);

// Where the navigation graph sees an actor: the spider anchor when engaged, else the actor's own
// anchor when engaged, else the navigation point of its object position (object none).
NativeNavPoint actorAnchorPoint(const GameWorld& world, uint64_t actor);

// The anchor lies in the box of the leg widened by 2 × body size + speed on every side.
bool pointInLegBox(const NativeNavPoint& anchor, const NativeNavPoint& legStart, const NativeNavPoint& legEnd,
                   float bodySize, float speed, bool doublePrecision);

// Picks a goal, saves the current route and plans a new one; false when there is no goal.
bool acquireEnemyGoal(EnemyTickContext& context, NativeEnemyRouteState& state, bool pursue);
// The first actor of the target class in the sensor cone, visiting the cells column by column.
std::optional<uint64_t> findEnemyTarget(const GameWorld& world, uint64_t actor, const NativeNavPoint& anchor);
// A random wanderer keeps an unreached goal for one more plan.
bool keepRandomGoal(const NativeEnemyRouteState& state, int32_t& randomRetries);
// The patrol point at the cursor, stepping it first when advance is set; the point and its cell are
// cached and returned again without advance. Nothing for an empty path.
std::optional<ContentPosition> nextPatrolPoint(PatrolCursor& cursor, std::span<const ContentPosition> path,
                                               ContentPosition position, bool reverse, bool closed, bool advance);

bool enemyCellFree(const GameWorld& world, int32_t column, int32_t row);
bool isSolidActor(const GameWorld& world, uint64_t actor);
// Whether a graph object with this owner tag blocks the routes of `self`, which chases `target`.
bool enemyRouteBlocks(const GameWorld& world, uint64_t self, std::optional<uint64_t> target, uint64_t owner);
std::optional<NativeNavObstacle> enemyObstacleQuery(const GameWorld& world, uint64_t self,
                                                    std::optional<uint64_t> target, const NativeNavPoint& from,
                                                    const NativeNavPoint& to, const NativeNavPoint& clearance,
                                                    bool pointQuery);

// Turns the planned route into points and legs; true when a first leg exists.
bool advanceEnemyRoute(EnemyTickContext& context, NativeEnemyRouteState& state);
// Moves to the next leg; false at the end of the route or for a leg without a direction.
bool nextEnemyLeg(NativeEnemyRouteState& state, int32_t kind);
// Drops the current route and restores the last saved one; every probe of a dropped route leaves
// the graph.
void popEnemyRoute(std::optional<NativeNavGraph>& graph, NativeEnemyRouteState& state);

struct ArrivalQuery {
    NativeNavPoint anchor;
    NativeNavPoint legEnd;
    float minDistance = 0.0f;
    float stopDistance = 0.0f;
    int32_t navFacing = 24;
    bool routeFinished = false;
    bool canTurnOnPlace = false;
    std::optional<NativeNavPoint> target; // the target's anchor point, for a pursuit with a target
    bool mayAttack = false;
};
int32_t enemyArrivalCode(const ArrivalQuery& query);
// The arrival rules the enemy and the spider share. A target at squared distance distanceSquared:
// close attack within half the minimum distance, attack within it, else none.
int32_t attackArrivalCode(double distanceSquared, double minDistance);
// At a route's last leg: inside three quarters of the stop distance, at the leg's end within it,
// else none.
int32_t routeEndArrivalCode(double toEndSquared, double stopDistance);
// The squared distance of two navigation points, in double.
double navDistanceSquared(const NativeNavPoint& a, const NativeNavPoint& b);
// Steps between two of the 24 directions, the short way round.
int32_t directionRingDistance(int32_t a, int32_t b);
// Moves an enemy's or a spider's route cursor to its next leg and sets the leg's ends; false when
// no leg is left.
template <typename RouteState> bool advanceRouteLeg(RouteState& state) {
    if (state.cursor >= state.points.size()) {
        return false;
    }
    ++state.cursor;
    if (state.cursor >= state.points.size()) {
        return false;
    }
    state.legStart = state.points[state.cursor - 1];
    state.legEnd = state.points[state.cursor];
    return true;
}
// The offset, read as world pixels, points within one step of the nav facing.
bool facesOffset(float dx, float dy, int32_t navFacing, bool canTurnOnPlace);

// One driving step along the engaged route.
void driveEnemyRoute(EnemyTickContext& context, NativeEnemyRouteState& state, bool pursue);

struct FireDecisionInput {
    bool hasTarget = false;
    bool trackerAmmo = false;
    int32_t kind = 0;
    bool routeFinished = false;
    int32_t legDirection = 24;
    int32_t facing = 0;
    bool twoPieces = false;
    int32_t turretDirection = 0;
    int32_t arrival = 0;
    bool canTurnOnPlace = false;
    bool hasWeapons = false;
    double distanceSquared = 0.0; // navigation space, to the target
    float fireRange = 0.0f;
    bool weaponReady = false;
    bool turnKeyHeld = false;
    int32_t aimDirection = 24; // of the offset to the target, navigation space
    int32_t spiderBodyPosition = 0;
    int32_t command = 0;
};
struct FireDecision {
    bool fire = false;
    bool aimed = false;
    int32_t command = 0;
};
FireDecision decideEnemyFire(const FireDecisionInput& input);

// The current weapon's "Delay" has passed since its last shot, or it is "One-by-one" with nothing
// in flight.
bool weaponReady(const GameWorld& world, const ActorState& actor);

} // namespace kavel
