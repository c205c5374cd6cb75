// The three drives on a small open level: an ordinary enemy tank engages, backs off and fires; a
// spider commits only along a main direction and never walks on its seek route; the behaviour
// drive's drone drives straight, wanders, stops and backs off; and released AI blocks leave no
// probes in the graph.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ai/ai_world.h"
#include "ai/enemy_route.h"
#include "content/terrain_metadata.h"
#include "world/math/iso_geometry.h"
#include "world/infrastructure/nav_obstacle_sync.h"

namespace kavel {
namespace {

// Builds small levels through AIWorld, steps them at 1/60 s and checks the commands, routes and
// positions that the drives leave in the actors. Classes, placed objects, paths and walls go in
// before loadOrFail, and the world is stepped and read after it. The player becomes actor 0 and
// the placed enemies follow in the order they were added, which is why the tests index actors by
// plain numbers. The waiting loops have a cap of steps and many stop early once the awaited state
// shows. The probe count serves the release test, where a world without a graph counts as zero.
size_t liveProbes(const GameWorld& world) {
    if (!world.navGraph) {
        return 0;
    }
    size_t count = 0;
    for (const NativeNavGraphObject& object : world.navGraph->objects) {
        count += object.live && object.probe ? 1 : 0;
    }
    return count;
}

// The world point `distance` navigation units from `from` along direction d.
ContentPosition alongDirection(ContentPosition from, int32_t d, float distance) {
    // Directions count in steps of 15 degrees from the +v axis towards +u, so 0 is +v and 6 is +u.
    // The return line turns navigation space back into world pixels: 150 units along direction 6
    // add 150 to u alone, which moves the point by about 134.2 pixels in x and 67.1 in y.
    const NativeNavPoint start = navSpacePoint(from.x, from.y);
    const double angle = d * 15.0 * 3.14159265358979323846 / 180.0;
    const double u = start.u + std::sin(angle) * distance;
    const double v = start.v + std::cos(angle) * distance;
    return {static_cast<float>((u - v) * 0.8944271802902222), static_cast<float>((u + v) * 0.4472135901451111)};
}

TEST(EnemyDrive, ATankEngagesTheSeenPlayerAndFiresWithinRange) {
    AIWorld w;
    w.addPlayer(300.0f, 300.0f);
    w.addVehicle("Tank", "tank", "Fixed Seeker", "300");
    w.set.addObject("Tank", 800.0f, 300.0f);
    ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
    const uint64_t tank = 1;
    ASSERT_TRUE(w.world->actors[tank].enemySettings.enabled);

    bool locked = false;
    bool attacked = false;
    // Squared distances are enough here, since they are compared with each other and not with a
    // range.
    const float startDistance = isoDistanceSquared(w.position(tank), w.position(0));
    // The cap of 900 steps is 15 seconds of world time; the loop ends with the first shot, so the
    // checks below see the state at the moment of firing.
    for (int i = 0; i < 900 && w.world->projectiles.empty(); ++i) {
        // The step stands left of the || because it must run in every pass; the other way round,
        // the world would stop moving once a lock had been seen.
        locked = w.step() || locked;
        attacked = attacked || (w.world->actors[tank].enemyAI->pursuit.arrival & 4) != 0;
    }
    const ActorState& actor = w.world->actors[tank];
    EXPECT_TRUE(locked);
    EXPECT_TRUE(attacked);
    EXPECT_TRUE(actor.avoidOthers); // pursuing
    EXPECT_EQ(actor.enemyAI->status & 3, 1);
    EXPECT_TRUE(actor.movementStep.tracking);
    EXPECT_LT(isoDistanceSquared(w.position(tank), w.position(0)), startDistance); // it drove closer
    ASSERT_FALSE(w.world->projectiles.empty());
    EXPECT_EQ(w.world->projectiles.front().ownerActor, std::optional<uint64_t>(tank));
}

TEST(EnemyDrive, ATrackerPlansAroundAWallWhereASeekerGivesUp) {
    // Both passes use the same level and the same settings and differ in the behaviour word alone,
    // so the wall's effect can be put down to the kind of route.
    for (const bool tracker : {true, false}) {
        AIWorld w;
        w.addPlayer(300.0f, 300.0f);
        w.addVehicle("Tank", "tank", tracker ? "Fixed Tracker" : "Fixed Seeker", "300",
                     {aiType("tracker", {aiSet("Target", "Hero"), aiSet("Scan-Delay", "100"), aiSet("Sensor-Range", "700"),
                                         aiSet("Min-distance", "300")})});
        w.set.addObject("Tank", 800.0f, 300.0f);
        // A wall across the straight line between the two, in navigation space.
        TerrainBox wall;
        // The player at (300, 300) lies near (503, 168) in navigation space and the tank at (800,
        // 300) near (783, -112). The straight line between them has v at about 51 where u is 620
        // and about 6 where u is 665, well inside the wall's v range of -40 to 100.
        wall.minX = 620.0f;
        wall.minY = -40.0f;
        wall.maxX = 665.0f;
        wall.maxY = 100.0f;
        w.level.terrainBoxes.push_back(wall);
        ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
        // Taken after loading, because the reference stays good only as long as the actor vector
        // is not reallocated.
        const ActorState& tank = w.world->actors[1];
        size_t longest = 0;
        for (int i = 0; i < 300; ++i) {
            w.step();
            // Points are counted for an engaged route alone, so a plan that is dropped before it
            // engages leaves longest at 0.
            if (tank.enemyAI->pursuit.engaged) {
                longest = std::max(longest, tank.enemyAI->pursuit.points.size());
            }
        }
        if (tracker) {
            EXPECT_GE(longest, 3u); // a corner on the way
        } else {
            EXPECT_EQ(longest, 0u); // a plan still checking is dropped at once
        }
    }
}

TEST(EnemyDrive, ATankTooCloseBacksOff) {
    AIWorld w;
    w.addPlayer(300.0f, 300.0f);
    w.addVehicle("Tank", "tank", "Fixed Seeker", "300");
    w.set.addObject("Tank", 480.0f, 300.0f); // about 142 navigation units: inside half of 300
    ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
    const uint64_t tank = 1;
    bool reversed = false;
    for (int i = 0; i < 300 && !reversed; ++i) {
        w.step();
        // Both conditions must hold in the same step: 208 is the reversing command, and the
        // arrival code shows that closeness to the player is the reason for it.
        reversed = w.world->actors[tank].enemyAI->pursuit.arrival == kArrivalCloseAttack &&
                   w.world->actors[tank].driveCommand == 208;
    }
    EXPECT_TRUE(reversed);
}

TEST(EnemyDrive, APatrollerMovingDuringTheSearchDrivesWhileItsPlanIsChecked) {
    for (const bool moving : {true, false}) {
        AIWorld w;
        // The player stands about 1900 navigation units away, far beyond the sensor range of 700,
        // so no pursuit takes over from the patrol.
        w.addPlayer(300.0f, 1500.0f);
        w.addVehicle("Tank", "tank", "Patrol", "300",
                     {aiSet("Move-during-path-search", moving ? "yes" : "no"),
                      aiType("patrol", {aiSet("Path-ID", "1"), aiSet("Scan-Delay", "400")})});
        w.set.addPath(1, {{900.0f, 300.0f}, {1500.0f, 300.0f}});
        w.set.addObject("Tank", 800.0f, 300.0f);
        ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
        const ActorState& tank = w.world->actors[1];
        bool sawPlanning = false;
        for (int i = 0; i < 120 && !sawPlanning; ++i) {
            w.step();
            // An active route that is not yet engaged is a plan still under check. The command is
            // read in the first such step, since it changes once the plan engages.
            if (tank.enemyAI->wander.routeActive && !tank.enemyAI->wander.engaged) {
                sawPlanning = true;
                EXPECT_EQ(tank.driveCommand, moving ? 200 : 0) << moving;
            }
        }
        EXPECT_TRUE(sawPlanning) << moving;
    }
}

TEST(EnemyDrive, APatrollerStandingOnItsFirstPointPatrols) {
    AIWorld w;
    w.addPlayer(300.0f, 1500.0f);
    w.addVehicle("Tank", "tank", "Patrol", "300", {aiType("patrol", {aiSet("Path-ID", "1"), aiSet("Closed", "1")})});
    // The first path point is the tank's own position, so the nearest point would give a route
    // without length. The index of 1 expected below shows that the patrol has moved on to the
    // point at x 1200.
    w.set.addPath(1, {{800.0f, 300.0f}, {1200.0f, 300.0f}});
    w.set.addObject("Tank", 800.0f, 300.0f);
    ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
    bool engaged = false;
    for (int i = 0; i < 300 && !engaged; ++i) {
        w.step();
        engaged = w.world->actors[1].enemyAI->wander.engaged;
    }
    EXPECT_TRUE(engaged);
    EXPECT_EQ(w.world->actors[1].enemyAI->patrol.index, 1);
}

TEST(SpiderDrive, ASpiderEngagesOnlyAlongAMainDirectionAndNeverWalks) {
    for (const int32_t direction : {6, 4}) {
        AIWorld w;
        const ContentPosition spiderAt{1000.0f, 1000.0f};
        // At 150 units the player is inside the sensor range of 200 in both passes, so the
        // direction decides the outcome: 6 is a main direction, 4 lies at 60 degrees between two
        // of them.
        const ContentPosition playerAt = alongDirection(spiderAt, direction, 150.0f);
        w.addPlayer(playerAt.x, playerAt.y);
        w.addVehicle("Spider", "spider", "Fixed Seeker", "400",
                     {aiType("seeker", {aiSet("Target", "Hero"), aiSet("Scan-Delay", "100"), aiSet("Sensor-Range", "200"),
                                        aiSet("Min-distance", "400")})});
        w.set.addObject("Spider", spiderAt.x, spiderAt.y);
        ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
        const ActorState& spider = w.world->actors[1];
        bool engaged = false;
        bool walked = false;
        for (int i = 0; i < 600 && w.world->projectiles.empty(); ++i) {
            w.step();
            engaged = engaged || spider.spiderAI->seek.current.engaged;
            // The command is sampled after each step, so even a single step of walking would be
            // caught; the positions compared at the end catch movement that came about without the
            // command.
            walked = walked || spider.driveCommand == 200;
        }
        EXPECT_FALSE(walked) << direction;
        if (direction == 6) {
            EXPECT_TRUE(engaged);
            EXPECT_EQ(spider.spiderAI->steering.bodyDirection, 6);
            EXPECT_FALSE(w.world->projectiles.empty()); // it fired once aimed
            EXPECT_TRUE(spider.avoidOthers);
        } else {
            EXPECT_FALSE(engaged);
            EXPECT_TRUE(w.world->projectiles.empty());
        }
        const NativeNavPoint before = navSpacePoint(spiderAt.x, spiderAt.y);
        const NativeNavPoint after = navSpacePoint(w.position(1).x, w.position(1).y);
        EXPECT_NEAR(before.u, after.u, 0.5f) << direction;
        EXPECT_NEAR(before.v, after.v, 0.5f) << direction;
    }
}

// A drone of the behaviour drive: a type word outside the vehicle tables.
void addDrone(AIWorld& w, const std::string& sensorRange, const std::string& minDistance) {
    ContentClassSpec& drone = w.addVehicle("Drone", "drone", "Random Seeker", minDistance);
    // The seeker block written by addVehicle is replaced in place, so the class keeps a single one
    // with the caller's range and the shorter scan delay.
    for (TextNode& node : drone.statements) {
        if (node.name == "type" && !node.values.empty() && node.values[0] == "seeker") {
            node = aiType("seeker", {aiSet("Target", "Hero"), aiSet("Scan-Delay", "50"), aiSet("Sensor-Range", sensorRange),
                                     aiSet("Min-distance", minDistance)});
        }
    }
    // Appended after the loop, because growing the vector inside it would invalidate the iterators
    // in use.
    drone.statements.push_back(aiType("random", {aiSet("Range", "300"), aiSet("Delay", "500")}));
}

TEST(BehaviourDrive, AClearStraightLineDropsTheSearch) {
    AIWorld w;
    w.addPlayer(300.0f, 300.0f);
    addDrone(w, "700", "100");
    w.set.addObject("Drone", 800.0f, 300.0f);
    ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
    ActorState& drone = w.world->actors[1];
    // The sub-type "drone" leaves the enemy drive disabled, so the steps below exercise the
    // behaviour drive.
    ASSERT_FALSE(drone.enemySettings.enabled);
    // A search and a leftover waypoint are planted by hand to give the drive something to drop.
    // The waypoint's x of 600 differs from the player's 300, so the goal checked at the end tells
    // which of the two is being followed.
    drone.search = NavigationSearch(w.level, w.position(1), w.position(0), drone.bodySize, 2048);
    drone.searchPath = {{600.0f, 400.0f}};
    drone.searchGoal = w.position(0);
    for (int i = 0; i < 10; ++i) {
        w.step();
    }
    EXPECT_TRUE(drone.avoidOthers);
    EXPECT_FALSE(drone.search);
    EXPECT_TRUE(drone.searchPath.empty());
    EXPECT_EQ(drone.driveCommand, 200);
    ASSERT_TRUE(drone.aiDriveGoal);
    EXPECT_EQ(drone.aiDriveGoal->x, 300.0f);
}

TEST(BehaviourDrive, AFarPlayerLeavesTheDroneWanderingCellByCell) {
    AIWorld w;
    w.addPlayer(100.0f, 100.0f);
    addDrone(w, "50", "100");
    w.set.addObject("Drone", 1200.0f, 1200.0f);
    ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
    ActorState& drone = w.world->actors[1];
    w.step();
    ASSERT_TRUE(drone.wanderTarget);
    const ContentPosition first = *drone.wanderTarget;
    // Cells are 64 by 32 pixels, so a remainder of 32 in x and 16 in y means the centre of a cell.
    EXPECT_EQ(std::fmod(first.x, 64.0f), 32.0f);
    EXPECT_EQ(std::fmod(first.y, 32.0f), 16.0f);
    // The range of 300 is widened by 96 pixels, one and a half cell widths, because the target is
    // moved to a cell centre.
    EXPECT_LE(std::fabs(first.x - 1200.0f), 300.0f + 96.0f);
    EXPECT_EQ(drone.driveCommand, 200);
    EXPECT_FALSE(drone.avoidOthers);
    for (int i = 0; i < 60; ++i) {
        w.step();
    }
    // 1200 is not the x of a cell centre (the nearest are 1184 and 1248), so driving to the chosen
    // cell has to change x.
    EXPECT_NE(w.position(1).x, 1200.0f); // it moved off toward its cell
}

TEST(BehaviourDrive, APursuerStopsWithinMinDistanceAndBacksOffWithinHalf) {
    const struct {
        float x;
        int32_t command;
    } cases[] = {{300.0f + 220.0f, 0}, {300.0f + 100.0f, 208}, {300.0f + 600.0f, 200}};
    // Along x, 100 pixels are about 79 navigation units. The offsets 220, 100 and 600 therefore
    // give about 174, 79 and 474: within the minimum distance of 200, within its half of 100, and
    // beyond both but inside the sensor range.
    for (const auto& c : cases) {
        AIWorld w;
        w.addPlayer(300.0f, 300.0f);
        addDrone(w, "700", "200");
        w.set.addObject("Drone", c.x, 300.0f);
        ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
        w.step();
        EXPECT_EQ(w.world->actors[1].driveCommand, c.command) << c.x;
    }
}

TEST(AIRelease, DestroyedAndDisqualifiedActorsLeaveNoProbes) {
    AIWorld w;
    w.addPlayer(300.0f, 300.0f);
    w.addVehicle("Tank", "tank", "Fixed Seeker", "300");
    w.addVehicle("Spider", "spider", "Fixed Seeker", "300");
    w.set.addObject("Tank", 800.0f, 300.0f);
    w.set.addObject("Tank", 800.0f, 700.0f);
    w.set.addObject("Spider", alongDirection({300.0f, 300.0f}, 6, 150.0f).x,
                    alongDirection({300.0f, 300.0f}, 6, 150.0f).y);
    ASSERT_NO_FATAL_FAILURE(w.loadOrFail());
    for (int i = 0; i < 60; ++i) {
        w.step();
    }
    // Without this check the final zero would also hold for a level in which no route had ever
    // placed a probe.
    ASSERT_GT(liveProbes(*w.world), 0u);
    // Actor 1 is a tank and actor 3 the spider, so both kinds of AI block go through release by
    // destruction.
    w.world->destroyActor(1, std::nullopt);
    w.world->destroyActor(3, std::nullopt);
    // A tank that stops qualifying lets go of its routes too.
    ActorState& second = w.world->actors[2];
    // The mode alone changes nothing yet; configuring the behaviour again is what finds the tank
    // unqualified and drops its AI block. The object passed has the actor's own index.
    second.behaviour.mode = kMovementNone;
    w.world->configureEnemyBehaviour(second, w.content.objects[2], true);
    EXPECT_FALSE(second.enemyAI);
    EXPECT_EQ(liveProbes(*w.world), 0u);
}

} // namespace
} // namespace kavel
