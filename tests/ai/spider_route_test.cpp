// The spider route machinery: the state machine, the route check that commits a pursuit only to one
// straight main-direction leg, the alternate route and the probes each drop releases.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/enemy_route.h"
#include "ai/spider_route.h"
#include "world/infra_fixture.h"
#include "world/infrastructure/nav_obstacle_sync.h"

namespace kavel {
namespace {

// Stands in for the spider's actions: it logs each callback in call order and answers acquire and
// validate from preset fields. The callbacks capture this, so the recorder must stay in place and
// alive while they are in use.
struct Recorder {
    std::vector<std::string> calls;
    SpiderSearchResult check = SpiderSearchResult::None;
    bool acquired = true;

    SpiderStepCallbacks callbacks() {
        SpiderStepCallbacks c;
        c.acquire = [this] {
            calls.push_back("acquire");
            return acquired;
        };
        c.validate = [this] {
            calls.push_back("validate");
            return check;
        };
        c.drive = [this] { calls.push_back("drive"); };
        c.pop = [this] { calls.push_back("pop"); };
        c.keep = [this] { calls.push_back("keep"); };
        c.clearPatrolAlternate = [this] { calls.push_back("clearPatrolAlternate"); };
        return c;
    }
};

// One step lasts 16 against a scan delay of 250, so timers set in the tests can be chosen to run
// out within a step or to outlast it.
SpiderStepInput input(bool pursue, bool onTrack = true) {
    SpiderStepInput in;
    in.elapsed = 16.0f;
    in.scanDelay = 250.0f;
    in.pursue = pursue;
    in.onTrack = onTrack;
    return in;
}

// Runs one step on an active route for each result of the check. Waiting leaves the route active
// and triggers nothing more. Usable engages and keeps the route, and a pursuit also clears the
// patrol's alternate. Failed and None both pop.
TEST(SpiderRouteStateStep, CheckResults) {
    const struct {
        const char* name;
        SpiderSearchResult check;
        bool pursue;
        bool active;
        bool engaged;
        // Bit 1 of the status goes with being engaged. Bit 2 is set by a failed pursuit and by a
        // usable patrol, so a usable patrol ends with 1 + 2 = 3, while a usable pursuit ends with
        // 1.
        int32_t status;
        std::vector<std::string> calls;
    } cases[] = {
        {"waiting", SpiderSearchResult::Waiting, true, true, false, 0, {"validate"}},
        {"failed pursuit", SpiderSearchResult::Failed, true, false, false, 2, {"validate", "pop"}},
        {"failed patrol", SpiderSearchResult::Failed, false, false, false, 0, {"validate", "pop"}},
        {"usable pursuit", SpiderSearchResult::Usable, true, false, true, 1, {"validate", "keep", "clearPatrolAlternate"}},
        {"usable patrol", SpiderSearchResult::Usable, false, false, true, 3, {"validate", "keep"}},
        {"nothing", SpiderSearchResult::None, false, false, false, 0, {"validate", "pop"}},
    };
    for (const auto& c : cases) {
        SpiderRouteState state;
        state.routeActive = true;
        state.pollTimer = 10.0f;
        int32_t status = 0;
        Recorder recorder;
        recorder.check = c.check;
        spiderRouteStateStep(state, status, input(c.pursue), recorder.callbacks());
        EXPECT_EQ(state.routeActive, c.active) << c.name;
        EXPECT_EQ(state.engaged, c.engaged) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        // Comparing whole vectors checks the order too: validate has to come before pop or keep,
        // because its result chooses between them.
        EXPECT_EQ(recorder.calls, c.calls) << c.name;
        EXPECT_FLOAT_EQ(state.pollTimer, 11.0f) << c.name;
    }
}

TEST(SpiderRouteStateStep, EngagedAndIdleStates) {
    SpiderRouteState state;
    state.engaged = true;
    // Less than one step of 16, so the timer runs out during the first step. That step still
    // drives, and by the end of the second the engagement is over.
    state.scanTimer = 10.0f;
    int32_t status = 0;
    Recorder recorder;
    spiderRouteStateStep(state, status, input(false), recorder.callbacks());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"drive"}));
    EXPECT_EQ(status, 1);
    spiderRouteStateStep(state, status, input(false), recorder.callbacks());
    EXPECT_FALSE(state.engaged);

    SpiderRouteState off;
    off.engaged = true;
    // Plenty of time is left, so it is the lost track that ends the engagement. The timer is
    // zeroed rather than reduced by 16 to 84.
    off.scanTimer = 100.0f;
    spiderRouteStateStep(off, status, input(false, false), recorder.callbacks());
    EXPECT_FALSE(off.engaged);
    EXPECT_EQ(off.scanTimer, 0.0f);
    // The status variable is carried over from the steps above, so just the bit under test is
    // examined.
    EXPECT_EQ(status & 1, 0);

    SpiderRouteState idle;
    // Earlier steps left entries in the log, which would spoil the exact comparison below.
    recorder.calls.clear();
    recorder.acquired = false;
    spiderRouteStateStep(idle, status, input(true), recorder.callbacks());
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"acquire"}));
    // A failed acquire restarts the full scan delay, so the search is not repeated on every step.
    // Nothing is validated or driven, and the pursuit is marked as failed in the status.
    EXPECT_EQ(idle.scanTimer, 250.0f);
    EXPECT_EQ(status & 2, 2);
}

