/*
 * Tests loadTerrainMetadata, which turns placement bytes and an object-list text into cell flags,
 * wall masks, collision edges, terrain boxes and search trees on a Level, and terrainKindFromPath,
 * which reads a terrain kind out of a file path. The wall cases build a LevelDescription,
 * serialise it with the level writer and load the bytes back, so a change to either writer or
 * loader can fail here. The text and record checks use hand-written or altered input instead. A
 * level's width and height must be set before a load, because the placement header is checked
 * against them.
 */
#include "content/level.h"

#include "writers/level_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace kavel {
namespace {

// Box coordinates below are written as multiples of this step, so the expectations follow the
// constant if it changes. One side of a terrain diamond is 2h long: the diamond at (2,2) fills 6h
// to 8h by 0 to 2h.
constexpr float h = kNavigationHalfStep;

// Pairs the filled level with the loader's result, which starts as false, so a caller has to
// assert ok before relying on anything in level.
struct Loaded {
    Level level;
    bool ok = false;
};

// Writes both inputs from one description and loads them into a fresh level of the same size.
// Failure is returned in ok rather than asserted, so the caller decides whether to stop.
Loaded load(const LevelDescription& description) {
    Loaded out;
    out.level.width = description.width;
    out.level.height = description.height;
    out.ok = loadTerrainMetadata(writePlacements(description), writeTerrainText(description), out.level);
    return out;
}

// Loads hand-written text against a 4 by 4 map. With objects at 0 there are no placements, so the
// result depends on the text alone; a count of n puts objects 1 to n on cell (0,0), which also
// makes the loader check those numbers against the text's object list.
bool loadText(const std::string& text, int32_t objects = 0) {
    LevelDescription d = makeLevelDescription(4, 4);
    for (int32_t i = 1; i <= objects; ++i) {
        placeObject(d, 0, 0, static_cast<uint16_t>(i));
    }
    Level level;
    level.width = 4;
    level.height = 4;
    const ByteVector bytes(text.begin(), text.end());
    return loadTerrainMetadata(writePlacements(d), bytes, level);
}

// Cells are stored row by row: on an 8-wide map (2,3) is at 3 * 8 + 2 = 26. Nothing checks the
// range, so call this only after a successful load and with a cell on the map.
uint16_t maskAt(const Level& level, int32_t c, int32_t r) {
    return level.cellEdgeMasks[static_cast<size_t>(r * level.width + c)];
}

// A wall that has not merged is a box without thickness, with minX == maxX or minY == maxY, so
// both corners are compared to tell the four sides apart. A failure here does not stop the test,
// and it is reported at these lines rather than at the caller's.
void expectBox(const TerrainBox& box, float minX, float minY, float maxX, float maxY, int32_t c, int32_t r,
               int32_t code) {
    EXPECT_FLOAT_EQ(box.minX, minX);
    EXPECT_FLOAT_EQ(box.minY, minY);
    EXPECT_FLOAT_EQ(box.maxX, maxX);
    EXPECT_FLOAT_EQ(box.maxY, maxY);
    EXPECT_EQ(box.column, c);
    EXPECT_EQ(box.row, r);
    EXPECT_EQ(box.edgeCode, code);
}

// Fixes the cell and wall numbering that the later tests build on. The diamond placed at (2,2)
// spans pixels 128 to 256 by 96 to 160, so its sides cross four cells of 64 by 32 pixels: (2,3),
// (3,3), (2,4) and (3,4).
TEST(TerrainMetadata, OneGroundDiamondGivesFourWalls) {
    LevelDescription d = makeLevelDescription(8, 8);
    placeTerrain(d, 2, 2, "GROUND");
    Loaded l = load(d);
    ASSERT_TRUE(l.ok);
    const Level& level = l.level;
    EXPECT_TRUE(level.hasTerrainMetadata);
    // The pixel size counts steps between cells, not cells: 8 columns give 7 steps of 64, which is
    // 448, and 8 rows give 7 steps of 32, which is 224.
    EXPECT_EQ(level.pixelWidth, 64 * 7);
    EXPECT_EQ(level.pixelHeight, 32 * 7);
    EXPECT_EQ(level.cellFlags[2 * 8 + 2], kTerrainFlagGround);
    // Each mask is a run of four bits in a ring of eight. Going clockwise through (2,3), (3,3),
    // (3,4) and (2,4), the run moves up two places each time: 0x1E, 0x78, 0xE1, 0x87.
    EXPECT_EQ(maskAt(level, 2, 3), 0x1E);
    EXPECT_EQ(maskAt(level, 3, 3), 0x78);
    EXPECT_EQ(maskAt(level, 2, 4), 0x87);
    EXPECT_EQ(maskAt(level, 3, 4), 0xE1);

    // Walls row by row, then the boxes reversed.
    ASSERT_EQ(level.collisionEdges.size(), 4u);
    // In these walls x0, y0 is the upper end of the line and x1, y1 the lower end, in pixels.
    const CollisionEdge expected[] = {
        {192, 96, 128, 128, false}, // (2,3) rising diagonal
        {192, 96, 256, 128, false}, // (3,3) falling diagonal
        {128, 128, 192, 160, false},
        {256, 128, 192, 160, false},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(level.collisionEdges[i].x0, expected[i].x0) << i;
        EXPECT_EQ(level.collisionEdges[i].y0, expected[i].y0) << i;
        EXPECT_EQ(level.collisionEdges[i].x1, expected[i].x1) << i;
        EXPECT_EQ(level.collisionEdges[i].y1, expected[i].y1) << i;
    }
    // Box i belongs to the same cell as edge 3 - i, because only the boxes are reversed.
    ASSERT_EQ(level.terrainBoxes.size(), 4u);
    // Grid point (2,2) is the square [4h, 6h] x [-h, h]; its four sides.
    expectBox(level.terrainBoxes[3], 6 * h, 0, 6 * h, 2 * h, 2, 3, kWallCodeUpperLeft);
    expectBox(level.terrainBoxes[2], 6 * h, 0, 8 * h, 0, 3, 3, kWallCodeUpperRight);
    expectBox(level.terrainBoxes[1], 6 * h, 2 * h, 8 * h, 2 * h, 2, 4, kWallCodeLowerLeft);
    expectBox(level.terrainBoxes[0], 8 * h, 0, 8 * h, 2 * h, 3, 4, kWallCodeLowerRight);
    // The sides of one diamond also meet at right angles, yet none of them merges; the next test
    // has the arrangement that does.
    for (const TerrainBox& box : level.terrainBoxes) {
        EXPECT_FALSE(box.solid);
        EXPECT_FALSE(box.absorbed);
        EXPECT_FALSE(box.water);
    }
    // With nothing absorbed, the order lists hold every index. Four entries fit in a single tree
    // node, whose bounds enclose them all and whose next is 1, the size of the tree.
    EXPECT_EQ(level.terrainBoxOrder, (std::vector<uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(level.collisionEdgeOrder, (std::vector<uint64_t>{0, 1, 2, 3}));
    ASSERT_EQ(level.terrainBoxTree.size(), 1u);
    EXPECT_EQ(level.terrainBoxTree[0].next, 1u);
    EXPECT_FLOAT_EQ(level.terrainBoxTree[0].minX, 6 * h);
    EXPECT_FLOAT_EQ(level.terrainBoxTree[0].maxX, 8 * h);
    ASSERT_EQ(level.collisionEdgeTree.size(), 1u);
    EXPECT_EQ(level.collisionEdgeTree[0].minX, 128);
    EXPECT_EQ(level.collisionEdgeTree[0].maxY, 160);
}

TEST(TerrainMetadata, RightAngledWallsMergeIntoSolidSquares) {
    // Two diamonds stacked point to point: their left and right sides meet at right angles.
    LevelDescription d = makeLevelDescription(8, 10);
    // The two diamonds touch at pixel (192,160), which is (8h, 2h) in box units.
    placeTerrain(d, 2, 2, "GROUND");
    placeTerrain(d, 2, 4, "GROUND");
    Loaded l = load(d);
    ASSERT_TRUE(l.ok);
    const std::vector<TerrainBox>& boxes = l.level.terrainBoxes;
    ASSERT_EQ(boxes.size(), 8u);
    // Appended (2,3) (3,3) (2,4) (3,4) (2,5) (3,5) (2,6) (3,6), then reversed.
    const TerrainBox& lowerRight = boxes[4]; // (3,4) absorbed (3,5)
    const TerrainBox& upperLeft = boxes[3];  // (2,5) absorbed (2,4)
    // A merged box is the bounds of its two walls: (2,5) runs along x = 8h from 2h to 4h and (2,4)
    // along y = 2h from 6h to 8h, so together they span 6h to 8h by 2h to 4h. It keeps the cell
    // and code of the wall that absorbed the other.
    expectBox(upperLeft, 6 * h, 2 * h, 8 * h, 4 * h, 2, 5, kWallCodeUpperLeft);
    EXPECT_TRUE(upperLeft.solid);
    expectBox(lowerRight, 8 * h, 0, 10 * h, 2 * h, 3, 4, kWallCodeLowerRight);
    EXPECT_TRUE(lowerRight.solid);
    EXPECT_TRUE(boxes[2].absorbed); // (3,5)
    EXPECT_TRUE(boxes[5].absorbed); // (2,4)
    int solid = 0;
    int absorbed = 0;
    for (const TerrainBox& box : boxes) {
        solid += box.solid;
        absorbed += box.absorbed;
    }
    EXPECT_EQ(solid, 2);
    EXPECT_EQ(absorbed, 2);
    // An absorbed box keeps its place in the vector, so indices do not shift. The order list is
    // what leaves it out, here 2 and 5.
    EXPECT_EQ(l.level.terrainBoxOrder, (std::vector<uint64_t>{0, 1, 3, 4, 6, 7}));
    EXPECT_EQ(l.level.collisionEdges.size(), 8u); // edges are never merged
}

TEST(TerrainMetadata, WaterBeyondAWallMakesAWaterWallAndWaterWallsDoNotMerge) {
    // The second kind is the control: it lies on the same cell but is not water, which shows that
    // the flag comes from the kind and not from just any neighbour.
    for (const char* beyond : {"WATER", "HALF-GROUND"}) {
        LevelDescription d = makeLevelDescription(8, 8);
        placeTerrain(d, 2, 2, "GROUND");
        placeTerrain(d, 1, 3, beyond); // its upper-right quadrant is the far half of cell (2,4)
        Loaded l = load(d);
        ASSERT_TRUE(l.ok) << beyond;
        const bool water = std::string(beyond) == "WATER";
        bool found = false;
        // The box is looked up by its cell, since the second placement may change how many walls
        // come before it. Without found, a loop that matched nothing would pass unnoticed.
        for (const TerrainBox& box : l.level.terrainBoxes) {
            if (box.column == 2 && box.row == 4) {
                found = true;
                EXPECT_EQ(box.water, water) << beyond;
            }
        }
        EXPECT_TRUE(found) << beyond;
        EXPECT_EQ(l.level.collisionEdges[2].water, water) << beyond;
        EXPECT_EQ(maskAt(l.level, 2, 4) & kEdgeMaskWater, water ? kEdgeMaskWater : 0) << beyond;
    }
}

// The flags of both placements on a cell add up, while the walls depend on the combination. An
// obstacle clears the masks of all four cells; a half roof clears only the lower cells (2,4) and
// (3,4) and leaves the upper two as for plain ground.
TEST(TerrainMetadata, HigherSlotsRemoveGround) {
    {
        LevelDescription d = makeLevelDescription(8, 8);
        placeTerrain(d, 2, 2, "GROUND");
        placeTerrain(d, 2, 2, "OBSTACLE");
        Loaded l = load(d);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.level.cellFlags[2 * 8 + 2], kTerrainFlagGround | kTerrainFlagObstacle);
        EXPECT_EQ(maskAt(l.level, 2, 3), 0);
        EXPECT_EQ(maskAt(l.level, 3, 3), 0);
        EXPECT_EQ(maskAt(l.level, 2, 4), 0);
        EXPECT_EQ(maskAt(l.level, 3, 4), 0);
        // The obstacle's outline from the empty cells below and beside it.
        EXPECT_FALSE(l.level.collisionEdges.empty());
    }
    {
        LevelDescription d = makeLevelDescription(8, 8);
        placeTerrain(d, 2, 2, "GROUND");
        placeTerrain(d, 2, 2, "HALF-ROOF");
        Loaded l = load(d);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.level.cellFlags[2 * 8 + 2], kTerrainFlagGround | kTerrainFlagRoof);
        EXPECT_EQ(maskAt(l.level, 2, 3), 0x1E);
        EXPECT_EQ(maskAt(l.level, 3, 3), 0x78);
        EXPECT_EQ(maskAt(l.level, 2, 4), 0);
        EXPECT_EQ(maskAt(l.level, 3, 4), 0);
    }
}

TEST(TerrainMetadata, ObstacleAloneIsWalledFromBelow) {
    LevelDescription d = makeLevelDescription(8, 8);
    placeTerrain(d, 2, 2, "OBSTACLE");
    Loaded l = load(d);
    ASSERT_TRUE(l.ok);
    // Cases a (cell (2,3)), c (cell (2,4)), d (cell (3,3)), e (cell (3,4)).
    std::vector<std::pair<int32_t, int32_t>> cells;
    // Only the cells are compared, and after sorting, so the order of the boxes does not matter,
    // but a missing box or a second one on the same cell would fail.
    for (const TerrainBox& box : l.level.terrainBoxes) {
        cells.emplace_back(box.column, box.row);
    }
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}, {2, 4}, {3, 3}, {3, 4}}));
}

