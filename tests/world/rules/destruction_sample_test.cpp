// Destruction on the generated sample world: every enemy of the first level destroyed by the player,
// with the explosions its content names played to their end.

#include "content/content_loading.h"
#include "content/resource_store.h"
#include "sample_world/sample_level_loading.h"
#include "world/content_readings/classification.h"
#include "world/game_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

TEST(DestructionSample, EveryEnemyOfTheFirstLevelExplodesAndPaysOnce) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sample_levels::sampleWorldTree().string())) << sample_levels::sampleWorldTree();
    sample_levels::LoadedLevel loaded;
    std::string error;
    ASSERT_TRUE(sample_levels::loadLevel(store, "UNDERGROUND/T1U1.3DG", loaded, error)) << error;
    SceneContent& content = loaded.content;
    GameWorld& w = *loaded.world;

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
