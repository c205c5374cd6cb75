// Every level of the generated sample world loads into a live world, read the way the game reads
// it: terrain and content through the resource store, body banks through the world's reader.

#include "sample_world/levels_catalogue.h"
#include "sample_world/sample_level_loading.h"
#include "world/game_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

using sample_levels::LoadedLevel;
using sample_levels::loadLevel;
using sample_levels::sampleWorldTree;

class WorldLoadSampleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open(sampleWorldTree().string())) << sampleWorldTree(); }
    ResourceStore store;
    std::string error;
};

TEST_F(WorldLoadSampleTest, EveryLevelLoads) {
    for (const auto& entry : sampleLevelCatalogue()) {
        SCOPED_TRACE(entry.mapPath());
        LoadedLevel loaded;
        ASSERT_TRUE(loadLevel(store, entry.mapPath(), loaded, error)) << error;
        const GameWorld& world = *loaded.world;
        EXPECT_EQ(world.player, *loaded.content.playerObject);
        EXPECT_EQ(world.actors.size(), loaded.content.objects.size());
        EXPECT_FALSE(world.loading);
        EXPECT_GE(loaded.content.objects.capacity(), 100000u);
        EXPECT_GE(world.actors.capacity(), 100000u);
        for (const std::string& line : world.diagnostics) {
            EXPECT_EQ(line.rfind("Body graphics unavailable: ", 0), std::string::npos) << line;
        }
    }
}

TEST_F(WorldLoadSampleTest, FirstLevelIsReadyToRun) {
    LoadedLevel loaded;
    ASSERT_TRUE(loadLevel(store, "UNDERGROUND/T1U1.3DG", loaded, error)) << error;
    const GameWorld& world = *loaded.world;
    ASSERT_LT(world.player, world.actors.size());
    EXPECT_TRUE(world.actors[world.player].alive);
    EXPECT_EQ(world.playerPreviousPosition.x, loaded.content.objects[world.player].position.x);
    int64_t enemies = 0;
    for (size_t a = 0; a < world.actors.size(); ++a) {
        const ActorState& actor = world.actors[a];
        EXPECT_NE(actor.poolHandle, kNoIndex) << a;
        EXPECT_NE(actor.generation, 0u) << a;
        ASSERT_LT(a, world.cells.cellOf.size());
        EXPECT_NE(world.cells.cellOf[a], kNoIndex) << a;
        enemies += actor.isEnemy ? 1 : 0;
    }
    EXPECT_GT(enemies, 0);
    EXPECT_EQ(world.countLiveEnemies(), static_cast<size_t>(enemies));
    EXPECT_FALSE(world.lastEnemyBonusPaid);
    // Every bank binds; the one random wanderer of this level, the Scout, is noted.
    EXPECT_EQ(world.diagnostics,
              std::vector<std::string>{"random wandering uses port route/occupancy approximation: Scout"});

    // A second load of the same files gives the same fingerprint and random state.
    LoadedLevel again;
    ASSERT_TRUE(loadLevel(store, "UNDERGROUND/T1U1.3DG", again, error)) << error;
    EXPECT_EQ(again.world->levelFingerprint, world.levelFingerprint);
    EXPECT_EQ(again.world->random, world.random);
    EXPECT_EQ(again.world->nativeRandoms[1].value, world.nativeRandoms[1].value);
    EXPECT_EQ(again.world->diagnostics, world.diagnostics);
    EXPECT_NE(world.levelFingerprint, 0u);
}

} // namespace
} // namespace kavel