TEST(TerrainMetadata, EmptyPlacementsLoadWithNoWalls) {
    LevelDescription d = makeLevelDescription(6, 5);
    // The text must list at least one object even when nothing is placed, because TextCases shows
    // that an object count of 0 is refused. The flags and masks are still sized to the map, 6 * 5
    // = 30 cells.
    terrainObject(d, "GROUND");
    Loaded l = load(d);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.level.cellFlags, std::vector<uint8_t>(30, 0));
    EXPECT_EQ(l.level.cellEdgeMasks, std::vector<uint16_t>(30, 0));
    EXPECT_TRUE(l.level.terrainBoxes.empty());
    EXPECT_TRUE(l.level.collisionEdges.empty());
    EXPECT_TRUE(l.level.terrainBoxTree.empty());
    EXPECT_TRUE(l.level.collisionEdgeTree.empty());
}

TEST(TerrainMetadata, PlacementFileAndRecordChecks) {
    LevelDescription d = makeLevelDescription(8, 8);
    placeTerrain(d, 3, 5, "GROUND");
    const ByteVector text = writeTerrainText(d);
    const ByteVector good = writePlacements(d);
    // Every call uses one text that lists a single object, so a refusal comes from the placement
    // bytes or the map size. The level is new each time, so no call sees another's result.
    const auto accepts = [&](ByteVector placements, int32_t width = 8, int32_t height = 8) {
        Level level;
        level.width = width;
        level.height = height;
        return loadTerrainMetadata(placements, text, level);
    };
    EXPECT_TRUE(accepts(good));
    // One placement gives 10 bytes, and the length has to match exactly: 9, 11 and 3 bytes are all
    // refused.
    EXPECT_EQ(good.size(), 10u);
    EXPECT_FALSE(accepts(ByteVector(good.begin(), good.begin() + 9)));
    ByteVector longer = good;
    longer.push_back(0);
    EXPECT_FALSE(accepts(longer));
    EXPECT_FALSE(accepts(ByteVector(good.begin(), good.begin() + 3)));
    ByteVector wideHeader = good;
    // Stores 512 with the low byte first, as 0x00 0x02. That is one step of 64 more than the 448
    // an 8-wide map gives.
    wideHeader[0] = static_cast<uint8_t>(64 * 8);
    wideHeader[1] = static_cast<uint8_t>((64 * 8) >> 8);
    EXPECT_FALSE(accepts(wideHeader));
    EXPECT_FALSE(accepts(good, 9, 8)); // header no longer matches the map

    struct Case {
        uint16_t column;
        uint16_t row;
        uint16_t object;
        bool ok;
    };
    // Column and row must be below 8 and their sum even: (3,5) passes, but (3,4) fails on the sum
    // 7. Object numbers start at 1 and end at the count of listed objects, here 1, so 0 and 2 are
    // refused.
    const Case cases[] = {
        {3, 5, 1, true},  {3, 4, 1, false}, {0, 0, 1, true},  {8, 0, 1, false},
        {0, 8, 1, false}, {1, 1, 0, false}, {1, 1, 2, false}, {7, 7, 1, true},
    };
    for (const Case& c : cases) {
        LevelDescription one = d;
        // Replaces the whole placement list, so each file holds just the record under test.
        one.placements = {{c.column, c.row, c.object}};
        EXPECT_EQ(accepts(writePlacements(one)), c.ok) << c.column << "," << c.row << " object " << c.object;
    }
}

