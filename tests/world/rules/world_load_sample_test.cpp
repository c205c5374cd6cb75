// Every level of the generated sample world loads into a live world, read the way the game reads
// it: terrain and content through the resource store, body banks through the world's reader.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "world/game_world.h"
#include "world/content_readings/native_tiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

const char* const kLevelPaths[] = {
    "UNDERGROUND/T1U1.3DG", "UNDERGROUND/T2U1.3DG", "UNDERGROUND/T2U2.3DG", "UNDERGROUND/T3U1.3DG",
    "UNDERGROUND/T3U2.3DG", "UNDERGROUND/T3U3.3DG", "CAVE/T1C1.3DG",        "CAVE/T1C2.3DG",
    "CAVE/T2C1.3DG",        "CAVE/T2C2.3DG",        "CAVE/T2C3.3DG",        "CAVE/T3C1.3DG",
    "CAVE/T3C2.3DG",        "CAVE/T3C3.3DG",        "CAVE/DEMO.3DG",        "HITEK/T1H1.3DG",
    "HITEK/T1H2.3DG",       "HITEK/T2H1.3DG",       "HITEK/T2H2.3DG",       "HITEK/T3H1.3DG",
    "HITEK/T3H2.3DG",       "HITEK/T3H3.3DG",       "CPU/T2P1.3DG",         "CPU/T3P1.3DG",
    "CPU/T3P2.3DG",
};

std::filesystem::path sampleTree() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world" / "tree";
}

// A level as the application holds it: terrain, content and the world loaded from them.
struct LoadedLevel {
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
    std::string error;
};

bool loadLevel(const ResourceStore& store, const std::string& levelPath, LoadedLevel& out) {
    const ContentFileReader reader = [&store](const std::string& path, std::vector<uint8_t>& bytes) {
        return store.read(path, bytes);
    };
    const std::string base = levelPath.substr(0, levelPath.rfind('.'));
    std::vector<uint8_t> map, placements, text;
    if (!store.read(levelPath, map) || !store.read(base + ".3DI", placements) || !store.read(base + ".3DX", text) ||
        !loadLevelMap(map, out.level) || !loadTerrainMetadata(placements, text, out.level)) {
        out.error = "terrain";
        return false;
    }
    NativeTileSections sections;
    if (!loadNativeTiles(placements, text, sections, out.error) ||
        !loadSceneContent(reader, levelPath, out.content, out.error)) {
        return false;
    }
    out.world->nativeTiles = std::move(sections);
    out.world->resourceReader = reader;
    return out.world->load(out.content, out.level, out.error, 1);
}

class WorldLoadSampleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open(sampleTree().string())) << sampleTree(); }
    ResourceStore store;
};

TEST_F(WorldLoadSampleTest, EveryLevelLoads) {
    for (const char* path : kLevelPaths) {
        SCOPED_TRACE(path);
        LoadedLevel loaded;
        ASSERT_TRUE(loadLevel(store, path, loaded)) << loaded.error;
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
    ASSERT_TRUE(loadLevel(store, "UNDERGROUND/T1U1.3DG", loaded)) << loaded.error;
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
    EXPECT_EQ(world.enemiesLeft, enemies);
    // Every bank binds; the one random wanderer of this level, the Scout, is noted.
    EXPECT_EQ(world.diagnostics,
              std::vector<std::string>{"random wandering uses port route/occupancy approximation: Scout"});

    // A second load of the same files gives the same fingerprint and random state.
    LoadedLevel again;
    ASSERT_TRUE(loadLevel(store, "UNDERGROUND/T1U1.3DG", again)) << again.error;
    EXPECT_EQ(again.world->levelFingerprint, world.levelFingerprint);
    EXPECT_EQ(again.world->random, world.random);
    EXPECT_EQ(again.world->nativeRandoms[1].value, world.nativeRandoms[1].value);
    EXPECT_EQ(again.world->diagnostics, world.diagnostics);
    EXPECT_NE(world.levelFingerprint, 0u);
}

} // namespace
} // namespace kavel
