/*
 * Follows the navigation graph's obstacles through their life: a fresh build inserts them in a
 * fixed order, dirty marks queue actors whose state changed, and a flush brings obstacle and cell
 * up to date. Projectiles are synced one by one and remember their own object, while actors are
 * found through an index from actor to graph object. The last test covers the probes that planned
 * routes place in the same graph and must give back.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "world/infra_fixture.h"
#include "world/infrastructure/nav_obstacle_sync.h"

namespace kavel {
namespace {

// A block one cell wide at the given column. Absorbed blocks are expected to produce no graph
// object.
TerrainBox decorBlock(int32_t column, int32_t row, bool absorbed = false) {
    TerrainBox box;
    box.column = column;
    box.row = row;
    box.absorbed = absorbed;
    box.minX = static_cast<float>(column);
    box.maxX = box.minX + 1.0f;
    box.maxY = 1.0f;
    return box;
}

// Small world in which cell sharing, rows and columns each affect the build order, with one actor
// that is currently no obstacle.
class NavSync : public ::testing::Test {
protected:
    InfraWorld w;

    // Actors 0 and 1 share cell (0, 0), actor 2 stands in row 1, actor 3 is a lift.
    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Rock").statements = {textAssign("Sub-type", {"thing"})};
        set.addClass("THING", "Lift").statements = {textAssign("Sub-type", {"lift"})};
        set.addClass("AMMO", "Shot").statements = {textAssign("Sub-type", {"ammo"})};
        set.addClass("AMMO", "Ghost").statements = {textAssign("Sub-type", {"ammo"}),
                                                     textAssign("Keep-bb-when-invisible", {"true"})};
        set.addObject("Rock", 10, 10);
        set.addObject("Rock", 20, 20);
        set.addObject("Rock", 10, 40);
        set.addObject("Lift", 200, 100);
        ASSERT_NO_FATAL_FAILURE(w.load(set));
        // The third block repeats the first one's cell but is absorbed, so only owners 0 and 1
        // appear among the decor.
        w.level.terrainBoxes = {decorBlock(0, 0), decorBlock(1, 0), decorBlock(0, 0, true)};
        for (uint64_t a = 0; a < 4; ++a) {
            w.world.actors[a].bodySize = 4.0f;
            w.world.actors[a].kind = static_cast<int32_t>(a == 3 ? ActorKind::Lift : ActorKind::Thing);
        }
        // Makes actor 0 a navigation user; without one, an unforced build creates no graph.
        w.world.actors[0].vehicleType = true;
        ActorState& lift = w.world.actors[3];
        lift.lift = LiftProperties{}; // a working lift without its solid flag: no obstacle
        lift.visible = false;
    }

    // Lists owners by object position. Dead entries become kNoIndex and keep their place, so the
    // positions still match the indexes held in actorGraphObject.
    std::vector<uint64_t> owners() const {
        std::vector<uint64_t> list;
        for (const NativeNavGraphObject& object : w.world.navGraph->objects) {
            list.push_back(object.live ? object.owner : kNoIndex);
        }
        return list;
    }
};

TEST_F(NavSync, FreshBuildOrder) {
    GameWorld& world = w.world;
    world.buildNavigationGraph(false);
    ASSERT_TRUE(world.navGraph.has_value());
    // Rows from the bottom, columns from the right, decor before actors, actors by falling index;
    // the lift takes part although it is no obstacle now.
    EXPECT_EQ(owners(), (std::vector<uint64_t>{3, 2, kNavOwnerDecor | 1, kNavOwnerDecor | 0, 1, 0}));
    // The inverse of the owner list: actor 0 owns object 5 and the lift, actor 3, owns object 0.
    EXPECT_EQ(world.actorGraphObject, (std::vector<uint64_t>{5, 4, 1, 0}));
    // A build leaves all four actors queued, so the next flush goes over them again.
    EXPECT_EQ(world.dirtyActors, (std::vector<uint64_t>{0, 1, 2, 3}));
    const NativeNavGraphObject& lift = world.navGraph->objects[0];
    const NativeNavPoint centre = navSpacePoint(200, 100);
    // The lift's box reaches 4 * 0.7071, about 2.83, from its centre, less than its body size of
    // 4. A moved rock in the flush test extends by the full 4.
    EXPECT_NEAR(lift.uMax - centre.u, 4.0f * 0.70710677f, 1e-4);

    // A later sync of a lift without an object does not create one.
    world.navGraph->remove(0);
    world.actorGraphObject[3] = kNoIndex;
    world.syncActorNavObstacle(3, std::nullopt, false);
    EXPECT_EQ(world.actorGraphObject[3], kNoIndex);
    world.actors[3].visible = true; // solid now
    world.syncActorNavObstacle(3, std::nullopt, false);
    EXPECT_NE(world.actorGraphObject[3], kNoIndex);

    // The index rebuilt from the graph finds the same objects.
    const std::vector<uint64_t> index = world.actorGraphObject;
    world.rebuildActorGraphIndex();
    EXPECT_EQ(world.actorGraphObject, index);
}

TEST_F(NavSync, NoNavigationUserNoGraph) {
    GameWorld& world = w.world;
    world.actors[0].vehicleType = false;
    world.buildNavigationGraph(false);
    EXPECT_FALSE(world.navGraph.has_value());
    // With no graph the call has to return without touching anything.
    world.syncActorNavObstacle(0, std::nullopt, false); // nothing to sync into
    // The forced build ignores that no actor needs navigation.
    world.buildNavigationGraph(true);
    EXPECT_TRUE(world.navGraph.has_value());
}

TEST_F(NavSync, DirtyMarksAndFlush) {
    GameWorld& world = w.world;
    world.buildNavigationGraph(true);
    // Empties the queue that the build filled, so that only the marks set below are seen.
    world.flushDirtyActors();
    EXPECT_TRUE(world.dirtyActors.empty());
    const uint64_t revision = world.revision;
    world.markActorDirty(1);
    world.markActorDirty(1);
    // There are only four actors, so 44 must not enter the queue. The three calls together raise
    // the revision by two.
    world.markActorDirty(44);
    EXPECT_EQ(world.dirtyActors, (std::vector<uint64_t>{1})); // queued once
    EXPECT_EQ(world.revision, revision + 2);

    // Moving the actor alone changes neither graph nor cell; both catch up at the flush.
    w.position(1) = {100, 60};
    world.flushDirtyActors();
    const NativeNavGraphObject& moved = world.navGraph->objects[world.actorGraphObject[1]];
    EXPECT_FLOAT_EQ(moved.uMin, navSpacePoint(100, 60).u - 4.0f);
    EXPECT_EQ(world.cells.cellOf[1], cellIndexAt(world.cells, 100, 60)); // the cell follows
    EXPECT_TRUE(world.dirtyActors.empty());
    // The mark has to be cleared together with the queue, or the actor could not be queued again.
    EXPECT_EQ(world.dirtyMark[1], 0);

    // A dying actor still has its cell and object: the flush takes both away.
    world.actors[2].alive = false;
    world.markActorDirty(2);
    world.flushDirtyActors();
    EXPECT_EQ(world.actorGraphObject[2], kNoIndex);
    EXPECT_EQ(world.cells.cellOf[2], kNoIndex);

    // The largest 64-bit value plus one wraps to 0, so the counter has to go on to 1.
    world.revision = ~uint64_t{0};
    world.markActorDirty(0);
    EXPECT_EQ(world.revision, 1u); // the revision skips 0
}

TEST_F(NavSync, Projectiles) {
    GameWorld& world = w.world;
    world.buildNavigationGraph(true);
    const uint32_t shotClass = findClass(w.content, "Shot")->index;
    const uint32_t ghostClass = findClass(w.content, "Ghost")->index;

    Projectile small;
    small.id = 5;
    small.size = 1.5f;
    small.classIndex = shotClass;
    small.x = 64.0f;
    small.y = 32.0f;
    world.syncProjectileNavObstacle(small, std::nullopt);
    ASSERT_NE(small.navObstacleId, kNoIndex);
    const NativeNavGraphObject& point = world.navGraph->objects[small.navObstacleId];
    EXPECT_EQ(point.uMin, point.uMax); // a zero box
    // A projectile with an id is identified by it, here 5 combined with the solid projectile flag.
    EXPECT_EQ(point.owner, kNavOwnerSolidProjectile | 5);

    // Before its start delay a shot is not solid, unless its class keeps its box.
    Projectile waiting;
    // Id 0 cannot tell projectiles apart, so the owner carries the graph object's index in its
    // place.
    waiting.id = 0;
    waiting.size = 3.0f;
    waiting.activeAfterMs = 300.0f;
    waiting.classIndex = shotClass;
    world.syncProjectileNavObstacle(waiting, std::nullopt);
    EXPECT_EQ(world.navGraph->objects[waiting.navObstacleId].owner, kNavOwnerGhostProjectile | waiting.navObstacleId);
    // Only the class changes; the delay is still 300 ms. The second sync must therefore replace
    // the ghost owner with a solid one.
    waiting.classIndex = ghostClass;
    world.syncProjectileNavObstacle(waiting, std::nullopt);
    EXPECT_EQ(world.navGraph->objects[waiting.navObstacleId].owner, kNavOwnerSolidProjectile | waiting.navObstacleId);

    // Carried or dead: no object.
    small.carrier = 0;
    // The index is saved first because the sync resets it in the projectile, while the removed
    // object stays in the list with its live flag off.
    const uint64_t object = small.navObstacleId;
    world.syncProjectileNavObstacle(small, std::nullopt);
    EXPECT_EQ(small.navObstacleId, kNoIndex);
    EXPECT_FALSE(world.navGraph->objects[object].live);
}

TEST(RouteProbes, CollectedAscendingAndReleased) {
    NativeNavGraph graph;
    std::vector<uint64_t> probes;
    for (int i = 0; i < 5; ++i) {
        probes.push_back(graph.insert(0, NativeNavObstacle{}));
    }
    SpiderRouteState state;
    // The middle point has no object and must be skipped. Probe 2 is deliberately left out of the
    // whole route.
    state.points = {{0, 0, probes[3]}, {0, 0, kNavNoObject}, {0, 0, probes[1]}};
    NativeRoute route;
    route.reservations = {{0, 0, probes[4]}};
    // Probe 3 appears in both the points and a leg; the set holds it once, so it cannot be
    // released twice.
    route.legs.push_back(NativeRouteLeg{{{0, 0, probes[0]}, {0, 0, probes[3]}}, 0});
    EXPECT_EQ(collectRouteProbes(state), (std::set<uint64_t>{probes[1], probes[3]}));
    state.plannedRoute = route;
    EXPECT_EQ(collectRouteProbes(state), (std::set<uint64_t>{probes[0], probes[1], probes[3], probes[4]}));
    // The last argument names probes to keep. Probes 0, 1 and 4 are removed, 3 survives because it
    // is kept, and 2 because the route never held it.
    releaseRouteProbes(graph, state, {probes[3]});
    for (size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(graph.objects[probes[i]].live, i == 2 || i == 3) << i;
    }
}

} // namespace
} // namespace kavel
