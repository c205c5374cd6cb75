// Releasing a spider's AI block, and the push of a hit.

#include "world/math/directions.h"

#include "infra_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavel {
namespace {

// The patrol route holds probes 0 and 1, the alternate seek route 1 and 2. Probe 3 belongs to no
// route and must survive, which shows that the release removes only what the block refers to.
TEST(SpiderRelease, RemovesEveryProbeOnceAndTheBlock) {
    ContentSetBuilder set;
    set.addClass("THING", "Spider");
    set.addObject("Spider", 100, 100);
    InfraWorld w;
    ASSERT_NO_FATAL_FAILURE(w.load(set));
    GameWorld& world = w.world;
    world.navGraph.emplace();
    std::vector<uint64_t> probes;
    for (int i = 0; i < 4; ++i) {
        // The value returned by insert is later used as an index into navGraph->objects, so the
        // probes are kept in insertion order.
        probes.push_back(world.navGraph->insert(0, NativeNavObstacle{}));
    }
    auto ai = std::make_unique<SpiderAI>();
    ai->patrol.current.points = {{0, 0, probes[0]}, {0, 0, probes[1]}};
    SpiderRouteState alternate;
    alternate.points = {{0, 0, probes[1]}, {0, 0, probes[2]}}; // probes[1] is shared
    ai->seek.alternate = alternate;
    // The actor's block takes ownership here; the local pointer is empty afterwards.
    world.actors[0].spiderAI = OwnedBlock<SpiderAI>(std::move(ai));

    world.releaseSpiderAI(5); // outside the actors: nothing
    world.releaseSpiderAI(0);
    EXPECT_FALSE(world.actors[0].spiderAI);
    for (size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(world.navGraph->objects[probes[i]].live, i == 3) << i;
    }
    EXPECT_FALSE(world.dirtyActors.empty());
    world.releaseSpiderAI(0); // no block: nothing
}

TEST(Push, OnlyMovableBodiesWithoutBirths) {
    ContentSetBuilder set;
    set.addClass("THING", "Crate");
    set.addObject("Crate", 100, 100);
    set.addObject("Crate", 200, 100);
    InfraWorld w;
    ASSERT_NO_FATAL_FAILURE(w.load(set));
    GameWorld& world = w.world;
    // Actor 1 becomes the player, so actor 0 is pushed as an ordinary body and actor 1 through the
    // player's motion.
    world.player = 1;
    ActorState& crate = world.actors[0];
    world.pushActor(0, 6);
    EXPECT_EQ(crate.velocityX, 0.0f); // not movable
    crate.movable = true;
    // The weight is fixed so that the expected push is a known 10 along the direction vector.
    crate.weight = 4.0f;
    crate.generatorEntries.emplace_back();
    world.pushActor(0, 6);
    EXPECT_EQ(crate.velocityX, 0.0f); // a generator stays put
    // Both refused pushes left the velocity at 0, so the values below are those of a single push.
    crate.generatorEntries.clear();
    world.pushActor(0, 6);
    const Vec2 step = directionVector(6);
    EXPECT_FLOAT_EQ(crate.velocityX, step.x * 10.0f);
    EXPECT_FLOAT_EQ(crate.velocityY, step.y * 10.0f);

    // The player's vehicle takes the push and its speed follows.
    world.actors[1].movable = true;
    // A starting velocity of 3 shows that the push is added to the motion and does not replace it.
    world.playerMotion.velocityX = 3.0f;
    world.pushActor(1, 0);
    const Vec2 up = directionVector(0);
    EXPECT_FLOAT_EQ(world.playerMotion.velocityX, 3.0f + up.x * 40.0f);
    EXPECT_FLOAT_EQ(world.playerMotion.velocityY, up.y * 40.0f);
    EXPECT_FLOAT_EQ(world.playerMotion.speed, std::hypot(world.playerMotion.velocityX, world.playerMotion.velocityY));
    // The player's push lands in playerMotion, not in the actor's own velocity.
    EXPECT_EQ(world.actors[1].velocityX, 0.0f);
}

} // namespace
} // namespace kavel