// The two pursuit queries differ in the target alone, and with a minDistance of 400 the change
// from close attack to plain attack falls between 200 and 300. On the last patrol leg, an end at 3
// counts as inside the stop distance and one at 4 does not.
TEST(SpiderRoute, ArrivalCodes) {
    SpiderArrivalQuery pursuit;
    pursuit.pursue = true;
    pursuit.routeEnded = true;
    pursuit.atLastLeg = true;
    pursuit.minDistance = 400.0f;
    pursuit.target = NativeNavPoint{200, 0};
    EXPECT_EQ(spiderArrivalCode(pursuit), kArrivalCloseAttack);
    pursuit.target = NativeNavPoint{300, 0};
    EXPECT_EQ(spiderArrivalCode(pursuit), kArrivalAttack);

    SpiderArrivalQuery patrol;
    patrol.atLastLeg = true;
    patrol.legEnd = {3, 0};
    EXPECT_EQ(spiderArrivalCode(patrol), kArrivalInsideStop);
    patrol.legEnd = {4, 0};
    EXPECT_EQ(spiderArrivalCode(patrol), kArrivalLegEnd);
    patrol.atLastLeg = false;
    // With further legs to follow, an end at 8 is already near enough to count as reached.
    patrol.legEnd = {8, 0};
    EXPECT_EQ(spiderArrivalCode(patrol), kArrivalLegEnd);
}

// Counts live flags instead of using objects.size(), since an entry can be in the list without
// being live.
size_t liveObjects(const NativeNavGraph& graph) {
    size_t count = 0;
    for (const NativeNavGraphObject& object : graph.objects) {
        count += object.live ? 1 : 0;
    }
    return count;
}

// snapPoint needs a point it can modify, hence the named local. The returned point carries the
// object that the route code later uses to release the probe.
NativeNavPoint probe(NativeNavGraph& graph, float u, float v) {
    NativeNavPoint point{u, v};
    return graph.snapPoint(point);
}

TEST(SpiderRoute, AlternatesComeBackAndDroppedProbesLeave) {
    std::optional<NativeNavGraph> graph = NativeNavGraph{};
    // Both routes hold this same probe, so releasing one route's points without looking at the
    // other would pull it from under the survivor.
    const NativeNavPoint shared = probe(*graph, 0, 0);
    SpiderRouteSlot slot;
    slot.current.points = {shared, probe(*graph, 10, 0)};
    slot.alternate = SpiderRouteState{};
    slot.alternate->points = {shared, probe(*graph, 0, 10)};
    slot.alternate->goal = {5, 5};

    // A failed plan gets the route it interrupted back; the shared probe stays.
    popSpiderRoute(graph, slot);
    // Three probes were live: the shared one, (10, 0) and (0, 10). The failed route's own probe at
    // (10, 0) goes, which leaves two.
    EXPECT_FALSE(slot.alternate);
    EXPECT_EQ(slot.current.goal.x, 5.0f);
    EXPECT_EQ(liveObjects(*graph), 2u);

    // Keeping a route releases every probe it does not stand on, each once.
    slot.alternate = slot.current;
    slot.current.plannedRoute = NativeRoute{};
    slot.current.plannedRoute->reservations = {shared, probe(*graph, 50, 50)};
    // Four probes are live now: shared, (0, 10) from the alternate, (50, 50) from the reservations
    // and (60, 60) from the current points. Keeping the current route must release the middle two.
    // The shared probe is listed in all three places and has to survive.
    slot.current.points = {shared, probe(*graph, 60, 60)};
    keepCurrentSpiderRoute(graph, slot);
    EXPECT_FALSE(slot.alternate);
    EXPECT_FALSE(slot.current.plannedRoute);
    EXPECT_EQ(liveObjects(*graph), 2u);

    SpiderRouteSlot patrol;
    patrol.current.points = slot.current.points;
    patrol.current.engaged = true;
    patrol.alternate = SpiderRouteState{};
    patrol.alternate->points = {shared, probe(*graph, 70, 70)};
    // Live before the call are shared, (60, 60) and (70, 70), so exactly one probe is released.
    // The patrol also loses its engagement.
    clearPatrolAlternate(graph, patrol);
    EXPECT_FALSE(patrol.current.engaged);
    EXPECT_EQ(liveObjects(*graph), 2u);
}

