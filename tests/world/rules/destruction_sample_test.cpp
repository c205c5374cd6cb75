// Destruction on the generated sample world: every enemy of the first level destroyed by the player,
// with the explosions its content names played to their end.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "world/content_readings/classification.h"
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

std::filesystem::path sampleTree() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world" / "tree";
}

TEST(DestructionSample, EveryEnemyOfTheFirstLevelExplodesAndPaysOnce) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sampleTree().string())) << sampleTree();
    const std::string levelPath = "UNDERGROUND/T1U1.3DG";
    const ContentFileReader reader = [&store](const std::string& path, std::vector<uint8_t>& bytes) {
        return store.read(path, bytes);
    };
    Level level;
    SceneContent content;
    auto world = std::make_unique<GameWorld>();
    std::vector<uint8_t> map, placements, text;
    ASSERT_TRUE(store.read(levelPath, map) && store.read("UNDERGROUND/T1U1.3DI", placements) &&
                store.read("UNDERGROUND/T1U1.3DX", text) && loadLevelMap(map, level) &&
                loadTerrainMetadata(placements, text, level));
    std::string error;
    ASSERT_TRUE(loadSceneContent(reader, levelPath, content, error)) << error;
    world->resourceReader = reader;
    ASSERT_TRUE(world->load(content, level, error, 1)) << error;
    GameWorld& w = *world;

    const size_t before = w.actors.size();
    const int64_t money = w.actors[w.player].money;
    int64_t rewards = 0;
    uint64_t vehicles = 0;
    for (size_t a = 0; a < before; ++a) {
        if (!w.actors[a].isEnemy || !w.actors[a].alive) {
            continue;
        }
        const float reward = readPropertyFloat(textNodesOrEmpty(content.objects[a].properties), "Reward", 0.0f);
        if (isVehicleType(content.objects[a]) && reward > 0.0f && !w.actors[a].onlyForPlayer) {
            rewards += static_cast<int64_t>(reward);
        }
        vehicles += isVehicleType(content.objects[a]) ? 1 : 0;
        w.destroyActor(a, w.player);
        // A two-piece enemy leaves its base, which is no enemy any more: destroy it too.
        w.destroyActor(a, w.player);
        EXPECT_FALSE(w.actors[a].alive) << a;
    }
    EXPECT_EQ(w.countLiveEnemies(), 0u);
    EXPECT_TRUE(w.lastEnemyBonusPaid);
    EXPECT_EQ(w.killCount, vehicles);
    EXPECT_EQ(w.actors[w.player].money, money + rewards + 100000);

    size_t explosions = 0;
    for (size_t a = before; a < w.actors.size(); ++a) {
        explosions += w.actors[a].explosion.exploding ? 1 : 0;
    }
    EXPECT_GT(explosions, 0u);
    for (const std::string& line : w.diagnostics) {
        EXPECT_EQ(line.rfind("Explosion animation unavailable: ", 0), std::string::npos) << line;
    }
    // Every explosion plays to its end within a minute of world time.
    for (int tick = 0; tick < 60000 / 14; ++tick) {
        for (size_t a = before; a < w.actors.size(); ++a) {
            w.advanceExplosion(a, 14.0f);
        }
    }
    for (size_t a = before; a < w.actors.size(); ++a) {
        EXPECT_FALSE(w.actors[a].explosion.exploding) << a;
    }
}

} // namespace
} // namespace kavel