TEST(TerrainMetadata, MapSizeLimits) {
    // The limits are inclusive. They are also where the pixel size stops fitting in 16 bits: 64 *
    // 1023 is 65472 and 32 * 2047 is 65504, but one more column or row gives 65536.
    for (auto [width, height, ok] : {std::tuple{1024, 1, true}, std::tuple{1025, 1, false}, std::tuple{1, 2048, true},
                                     std::tuple{1, 2049, false}}) {
        LevelDescription d = makeLevelDescription(1, 1, 0);
        d.width = width;
        d.height = height;
        terrainObject(d, "GROUND");
        Level level;
        level.width = width;
        level.height = height;
        ByteVector placements = writePlacements(d);
        EXPECT_EQ(loadTerrainMetadata(placements, writeTerrainText(d), level), ok) << width << "x" << height;
    }
}

TEST(TerrainMetadata, TextCases) {
    // An empty GAF section, put first in many cases because an objects section without one before
    // it is refused.
    const std::string gaf0 = "# GAF files\n0\n";
    struct Case {
        std::string text;
        bool ok;
    };
    // An object line needs a number and a name. With an empty list, number 0 takes the kind from
    // the folder in the object's own path. Higher numbers pick from the GAF list, counted from 0:
    // with a path without a kind followed by a water path, number 1 is the water entry and loads;
    // swapped, it fails. An entry without a kind is accepted while no object uses it. A second
    // objects section needs a new GAF section before it.
    const Case cases[] = {
        {gaf0 + "# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\n", true},
        {gaf0 + "# Objects\n1\n0\n", false},
        {gaf0 + "# Objects\n1\n0    \n", false},
        {gaf0 + "# Objects\n1\n1 C:\\X\\GROUND\\A.BMP\n", false}, // GAF number 1 with an empty list
        {gaf0 + "# Objects\n1\n-1 C:\\X\\GROUND\\A.BMP\n", false},
        {gaf0 + "# Objects\n1\nx C:\\X\\GROUND\\A.BMP\n", false},
        {gaf0 + "# Objects\n1\n0 GROUND\\A.BMP\n", true},
        {gaf0 + "# Objects\n1\n0 A.BMP\n", false},
        {gaf0 + "# Objects\n1\n0 \\A.BMP\n", false},
        {gaf0 + "# Objects\n1\n0 c:/x/ground/a.bmp\n", true},
        {gaf0 + "# Objects\n1\n0 c:/x/Ground\\a.bmp\n", true},
        {gaf0 + "# Objects\n1\n0 C:\\X\\GROUNDS\\A.BMP\n", false},
        {"comment before\n \t# GAF files\n\t1\n C:\\X\\WATER\\W.GAF\n  # Objects\n1\n0 C:\\X\\ROOF+\\A.BMP\n", true},
        {"# GAF files\n2\nC:\\X\\NONE.GAF\nC:\\X\\WATER\\W.GAF\n# Objects\n1\n1 WAVES\n", true},
        {"# GAF files\n2\nC:\\X\\WATER\\W.GAF\nC:\\X\\NONE.GAF\n# Objects\n1\n1 WAVES\n", false}, // entry 1 has no kind
        {gaf0 + "# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\nextra\nlines\n", true},
        {gaf0 + "# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\n# Objects\n0\n", false},
        {gaf0 + "# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\n# GAF files\n0\n# Objects\n1\n0 C:\\X\\WATER\\A\n", true},
        {"# GAF files\n1\n# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\n", false}, // GAF section not complete
        {"# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\n", false},
        {gaf0 + "# Objects\n0\n", false},
        {gaf0 + "# Objects\n2\n0 C:\\X\\GROUND\\A.BMP\n", false},
        {gaf0, false},
        {"", false},
        {"# GAF files\n-1\n# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\n", false},
        {"# GAF files\nzero\n# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\n", false},
        {"# GAF files\n4097\n", false},
        {"# GAF files\n0\t\n# Objects\n1\n0 C:\\X\\GROUND\\A.BMP\n", false}, // a trailing tab stays on the count line
        {"# GAF files\r\n0\r\n# Objects\r\n1\r\n0 C:\\X\\GROUND\\A.BMP  \r\n", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loadText(c.text), c.ok) << c.text;
    }
    // 4096 entries are accepted, against the 4097 refused above. Number 4095 reaches the last one,
    // and the name A has no folder, so the kind can only come from the list.
    std::string many = "# GAF files\n4096\n";
    for (int i = 0; i < 4096; ++i) {
        many += "C:\\X\\GROUND\\G" + std::to_string(i) + ".GAF\n";
    }
    EXPECT_TRUE(loadText(many + "# Objects\n1\n4095 A\n", 1));
}

