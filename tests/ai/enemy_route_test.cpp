// The enemy route machinery: the state machine with recorded callbacks, the goal choices, the legs,
// the arrival codes and the fire decision, and the probes that dropped routes leave behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_world.h"
#include "ai/enemy_route.h"
#include "ai/navigation/navigation_graph.h"
#include "content/terrain_metadata.h"
#include "world/math/directions.h"
#include "world/setup/behaviour_configuration.h"

namespace kavel {
namespace {

// Callbacks that record their calls; validate answers `check`, advance answers `advanced`.
struct Recorder {
    // The tests compare the whole list, so a missing call, an extra one or a wrong order all fail.
    std::vector<std::string> calls;
    // In the tests below -2 stands for a check that is still running, while 1 and -1 both let the
    // plan engage.
    int check = 0;
    bool acquired = true;
    bool advanced = true;

    // The lambdas hold this and read the answers when they are called. The recorder must therefore
    // outlive the callbacks, and a test may change an answer between two steps.
    RouteStepCallbacks callbacks() {
        RouteStepCallbacks c;
        c.acquire = [this] {
            calls.push_back("acquire");
            return acquired;
        };
        c.validate = [this] {
            calls.push_back("validate");
            return check;
        };
        c.advance = [this] {
            calls.push_back("advance");
            return advanced;
        };
        c.pop = [this] { calls.push_back("pop"); };
        c.dropSaved = [this] { calls.push_back("dropSaved"); };
        c.clearWander = [this] { calls.push_back("clearWander"); };
        c.drive = [this] { calls.push_back("drive"); };
        return c;
    }
};

NativeEnemyDrive driveOf(int32_t routeType, int32_t kind = 32) {
    NativeEnemyDrive drive;
    drive.routeType = routeType;
    // The timer values expected below build on this delay of 300, which is added to what is left
    // on the timer in several cases.
    drive.scanDelay = 300;
    drive.kind = kind;
    return drive;
}

NativeEnemyRouteState planning() {
    NativeEnemyRouteState state;
    state.routeActive = true;
    // A poll timer of 0 makes the check due in the very next step.
    state.pollTimer = 0;
    state.scanTimer = 100;
    return state;
}

TEST(EnemyRouteStateStep, AStillRunningCheckDropsASeekersPlanButNotATrackers) {
    Recorder seeker;
    NativeEnemyRouteState seekerState = planning();
    EnemyAIStatus status;
    seeker.check = -2;
    // The braces hold the elapsed milliseconds first; the second flag value tells whether the
    // actor is on its track and the next whether the target has stayed where it was.
    enemyRouteStateStep(seekerState, status, driveOf(kRouteSeeker), {16, true, false, false}, seeker.callbacks());
    EXPECT_FALSE(seekerState.routeActive);
    // The delay is added to the remaining time, 100 + 300, and the 16 ms of this step are not
    // taken off.
    EXPECT_EQ(seekerState.scanTimer, 400);
    EXPECT_EQ(seeker.calls, (std::vector<std::string>{"validate", "pop"}));

    Recorder tracker;
    NativeEnemyRouteState trackerState = planning();
    // With 16 ms left and 16 elapsed the timer reaches exactly 0, which already counts as due.
    trackerState.pollTimer = 16;
    tracker.check = -2;
    enemyRouteStateStep(trackerState, status, driveOf(kRouteTracker), {16, true, false, false}, tracker.callbacks());
    EXPECT_TRUE(trackerState.routeActive);
    // A tracker's plan lives on, so its scan timer simply runs down: 100 - 16 = 84. The poll timer
    // is set to 17 for the next check.
    EXPECT_EQ(trackerState.scanTimer, 84);
    EXPECT_EQ(trackerState.pollTimer, 17);
    // Checked again only once 17 ms have passed.
    enemyRouteStateStep(trackerState, status, driveOf(kRouteTracker), {16, true, false, false}, tracker.callbacks());
    EXPECT_EQ(tracker.calls.size(), 1u);
    // The step before took the poll timer from 17 to 1, and this single millisecond brings it to
    // 0, so validate is called a second time.
    enemyRouteStateStep(trackerState, status, driveOf(kRouteTracker), {1, true, false, false}, tracker.callbacks());
    EXPECT_EQ(tracker.calls.size(), 2u);
}

TEST(EnemyRouteStateStep, CommandsWhileAPlanIsChecked) {
    const struct {
        const char* name;
        int32_t routeType;
        bool moveDuringSearch;
        bool straight;
        int32_t kind;
        int32_t command;
    } cases[] = {
        {"patroller moving during the search", kRoutePatrol, true, false, 25, 200},
        {"patroller standing during the search", kRoutePatrol, false, false, 25, 0},
        {"random wanderer ignores the flag", kRouteRandom, true, false, 25, 0},
        {"straight seeker drives on", kRouteSeeker, false, true, 27, 200},
        {"a spider's pursuit never drives", kRouteSeeker, false, true, 31, 0},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        NativeEnemyRouteState state = planning();
        // With 10 ms left and 5 elapsed no check is due. The step then does nothing but choose the
        // command, which is why the call list must stay empty.
        state.pollTimer = 10;
        NativeEnemyDrive drive = driveOf(c.routeType, c.kind);
        // The two flags belong to different route types: a patrol listens to the first and a
        // seeker to the second, and a spider's kind of 31 overrules the second.
        drive.moveDuringPathSearch = c.moveDuringSearch;
        drive.straight = c.straight;
        EnemyAIStatus status;
        enemyRouteStateStep(state, status, drive, {5, true, false, false}, recorder.callbacks());
        EXPECT_EQ(status.command, c.command) << c.name;
        EXPECT_EQ(status.routeType, c.routeType) << c.name;
        EXPECT_TRUE(recorder.calls.empty()) << c.name;
    }
}

TEST(EnemyRouteStateStep, EngagingAPlanSetsTheStatusAndForgetsSavedRoutes) {
    Recorder pursuit;
    NativeEnemyRouteState state = planning();
    EnemyAIStatus status;
    // Starts from the state without a target, to show that engaging replaces the low two bits (2
    // becomes 1) and does not merely add to them, which would give 3.
    status.status = 2;
    pursuit.check = 1;
    enemyRouteStateStep(state, status, driveOf(kRouteSeeker), {16, true, false, false}, pursuit.callbacks());
    EXPECT_TRUE(state.engaged);
    EXPECT_FALSE(state.routeActive);
    EXPECT_EQ(status.status & 3, 1); // pursuing
    // The order matters: saved routes are dropped after the advance has succeeded, because a
    // failed advance still needs them for the pop tested further down.
    EXPECT_EQ(pursuit.calls, (std::vector<std::string>{"validate", "advance", "dropSaved", "clearWander"}));

    Recorder wander;
    NativeEnemyRouteState wanderState = planning();
    // A negative answer other than -2 engages as well. A patrol ends with both low bits set and
    // leaves clearWander uncalled, as it is itself the wandering route.
    wander.check = -1;
    status = {};
    enemyRouteStateStep(wanderState, status, driveOf(kRoutePatrol), {16, true, false, false}, wander.callbacks());
    EXPECT_EQ(status.status & 3, 3);
    EXPECT_EQ(wander.calls, (std::vector<std::string>{"validate", "advance", "dropSaved"}));

    Recorder failing;
    NativeEnemyRouteState failed = planning();
    failing.check = 1;
    // The check passes but the route has no leg to drive, so the step pops the route and reports
    // 2, the state without a target.
    failing.advanced = false;
    status = {};
    enemyRouteStateStep(failed, status, driveOf(kRouteSeeker), {16, true, false, false}, failing.callbacks());
    EXPECT_FALSE(failed.engaged);
    EXPECT_EQ(status.status & 3, 2);
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"validate", "advance", "pop"}));
}

