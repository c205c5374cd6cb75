/*
 * Checks missile steering on two levels. The first three tests call the turn, mode and segment
 * functions directly with hand-set inputs, so each timer and heading value can be worked out on
 * paper. The fixture tests then run the same logic through a small loaded world: launch picks a
 * target, repeated updates scan, plan and follow, and clearing releases what the route held. State
 * travels in the Projectile from step to step, and the live objects in the navigation graph show
 * whether route probes were given back.
 */
#include "world/motion/missile_guidance.h"

#include "world/math/directions.h"
#include "world/infra_fixture.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavel {
namespace {

// Headings run from 1 to 48, two per direction, and direction d sits at heading 2 * d + 1. From 5
// toward direction 10 the goal is 21, so the turn goes up, and one extra step makes it two: 7.
// From 21, direction 21 is heading 43, 22 steps up, while direction 22 is heading 45, exactly 24
// away, and that tie goes down to 20.
TEST(MissileGuidance, HeadingTurnsTheShortWayAndWraps) {
    struct Case {
        int32_t heading;
        int32_t wanted;
        int32_t extra;
        int32_t heading2;
    };
    const Case cases[] = {
        {48, 0, 0, 1},  // up from 48 wraps to 1
        {1, 23, 0, 48}, // down from 1 wraps to 48
        {5, 0, 0, 4},
        {5, 10, 1, 7},  // extra steps
        {21, 21, 0, 22},
        {21, 22, 0, 20}, // exactly 24 half steps away: down
        {3, 1, 0, 3},   // already there
    };
    for (const Case& c : cases) {
        // A new projectile per case keeps the turn timer left by one turn from blocking the next.
        Projectile m;
        m.heading = c.heading;
        const int32_t direction = turnMissileHeading(m, c.wanted, 14, 6, true, c.extra);
        EXPECT_EQ(m.heading, c.heading2) << c.heading << " toward " << c.wanted;
        EXPECT_EQ(direction, (c.heading2 - 1) / 2);
        EXPECT_EQ(m.turnTimer, 0); // 6 - 14 clamped
    }
    // A running timer, no turning and no direction hold the heading.
    Projectile m;
    // Heading 10 gives direction (10 - 1) / 2 = 4, the value returned below even when nothing
    // turns.
    m.heading = 10;
    m.turnTimer = 20;
    EXPECT_EQ(turnMissileHeading(m, 0, 14, 6, true, 0), 4);
    EXPECT_EQ(m.turnTimer, 6);
    // With turning off, or with 24 as the wanted direction (one past the last, 23), the timer is
    // not counted down either: it stays at the 6 left by the first call.
    EXPECT_EQ(turnMissileHeading(m, 0, 14, 6, false, 0), 4);
    EXPECT_EQ(turnMissileHeading(m, 24, 14, 6, true, 0), 4);
    EXPECT_EQ(m.heading, 10);
    EXPECT_EQ(m.turnTimer, 6);
}

TEST(MissileGuidance, ModeStep) {
    const auto noSample = []() -> std::optional<MissileTargetSample> { return std::nullopt; };
    const auto sample = []() -> std::optional<MissileTargetSample> { return MissileTargetSample{1, 2, 3, 4}; };
    MissileStepInputs in;
    in.dtMs = 14;
    in.scanDelayMs = 20;

    Projectile m; // scanning: samples at once
    // A failed sample leaves the mode at Scanning and loads the full 20 ms delay, without taking
    // this step's 14 ms off. The test therefore zeroes the timer before it tries again.
    EXPECT_FALSE(advanceMissileMode(m, in, noSample, nullptr).steer);
    EXPECT_EQ(m.mode, MissileGuidanceMode::Scanning);
    EXPECT_EQ(m.scanTimer, 20);
    m.scanTimer = 0;
    advanceMissileMode(m, in, sample, nullptr);
    EXPECT_EQ(m.mode, MissileGuidanceMode::Planning);
    EXPECT_EQ(m.sample.row, 4);

    // Planning: one call per 17 ms of planning time.
    m.planTimer = 20;
    // The timer falls from 20 to 6 and no planning call is due. The callback would report Settled,
    // so staying in Planning proves that it was not run.
    advanceMissileMode(m, in, nullptr, []() { return MissilePathResult::Settled; });
    EXPECT_EQ(m.planTimer, 6);
    EXPECT_EQ(m.mode, MissileGuidanceMode::Planning);
    // Now 6 - 14 gives -8; one planning call adds 17 and leaves 9. The result Planning keeps the
    // mode, so a plan may spread over several steps.
    advanceMissileMode(m, in, nullptr, []() { return MissilePathResult::Planning; });
    EXPECT_EQ(m.planTimer, 9);
    EXPECT_EQ(m.scanTimer, 6);
    m.planTimer = 0;
    const MissileModeFlags failed = advanceMissileMode(m, in, nullptr, []() { return MissilePathResult::Failed; });
    EXPECT_TRUE(failed.dropPath);
    EXPECT_EQ(m.mode, MissileGuidanceMode::Scanning);

    // Following: steers while the scan timer runs; the step that checks the target does not steer.
    m.mode = MissileGuidanceMode::Following;
    // The sample holds x, y, column and row. Until the last point is reached only the cell (1, 1)
    // has to match, which is why the target's x and y can stay unset for the next two steps.
    m.sample = MissileTargetSample{100, 50, 1, 1};
    m.scanTimer = 10;
    in.targetAlive = true;
    in.targetColumn = 1;
    in.targetRow = 1;
    // Both callbacks are null here because following neither samples nor plans.
    EXPECT_TRUE(advanceMissileMode(m, in, nullptr, nullptr).steer);
    // The step before took the timer from 10 to -4. This one adds the 20 ms delay to the
    // remainder, which gives 16, so an overrun is carried into the next interval and not lost.
    const MissileModeFlags check = advanceMissileMode(m, in, nullptr, nullptr);
    EXPECT_FALSE(check.steer);
    EXPECT_FALSE(check.dropPath);
    EXPECT_EQ(m.mode, MissileGuidanceMode::Following);
    EXPECT_EQ(m.scanTimer, 16);

    // At the last point the target must stand exactly where it was sampled.
    in.atLastPoint = true;
    in.targetX = 100;
    // Half a unit off the sampled y of 50 is enough to fail, although the target's cell still
    // matches.
    in.targetY = 50.5f;
    m.scanTimer = 0;
    EXPECT_TRUE(advanceMissileMode(m, in, nullptr, nullptr).dropPath);
    EXPECT_EQ(m.mode, MissileGuidanceMode::Scanning);

    m.mode = MissileGuidanceMode::Following;
    // With 50 ms left on the timer no target check is due; leaving the route segment drops the
    // path at once.
    m.scanTimer = 50;
    in.onSegment = false;
    EXPECT_TRUE(advanceMissileMode(m, in, nullptr, nullptr).dropPath);
    EXPECT_EQ(m.mode, MissileGuidanceMode::Scanning);
}

TEST(MissileGuidance, NearSegment) {
    const NativeNavPoint a{0, 0};
    const NativeNavPoint b{10, 0};
    // The limit is inclusive: a distance of exactly 3 passes and 3.1 does not.
    EXPECT_TRUE(isNearRouteSegment({5, 3}, a, b, 3.0f));
    EXPECT_FALSE(isNearRouteSegment({5, 3.1f}, a, b, 3.0f));
    EXPECT_FALSE(isNearRouteSegment({14, 0}, a, b, 3.0f)); // beyond the end
    // Both ends are the same point, so the segment has no length and the distance to that point
    // counts: about 1.41 against a limit of 2.
    EXPECT_TRUE(isNearRouteSegment({1, 1}, a, a, 2.0f));
}

// A player (0) facing east, an old target (1) far east and a new one (2) that the missile sits on.
class Guided : public ::testing::Test {
protected:
    InfraWorld w;
    uint32_t missileClass = 0;
    uint32_t droneClass = 0;

    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Hero");
        set.addClass("THING", "Drone").statements = {textAssign("Sub-type", {"tank"})};
        // The guidance settings sit in the "tracker" type block, and the behaviour list has to
        // name Tracker as well for the class to be guided.
        set.addClass("AMMO", "Homing").statements = {
            textAssign("behaviour", {"Fixed", "Tracker"}),
            textBlock("type", {"tracker"},
                      {textAssign("Scan-Delay", {"20"}), textAssign("Sensor-Range", {"400"})})};
        set.addObject("Hero", 640, 640);
        set.addObject("Drone", 640 + 64 * 6, 640);
        set.addObject("Drone", 1000, 300);
        ASSERT_NO_FATAL_FAILURE(w.load(set, 40, 60));
        for (ActorState& a : w.world.actors) {
            a.alive = true;
            a.isEnemy = true;
        }
        w.world.actors[0].isEnemy = false;
        // Directions are taken from differences in navigation space, so both points are converted
        // before they are subtracted.
        const NativeNavPoint east = navSpacePoint(700, 640);
        const NativeNavPoint here = navSpacePoint(640, 640);
        w.world.actors[0].direction = vectorDirection(Vec2{east.u - here.u, east.v - here.v});
        // Targets are collected by walking the cell grid, so the cells are refreshed once the
        // actors have been made alive.
        for (uint64_t a = 0; a < w.world.actors.size(); ++a) {
            w.world.updateActorCell(a, false);
        }
        for (const ContentClass& cls : w.content.classes) {
            if (cls.name == "Homing") {
                missileClass = cls.index;
            } else if (cls.name == "Drone") {
                droneClass = cls.index;
            }
        }
    }

