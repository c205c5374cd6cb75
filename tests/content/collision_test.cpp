/*
 * Checks collision against wall edges: whether a straight move is clear, how far a circle can
 * travel, and where a level has ground. Distances to walls are measured in a scaled space, so a
 * radius covers fewer pixels vertically than horizontally. Levels are built by hand from a few
 * edges or loaded from generated descriptions with many. The edge tree is there to speed up the
 * search, so its structure is checked and its answers are compared with those of a level that has
 * the same edges and no tree. The tree has to be built after the last change to the edges.
 */
#include "content/level.h"

#include "writers/level_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kavel {
namespace {

// Scale factors from pixels to the space where radii are measured. The second is twice the first,
// which makes a 64 x 32 cell square there, about 50.6 on each side.
constexpr float kSX = 0.7905694150420949f;
constexpr float kSY = 1.5811388300841898f;

// A 10 x 10 cell level (640 x 320 pixels) with the given walls and their tree.
Level wallLevel(std::vector<CollisionEdge> edges) {
    // The metadata flag is set by hand because nothing is loaded; without it a level answers from
    // its ground tiles and ignores the walls. The tree is built last, from the final edges.
    Level level;
    level.width = 10;
    level.height = 10;
    level.hasTerrainMetadata = true;
    level.collisionEdges = std::move(edges);
    buildCollisionEdgeTree(level);
    return level;
}

const CollisionEdge kVertical{100, 0, 100, 200, false}; // x = 100, y 0..200

TEST(SegmentClear, RadiusSlackAndEndPoints) {
    const Level level = wallLevel({kVertical});
    const float r = 10.0f;
    // Approaching the wall head on: the gap may come to the radius less 1e-4.
    EXPECT_TRUE(level.isSegmentClear(50, 100, 100 - (r - 0.5e-4f) / kSX, 100, r));
    // A gap of r - 2e-4 is beyond the slack and blocks, while r - 0.5e-4 above is still within it.
    EXPECT_FALSE(level.isSegmentClear(50, 100, 100 - (r - 2e-4f) / kSX, 100, r));
    EXPECT_FALSE(level.isSegmentClear(50, 100, 150, 100, r)); // crossing
    EXPECT_TRUE(level.isSegmentClear(50, 100, 50, 100, r));   // no motion
    // Passing below the wall's end point: blocked within the radius, clear beyond it.
    EXPECT_FALSE(level.isSegmentClear(50, 200 + 5, 150, 200 + 5, r));
    // Below the end point the vertical scale counts: 5 pixels are 7.9 scaled units, inside the
    // radius of 10, and 7 pixels are 11.1, outside it.
    EXPECT_TRUE(level.isSegmentClear(50, 200 + 7, 150, 200 + 7, r));
}

TEST(SegmentClear, StartingInsideTheRadius) {
    const Level level = wallLevel({kVertical});
    const float r = 10.0f;
    // A circle that already overlaps a wall may leave it or move along it; just a move that brings
    // it closer is refused. Otherwise a body that starts slightly inside could not get free.
    const float x = 100 - 5 / kSX;                             // scaled distance 5
    EXPECT_TRUE(level.isSegmentClear(x, 100, x - 10, 100, r)); // away
    EXPECT_TRUE(level.isSegmentClear(x, 100, x, 150, r));      // along
    EXPECT_FALSE(level.isSegmentClear(x, 100, x + 1, 100, r)); // closer
}

TEST(SegmentClear, MapBordersAndBadInput) {
    const Level level = wallLevel({kVertical});
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The end point must satisfy 0 <= x < 640 and 0 <= y < 320, so 640 itself is refused and 639.9
    // is accepted.
    EXPECT_FALSE(level.isSegmentClear(300, 100, 640, 100, 1));
    EXPECT_TRUE(level.isSegmentClear(300, 100, 639.9f, 100, 1));
    EXPECT_FALSE(level.isSegmentClear(300, 100, 300, 320, 1));
    EXPECT_TRUE(level.isSegmentClear(50, 10, 0, 0, 1));        // end at 0 allowed
    EXPECT_TRUE(level.isSegmentClear(-50, 100, 50, 100, 1));   // start outside, only the end counts
    // This line crosses x = 100 at y = 175, within the wall's range of 0 to 200.
    EXPECT_FALSE(level.isSegmentClear(-50, 250, 150, 150, 1)); // and it is still tested
    EXPECT_FALSE(level.isSegmentClear(300, 100, -1, 100, 1));
    // A negative radius, a NaN coordinate and an infinite radius all count as not clear.
    EXPECT_FALSE(level.isSegmentClear(300, 100, 310, 100, -1));
    EXPECT_FALSE(level.isSegmentClear(nan, 100, 310, 100, 1));
    EXPECT_FALSE(level.isSegmentClear(300, 100, 310, 100, inf));
}

TEST(SegmentClear, WaterEdgesSkippedOnlyWhenAsked) {
    const Level level = wallLevel({{100, 0, 100, 200, true}});
    EXPECT_FALSE(level.isSegmentClear(50, 100, 150, 100, 1));
    EXPECT_TRUE(level.isSegmentClear(50, 100, 150, 100, 1, true));
}

TEST(SegmentClear, WithoutMetadataAnswersFromTheGround) {
    LevelDescription d = makeLevelDescription(4, 4);
    // Column 1, row 1 of layer 0 is the one tile in the map, covering x from 64 to 128 and y from
    // 32 to 64.
    setCell(d, 0, 1, 1, kFloorTile);
    Level level;
    ASSERT_TRUE(loadLevelMap(writeLevelMap(d), level));
    // The start has no ground under it and the move still counts as clear: here the end point
    // decides.
    EXPECT_TRUE(level.isSegmentClear(0, 0, 64 + 10, 32 + 10, 5));
    EXPECT_FALSE(level.isSegmentClear(64 + 10, 32 + 10, 10, 10, 5));
}

TEST(SegmentClear, NonFiniteEdgeFallsBackToTheLinearScan) {
    const float inf = std::numeric_limits<float>::infinity();
    const Level level = wallLevel({kVertical, {inf, 0, 0, 0, false}});
    // One infinite coordinate means that no tree is built for the level. The order stays the plain
    // sequence, and the finite wall still blocks through the scan of the edges.
    EXPECT_TRUE(level.collisionEdgeTree.empty());
    EXPECT_EQ(level.collisionEdgeOrder, (std::vector<uint64_t>{0, 1}));
    EXPECT_FALSE(level.isSegmentClear(50, 100, 150, 100, 1));
    EXPECT_TRUE(level.isSegmentClear(50, 250, 150, 250, 1));
}

// Structure of a pre-order box tree: leaves of at most 8 items, two children otherwise,
// bounds that are the union of the items, ranges covering the order vector.
void checkTree(const std::vector<BoxTreeNode>& tree, const std::vector<uint64_t>& order,
               const std::vector<CollisionEdge>& edges, size_t index, size_t& visited) {
    // The left child follows its parent directly, and next is the index after a node's whole
    // subtree, so left.next is the right child. With 20 items the root is 0, its left child 1 with
    // leaves 2 and 3, its right child 4 with leaves 5 and 6, and the root's next is 7.
    ASSERT_LT(index, tree.size());
    const BoxTreeNode& node = tree[index];
    // The caller compares this count with the tree size, which shows that no stored node is out of
    // reach.
    ++visited;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (uint64_t k = node.begin; k < node.end; ++k) {
        const CollisionEdge& e = edges[order[k]];
        minX = std::min({minX, e.x0, e.x1});
        maxX = std::max({maxX, e.x0, e.x1});
        minY = std::min({minY, e.y0, e.y1});
        maxY = std::max({maxY, e.y0, e.y1});
    }
    EXPECT_EQ(node.minX, minX);
    EXPECT_EQ(node.maxX, maxX);
    EXPECT_EQ(node.minY, minY);
    EXPECT_EQ(node.maxY, maxY);
    // A leaf has no subtree, so its next is simply the following node.
    if (node.end - node.begin <= 8) {
        EXPECT_EQ(node.next, index + 1);
        return;
    }
    const BoxTreeNode& left = tree[index + 1];
    // Ranges are halved by count, not by position, so the two halves differ by at most one item.
    const uint64_t mid = node.begin + (node.end - node.begin) / 2;
    EXPECT_EQ(left.begin, node.begin);
    EXPECT_EQ(left.end, mid);
    checkTree(tree, order, edges, index + 1, visited);
    const BoxTreeNode& right = tree[left.next];
    EXPECT_EQ(right.begin, mid);
    EXPECT_EQ(right.end, node.end);
    checkTree(tree, order, edges, left.next, visited);
    EXPECT_EQ(node.next, right.next);
}

LevelDescription mazeLevel(int32_t size, unsigned seed) {
    LevelDescription d = makeLevelDescription(size, size);
    // The standard fixes the output of mt19937 for a given seed, so the same size and seed give
    // the same maze on each platform.
    std::mt19937 random(seed);
    for (int32_t r = 0; r + 2 < size; ++r) {
        // Odd rows start one column later, which staggers the points. Of eight picks, five place
        // ground, one water, one an obstacle and one nothing.
        for (int32_t c = r % 2; c + 1 < size; c += 2) {
            const unsigned pick = random() % 8;
            if (pick < 5) {
                placeTerrain(d, c, r, "GROUND");
            } else if (pick == 5) {
                placeTerrain(d, c, r, "WATER");
            } else if (pick == 6) {
                placeTerrain(d, c, r, "OBSTACLE");
            }
        }
    }
    return d;
}

TEST(BoxTrees, TreeWalkAgreesWithTheLinearScan) {
    const LevelDescription d = mazeLevel(40, 7);
    Level level;
    // The map itself is not loaded here, so the size that the metadata needs is set by hand first.
    level.width = d.width;
    level.height = d.height;
    ASSERT_TRUE(loadTerrainMetadata(writePlacements(d), writeTerrainText(d), level));
    // Enough edges to make the tree several levels deep; a handful would fit in one leaf and prove
    // little.
    ASSERT_GT(level.collisionEdges.size(), 200u);
    size_t visited = 0;
    checkTree(level.collisionEdgeTree, level.collisionEdgeOrder, level.collisionEdges, 0, visited);
    EXPECT_EQ(visited, level.collisionEdgeTree.size());
    // The root's next must lead past the last node, which is what ends a walk that skips subtrees.
    EXPECT_EQ(level.collisionEdgeTree[0].next, level.collisionEdgeTree.size());
    ASSERT_FALSE(level.terrainBoxTree.empty());
    EXPECT_EQ(level.terrainBoxTree[0].next, level.terrainBoxTree.size());
    // Boxes marked absorbed must not be found through the tree.
    for (uint64_t item : level.terrainBoxOrder) {
        EXPECT_FALSE(level.terrainBoxes[item].absorbed);
    }

    Level linear;
    linear.width = d.width;
    linear.height = d.height;
    linear.hasTerrainMetadata = true;
    linear.collisionEdges = level.collisionEdges; // no tree: every edge is scanned
    std::mt19937 random(11);
    // The ranges reach 20 pixels past the map on each side, so points outside the level are
    // compared too.
    std::uniform_real_distribution<float> x(-20, 40 * 64 + 20);
    std::uniform_real_distribution<float> y(-20, 40 * 32 + 20);
    std::uniform_real_distribution<float> step(-80, 80);
    std::uniform_real_distribution<float> radius(0, 12);
    int blocked = 0;
    for (int i = 0; i < 3000; ++i) {
        const float x0 = x(random), y0 = y(random), x1 = x0 + step(random), y1 = y0 + step(random);
        const float r = radius(random);
        const bool skip = i % 3 == 0;
        const bool clear = level.isSegmentClear(x0, y0, x1, y1, r, skip);
        blocked += !clear;
        ASSERT_EQ(clear, linear.isSegmentClear(x0, y0, x1, y1, r, skip)) << i;
    }
    // Guards against an empty comparison: if nearly all moves were clear, agreement would say
    // little about the walls.
    EXPECT_GT(blocked, 300);

    // Sweeps use the tree to find the edges near a blocked sub-step; the scan of every edge agrees.
    int obstructed = 0;
    for (int i = 0; i < 600; ++i) {
        const float x0 = x(random), y0 = y(random), dx = step(random), dy = step(random);
        const float r = radius(random);
        const bool slide = i % 2 == 0;
        SweepContacts a;
        SweepContacts b;
        const MoveResult ma = level.sweepCircle(x0, y0, dx, dy, r, &a, slide, i % 3 == 0);
        const MoveResult mb = linear.sweepCircle(x0, y0, dx, dy, r, &b, slide, i % 3 == 0);
        obstructed += ma.obstructed;
        ASSERT_EQ(ma.dx, mb.dx) << i;
        ASSERT_EQ(ma.dy, mb.dy) << i;
        ASSERT_EQ(ma.obstructed, mb.obstructed) << i;
        // The counts must agree before the loop, which reads both contact lists up to the shared
        // count.
        ASSERT_EQ(a.count, b.count) << i;
        for (uint64_t k = 0; k < a.count; ++k) {
            ASSERT_EQ(a.contacts[k].x, b.contacts[k].x) << i;
            ASSERT_EQ(a.contacts[k].normalU, b.contacts[k].normalU) << i;
            ASSERT_EQ(a.contacts[k].water, b.contacts[k].water) << i;
        }
    }
    EXPECT_GT(obstructed, 100);
}

// Sweeps chained end to start, so that most begin touching or just inside a wall, with radii
// around the slack; the level with a tree must match a copy whose sweeps test every edge with
// collisionEdgeClear, bit for bit.
TEST(Sweep, MatchesThePlainScanFromContactsAndInsideWalls) {
    const LevelDescription d = mazeLevel(24, 5);
    Level level;
    level.width = d.width;
    level.height = d.height;
    ASSERT_TRUE(loadTerrainMetadata(writePlacements(d), writeTerrainText(d), level));
    // Awkward walls: a point, crossing and repeated edges, a near-collinear pair, and a cluster of
    // more edges than one sub-step gathers.
    level.collisionEdges.push_back({300, 200, 300, 200, false});
    level.collisionEdges.push_back({500, 100, 600, 180, false});
    // Crosses the edge above at (550, 140). The next line repeats it as a non-water edge, so
    // skipping water must drop one copy and still stop at the other.
    level.collisionEdges.push_back({500, 180, 600, 100, true});
    level.collisionEdges.push_back({500, 180, 600, 100, false});
    level.collisionEdges.push_back({700, 300, 800, 300, false});
    level.collisionEdges.push_back({800, 300, 900, 300.01f, false});
    for (int i = 0; i < 300; ++i) {
        const float a = static_cast<float>(i) * 0.37f;
        // 300 spokes of 6 pixels meet at (1200, 400), and each seventh is a water edge. A small
        // step there is near all of them at once.
        level.collisionEdges.push_back({1200 + 6 * std::cos(a), 400 + 6 * std::sin(a), 1200, 400, i % 7 == 0});
    }
    // The tree made while loading does not know the edges added above, so it has to be built
    // again.
    buildCollisionEdgeTree(level);
    ASSERT_FALSE(level.collisionEdgeTree.empty());
    Level plain;
    plain.width = level.width;
    plain.height = level.height;
    plain.hasTerrainMetadata = true;
    plain.collisionEdges = level.collisionEdges;

    std::mt19937 random(2024);
    std::uniform_real_distribution<float> x(0, 24 * 64);
    std::uniform_real_distribution<float> y(0, 24 * 32);
    std::uniform_real_distribution<float> step(-30, 30);
    // The first radii are below or equal to the slack of 1e-4, where radius less slack is zero or
    // negative.
    const float radii[] = {0.0f, 5e-5f, 1e-4f, 0.5f, 3.0f, 8.0f, 16.0f};
    int obstructed = 0;
    int contacts = 0;
    float px = 0;
    float py = 0;
    for (int i = 0; i < 2000; ++i) {
        // A chain lasts 20 sweeps. Chains start in turn anywhere on the map and within 30 pixels
        // of the cluster, which random points would seldom hit.
        if (i % 20 == 0) {
            px = i % 40 == 0 ? x(random) : 1200 + step(random);
            py = i % 40 == 0 ? y(random) : 400 + step(random);
        }
        const float r = radii[random() % std::size(radii)];
        const float dx = step(random);
        const float dy = step(random);
        const bool slide = i % 3 != 0;
        const bool skipWater = i % 5 == 0;
        SweepContacts a;
        SweepContacts b;
        // Contacts are asked for on even sweeps alone, so the path with a null pointer is compared
        // too; on odd ones both counts keep their initial value.
        const MoveResult ma = level.sweepCircle(px, py, dx, dy, r, i % 2 == 0 ? &a : nullptr, slide, skipWater);
        const MoveResult mb = plain.sweepCircle(px, py, dx, dy, r, i % 2 == 0 ? &b : nullptr, slide, skipWater);
        ASSERT_EQ(ma.dx, mb.dx) << i;
        ASSERT_EQ(ma.dy, mb.dy) << i;
        ASSERT_EQ(ma.obstructed, mb.obstructed) << i;
        ASSERT_EQ(a.count, b.count) << i;
        for (uint64_t k = 0; k < a.count; ++k) {
            ASSERT_EQ(a.contacts[k].x, b.contacts[k].x) << i;
            ASSERT_EQ(a.contacts[k].y, b.contacts[k].y) << i;
            ASSERT_EQ(a.contacts[k].normalU, b.contacts[k].normalU) << i;
            ASSERT_EQ(a.contacts[k].normalV, b.contacts[k].normalV) << i;
            ASSERT_EQ(a.contacts[k].water, b.contacts[k].water) << i;
        }
        obstructed += ma.obstructed;
        contacts += static_cast<int>(a.count);
        // Moves on by the distance really travelled, not the one wanted, so the next sweep starts
        // where this one was stopped.
        px += ma.dx;
        py += ma.dy;
    }
    EXPECT_GT(obstructed, 300);
    EXPECT_GT(contacts, 150);
}

TEST(GroundAt, NearestFlaggedPointDecides) {
    LevelDescription d = makeLevelDescription(8, 8);
    // Point (2, 2) lies at pixel (128, 64), because columns are 64 pixels wide and rows 32 high.
    placeTerrain(d, 2, 2, "GROUND");
    placeTerrain(d, 6, 2, "ROOF");
    placeTerrain(d, 2, 6, "LEFTWALL");
    setCell(d, 0, 2, 6, kFloorTile); // a wall stays a wall over a tile
    Level level;
    // The map is loaded first, so its size and layers are there when the metadata is read.
    ASSERT_TRUE(loadLevelMap(writeLevelMap(d), level));
    ASSERT_TRUE(loadTerrainMetadata(writePlacements(d), writeTerrainText(d), level));
    EXPECT_TRUE(level.isGroundAt(128, 64));
    EXPECT_TRUE(level.isGroundAt(192, 64));     // exactly 1 from (2,2): its flags
    EXPECT_FALSE(level.isGroundAt(192.5f, 64)); // just beyond: layer 0 is empty at (3,2)
    EXPECT_FALSE(level.isGroundAt(6 * 64, 64)); // roof over an empty layer-0 cell
    // The wall's flag wins over the floor tile, whereas a roof leaves the decision to the tiles.
    EXPECT_FALSE(level.isGroundAt(2 * 64, 6 * 32));
    EXPECT_FALSE(level.isGroundAt(-1, 10));
    // The map is 8 cells or 512 pixels wide, and the right border is already outside.
    EXPECT_FALSE(level.isGroundAt(512, 10));

    LevelDescription roofed = d;
    // Even a wall tile on layer 0 counts as ground under the roof: the test asks whether the cell
    // is filled, not with which tile.
    setCell(roofed, 0, 6, 2, kWallTile);
    setCell(roofed, 0, 3, 2, kFloorTile);
    Level second;
    ASSERT_TRUE(loadLevelMap(writeLevelMap(roofed), second));
    ASSERT_TRUE(loadTerrainMetadata(writePlacements(roofed), writeTerrainText(roofed), second));
    EXPECT_TRUE(second.isGroundAt(6 * 64, 64));
    EXPECT_TRUE(second.isGroundAt(192.5f, 64)); // layer test: tile on layer 0, layers 2+ empty
    setCell(roofed, 1, 3, 2, kWallTile);        // layer 1 is not looked at
    Level third;
    ASSERT_TRUE(loadLevelMap(writeLevelMap(roofed), third));
    ASSERT_TRUE(loadTerrainMetadata(writePlacements(roofed), writeTerrainText(roofed), third));
    EXPECT_TRUE(third.isGroundAt(192.5f, 64));
    // Layer 2 does count: a tile there covers the floor, so the same point is no longer ground.
    setCell(roofed, 2, 3, 2, kWallTile);
    Level fourth;
    ASSERT_TRUE(loadLevelMap(writeLevelMap(roofed), fourth));
    ASSERT_TRUE(loadTerrainMetadata(writePlacements(roofed), writeTerrainText(roofed), fourth));
    EXPECT_FALSE(fourth.isGroundAt(192.5f, 64));
}

TEST(Sweep, StopsAtTheWallWithOneContact) {
    const Level level = wallLevel({kVertical});
    const float r = 10.0f;
    SweepContacts contacts;
    // A stale count, to show that the sweep starts its list anew instead of adding to it.
    contacts.count = 3;
    const MoveResult m = level.sweepCircle(50, 100, 40, 0, r, &contacts, false);
    EXPECT_TRUE(m.obstructed);
    EXPECT_FALSE(m.consumed);
    // The radius of 10 spans 10 / 0.79 = 12.65 pixels horizontally, so the circle stops after
    // about 37.35 of the 40 pixels.
    EXPECT_NEAR(m.dx, 50 - r / kSX, 1e-3);
    EXPECT_EQ(m.dy, 0);
    ASSERT_EQ(contacts.count, 1u);
    EXPECT_NEAR(contacts.contacts[0].x, 100, 1e-3);
    EXPECT_NEAR(contacts.contacts[0].y, 100, 1e-3);
    // Straight +x in scaled space is (+u, -v) in navigation space.
    EXPECT_NEAR(contacts.contacts[0].normalU, 0.70710678f, 1e-5);
    EXPECT_NEAR(contacts.contacts[0].normalV, -0.70710678f, 1e-5);
    EXPECT_FALSE(contacts.contacts[0].water);
}

TEST(Sweep, ContactsOnePerNormal) {
    // A corner of two walls gives two contacts; a nearly collinear continuation adds none.
    const Level level = wallLevel({kVertical, {0, 150, 200, 150, false}, {100, 200, 100.5f, 300, false}});
    SweepContacts contacts;
    // Both walls 20 away in scaled space, moving diagonally in scaled space: they are met together.
    const MoveResult m = level.sweepCircle(100 - 20 / kSX, 150 - 20 / kSY, 20 / kSX, 20 / kSY, 10, &contacts, false);
    EXPECT_TRUE(m.obstructed);
    EXPECT_EQ(contacts.count, 2u);

    // The two edges meet at (100, 100), level with the sweep, so both are touched. Their
    // directions differ by half a pixel in 100, and the almost equal normals count as one contact.
    const Level joint = wallLevel({{100, 0, 100, 100, false}, {100, 100, 100.5f, 200, false}});
    const MoveResult n = joint.sweepCircle(50, 100, 40, 0, 10, &contacts, false);
    EXPECT_TRUE(n.obstructed);
    EXPECT_EQ(contacts.count, 1u);
}

TEST(Sweep, SlidesAlongAWall) {
    const Level level = wallLevel({kVertical});
    const float r = 10.0f;
    const MoveResult m = level.sweepCircle(50, 100, 40, 10, r, nullptr, true);
    EXPECT_TRUE(m.obstructed);
    EXPECT_NEAR(m.dx, 50 - r / kSX, 1e-3);
    // The wall takes away part of the x motion; the y motion along it is kept in full, and the
    // sweep still reports an obstruction.
    EXPECT_NEAR(m.dy, 10, 1e-3);
    // Head on, no slide scores above 0: the body stays at the contact point.
    const MoveResult head = level.sweepCircle(50, 100, 40, 0, r, nullptr, true);
    EXPECT_TRUE(head.obstructed);
    EXPECT_NEAR(head.dx, 50 - r / kSX, 1e-3);
    EXPECT_EQ(head.dy, 0);
}

TEST(Sweep, LengthLimitsAndZeroMoves) {
    Level open;
    // 1100 cells are 70400 pixels, so both long moves end inside the map and the border cannot be
    // what decides.
    open.width = 1100;
    open.height = 10;
    open.hasTerrainMetadata = true;
    const MoveResult far = open.sweepCircle(10, 100, 65536, 0, 1, nullptr, false);
    EXPECT_EQ(far.dx, 65536);
    EXPECT_FALSE(far.obstructed);
    const MoveResult tooFar = open.sweepCircle(10, 100, 65540, 0, 1, nullptr, false);
    // A move over the length limit is dropped whole, not shortened, and is not reported as
    // obstructed. A result of zero therefore does not always mean a wall.
    EXPECT_EQ(tooFar.dx, 0);
    EXPECT_FALSE(tooFar.obstructed);

    const Level level = wallLevel({kVertical});
    const MoveResult still = level.sweepCircle(50, 100, 0, 0, 10, nullptr, false);
    EXPECT_EQ(still.dx, 0);
    EXPECT_EQ(still.dy, 0);
    EXPECT_FALSE(still.obstructed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SweepContacts contacts;
    contacts.count = 2;
    const MoveResult bad = level.sweepCircle(50, 100, nan, 0, 10, &contacts, true);
    EXPECT_EQ(bad.dx, 0);
    // Input that is refused at once must still clear the contact list, or the caller would read
    // old contacts.
    EXPECT_EQ(contacts.count, 0u);
    EXPECT_EQ(level.sweepCircle(50, 100, 5, 0, -1, nullptr, true).dx, 0);
}

TEST(Sweep, SubStepsReachTheEndOfAnOpenMove) {
    const Level level = wallLevel({kVertical});
    const MoveResult m = level.sweepCircle(200, 100, 7, -3, 2, nullptr, false);
    EXPECT_FALSE(m.obstructed);
    // A small tolerance, because adding up sub-steps in float need not give exactly 7.
    EXPECT_NEAR(m.dx, 7, 1e-4);
    EXPECT_NEAR(m.dy, -3, 1e-4);
}

TEST(EdgeClear, PointSegmentDistance) {
    EXPECT_DOUBLE_EQ(pointSegmentDistance(0, 5, -1, 0, 1, 0), 5);
    // The nearest point is the end (1, 0), not the line through the segment: the offsets 3 and 4
    // give 5, while the line is just 4 away.
    EXPECT_DOUBLE_EQ(pointSegmentDistance(4, 4, 0, 0, 1, 0), 5);
    EXPECT_DOUBLE_EQ(pointSegmentDistance(3, 4, 0, 0, 0, 0), 5); // a point as segment
    // A segment's own end point lies on it: exactly 0 even where A + (B - A) rounds away from B.
    EXPECT_EQ(pointSegmentDistance(0.9, 0, 0.2, 0, 0.9, 0), 0.0);
    EXPECT_EQ(pointSegmentDistance(0.1, 0, 2.3, 0, 0.1, 0), 0.0);
}

} // namespace
} // namespace kavel