TEST(EnemyRouteStateStep, AnEngagedRouteDrivesUntilItsScanDelayRunsOut) {
    NativeEnemyRouteState state;
    state.engaged = true;
    state.scanTimer = 20;
    EnemyAIStatus status;
    Recorder recorder;
    const NativeEnemyDrive pursuit = driveOf(kRouteSeeker);
    EXPECT_EQ(enemyRouteStateStep(state, status, pursuit, {16, true, false, true}, recorder.callbacks()),
              kRouteDroveTowardPlayer);
    // 20 - 16 = 4 is still above zero, so the route keeps driving. The last flag set to true is
    // what turns the result into the one for driving toward the player.
    EXPECT_EQ(state.scanTimer, 4);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"drive"}));

    // The target stayed: the scan delay starts again.
    state.scanTimer = 0;
    EXPECT_EQ(enemyRouteStateStep(state, status, pursuit, {16, true, true, true}, recorder.callbacks()), 0);
    EXPECT_TRUE(state.engaged);
    // The timer restarts at the full delay of 300, with no elapsed time taken off.
    EXPECT_EQ(state.scanTimer, 300);

    // The target moved away: the pursuit lets go when the delay runs out.
    state.scanTimer = 0;
    enemyRouteStateStep(state, status, pursuit, {16, true, false, true}, recorder.callbacks());
    EXPECT_FALSE(state.engaged);

    // Off the track: the engagement ends at once, without popping.
    NativeEnemyRouteState wander;
    wander.engaged = true;
    wander.scanTimer = 80;
    status.status = 3;
    EXPECT_EQ(enemyRouteStateStep(wander, status, driveOf(kRoutePatrol), {16, false, false, false}, recorder.callbacks()),
              1);
    EXPECT_FALSE(wander.engaged);
    // The remaining 80 ms are thrown away. With the timer at 0 the next step can look for a new
    // route at once instead of waiting.
    EXPECT_EQ(wander.scanTimer, 0);
    EXPECT_EQ(status.status & 1, 0);
}

