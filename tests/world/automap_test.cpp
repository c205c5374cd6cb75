/*
 * Checks the automap from its readings to its picture: the speedometer number, the category and
 * place of object markers, the cache of categories, and the raster drawn from level tiles. Marker
 * tests build small objects with a property list, since the category is read from that list.
 * Raster tests build tiny levels of solid tiles and compare single pixels, mostly next to cell
 * borders where rounding mistakes would show.
 */
#include "world/gameplay/automap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kavel {
namespace {

// The reading is the speed times 100 without its fraction, cut to the last three digits and
// keeping the sign: 12.345 gives 1234 and then 234, 999.5 gives 99950 and then 950. 1500 reads
// 900, just as 999 does by that sum, and NaN or infinity read 0.
TEST(SpeedometerTest, Readings) {
    const std::pair<float, int32_t> cases[] = {{12.345f, 234}, {0.999f, 99},  {-2.5f, -250}, {1500.0f, 900},
                                               {-1500.0f, -900}, {NAN, 0},   {INFINITY, 0},  {999.5f, 950}};
    for (const auto& [speed, reading] : cases) {
        EXPECT_EQ(speedometerReading(speed), reading) << speed;
    }
}

// Each call makes a new property list, so two objects with equal contents still have different
// lists, which the cache test relies on. An empty subType leaves the assignment out altogether.
ContentObject object(const std::string& subType, float x, float y, std::vector<TextNode> extra = {}) {
    ContentObject o;
    o.position = {x, y};
    auto list = std::make_shared<TextNodeList>();
    if (!subType.empty()) {
        TextNode node;
        node.kind = TextNode::kAssignment;
        node.name = "Sub-type";
        node.values = {subType};
        list->push_back(node);
    }
    for (TextNode& node : extra) {
        list->push_back(std::move(node));
    }
    o.properties = list;
    return o;
}

TextNode keyBlock() {
    TextNode node;
    node.kind = TextNode::kBlock;
    node.name = "TYPE";
    node.words = {"Key"};
    return node;
}

// An item is hidden on its own and becomes a key marker through its key block. An object without a
// sub-type is hidden as well.
TEST(AutomapMarkerTest, Categories) {
    EXPECT_EQ(automapCategory(object("lift", 0, 0)).category, kMarkerLift);
    EXPECT_EQ(automapCategory(object("item", 0, 0, {keyBlock()})).category, kMarkerKey);
    EXPECT_TRUE(automapCategory(object("item", 0, 0, {keyBlock()})).valid);
    for (const char* hidden : {"item", "ammo", "fx", "gate", "thing", ""}) {
        EXPECT_FALSE(automapCategory(object(hidden, 0, 0)).valid) << hidden;
    }
    const AutomapCategory tank = automapCategory(object("tank", 0, 0));
    EXPECT_TRUE(tank.valid);
    EXPECT_EQ(tank.category, kMarkerOther);
}

// One map pixel stands for 32 level pixels with the fraction dropped: 31 to the left is 0 columns,
// and 100 down is 3 rows, from 341 to 344.
TEST(AutomapMarkerTest, PlacesAndLimits) {
    const ContentPosition player{1000.0f, 1000.0f};
    const AutomapMarker left = automapMarker(object("tank", 969.0f, 1000.0f), true, false, player, 400, nullptr);
    ASSERT_TRUE(left.valid);
    EXPECT_EQ(left.x, 72); // 31 pixels left shares the player's column
    EXPECT_EQ(left.y, 341);
    const AutomapMarker below = automapMarker(object("tank", 1000.0f, 1100.0f), true, false, player, 400, nullptr);
    EXPECT_EQ(below.y, 344);

    // The range ends just short of 960 pixels sideways: exactly 960 is out and 959.9 is in.
    EXPECT_FALSE(automapMarker(object("tank", 1960.0f, 1000.0f), true, false, player, 400, nullptr).valid);
    EXPECT_TRUE(automapMarker(object("tank", 1959.9f, 1000.0f), true, false, player, 400, nullptr).valid);
    EXPECT_FALSE(automapMarker(object("tank", 1000.0f, 1000.0f), false, false, player, 400, nullptr).valid);
    ContentObject invisible = object("tank", 1000.0f, 1000.0f);
    invisible.flags.invisible = true;
    EXPECT_FALSE(automapMarker(invisible, true, false, player, 400, nullptr).valid);
    // The object has no sub-type and would otherwise be hidden, but with the second flag set it
    // gets the player's marker.
    const AutomapMarker self = automapMarker(object("", 1000.0f, 1000.0f), true, true, player, 400, nullptr);
    EXPECT_TRUE(self.valid);
    EXPECT_EQ(self.category, kMarkerPlayer);
}

TEST(AutomapMarkerTest, CacheFollowsThePropertyListAndBodyPath) {
    AutomapCategoryCache cache;
    ContentObject lift = object("lift", 0, 0);
    EXPECT_EQ(cachedAutomapCategory(cache, lift).category, kMarkerLift);
    EXPECT_TRUE(cache.filled);
    // The same list: the cached answer stands even if the list changed underneath.
    (*lift.properties)[0].values = {"tank"};
    EXPECT_EQ(cachedAutomapCategory(cache, lift).category, kMarkerLift);
    // A new body path makes the entry stale. The list is then read again, and only now does the
    // earlier change to "tank" show.
    lift.body.path = "OBJECT/OTHER.GAF";
    EXPECT_EQ(cachedAutomapCategory(cache, lift).category, kMarkerOther);
    const ContentObject other = object("lift", 0, 0);
    EXPECT_EQ(cachedAutomapCategory(cache, other).category, kMarkerLift);
}

// The arguments are position, source size and target size. The ends map onto each other, so 235 of
// 236 gives 31 of 32, and positions outside are clamped. A target of size 1 has no span to divide
// by and gives 0.
TEST(AutomapRasterTest, ScaleSampleIndex) {
    EXPECT_EQ(scaleSampleIndex(5, 32, 1), 0);
    EXPECT_EQ(scaleSampleIndex(0, 32, 236), 0);
    EXPECT_EQ(scaleSampleIndex(235, 32, 236), 31);
    EXPECT_EQ(scaleSampleIndex(1000, 32, 236), 31);
    EXPECT_EQ(scaleSampleIndex(-5, 32, 236), 0);
}

LevelTile solidTile(uint16_t colour, uint16_t corner) {
    LevelTile tile;
    tile.width = 64;
    tile.height = 32;
    tile.pixels.assign(64 * 32, colour);
    tile.pixels[0] = corner;
    return tile;
}

TEST(AutomapRasterTest, TwoByTwoCellsCoverTheImage) {
    Level level;
    level.width = 2;
    level.height = 2;
    // Layer entries count tiles from 1 and 0 means no tile, so entry 2 is the blue tile with the
    // key-coloured corner.
    level.tiles = {solidTile(0x7FFF, 0x7FFF), solidTile(0x001F, kTileKeyColor), solidTile(0x0000, 0x0000)};
    // Layer 0: white, blue / black, empty; layer 1 draws blue over cell 0 except its key-coloured corner.
    level.layers = {{1, 2, 3, 0}, {2, 0, 0, 0}};
    const RgbaImage image = buildAutomapRaster(level, 640, 480);
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    auto pixel = [&image](int x, int y) {
        const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{255, 255, 255, 255})); // the lower layer shows through the key
    // In this image the left column ends at x 316 and the right one begins at 317, while the upper
    // row ends at y 235. The checks sit on both sides of these borders.
    EXPECT_EQ(pixel(316, 235), (std::array<int, 4>{0, 8, 255, 255}));  // blue, tinted green
    EXPECT_EQ(pixel(317, 0), (std::array<int, 4>{0, 0, 0, 0})); // its key-coloured corner
    EXPECT_EQ(pixel(330, 10), (std::array<int, 4>{0, 8, 255, 255}));
    EXPECT_EQ(pixel(639, 235), (std::array<int, 4>{0, 8, 255, 255}));
    EXPECT_EQ(pixel(0, 236), (std::array<int, 4>{0, 0, 0, 0})); // black is transparent
    EXPECT_EQ(pixel(639, 479), (std::array<int, 4>{0, 0, 0, 0})); // nothing drawn
    EXPECT_EQ(pixel(316, 236)[3], 0);
}