    // Removed graph objects stay in the list with their live flag off, so the list's size would
    // not show that a probe was released.
    size_t liveGraphObjects() const {
        size_t n = 0;
        for (const auto& object : w.world.navGraph->objects) {
            n += object.live ? 1 : 0;
        }
        return n;
    }
};

TEST_F(Guided, LaunchPicksTheTargetInTheLineOfFire) {
    Projectile p;
    p.classIndex = missileClass;
    p.x = 660;
    p.y = 640;
    // The test does not build a navigation graph itself; one has to exist once the launch has set
    // up guidance.
    w.world.initProjectileGuidance(p, 0);
    EXPECT_EQ(p.targetActor, std::optional<uint64_t>(1));
    EXPECT_EQ(p.targetClass, std::optional<int32_t>(static_cast<int32_t>(droneClass)));
    EXPECT_EQ(p.heading, 2 * w.world.actors[0].direction + 1);
    EXPECT_TRUE(p.guidance.has_value());
    EXPECT_TRUE(w.world.navGraph.has_value());

    // A class without the "tracker" behaviour stays unguided.
    Projectile plain;
    plain.classIndex = droneClass;
    w.world.initProjectileGuidance(plain, 0);
    EXPECT_FALSE(plain.targetClass.has_value());
}

TEST_F(Guided, PlansARouteAndTurnsTowardIt) {
    const int32_t east = w.world.actors[0].direction;
    // Half of the 24 directions away: the missile starts with its back to the target, so following
    // the route must change its heading.
    const int32_t west = (east + 12) % 24;
    Projectile p;
    p.classIndex = missileClass;
    p.x = 700;
    p.y = 640;
    p.speed = 5;
    p.speedMax = 10;
    p.heading = 2 * west + 1;
    p.targetClass = static_cast<int32_t>(droneClass);
    // Passing true builds the graph even though no actor here is marked as a navigation user. The
    // baseline is counted after the build and before any planning, so later growth comes from the
    // route.
    w.world.buildNavigationGraph(true);
    const size_t baseline = liveGraphObjects();
    int32_t turned = 0;
    // Twelve steps of 14 ms give the missile time to scan, finish a plan and begin to follow it.
    for (int step = 0; step < 12; ++step) {
        const int32_t before = p.heading;
        w.world.updateProjectileGuidance(p, 14);
        turned += p.heading != before ? 1 : 0;
    }
    EXPECT_EQ(p.targetActor, std::optional<uint64_t>(1));
    EXPECT_EQ(p.mode, MissileGuidanceMode::Following);
    ASSERT_FALSE(p.path.empty());
    EXPECT_GT(turned, 0);
    const Vec2 heading = unitVector(directionVector((p.heading - 1) / 2));
    EXPECT_EQ(p.headingX, heading.x);
    EXPECT_EQ(p.headingY, heading.y);
    EXPECT_GT(liveGraphObjects(), baseline); // the settled route's probes
    // Clearing has to remove exactly the objects the route added, which brings the count back to
    // the baseline.
    w.world.clearProjectileGuidance(p);
    EXPECT_EQ(liveGraphObjects(), baseline);
}