// The two loads differ only in the crlf setting, so any difference comes from the line ends. Edges
// are compared by count alone; the flags and masks are compared in full.
TEST(TerrainMetadata, CrLfTextLoadsLikeLf) {
    LevelDescription d = makeLevelDescription(8, 8);
    placeTerrain(d, 2, 2, "GROUND");
    placeTerrain(d, 4, 2, "WATER");
    Loaded lf = load(d);
    d.crlf = true;
    Loaded crlf = load(d);
    ASSERT_TRUE(lf.ok);
    ASSERT_TRUE(crlf.ok);
    EXPECT_EQ(lf.level.cellFlags, crlf.level.cellFlags);
    EXPECT_EQ(lf.level.cellEdgeMasks, crlf.level.cellEdgeMasks);
    EXPECT_EQ(lf.level.collisionEdges.size(), crlf.level.collisionEdges.size());
}

TEST(TerrainMetadata, FailureLeavesTheLevelAlone) {
    LevelDescription d = makeLevelDescription(8, 8);
    placeTerrain(d, 2, 2, "GROUND");
    Loaded l = load(d);
    ASSERT_TRUE(l.ok);
    LevelDescription bad = d;
    // The first record stays valid and the added one breaks the rule that column plus row is even,
    // so the failure comes after good input. The level must still hold the first load's results,
    // not a mix.
    bad.placements.push_back({3, 4, 1});
    EXPECT_FALSE(loadTerrainMetadata(writePlacements(bad), writeTerrainText(bad), l.level));
    EXPECT_EQ(l.level.collisionEdges.size(), 4u);
    EXPECT_EQ(l.level.collisionEdgeTree.size(), 1u);
    EXPECT_EQ(l.level.pixelWidth, 448);
}

