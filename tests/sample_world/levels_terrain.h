#pragma once

// The terrain of a sample level: which piece stands on each grid point, and where open floor is.

#include "sample_world/levels_catalogue.h"
#include "writers/level_writer.h"

#include <cstdint>
#include <vector>

namespace kavel {

enum class GroundKind : uint8_t { None, Floor, Wall, Water, Obstacle };

struct TerrainPlan {
    int32_t width = 0; // map cells
    int32_t height = 0;
    std::vector<GroundKind> points; // per grid point, index row * width + column; None where c + r is odd

    GroundKind at(int32_t column, int32_t row) const;
    // Both diamonds over the map cell are plain floor.
    bool cellIsFloor(int32_t column, int32_t row) const;
    // The cell under (x, y) and its eight neighbours are floor.
    bool isOpen(float x, float y) const;
    // The first open spot on growing squares around (x, y); (x, y) itself when none is found.
    SampleSpot openSpotNear(float x, float y) const;
};

TerrainPlan planTerrain(const SampleLevelSpec& sheet);
// Placements, terrain text and map for the plan, with the sample tiles and the animated water. The
// sample tiles are flat: their height word is -1.
LevelDescription describeTerrain(const TerrainPlan& plan);
// Where the player of the level starts.
SampleSpot samplePlayerStart(const SampleLevelSpec& sheet, const TerrainPlan& plan);

// Tile numbers of the raised pillar at heights 1, 2 and 3 that addRaisedTiles appends.
inline constexpr uint32_t kRaisedTileLow = 4;
inline constexpr uint32_t kRaisedTileMiddle = 5;
inline constexpr uint32_t kRaisedTileHigh = 6;
// A third map layer with the pillar over the start's cell (height 2), two cells left of it
// (height 1) and two cells right of it (height 3).
void addRaisedTiles(LevelDescription& level, SampleSpot start);

} // namespace kavel