TEST(EnemyRouteStateStep, IdleStatesWaitThenAcquire) {
    NativeEnemyRouteState state;
    state.scanTimer = 10;
    EnemyAIStatus status;
    Recorder recorder;
    enemyRouteStateStep(state, status, driveOf(kRouteSeeker), {16, true, false, false}, recorder.callbacks());
    // The timer is tested before it is reduced: 10 was still positive, so this step only waits,
    // although it ends at 10 - 16 = -6.
    EXPECT_EQ(state.scanTimer, -6);
    EXPECT_TRUE(recorder.calls.empty());
    recorder.acquired = false;
    enemyRouteStateStep(state, status, driveOf(kRouteSeeker), {16, true, false, false}, recorder.callbacks());
    // A failed acquire adds the delay to the overrun, -6 + 300 = 294, so the time by which the
    // wait ran over is not lost.
    EXPECT_EQ(state.scanTimer, 294);
    EXPECT_FALSE(state.routeActive);
    EXPECT_EQ(status.status & 2, 2); // a pursuit without a target says so
    recorder.acquired = true;
    state.scanTimer = 0;
    enemyRouteStateStep(state, status, driveOf(kRouteSeeker), {16, true, false, false}, recorder.callbacks());
    EXPECT_TRUE(state.routeActive);
    // The new plan is due for its first check in the following step.
    EXPECT_EQ(state.pollTimer, 0);
}

TEST(EnemyRoute, ARandomWandererPlansOnceMoreToAnUnreachedGoal) {
    NativeEnemyRouteState state;
    state.goal = {320.0f, 160.0f};
    // Three points make index 2 the last one. A cursor of 1 therefore means that the goal has not
    // been reached; the coordinates play no part in these cases.
    state.points = {{}, {}, {}};
    state.cursor = 1;
    int32_t retries = 0;
    EXPECT_TRUE(keepRandomGoal(state, retries));
    // The second refusal also resets the count, which is what lets the call after it succeed
    // again.
    EXPECT_FALSE(keepRandomGoal(state, retries));
    // The next goal gets its second plan too.
    EXPECT_TRUE(keepRandomGoal(state, retries));
    state.cursor = 2; // reached
    EXPECT_FALSE(keepRandomGoal(state, retries));
    EXPECT_EQ(retries, 0);
    state.cursor = 1;
    // The cursor is still short of the end, yet a goal whose x is 0 is not planned again.
    state.goal = {0.0f, 100.0f};
    EXPECT_FALSE(keepRandomGoal(state, retries));
}