// A spider at (1000, 1000) and the player, on a bare level with an empty graph.
struct SpiderWorld : InfraWorld {
    // The player is added first and the spider second, so they become actors 0 and 1, the indices
    // used throughout the tests. Actor fields are set after load, once the actors exist.
    void setUp(ContentPosition playerAt) {
        ContentSetBuilder set;
        set.addClass("THING", "Hero");
        set.addClass("SPECIFIC", "Spider");
        set.addObject("Hero", playerAt.x, playerAt.y);
        set.addObject("Spider", 1000.0f, 1000.0f);
        load(set, 64, 128);
        world.player = 0;
        for (ActorState& actor : world.actors) {
            actor.alive = true;
            actor.generation = 1;
            actor.bodySize = 10.0f;
        }
        world.actors[1].kind = 31;
        world.actors[1].spiderAI.emplace();
        // The target is the player's class index, not its object index, so it is read from the
        // loaded content.
        world.actors[1].behaviour.target = static_cast<int32_t>(content.objects[0].classIndex);
        world.actors[1].behaviour.sensorRange = 200.0f;
        world.navGraph.emplace();
    }
};

// The world point `distance` navigation units from the spider along direction d.
ContentPosition alongDirection(int32_t d, float distance) {
    // Directions are steps of 15 degrees measured from the v axis towards u. Direction 6 is 90
    // degrees, so a distance of 150 adds 150 to u and nothing to v. The return line converts back
    // to world coordinates, here about 134.2 in x and 67.1 in y from the spider.
    const NativeNavPoint from = navSpacePoint(1000.0f, 1000.0f);
    const double angle = d * 15.0 * 3.14159265358979323846 / 180.0;
    const double u = from.u + std::sin(angle) * distance;
    const double v = from.v + std::cos(angle) * distance;
    return {static_cast<float>((u - v) * 0.8944271802902222), static_cast<float>((u + v) * 0.4472135901451111)};
}

// Both runs use the same distance and an empty graph, so direction alone decides the outcome: 6 is
// a main direction and 4, at 60 degrees, is not. A new world for each run keeps state from
// carrying over.
TEST(SpiderRoute, APursuitCommitsOnlyToOneMainDirectionLeg) {
    for (const auto& [direction, expected] :
         std::vector<std::pair<int32_t, SpiderSearchResult>>{{6, SpiderSearchResult::Usable},
                                                             {4, SpiderSearchResult::Failed}}) {
        SpiderWorld w;
        w.setUp(alongDirection(direction, 150.0f));
        ActorState& spider = w.world.actors[1];
        SpiderTickContext context(w.world, 1, spider, w.content.objects[1], *spider.spiderAI);
        ASSERT_TRUE(spiderSeesPlayer(w.world, 1));
        ASSERT_TRUE(acquireSpiderGoal(context, spider.spiderAI->seek, true));
        // The target is the player's index 0. Since 0 is a valid target, having none is expressed
        // by an empty optional.
        EXPECT_EQ(spider.spiderAI->seek.current.target, std::optional<uint64_t>(0));
        SpiderSearchResult result = SpiderSearchResult::Waiting;
        // The check may answer Waiting while it is still planning, so it is repeated. If it is
        // still waiting after 8 passes, the comparison below fails.
        for (int pass = 0; pass < 8 && result == SpiderSearchResult::Waiting; ++pass) {
            result = checkSpiderRoute(context, spider.spiderAI->seek.current, true);
        }
        EXPECT_EQ(result, expected) << "direction " << direction;
    }
}

TEST(SpiderRoute, SeeingThePlayer) {
    SpiderWorld w;
    w.setUp(alongDirection(6, 150.0f));
    EXPECT_TRUE(spiderSeesPlayer(w.world, 1));
    // The player is 150 away, so a range of 140 hides it. The range is then restored so that the
    // vision angle is tested by itself.
    w.world.actors[1].behaviour.sensorRange = 140.0f;
    EXPECT_FALSE(spiderSeesPlayer(w.world, 1));
    w.world.actors[1].behaviour.sensorRange = 200.0f;
    w.world.actors[1].behaviour.visionAngle = 30.0f; // one step either side of its body direction 0
    EXPECT_FALSE(spiderSeesPlayer(w.world, 1));
    // Turning the body towards direction 6 brings the player to the middle of the narrow view.
    w.world.actors[1].spiderAI->steering.bodyDirection = 6;
    EXPECT_TRUE(spiderSeesPlayer(w.world, 1));
    // Range and angle still fit here; without a target class there is nothing to look for.
    w.world.actors[1].behaviour.target.reset();
    EXPECT_FALSE(spiderSeesPlayer(w.world, 1));
}

} // namespace
} // namespace kavel