TEST(AutomapRasterTest, EmptyForBadSizesAndLevels) {
    Level level;
    level.width = 2;
    level.height = 2;
    level.layers = {{1, 1, 1, 1}};
    level.tiles = {solidTile(0x7FFF, 0x7FFF)};
    // Width and height must each lie between 1 and 4096, so both values just outside are tried for
    // each.
    for (auto [w, h] : {std::pair{0, 10}, {4097, 10}, {10, 0}, {10, 4097}}) {
        EXPECT_EQ(buildAutomapRaster(level, w, h).pixels.size(), 0u);
    }
    EXPECT_EQ(buildAutomapRaster(level, 4096, 1).width, 4096u);
    level.cellWidth = 0;
    EXPECT_EQ(buildAutomapRaster(level, 64, 64).width, 0u);
    Level noTiles;
    noTiles.width = 2;
    noTiles.height = 2;
    // Both entries point at tiles that do not exist. The image still gets its full size, but
    // nothing is drawn.
    noTiles.layers = {{1, 5, 0, 0}};
    const RgbaImage blank = buildAutomapRaster(noTiles, 8, 8);
    EXPECT_EQ(blank.width, 8u);
    // Starts at 3 and steps by 4 to visit the alpha byte of each RGBA pixel.
    for (size_t i = 3; i < blank.pixels.size(); i += 4) {
        EXPECT_EQ(blank.pixels[i], 0);
    }
}

} // namespace
} // namespace kavel