TEST(TerrainMetadata, KindFromPath) {
    struct Case {
        const char* path;
        int32_t kind;
    };
    // The kind is the name of the folder directly above the last path part, matched without regard
    // to case and with either slash. A trailing slash leaves an empty last part, so GROUND still
    // counts; in x/ROOF+/y/g the folder is y, so there is no kind.
    const Case cases[] = {
        {"C:\\DATA\\BITMAP\\GROUND\\G.BMP", kTerrainGround},
        {"GROUND\\G.BMP", kTerrainGround},
        {"ground/g.bmp", kTerrainGround},
        {"x/Ground+LeftWall/g", kTerrainGroundLeftWall},
        {"x/HALF-ROOF/g", kTerrainHalfRoof},
        {"x/ROOF+/g", kTerrainRoofPlus},
        {"x/WALLCORNER/g", kTerrainWallCorner},
        {"x/BRIDGE/g", kTerrainBridge},
        {"G.BMP", kTerrainNone},
        {"\\G.BMP", kTerrainNone},
        {"GROUND\\", kTerrainGround},
        {"x/GROUND/", kTerrainGround},
        {"x/ROOF+/y/g", kTerrainNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terrainKindFromPath(c.path), c.kind) << c.path;
    }
}

} // namespace
} // namespace kavel