TEST(EnemyRoute, PatrolPointsStartNearestAndStepOn) {
    const std::vector<ContentPosition> path = {{0, 0}, {100, 0}, {200, 0}};
    PatrolCursor cursor;
    // From x 150 the points at 100 and 200 are both 50 away. The last argument asks for the next
    // point; while it is false the choice is kept in the cursor.
    EXPECT_EQ(nextPatrolPoint(cursor, path, {150, 0}, false, false, false)->x, 200.0f); // tie: highest index
    EXPECT_EQ(nextPatrolPoint(cursor, path, {0, 0}, false, false, false)->x, 200.0f);  // cached
    // The cursor stands on index 2, the end of the open path, so stepping on reverses it to index
    // 1. The following call keeps that direction and reaches index 0.
    EXPECT_EQ(nextPatrolPoint(cursor, path, {0, 0}, false, false, true)->x, 100.0f);   // open path turns back
    EXPECT_TRUE(cursor.reverse);
    EXPECT_EQ(cursor.cachedColumn, 1);
    EXPECT_EQ(nextPatrolPoint(cursor, path, {0, 0}, false, false, true)->x, 0.0f);

    PatrolCursor closed;
    // Sets the cursor on index 2, the nearest to x 190, so that the next step has to pass the end
    // of the path.
    nextPatrolPoint(closed, path, {190, 0}, false, true, false);
    EXPECT_EQ(nextPatrolPoint(closed, path, {0, 0}, false, true, true)->x, 0.0f); // closed path wraps
    PatrolCursor none;
    // An empty path gives no point, so a caller must test the result before reading it.
    EXPECT_FALSE(nextPatrolPoint(none, {}, {0, 0}, false, true, true));
}

TEST(EnemyRoute, ZeroLengthLegs) {
    NativeEnemyRouteState state;
    state.points = {{10, 10}, {10, 10}, {50, 10}};
    EXPECT_TRUE(nextEnemyLeg(state, 32)); // a tank points to direction 0
    EXPECT_EQ(state.legDirection, 0);
    // The second leg runs 40 units along +u with no change in v, which is direction 6.
    EXPECT_TRUE(nextEnemyLeg(state, 32));
    EXPECT_EQ(state.legDirection, 6);
    EXPECT_FALSE(nextEnemyLeg(state, 32));
    // The cursor stops at the number of points, one past the last index, and asking again keeps
    // returning false.
    EXPECT_EQ(state.cursor, 3u);
    EXPECT_FALSE(nextEnemyLeg(state, 32));

    NativeEnemyRouteState turret;
    turret.points = {{10, 10}, {10, 10}};
    EXPECT_FALSE(nextEnemyLeg(turret, 30)); // no direction: the turret stops
    EXPECT_EQ(turret.legDirection, kNoDirection);
}

