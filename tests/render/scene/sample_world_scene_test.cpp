// The scene over the generated sample world: every level of the level list loads its banks, its
// terrain channels and its channels.

#include "render/scene/scene_renderer.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/sample_level_loading.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {
namespace {

using sample_levels::loadLevelTerrain;
using sample_levels::sampleWorldTree;

// Takes each catalogue entry through terrain, content, scene and sync in that order, then checks
// the actor count, the terrain width and that the channels and the time warp bank are there.
TEST(SceneSampleWorld, EveryLevelLoadsItsScene) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sampleWorldTree().string())) << store.error;
    const ContentFileReader reader = sample_levels::storeReader(store);
    for (const auto& entry : sampleLevelCatalogue()) {
        const std::string levelPath = entry.mapPath();
        // Names the level in any failure message. A failed ASSERT ends the whole test, so later
        // levels are then not tried.
        SCOPED_TRACE(levelPath);
        // Level, content and scene are made anew in each round, so nothing left from one level can
        // hide a gap in the next.
        Level level;
        NativeTileSections tiles;
        std::string error;
        ASSERT_TRUE(loadLevelTerrain(reader, levelPath, level, tiles, error)) << error;
        SceneContent content;
        ASSERT_TRUE(loadSceneContent(reader, levelPath, content, error)) << error;

        SceneRenderer scene;
        ASSERT_TRUE(scene.load(content, reader, error)) << error;
        ASSERT_TRUE(scene.loadTerrain(tiles, error, NativeRandomState{})) << error;
        // Must precede the check for the time warp bank below.
        scene.loadEffectBanks(content);
        ASSERT_TRUE(scene.sync(content, error)) << error;
        EXPECT_EQ(scene.actorCount, content.objects.size());
        EXPECT_FALSE(scene.channels.empty());
        EXPECT_EQ(scene.terrainColumns, static_cast<uint32_t>(tiles.width));
        EXPECT_TRUE(scene.banks.contains(kTimeWarpBankPath));
    }
}

} // namespace
} // namespace kavel
