// The scene over the generated sample world: every level of the level list loads its banks, its
// terrain channels and its channels.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "render/scene/scene_renderer.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/native_tiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

std::filesystem::path sampleWorldDir() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world";
}

TEST(SceneSampleWorld, EveryLevelLoadsItsScene) {
    ResourceStore store;
    ASSERT_TRUE(store.open((sampleWorldDir() / "tree").string())) << store.error;
    const ContentFileReader reader = [&store](const std::string& path, std::vector<uint8_t>& out) {
        return store.read(path, out);
    };
    for (const char* levelPath : kLevelPaths) {
        SCOPED_TRACE(levelPath);
        const std::string base = std::string(levelPath).substr(0, std::string(levelPath).rfind('.'));
        std::vector<uint8_t> placements, text;
        ASSERT_TRUE(store.read(base + ".3DI", placements));
        ASSERT_TRUE(store.read(base + ".3DX", text));
        NativeTileSections tiles;
        std::string error;
        ASSERT_TRUE(loadNativeTiles(placements, text, tiles, error)) << error;
        ASSERT_TRUE(loadAnimatedTerrain(tiles, levelPath, reader, error)) << error;
        SceneContent content;
        ASSERT_TRUE(loadSceneContent(reader, levelPath, content, error)) << error;

        SceneRenderer scene;
        ASSERT_TRUE(scene.load(content, reader, error)) << error;
        ASSERT_TRUE(scene.loadTerrain(tiles, error, NativeRandomState{})) << error;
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
