// The HUD's per-level map data, without a GL context.

#include "hud_fixtures.h"

#include "content/level.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Runs prepareLevelMap twice on one HudRenderer: first with a level of 3 by 2 cells, then with one
// of no width, so the second call must also clear what the first one left.
TEST(HudLevelMapTest, PrepareMakesTheMapPictureAndTheLevelSize) {
    Level level;
    level.width = 3;
    level.height = 2;
    LevelTile tile;
    tile.width = 64;
    tile.height = 32;
    tile.pixels.assign(64 * 32, 0x7FFF);
    level.tiles.push_back(tile);
    level.layers.assign(1, std::vector<uint32_t>(6, 1));

    HudRenderer hud;
    // These stand for a previous level's leftovers; icons cached for it would be wrong on the new
    // map.
    hud.markerCache.resize(4);
    hud.mapMarkers.lifts = {1};
    hud.mapMarkers.savingPlots = {2};
    hud.mapMarkersBuilt = true;
    hud.prepareLevelMap(level);
    EXPECT_EQ(hud.minimapWidth, 640);
    EXPECT_EQ(hud.minimapHeight, 480);
    ASSERT_EQ(hud.minimapPixels.size(), 640u * 480u * 4u);
    EXPECT_EQ(hud.minimapPixels[0], 255);
    EXPECT_EQ(hud.minimapPixels[3], 255);
    // 3 columns of 64 pixels make 192, 2 rows of 32 make 64.
    EXPECT_EQ(hud.levelPixelWidth, 192);
    EXPECT_EQ(hud.levelPixelHeight, 64);
    EXPECT_TRUE(hud.markerCache.empty());
    EXPECT_TRUE(hud.mapMarkers.lifts.empty());
    EXPECT_TRUE(hud.mapMarkers.savingPlots.empty());
    EXPECT_FALSE(hud.mapMarkersBuilt);
    // Preparing stops at the pixels, so no GL context is needed.
    EXPECT_EQ(hud.minimapTexture, 0u);

    // A level without cells gives no picture.
    Level empty;
    empty.width = 0;
    hud.prepareLevelMap(empty);
    EXPECT_EQ(hud.minimapWidth, 0);
    EXPECT_TRUE(hud.minimapPixels.empty());
    EXPECT_EQ(hud.levelPixelWidth, 0);
}

} // namespace
} // namespace kavel
