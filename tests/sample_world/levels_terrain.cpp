/*
 * Turns a level sheet into terrain. A plan gives a ground kind to the grid points whose column and
 * row add up to an even number, and both the described level and the search for open floor read
 * that plan. Each such point anchors a 128 x 64 diamond lying over four map cells of 64 x 32
 * pixels, so cell and point indices are related but not equal. Raised tiles are added to a level
 * that is already described, because their numbers follow those of the sample tiles.
 */
#include "sample_world/levels_terrain.h"

#include "sample_world/levels_graphics.h"

#include <cmath>
#include <cstdlib>

namespace kavel {

namespace {

// The reach is a square, not a circle: both axis distances must be strictly below it. An empty
// list gives false.
bool nearAny(const std::vector<SampleSpot>& spots, int32_t column, int32_t row, float reach) {
    // The centre of the diamond at (c, r) in world pixels.
    const float x = 64.0f * static_cast<float>(column + 1);
    const float y = 32.0f * static_cast<float>(row + 2);
    for (const SampleSpot& spot : spots) {
        if (std::abs(spot.x - x) < reach && std::abs(spot.y - y) < reach) {
            return true;
        }
    }
    return false;
}

} // namespace

// Points outside the map read as None, so callers can probe neighbours at the edge without
// checking bounds first.
GroundKind TerrainPlan::at(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= width || row >= height) {
        return GroundKind::None;
    }
    return points[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)];
}

bool TerrainPlan::cellIsFloor(int32_t column, int32_t row) const {
    // The diamond at point (c, r) covers columns c and c + 1 and rows r + 1 and r + 2. Four points
    // could therefore reach a cell, but only two have an even sum. Cell (4, 5) is odd and lies
    // under points (4, 4) and (3, 3).
    if ((column + row) % 2 != 0) {
        return at(column, row - 1) == GroundKind::Floor && at(column - 1, row - 2) == GroundKind::Floor;
    }
    return at(column - 1, row - 1) == GroundKind::Floor && at(column, row - 2) == GroundKind::Floor;
}

bool TerrainPlan::isOpen(float x, float y) const {
    // Written as a negated test so that NaN is refused too. Negative values must go before the
    // casts, which round towards zero and would put -10 into cell 0.
    if (!(x >= 0.0f && y >= 0.0f)) {
        return false;
    }
    const auto column = static_cast<int32_t>(x / 64.0f);
    const auto row = static_cast<int32_t>(y / 32.0f);
    for (int32_t dr = -1; dr <= 1; ++dr) {
        for (int32_t dc = -1; dc <= 1; ++dc) {
            if (!cellIsFloor(column + dc, row + dr)) {
                return false;
            }
        }
    }
    return true;
}

// Tries rings 0 to 63 in steps of 16 pixels, so at most 1008 pixels away on each axis. Within a
// ring it goes row by row from the top left, so the result need not be the closest by straight
// distance. The fallback looks like a normal result, and callers that depend on open floor have to
// test it with isOpen.
SampleSpot TerrainPlan::openSpotNear(float x, float y) const {
    for (int32_t ring = 0; ring < 64; ++ring) {
        for (int32_t dy = -ring; dy <= ring; ++dy) {
            for (int32_t dx = -ring; dx <= ring; ++dx) {
                // Only the rim of the square is new; smaller rings have tested the inside. Ring 2
                // keeps 16 of its 25 points.
                if (std::abs(dx) != ring && std::abs(dy) != ring) {
                    continue;
                }
                const float px = x + 16.0f * static_cast<float>(dx);
                const float py = y + 16.0f * static_cast<float>(dy);
                if (isOpen(px, py)) {
                    return {px, py};
                }
            }
        }
    }
    return {x, y};
}

