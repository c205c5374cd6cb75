/*
 * Covers how a missile finds its target in two stages: actors are collected from the cell grid as
 * candidates, then one candidate is picked by launch or sensor rules. The pick tests build
 * candidates by hand around a fixed missile position, so that a single property decides each
 * result. The last test loads a small world and checks which actors become candidates and in what
 * order, since the sensor pick prefers low columns too.
 */
#include "world/motion/missile_targets.h"

#include "world/math/directions.h"
#include "world/infra_fixture.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <gtest/gtest.h>

#include <vector>

namespace kavel {
namespace {

constexpr float kX = 640.0f; // column 10
constexpr float kY = 640.0f; // row 20

// Makes a candidate that passes the class, enemy and targetable tests, so a case needs to spoil
// just the property it is about. The cell follows from the position, with 64 by 32 units per cell:
// x = 832 gives column 13 and y = 704 gives row 22.
MissileTargetCandidate at(uint64_t actor, float x, float y) {
    MissileTargetCandidate c;
    c.actor = actor;
    c.classIndex = 3;
    c.x = x;
    c.y = y;
    c.column = static_cast<int32_t>(x / 64.0f);
    c.row = static_cast<int32_t>(y / 32.0f);
    c.enemy = true;
    c.targetable = true;
    return c;
}

// Measures from the fixed missile position in navigation space, the same way the fixture for
// guided missiles sets an actor's facing.
int32_t directionTo(float x, float y) {
    const NativeNavPoint a = navSpacePoint(kX, kY);
    const NativeNavPoint b = navSpacePoint(x, y);
    return vectorDirection(Vec2{b.u - a.u, b.v - a.v});
}

// The column and row have to agree with kX and kY, because distance is counted in cells. No class
// filter is set, which suits a player's missile.
MissileLaunchQuery launchQuery(int32_t direction) {
    MissileLaunchQuery q;
    q.x = kX;
    q.y = kY;
    q.column = 10;
    q.row = 20;
    q.direction = direction;
    q.levelWidth = 40;
    q.levelHeight = 60;
    q.isPlayer = true;
    return q;
}

TEST(MissileTargets, LaunchPickByCellDistanceThenSignedRowDifference) {
    const int32_t east = directionTo(kX + 192.0f, kY);
    const std::vector<MissileTargetCandidate> all = {
        at(1, kX + 192.0f, kY),         // 3 cells, row difference 0
        at(2, kX + 192.0f, kY + 64.0f), // 3 cells, +2
        at(3, kX + 192.0f, kY - 64.0f), // 3 cells, -2: wins among the three
        at(4, kX + 128.0f, kY + 32.0f), // 2 cells: nearest of all
        at(5, kX - 64.0f, kY),          // 1 cell, but behind
        at(6, kX + 64.0f * 20.0f, kY),  // 20 cells: out of range
    };
    // Guards the set-up: candidate 5 is only one cell away and would win on distance if it were
    // not more than two directions off the facing.
    ASSERT_GT(std::abs(directionTo(kX - 64.0f, kY) - east), 2);
    const MissileLaunchQuery q = launchQuery(east);
    EXPECT_EQ(pickLaunchTarget(q, all), std::optional<uint64_t>(4));
    // Without candidate 4 the other three tie at 3 cells. The row difference is compared with its
    // sign, so -2 beats 0; by absolute size candidate 1 would have won.
    std::vector<MissileTargetCandidate> rest(all.begin(), all.begin() + 3);
    EXPECT_EQ(pickLaunchTarget(q, rest), std::optional<uint64_t>(3));
    rest.pop_back();
    EXPECT_EQ(pickLaunchTarget(q, rest), std::optional<uint64_t>(1));

    // The player's missile wants enemies; anyone else's wants its filter class and no effect.
    std::vector<MissileTargetCandidate> friends = rest;
    for (MissileTargetCandidate& c : friends) {
        c.enemy = false;
    }
    EXPECT_EQ(pickLaunchTarget(q, friends), std::nullopt);
    MissileLaunchQuery enemy = q;
    // For a missile that is not the player's the enemy flag no longer matters, but without a class
    // filter there is no target at all.
    enemy.isPlayer = false;
    EXPECT_EQ(pickLaunchTarget(enemy, friends), std::nullopt); // no target class
    enemy.classFilter = 3;
    EXPECT_EQ(pickLaunchTarget(enemy, friends), std::optional<uint64_t>(1));
    // Candidate 1 is still the better one by row difference, so the pick moves to 2 only because 1
    // is not targetable.
    friends[0].targetable = false;
    EXPECT_EQ(pickLaunchTarget(enemy, friends), std::optional<uint64_t>(2));
}

TEST(MissileTargets, SensorPickColumnFirstWithinRangeAndAngle) {
    MissileSensorQuery s;
    s.x = kX;
    s.y = kY;
    s.column = 10;
    s.row = 20;
    s.levelWidth = 40;
    s.levelHeight = 60;
    s.sensorRange = 1000;
    s.classFilter = 3;
    s.direction = directionTo(kX + 192.0f, kY);
    const MissileTargetCandidate near = at(1, kX + 64.0f, kY);
    // Column 5 against column 11 for the near one, and on the opposite side of the heading.
    const MissileTargetCandidate far = at(2, kX - 320.0f, kY + 96.0f);
    // The lower column wins although it is farther and off the heading.
    EXPECT_EQ(pickSensorTarget(s, {near, far}), std::optional<uint64_t>(2));
    // One of 24 directions spans 15 degrees, so half of 90 is 45 degrees, or three steps. The far
    // candidate lies behind and drops out.
    s.visionAngle = 90; // three steps either side
    EXPECT_EQ(pickSensorTarget(s, {near, far}), std::optional<uint64_t>(1));

    MissileTargetCandidate hidden = far;
    hidden.visible = false;
    MissileTargetCandidate waiting = far;
    waiting.reappearance = 1;
    MissileTargetCandidate other = far;
    other.classIndex = 4;
    // The full circle lifts the angle limit again, so each copy of the far candidate can be
    // rejected only for the one property changed in it. All three keep actor 2, so a result of 2
    // would mean that one slipped through.
    s.visionAngle = 360;
    EXPECT_EQ(pickSensorTarget(s, {near, hidden, waiting, other}), std::optional<uint64_t>(1));

    // Range 0: only a candidate on the missile's own navigation point.
    s.sensorRange = 0;
    EXPECT_EQ(pickSensorTarget(s, {near, at(7, kX, kY)}), std::optional<uint64_t>(7));
    EXPECT_EQ(pickSensorTarget(s, {near}), std::nullopt);
    // Even a candidate at distance zero is refused when no class is set.
    s.classFilter.reset();
    EXPECT_EQ(pickSensorTarget(s, {at(7, kX, kY)}), std::nullopt);
}

TEST(MissileTargets, CollectWalksTheCellGrid) {
    InfraWorld w;
    ContentSetBuilder set;
    set.addClass("THING", "Drone").statements = {textAssign("Sub-type", {"tank"})};
    set.addClass("ITEM", "Crate").statements = {textAssign("Sub-type", {"item"})};
    set.addObject("Drone", 300, 100);
    set.addObject("Crate", 100, 100);
    set.addObject("Drone", 100, 40);
    set.addObject("Drone", 20, 20);
    ASSERT_NO_FATAL_FAILURE(w.load(set, 10, 10));
    for (ActorState& a : w.world.actors) {
        a.alive = true;
    }
    w.world.actors[0].isEnemy = true;
    w.world.actors[3].effectBody = true; // a vanishing effect is no target
    // The anchor stores the same 100, 40 at which the actor was placed, and the candidate then
    // reports it as valid along with its u value.
    w.world.actors[2].navAnchor = NavAnchor{NativeNavPoint{5.0f, 6.0f}, 100.0f, 40.0f};
    for (uint64_t a = 0; a < w.world.actors.size(); ++a) {
        w.world.updateActorCell(a, false);
    }
    // The empty last argument means no class filter, so the crate is collected as well. It is
    // merely marked as not targetable, which leaves the rejection to the pick.
    const std::vector<MissileTargetCandidate> all = collectMissileTargets(w.content, w.world.actors, w.world.cells, {});
    ASSERT_EQ(all.size(), 3u);
    // Cells in index order: column 1 (row 1, then row 3), then column 4.
    EXPECT_EQ(all[0].actor, 2u);
    EXPECT_TRUE(all[0].anchorValid);
    EXPECT_EQ(all[0].anchorU, 5.0f);
    EXPECT_EQ(all[1].actor, 1u);
    EXPECT_FALSE(all[1].targetable);
    EXPECT_EQ(all[2].actor, 0u);
    EXPECT_EQ(all[2].column, 4);
    EXPECT_EQ(all[2].row, 3);
    EXPECT_TRUE(all[2].enemy);
    const int32_t drone = static_cast<int32_t>(w.content.objects[0].classIndex);
    // Three drones were placed, but actor 3 is an effect body, so two remain.
    EXPECT_EQ(collectMissileTargets(w.content, w.world.actors, w.world.cells, drone).size(), 2u);
}

} // namespace
} // namespace kavel