TEST_F(Guided, FailedPlanFallsBackToThePreviousRouteAndTarget) {
    Projectile p;
    p.classIndex = missileClass;
    p.x = 1000; // on the new target
    p.y = 300;
    p.speed = 5;
    p.speedMax = 10;
    p.carrier = 0; // the hero stands in as a carrier: its facing follows the heading
    p.targetClass = static_cast<int32_t>(droneClass);
    p.targetActor = 1;
    p.guidance.emplace();
    // These two points stand for a route already being followed. They own no graph objects, so the
    // baseline below contains none of theirs.
    p.path = {ContentPosition{1100, 300}, ContentPosition{1200, 300}};
    p.waypoint = ContentPosition{1000, 300};
    p.heading = 13;
    w.world.buildNavigationGraph(true);
    const size_t baseline = liveGraphObjects();

    w.world.updateProjectileGuidance(p, 14); // samples the new target and plans toward it
    EXPECT_EQ(p.targetActor, std::optional<uint64_t>(2));
    EXPECT_EQ(p.mode, MissileGuidanceMode::Planning);
    ASSERT_TRUE(p.guidance->pending.has_value());
    // While the new plan is pending the path is empty; the old route and target 1 are kept aside
    // and come back if the plan fails.
    EXPECT_TRUE(p.path.empty());
    // Heading 13 is direction (13 - 1) / 2 = 6, copied to the carrier.
    EXPECT_EQ(w.world.actors[0].direction, 6);

    // Planning runs a validation pass per step until the zero-length route fails.
    for (int step = 0; step < 3 && p.mode == MissileGuidanceMode::Planning; ++step) {
        w.world.updateProjectileGuidance(p, 14);
    }
    EXPECT_EQ(p.targetActor, std::optional<uint64_t>(1));
    EXPECT_EQ(p.mode, MissileGuidanceMode::Scanning);
    EXPECT_EQ(p.path.size(), 2u);
    EXPECT_FALSE(p.guidance->pending.has_value());
    // A failed attempt must release its own probes too, or each retry would leave more objects in
    // the graph.
    EXPECT_EQ(liveGraphObjects(), baseline);

    w.world.clearProjectileGuidance(p);
    EXPECT_FALSE(p.guidance.has_value());
    EXPECT_TRUE(p.path.empty());
    EXPECT_EQ(liveGraphObjects(), baseline);
}

} // namespace
} // namespace kavel