TerrainPlan planTerrain(const SampleLevelSpec& sheet) {
    TerrainPlan plan;
    const int32_t w = sheet.width;
    const int32_t h = sheet.height;
    plan.width = w;
    plan.height = h;
    plan.points.assign(static_cast<size_t>(w) * static_cast<size_t>(h), GroundKind::None);
    // Keep the scene spots and the crowds around them clear of inner features.
    std::vector<SampleSpot> clear = sheet.openSpots;
    clear.insert(clear.end(), sheet.crowds.begin(), sheet.crowds.end());
    clear.insert(clear.end(), sheet.burners.begin(), sheet.burners.end());
    if (sheet.hasStart) {
        clear.push_back(sheet.start);
    }
    // The limits keep the whole diamond on the map, since it reaches down to row r + 2 and right
    // to column c + 1.
    for (int32_t r = 0; r <= h - 3; ++r) {
        for (int32_t c = 0; c <= w - 2; ++c) {
            if ((c + r) % 2 != 0) {
                continue;
            }
            GroundKind kind = GroundKind::Floor;
            // A closed border two grid points thick on each side. It is decided before the clear
            // spots are looked at, so a spot near the edge does not open it.
            if (c < 2 || c > w - 4 || r < 2 || r > h - 5) {
                kind = GroundKind::Wall;
            } else if (sheet.generators == 0 && !nearAny(clear, c, r, 480.0f)) {
                // Two upright walls, the left one in the upper half and the right one in the lower
                // half. They are three columns wide because only even points count: that way each
                // row of a wall has at least one point.
                const int32_t wall1 = w / 3;
                const int32_t wall2 = 2 * w / 3;
                // Distance from the pond's centre, scaled so that 1 is the rim of a diamond shape.
                // On a 40 x 80 map the centre is (30, 20) and the half axes are 5 columns and 11
                // rows; point (33, 23) gives 3/5 + 3/11, about 0.87, and is water.
                const double pond = std::abs(c - 3 * w / 4) / (w / 10.0 + 1) + std::abs(r - h / 4) / (h / 8.0 + 1);
                if (std::abs(c - wall1) <= 1 && r >= h / 5 && r <= h / 2) {
                    kind = GroundKind::Wall;
                } else if (std::abs(c - wall2) <= 1 && r >= h / 2 && r <= 4 * h / 5) {
                    kind = GroundKind::Wall;
                } else if (pond <= 1.0) {
                    kind = GroundKind::Water;
                } else if (std::abs(c - w / 4) <= 1 && std::abs(r - 3 * h / 4) <= 1) {
                    kind = GroundKind::Obstacle;
                }
            }
            plan.points[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)] = kind;
        }
    }
    return plan;
}

LevelDescription describeTerrain(const TerrainPlan& plan) {
    LevelDescription level = makeLevelDescription(plan.width, plan.height, 2);
    level.tiles = sampleTerrainTiles();
    for (TilePicture& tile : level.tiles) {
        tile.infoWord = -1;
    }
    level.crlf = true;
    // Walls everywhere first, so that the uncovered top row and right column look closed.
    for (int32_t r = 0; r < plan.height; ++r) {
        for (int32_t c = 0; c < plan.width; ++c) {
            setCell(level, 0, c, r, kWallTile);
        }
    }
    const uint16_t water = animatedTerrainObject(level, "WATER", "WATER.GAF", kWaterAnimation);
    for (int32_t r = 0; r < plan.height; ++r) {
        for (int32_t c = 0; c < plan.width; ++c) {
            switch (plan.at(c, r)) {
            case GroundKind::None:
                break;
            case GroundKind::Floor:
                placeTerrain(level, c, r, "GROUND");
                break;
            case GroundKind::Wall:
                placeTerrain(level, c, r, "LEFTWALL");
                break;
            case GroundKind::Water:
                placeObject(level, c, r, water);
                // The four cells under this diamond take the water tile in place of the wall tile
                // from the first pass.
                setCell(level, 0, c, r + 1, kWaterTile);
                setCell(level, 0, c + 1, r + 1, kWaterTile);
                setCell(level, 0, c, r + 2, kWaterTile);
                setCell(level, 0, c + 1, r + 2, kWaterTile);
                break;
            case GroundKind::Obstacle:
                placeTerrain(level, c, r, "GROUND");
                placeTerrain(level, c, r, "OBSTACLE");
                break;
            }
        }
    }
    return level;
}

SampleSpot samplePlayerStart(const SampleLevelSpec& sheet, const TerrainPlan& plan) {
    if (sheet.hasStart) {
        return plan.openSpotNear(sheet.start.x, sheet.start.y);
    }
    // Without a given start the search begins a fifth across and three tenths down the map, at
    // (512, 768) for 40 x 80 cells. planTerrain does not keep this point clear, so the search may
    // have to move away from it.
    return plan.openSpotNear(64.0f * static_cast<float>(sheet.width) * 0.2f,
                             32.0f * static_cast<float>(sheet.height) * 0.3f);
}

void addRaisedTiles(LevelDescription& level, SampleSpot start) {
    const size_t cells = static_cast<size_t>(level.width) * static_cast<size_t>(level.height);
    while (level.layers.size() < 3) {
        level.layers.emplace_back(cells, 0);
    }
    // The order fixes the tile numbers: after the three sample tiles these become 4, 5 and 6. Call
    // this once, on a level that holds just those three.
    for (const int32_t height : {1, 2, 3}) {
        TilePicture pillar = raisedTilePicture();
        pillar.infoWord = height;
        level.tiles.push_back(std::move(pillar));
    }
    const auto column = static_cast<int32_t>(start.x / 64.0f);
    const auto row = static_cast<int32_t>(start.y / 32.0f);
    // A start on open floor of a planned level has columns to spare, as the border walls keep it
    // at least four cells from the left edge and three from the right.
    setCell(level, 2, column - 2, row, kRaisedTileLow);
    setCell(level, 2, column, row, kRaisedTileMiddle);
    setCell(level, 2, column + 2, row, kRaisedTileHigh);
}

} // namespace kavel
