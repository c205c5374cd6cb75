/*
 * Checks which obstacles of the navigation graph stand in a vehicle's way and which it passes by.
 * The fixture loads six objects, then overwrites their kinds and body sizes, so an actor number in
 * a test is its place in the order of the addObject calls. The tests go from single owner numbers,
 * through sub-type matching, to whole queries, which find nothing until the graph has been built.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/infrastructure/nav_route_filter.h"
#include "world/infra_fixture.h"
#include "world/infrastructure/nav_obstacle_sync.h"

namespace kavel {
namespace {

class RouteFilter : public ::testing::Test {
protected:
    InfraWorld w;

    // 0 a tank (self), 1 a rock, 2 a player-only item, 3 an item for everyone, 4 a bullet body,
    // 5 a rock found through its body folder.
    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Tank").statements = {textAssign("Sub-type", {"tank"})};
        set.addClass("THING", "Rock").statements = {textAssign("Sub-type", {"thing"})};
        set.addClass("ITEM", "Medkit").statements = {
            textAssign("Sub-type", {"Item"}), textBlock("TYPE", {"ITEM"}, {textAssign("Only-for-player", {"true"})})};
        set.addClass("ITEM", "Crate").statements = {textAssign("Sub-type", {"item"}), textBlock("type", {"item"}, {})};
        set.addClass("AMMO", "Bullet").statements = {textAssign("Sub-type", {"ammo"})};
        set.addObject("Tank", 10, 10);
        set.addObject("Rock", 100, 10);
        set.addObject("Medkit", 10, 200);
        set.addObject("Crate", 10, 200);
        set.addObject("Bullet", 10, 200);
        set.addObject("Rock", 10, 200);
        ASSERT_NO_FATAL_FAILURE(w.load(set));
        // Runs parallel to the addObject calls above: an object added there needs its kind at the
        // same place here.
        const std::vector<ActorKind> kinds{ActorKind::Tank, ActorKind::Thing, ActorKind::Item,
                                           ActorKind::Item, ActorKind::Ammo,  ActorKind::Thing};
        for (uint64_t a = 0; a < kinds.size(); ++a) {
            w.world.actors[a].kind = static_cast<int32_t>(kinds[a]);
            // SpiderQuery relies on this size: the rock's box starts 4 before its centre.
            w.world.actors[a].bodySize = 4.0f;
        }
        // Box 0 is dry and box 1 is water, so decor index 2 is the first one past the end.
        w.level.terrainBoxes.resize(2);
        w.level.terrainBoxes[1].water = true;
    }
};

TEST_F(RouteFilter, BlocksNavigation) {
    const GameWorld& world = w.world;
    struct Case {
        uint64_t owner;
        bool blocks;
    };
    // An owner number is a tag for the sort of obstacle or'ed with an index; an actor goes without
    // a tag. Actor 5 has the class and kind of actor 1, which blocks, so its false comes from the
    // ignore argument alone. 6 is one past the last actor.
    for (const Case& c : std::vector<Case>{{kNavOwnerDecor | 0, true},
                                           {kNavOwnerDecor | 1, false}, // water
                                           {kNavOwnerDecor | 2, false}, // out of range
                                           {kNavOwnerSolidProjectile | 3, false},
                                           {kNavOwnerGhostProjectile | 3, false},
                                           {0, false}, // self
                                           {1, true},
                                           {2, false}, // only for the player
                                           {3, true},
                                           {4, false}, // ammunition
                                           {5, false}, // ignored
                                           {6, false}}) {
        EXPECT_EQ(blocksNavigation(world, 0, 5, c.owner), c.blocks) << std::hex << c.owner;
    }
    w.world.actors[1].alive = false;
    EXPECT_FALSE(blocksNavigation(world, 0, std::nullopt, 1));
}

TEST_F(RouteFilter, ClassHasSubType) {
    ContentObject object;
    object.body.path = "GAF\\SPIDER\\BODY.GAF";
    // The folder name is compared as a whole and without regard to case: SPIDER matches Spider,
    // but not its first five letters.
    EXPECT_TRUE(classHasSubType(object, "Spider"));
    EXPECT_FALSE(classHasSubType(object, "spide"));
    object.body.path = "/BODY.GAF";
    EXPECT_FALSE(classHasSubType(object, ""));
    EXPECT_TRUE(classHasSubType(w.content.objects[2], "ITEM"));
}

TEST_F(RouteFilter, SpiderQuery) {
    GameWorld& world = w.world;
    const NativeNavPoint from = navSpacePoint(10, 10);
    const NativeNavPoint to = navSpacePoint(200, 10);
    const NativeNavPoint clearance{1.0f, 1.0f, kNavNoObject};
    EXPECT_FALSE(world.spiderNavigationObstacle(0, std::nullopt, from, to, clearance, false).has_value());
    world.buildNavigationGraph(true);
    // The way runs along y = 10 from x = 10 to x = 200 and meets the rock at x = 100; the bodies
    // at y = 200 are off it.
    const auto met = world.spiderNavigationObstacle(0, std::nullopt, from, to, clearance, false);
    ASSERT_TRUE(met.has_value());
    EXPECT_FLOAT_EQ(met->uMin, navSpacePoint(100, 10).u - 4.0f);
    // The rock ignored: the way is clear. A missile ignores its target the same way.
    EXPECT_FALSE(world.spiderNavigationObstacle(0, 1, from, to, clearance, false).has_value());
    Projectile missile;
    missile.carrier = 0;
    missile.targetActor = 1;
    EXPECT_FALSE(world.spiderNavigationObstacle(missile, from, to, clearance, false).has_value());
}

} // namespace
} // namespace kavel
