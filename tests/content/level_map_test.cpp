/*
 * Writes level maps from a description or from separately editable parts and checks what
 * loadLevelMap reads, tolerates and refuses. smallLevel gives the common input, and levelMapParts
 * splits it into streams so that a case can change one of them before writeLevelMap builds the
 * file. Tile info and tile pictures are in block streams 0 and 1, the map header and the cell
 * layers in map streams 0 and 2. Fields of a Level that the map does not supply, such as the cell
 * size, keep their defaults.
 */
#include "content/level.h"

#include "writers/byte_writer.h"
#include "writers/level_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavel {
namespace {

LevelDescription smallLevel() {
    LevelDescription level = makeLevelDescription(5, 4, 3);
    level.tiles[0].infoWord = 11;
    level.tiles[1].infoWord = -7;
    level.tiles[2].bitmapWord = 0x12345678;
    // 64 × 31 + 63 = 2047 is the last pixel of a 64x32 tile, so a picture cut short or shifted
    // would lose it.
    level.tiles[1].pixels[64 * 31 + 63] = 0x7C1F;
    for (size_t layer = 0; layer < level.layers.size(); ++layer) {
        for (size_t i = 0; i < level.layers[layer].size(); ++i) {
            // A layer has 5 × 4 = 20 cells, so layer 2 holds 200 to 219 and no value occurs twice;
            // a swapped layer or a shifted cell shows.
            level.layers[layer][i] = static_cast<uint32_t>(layer * 100 + i);
        }
    }
    return level;
}

TEST(LevelMap, GeneratedMapLoadsCompletely) {
    const LevelDescription description = smallLevel();
    Level level;
    ASSERT_TRUE(loadLevelMap(writeLevelMap(description), level));
    EXPECT_EQ(level.width, 5);
    EXPECT_EQ(level.height, 4);
    EXPECT_EQ(level.layerCount, 3);
    ASSERT_EQ(level.tiles.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(level.tiles[i].width, 64);
        EXPECT_EQ(level.tiles[i].height, 32);
        EXPECT_EQ(level.tiles[i].keyColor, 0x7C1F);
        EXPECT_EQ(level.tiles[i].pixels, description.tiles[i].pixels);
    }
    EXPECT_EQ(level.tileInfoWords, (std::vector<int32_t>{11, -7, 0}));
    EXPECT_EQ(level.tileBitmapWords, (std::vector<int32_t>{0, 0, 0x12345678}));
    EXPECT_EQ(level.layers, description.layers);
    // Untouched by the map reader.
    EXPECT_EQ(level.cellWidth, 64);
    EXPECT_EQ(level.pixelWidth, 0);
    EXPECT_FALSE(level.hasTerrainMetadata);
}

TEST(LevelMap, CellValuesBeyondTheTilesAreKeptAndReadAsNoTile) {
    LevelDescription description = makeLevelDescription(3, 2, 1);
    // Cell values count tiles from 1, with 0 for an empty cell: value 3 gives tiles[2], and 4 is
    // past the three tiles. Such values are kept as stored, and it is tileAt that turns them into
    // no tile.
    setCell(description, 0, 0, 0, 3);
    setCell(description, 0, 1, 0, 4);
    setCell(description, 0, 2, 1, 0xFFFFFFFF);
    Level level;
    ASSERT_TRUE(loadLevelMap(writeLevelMap(description), level));
    EXPECT_EQ(level.cellValue(0, 1, 0), 4u);
    EXPECT_EQ(level.cellValue(0, 2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(level.tileAt(0, 0, 0), &level.tiles[2]);
    EXPECT_EQ(level.tileAt(0, 1, 0), nullptr);
    EXPECT_EQ(level.tileAt(0, 2, 1), nullptr);
    EXPECT_EQ(level.tileAt(0, 1, 1), nullptr); // empty cell
    EXPECT_EQ(level.cellValue(1, 0, 0), 0u);   // no such layer
    EXPECT_EQ(level.cellValue(0, 3, 0), 0u);
    EXPECT_EQ(level.cellValue(0, -1, 0), 0u);
}

ByteVector i32Bytes(int32_t v) {
    ByteWriter w;
    w.i32(v);
    return w.bytes;
}

TEST(LevelMap, AcceptedVariations) {
    struct Case {
        const char* name;
        std::function<void(LevelMapParts&)> change;
    };
    // A tile block is 68 + 64 × 32 × 2 = 4164 bytes, and surplus bytes after the blocks or the
    // layers are ignored. Sixteen is the largest layer count accepted; the layer stream grows to
    // 16 × 5 × 4 × 4 = 1280 bytes to match it.
    const Case cases[] = {
        {"16 layers",
         [](LevelMapParts& p) {
             p.mapStreams[0].bytes = mapHeader(16, 5, 4);
             p.mapStreams[2].bytes.resize(16 * 5 * 4 * 4);
         }},
        {"longer tile block entry", [](LevelMapParts& p) { p.blockStreams[1].bytes.resize(3 * 4164 + 100, 7); }},
        {"short tile info entry", [](LevelMapParts& p) { p.blockStreams[0].bytes.resize(16 + 15); }},
        {"longer layer entry",
         [](LevelMapParts& p) { p.mapStreams[2].bytes.resize(p.mapStreams[2].bytes.size() + 9); }},
    };
    for (const Case& c : cases) {
        LevelMapParts parts = levelMapParts(smallLevel());
        c.change(parts);
        Level level;
        EXPECT_TRUE(loadLevelMap(writeLevelMap(parts), level)) << c.name;
    }
    LevelMapParts parts = levelMapParts(smallLevel());
    parts.blockStreams[0].bytes.resize(16 + 15);
    Level level;
    ASSERT_TRUE(loadLevelMap(writeLevelMap(parts), level));
    // 31 bytes hold one whole 16-byte info record and 15 bytes of the next. The partial one is not
    // used, so tile 1 reads 0 and not −7.
    EXPECT_EQ(level.tileInfoWords, (std::vector<int32_t>{11, 0, 0}));
}

TEST(LevelMap, Rejections) {
    struct Case {
        const char* name;
        std::function<void(LevelMapParts&)> change;
    };
    // The 17 layers come with a stream of matching size, so the count alone causes the refusal.
    // 4164 + 36 is in the height field of the second tile, and 32 in the width field of the first.
    // 16 × 0x10000 × 0x4000 is 2^34 cells, which would wrap to 0 in 32 bits and make any stream
    // look long enough.
    const Case cases[] = {
        {"tile count 0", [](LevelMapParts& p) { p.tileCount = 0; }},
        {"tile count 100001", [](LevelMapParts& p) { p.tileCount = 100001; }},
        {"tile count above the blocks", [](LevelMapParts& p) { p.tileCount = 4; }},
        {"no HEAD/BLK_", [](LevelMapParts& p) { p.withHeadBlocks = false; }},
        {"tile height 33", [](LevelMapParts& p) { p.blockStreams[1].bytes[4164 + 36] = 33; }},
        {"tile width 65", [](LevelMapParts& p) { p.blockStreams[1].bytes[32] = 65; }},
        {"bad magic", [](LevelMapParts& p) { p.blockStreams[1].bytes[2 * 4164] = 'X'; }},
        {"one block stream", [](LevelMapParts& p) { p.blockStreams.resize(1); }},
        {"no MAP_", [](LevelMapParts& p) { p.withMap = false; }},
        {"0 layers", [](LevelMapParts& p) { p.mapStreams[0].bytes = mapHeader(0, 5, 4); }},
        {"17 layers",
         [](LevelMapParts& p) {
             p.mapStreams[0].bytes = mapHeader(17, 5, 4);
             p.mapStreams[2].bytes.resize(17 * 5 * 4 * 4);
         }},
        {"width 0", [](LevelMapParts& p) { p.mapStreams[0].bytes = mapHeader(3, 0, 4); }},
        {"width -1", [](LevelMapParts& p) { p.mapStreams[0].bytes = mapHeader(3, -1, 4); }},
        {"height 0", [](LevelMapParts& p) { p.mapStreams[0].bytes = mapHeader(3, 5, 0); }},
        {"header of 19 bytes", [](LevelMapParts& p) { p.mapStreams[0].bytes.resize(19); }},
        {"layer entry one byte short", [](LevelMapParts& p) { p.mapStreams[2].bytes.pop_back(); }},
        {"second and fourth map streams empty",
         [](LevelMapParts& p) {
             p.mapStreams[1].bytes.clear();
             p.mapStreams.push_back({});
         }},
        // L x W x H x 4 would wrap 64 bits: the check must not multiply it out.
        {"sizes that wrap", [](LevelMapParts& p) { p.mapStreams[0].bytes = mapHeader(16, 0x7FFFFFFF, 0x7FFFFFFF); }},
        {"cells that wrap 32 bits", [](LevelMapParts& p) { p.mapStreams[0].bytes = mapHeader(16, 0x10000, 0x4000); }},
    };
    for (const Case& c : cases) {
        LevelMapParts parts = levelMapParts(smallLevel());
        c.change(parts);
        Level level;
        EXPECT_FALSE(loadLevelMap(writeLevelMap(parts), level)) << c.name;
    }
}

TEST(LevelMap, MalformedFiles) {
    Level level;
    EXPECT_FALSE(loadLevelMap({}, level));
    ByteVector bytes = writeLevelMap(smallLevel());
    bytes.push_back(0);
    EXPECT_FALSE(loadLevelMap(bytes, level));

    // HEAD/BLK_ of 3 bytes.
    ChunkNode root;
    root.tag = "GOB_";
    ChunkNode head;
    head.tag = "HEAD";
    ChunkNode blocks;
    blocks.tag = "BLK_";
    blocks.data = {1, 0, 0};
    head.children.push_back(blocks);
    ChunkNode data;
    data.tag = "DATA";
    data.children.push_back(blocks);
    // The list copies both nodes, so the later change to HEAD/BLK_ leaves DATA/BLK_ with its 3
    // bytes, and the second check gets past the tile count to the table.
    root.children = {head, data};
    EXPECT_FALSE(loadLevelMap(writeChunkFile(root), level));
    // A table shorter than 96 bytes.
    root.children[0].children[0].data = i32Bytes(1);
    EXPECT_FALSE(loadLevelMap(writeChunkFile(root), level));
}

TEST(LevelMap, MoveKeepsEveryField) {
    Level loaded;
    ASSERT_TRUE(loadLevelMap(writeLevelMap(smallLevel()), loaded));
    Level moved;
    // The target starts as a default Level of width 80, so a width of 5 must have come from the
    // move.
    moved = std::move(loaded);
    EXPECT_EQ(moved.width, 5);
    EXPECT_EQ(moved.tiles.size(), 3u);
    EXPECT_EQ(moved.layers.size(), 3u);
}

TEST(LevelMap, DefaultLevel) {
    const Level level;
    EXPECT_EQ(level.cellWidth, 64);
    EXPECT_EQ(level.cellHeight, 32);
    EXPECT_EQ(level.width, 80);
    EXPECT_EQ(level.height, 130);
    EXPECT_EQ(level.layerCount, 6);
    EXPECT_TRUE(level.tiles.empty());
    const LevelTile tile;
    EXPECT_EQ(tile.width, 0);
    EXPECT_EQ(tile.keyColor, 0x7C1F);
}

} // namespace
} // namespace kavel