TEST(EnemyRoute, ArrivalCodes) {
    ArrivalQuery close;
    close.anchor = {0, 0};
    // The leg's end and the target are both 150 away, which meets the limit of half of 300
    // exactly; the limit itself still counts as close.
    close.legEnd = {0, 150};
    close.minDistance = 300.0f;
    close.stopDistance = 300.0f;
    close.routeFinished = true;
    // Taken as world pixels, (0, 150) becomes about 167.7 in both u and v. That is 45 degrees, or
    // three steps of 15, whereas the same offset taken in navigation space would point to 0.
    close.navFacing = 3; // the offset read as world pixels points to 3
    close.target = NativeNavPoint{0, 150};
    close.mayAttack = true;
    EXPECT_EQ(enemyArrivalCode(close), kArrivalCloseAttack); // exactly half of minDistance

    ArrivalQuery attack = close;
    attack.target = NativeNavPoint{0, 151};
    EXPECT_EQ(enemyArrivalCode(attack), kArrivalAttack);

    ArrivalQuery turnedAway = close;
    // 15 is twelve steps from 3, the exact opposite. A vehicle that can turn on the spot may
    // attack regardless of where it faces.
    turnedAway.navFacing = 15;
    EXPECT_EQ(enemyArrivalCode(turnedAway), kArrivalNone);
    turnedAway.canTurnOnPlace = true;
    EXPECT_EQ(enemyArrivalCode(turnedAway), kArrivalCloseAttack);

    ArrivalQuery onRoute;
    onRoute.anchor = {0, 0};
    // The leg counts as ended up to and including 8 units; 8.1 is already too far.
    onRoute.legEnd = {8, 0};
    EXPECT_EQ(enemyArrivalCode(onRoute), kArrivalLegEnd);
    onRoute.legEnd = {8.1f, 0};
    EXPECT_EQ(enemyArrivalCode(onRoute), kArrivalNone);

    ArrivalQuery patrol;
    patrol.routeFinished = true;
    // A finished route without a target has two bands inside the stop distance of 64: at 48 it is
    // inside the stop, at 60 merely at the end of its leg. At 65 neither applies.
    patrol.stopDistance = 64.0f;
    patrol.legEnd = {48, 0};
    EXPECT_EQ(enemyArrivalCode(patrol), kArrivalInsideStop);
    patrol.legEnd = {60, 0};
    EXPECT_EQ(enemyArrivalCode(patrol), kArrivalLegEnd);
    patrol.legEnd = {65, 0};
    EXPECT_EQ(enemyArrivalCode(patrol), kArrivalNone);
}

TEST(EnemyRoute, FireDecision) {
    // Every condition for a shot holds here, and the copies below change one thing at a time, so a
    // different result points to that one input.
    FireDecisionInput base;
    base.hasTarget = true;
    base.kind = 32;
    base.routeFinished = true;
    base.legDirection = 6;
    base.facing = 6;
    base.hasWeapons = true;
    base.fireRange = 450.0f;
    // The distance is given squared while the range is not: 400 squared lies below 450 squared,
    // and the 451 used further down lies just above it.
    base.distanceSquared = 400.0 * 400.0;
    base.weaponReady = true;
    base.aimDirection = 6;
    base.arrival = kArrivalAttack;

    FireDecision d = decideEnemyFire(base);
    EXPECT_TRUE(d.fire);
    EXPECT_TRUE(d.aimed);

    FireDecisionInput backingOff = base;
    // Firing does not overwrite a reversing command, so a tank can shoot while it backs away.
    backingOff.command = 208;
    EXPECT_EQ(decideEnemyFire(backingOff).command, 208);

    FireDecisionInput outOfRange = base;
    outOfRange.distanceSquared = 451.0 * 451.0;
    EXPECT_FALSE(decideEnemyFire(outOfRange).fire);

    // Only at the route's end, unless the ammunition tracks.
    FireDecisionInput onRoute = base;
    onRoute.routeFinished = false;
    EXPECT_FALSE(decideEnemyFire(onRoute).fire);
    onRoute.trackerAmmo = true;
    // The leg now points to 12 while the body faces 6. Tracking ammunition is thus excused from
    // lining up as well as from waiting for the end of the route.
    onRoute.legDirection = 12;
    EXPECT_TRUE(decideEnemyFire(onRoute).fire);

    // A one-piece vehicle that cannot turn on the spot drives on to turn.
    FireDecisionInput turning = base;
    turning.legDirection = 9;
    EXPECT_EQ(decideEnemyFire(turning).command, 200);
    EXPECT_FALSE(decideEnemyFire(turning).fire);
    // The body is still three steps off the leg, but a vehicle that turns on the spot stands still
    // for it.
    turning.canTurnOnPlace = true;
    EXPECT_EQ(decideEnemyFire(turning).command, 0);

    FireDecisionInput held = base;
    // A turn key that is still held keeps the shot but takes away the aimed mark.
    held.turnKeyHeld = true;
    EXPECT_TRUE(decideEnemyFire(held).fire);
    EXPECT_FALSE(decideEnemyFire(held).aimed);
}

