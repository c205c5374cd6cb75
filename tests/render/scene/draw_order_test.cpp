#include "content/level.h"
#include "render/scene/draw_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kavel {
namespace {

// A 10 x 10 level with four layers; tile n (1-based) has height heights[n - 1].
Level makeLevel(const std::vector<int32_t>& heights) {
    Level level;
    level.width = 10;
    level.height = 10;
    level.tiles.resize(heights.size());
    level.tileInfoWords = heights;
    level.layers.assign(4, std::vector<uint32_t>(100, 0));
    return level;
}

void place(Level& level, size_t layer, int32_t column, int32_t row, uint32_t tile) {
    level.layers[layer][static_cast<size_t>(row * level.width + column)] = tile;
}

// The order as text: s<index> for sprites, t<layer> for tiles.
std::string orderOf(const std::vector<DrawOrderEntry>& order) {
    std::string out;
    for (const DrawOrderEntry& entry : order) {
        out += entry.isSprite ? "s" + std::to_string(entry.sprite) : "t" + std::to_string(entry.tile.layer);
        out += ' ';
    }
    return out;
}

SceneSprite spriteAt(int32_t key, float left, float top, float size = 10.0f) {
    return {key, left, top, left + size, top + size};
}

TEST(DrawOrder, SortsByRowClassAndKey) {
    const Level level = makeLevel({-1});
    struct Case {
        const char* name;
        std::vector<SceneSprite> sprites;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"equal keys keep their order", {spriteAt(4 * 40, 10, 10), spriteAt(4 * 40, 20, 20)}, "s0 s1 "},
        {"class 3 before every row", {spriteAt(4 * 10, 10, 10), spriteAt(4 * 200 + 3, 10, 10)}, "s1 s0 "},
        {"shadows before sprites of the row", {spriteAt(4 * 40, 10, 10), spriteAt(4 * 41 + 1, 10, 10)}, "s1 s0 "},
        {"terrain after shadows, before sprites",
         {spriteAt(4 * 40, 10, 10), spriteAt((128 * 1) | 2, 10, 10), spriteAt(4 * 33 + 1, 10, 10)}, "s2 s1 s0 "},
        // Rows 0..4 are visible (160 pixels): a key 10 rows below the last sorts into row 4 + 5,
        // with a key of row 9 after it although its own key is larger.
        {"deep keys clamp to the last row + 5", {spriteAt(128 * 14, 10, 10), spriteAt(128 * 9 + 8, 10, 10)},
         "s1 s0 "},
        {"outside the view or empty left out",
         {spriteAt(0, 500, 10), {0, 10, 10, 10, 30}, spriteAt(0, 10, 10)}, "s2 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orderOf(buildDrawOrder(level, c.sprites, 0, 0, 320, 160)), c.expected) << c.name;
    }
    EXPECT_TRUE(buildDrawOrder(level, {spriteAt(0, 10, 10)}, 0, 0, 0, 160).empty());
    Level empty;
    empty.width = 0;
    EXPECT_TRUE(buildDrawOrder(empty, {spriteAt(0, 10, 10)}, 0, 0, 320, 160).empty());
}

TEST(DrawOrder, RaisedTilesHideWhatStandsBehindThem) {
    // Tiles: 1 floor, 2 height 1, 3 height 2, 4 height 3.
    Level level = makeLevel({-1, 1, 2, 3});
    // Cell (1, 1): layers 2 and 3 with heights 1 and 2; cell (3, 1): heights 3 and 1.
    place(level, 2, 1, 1, 2);
    place(level, 3, 1, 1, 3);
    place(level, 2, 3, 1, 4);
    place(level, 3, 3, 1, 2);
    // A sprite covering both cells in row 1, sorted in row 1, then one in row 4.
    const std::vector<SceneSprite> sprites = {{4 * 40, 64, 32, 250, 60}, {4 * 140, 64, 32, 250, 60}};
    const std::vector<DrawOrderEntry> order = buildDrawOrder(level, sprites, 0, 0, 640, 320);
    // Row 1: s0. Row 2: the height-1 tile of (1, 1). Row 3: its height-2 tile. Row 4: the height-3
    // tile of (3, 1), before s1. The height-1 tile over the height-3 one is never produced.
    ASSERT_EQ(orderOf(order), "s0 t2 t3 t2 s1 ");
    EXPECT_EQ(order[1].tile, (ForegroundTile{1, 1, 2, 1}));
    EXPECT_EQ(order[2].tile, (ForegroundTile{1, 1, 3, 2}));
    EXPECT_EQ(order[3].tile, (ForegroundTile{3, 1, 2, 3}));

    // Nothing drawn before a raised tile in its cell: the tile is not drawn.
    EXPECT_EQ(orderOf(buildDrawOrder(level, {{4 * 300, 400, 200, 420, 220}}, 0, 0, 640, 320)), "s0 ");
    // A tile number past the tables ends the cell's walk.
    place(level, 2, 1, 1, 99);
    EXPECT_EQ(orderOf(buildDrawOrder(level, {sprites[0]}, 0, 0, 640, 320)), "s0 t2 ");
}

TEST(DrawOrder, OccludingTileOverAPoint) {
    Level level = makeLevel({-1, 1, 3});
    place(level, 0, 2, 2, 1);
    place(level, 2, 2, 2, 2); // height 1: never occludes
    place(level, 3, 2, 2, 3);
    const auto found = findOccludingForegroundTile(level, 130.0f, 70.0f);
    EXPECT_TRUE(found.first);
    EXPECT_EQ(found.second, 2u);
    // Bit 0 of a tile's flags spares cells with base ground only.
    EXPECT_FALSE(findOccludingForegroundTile(level, 130.0f, 70.0f, {0, 0, 1}).first);
    place(level, 0, 2, 2, 0);
    EXPECT_TRUE(findOccludingForegroundTile(level, 130.0f, 70.0f, {0, 0, 1}).first);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{640.0f, 10.0f}, {10.0f, 320.0f}, {-1.0f, 10.0f},
                                                                   {nan, 10.0f}, {10.0f, INFINITY}}) {
        EXPECT_FALSE(findOccludingForegroundTile(level, x, y).first) << x << ", " << y;
    }
}

TEST(DrawOrder, InterpolatesBetweenTicks) {
    using P = std::pair<float, float>;
    EXPECT_EQ(interpolatePosition({0, 0}, {40, 30}, 0.5f), (P{20, 15}));
    EXPECT_EQ(interpolatePosition({0, 0}, {100, 0}, 0.25f), (P{100, 0}));
    EXPECT_EQ(interpolatePosition({0, 0}, {40, 30}, 1.7f), (P{40, 30}));
    EXPECT_EQ(interpolatePosition({0, 0}, {40, 30}, -1.0f), (P{0, 0}));
    EXPECT_TRUE(std::isnan(interpolatePosition({0, 0}, {40, 30}, NAN).first));
}

} // namespace
} // namespace kavel