// Registers two probes as a planned route would.
NativeEnemyRouteState routeWithProbes(NativeNavGraph& graph, float at) {
    NativeEnemyRouteState state;
    NativeNavPoint a{at, at};
    NativeNavPoint b{at + 10.0f, at};
    // A braced list is evaluated from left to right, so the probe at the given place is
    // reservation 0, the one the test compares later.
    state.reservations = {graph.snapPoint(a), graph.snapPoint(b)};
    return state;
}

size_t liveObjects(const NativeNavGraph& graph) {
    size_t count = 0;
    for (const NativeNavGraphObject& object : graph.objects) {
        count += object.live ? 1 : 0;
    }
    return count;
}

TEST(EnemyRoute, DroppedRoutesLeaveNoProbes) {
    NativeNavGraph graphValue;
    // popEnemyRoute takes the optional and dropSavedRoutes the graph inside it, so the graph is
    // wrapped here and handed over in both forms.
    std::optional<NativeNavGraph> graph = std::move(graphValue);
    NativeEnemyRouteState state = routeWithProbes(*graph, 0.0f);
    state.saved.push_back(routeWithProbes(*graph, 100.0f));
    state.saved.push_back(routeWithProbes(*graph, 200.0f));
    // Copied before the pop, because popping empties the list of saved routes and a reference into
    // it would dangle.
    const std::vector<NativeNavPoint> restored = state.saved.back().reservations;
    // Three routes with two probes apiece: the current one and two saved ones.
    EXPECT_EQ(liveObjects(*graph), 6u);

    // The last copy comes back with its probes; the older one and the current route lose theirs.
    popEnemyRoute(graph, state);
    EXPECT_TRUE(state.saved.empty());
    EXPECT_EQ(state.reservations.size(), 2u);
    EXPECT_EQ(state.reservations[0].object, restored[0].object);
    EXPECT_EQ(liveObjects(*graph), 2u);

    state.saved.push_back(routeWithProbes(*graph, 300.0f));
    // The saved route brings the count to 4 and dropping it returns it to 2, so the current route
    // keeps its own probes.
    dropSavedRoutes(*graph, state);
    EXPECT_EQ(liveObjects(*graph), 2u);
    // With nothing saved there is no route to return to, so the pop clears the current one and its
    // last two probes.
    popEnemyRoute(graph, state);
    EXPECT_EQ(liveObjects(*graph), 0u);
    EXPECT_TRUE(state.reservations.empty());
}

// A free cell is one whose terrain value is plain ground (255), whatever the placement flags say;
// solid actors and visible shots in it take it.
TEST(EnemyRoute, FreeCellsFollowTheTerrainValues) {
    AIWorld f;
    f.addVehicle("Tank", "tank", "Fixed Seeker", "100");
    f.addPlayer(32, 16);
    // Cells are 64 by 32 pixels, so this is the centre of column 10, row 10. With a bounding box
    // of 20 the tank stays inside that cell, which leaves (11, 11) free.
    f.set.addObject("Tank", 10 * 64 + 32, 10 * 32 + 16);
    const auto cell = [&f](int32_t column, int32_t row) {
        // Cells are stored row by row, so (2, 3) in a level 40 wide is entry 3 * 40 + 2 = 122.
        return static_cast<size_t>(row) * static_cast<size_t>(f.level.width) + static_cast<size_t>(column);
    };
    const size_t cells = static_cast<size_t>(f.level.width * f.level.height);
    f.level.cellEdgeMasks.assign(cells, 255);
    f.level.cellFlags.assign(cells, kTerrainFlagGround);
    f.level.cellEdgeMasks[cell(2, 3)] = kEdgeMaskLowerLeft; // ground in one corner only
    f.level.cellFlags[cell(4, 5)] = 0;                      // no ground placed, plain ground value
    f.level.cellEdgeMasks[cell(6, 7)] = kEdgeMaskWater;
    f.level.cellFlags[cell(8, 9)] = kTerrainFlagGround | kTerrainFlagWall;
    f.loadOrFail();
    struct Case {
        int32_t column;
        int32_t row;
        bool free;
    };
    // The last three cases lie just outside the level. Columns run from 0 to 39 and rows from 0 to
    // 59, and a cell beyond them counts as taken.
    const Case cases[] = {
        {2, 3, false},  {4, 5, true},   {6, 7, false},
        {8, 9, true},   {11, 11, true}, {10, 10, false}, // the tank stands there
        {-1, 0, false}, {40, 0, false}, {0, 60, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enemyCellFree(*f.world, c.column, c.row), c.free) << c.column << ", " << c.row;
    }
    // The alive flag is enough to release the cell; the actor keeps its entry and its position.
    f.world->actors[1].alive = false;
    EXPECT_TRUE(enemyCellFree(*f.world, 10, 10));
}

// The first actor of the target class inside the range and the vision sectors; hidden, dead or
// still-appearing actors are not seen.
TEST(EnemyRoute, TargetsInRangeAndSight) {
    AIWorld f;
    f.addVehicle("Tank", "tank", "Fixed Seeker", "100");
    f.addPlayer(600, 400);
    f.set.addObject("Tank", 500, 400);
    f.loadOrFail();
    GameWorld& w = *f.world;
    const uint64_t tank = 1;
    ASSERT_EQ(w.player, 0u);
    const NativeNavPoint from = actorAnchorPoint(w, tank);
    const NativeNavPoint to = actorAnchorPoint(w, 0);
    const int32_t towards = vectorDirection({to.u - from.u, to.v - from.v});
    // Makes sure that the two anchors differ and give a real direction, since the cases do
    // arithmetic on it modulo 24.
    ASSERT_LT(towards, 24);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and receive the world
        // and the direction as arguments.
        void (*change)(GameWorld&, int32_t);
        bool seen;
    };
    const Case cases[] = {
        {"in range", [](GameWorld&, int32_t) {}, true},
        {"hidden", [](GameWorld& g, int32_t) { g.content->objects[0].flags.invisible = true; }, false},
        {"dead", [](GameWorld& g, int32_t) { g.actors[0].alive = false; }, false},
        {"appearing", [](GameWorld& g, int32_t) { g.actors[0].itemTimerMs = 5.0f; }, false},
        {"beyond the range", [](GameWorld& g, int32_t) { g.actors[1].enemySettings.sensorRange = 20; }, false},
        {"no range", [](GameWorld& g, int32_t) { g.actors[1].enemySettings.sensorRange = -1; }, false},
        {"narrow sight, facing it",
         [](GameWorld& g, int32_t d) {
             g.actors[1].enemySettings.visionAngle = 30;
             // One step is 15 degrees, which a vision angle of 30 still covers; the twelve steps
             // of the last case turn the tank right round.
             g.actors[1].direction = (d + 1) % 24;
         },
         true},
        {"narrow sight, facing away",
         [](GameWorld& g, int32_t d) {
             g.actors[1].enemySettings.visionAngle = 30;
             g.actors[1].direction = (d + 12) % 24;
         },
         false},
    };
    // The cases change the world in place, so the actors and the player's content object are both
    // kept. Restoring the actors alone would leave the player invisible after the "hidden" case.
    const std::vector<ActorState> saved = w.actors;
    const ContentObject player = f.content.objects[0];
    for (const Case& c : cases) {
        w.actors = saved;
        f.content.objects[0] = player;
        c.change(w, towards);
        EXPECT_EQ(findEnemyTarget(w, tank, from), c.seen ? std::optional<uint64_t>(0) : std::nullopt) << c.name;
    }
}

} // namespace
} // namespace kavel
