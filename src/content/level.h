#pragma once

// The static terrain of one loaded level: tile pictures and map layers from the .3DG, the terrain
// metadata and walls from the .3DI / .3DX, and the box trees the terrain queries walk.

#include "content/collision.h"
#include "content/terrain_metadata.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavel {

inline constexpr int32_t kTileWidth = 64;
inline constexpr int32_t kTileHeight = 32;
inline constexpr uint16_t kTileKeyColor = 0x7C1F;
inline constexpr int32_t kLevelMaxTiles = 100000;
inline constexpr int32_t kLevelMaxLayers = 16;
inline constexpr size_t kTileBlockBytes = 4164;
inline constexpr size_t kTileBlockPixelOffset = 68;
inline constexpr size_t kTileInfoRecordBytes = 16;
inline constexpr size_t kMapHeaderBytes = 20;

struct LevelTile {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> pixels; // 5 bits per channel, red highest
    uint16_t keyColor = kTileKeyColor;
};

struct Level {
    int32_t cellWidth = 64;
    int32_t cellHeight = 32;
    int32_t width = 80;
    int32_t height = 130;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    int32_t layerCount = 6;
    std::vector<LevelTile> tiles;
    std::vector<int32_t> tileInfoWords;
    std::vector<int32_t> tileBitmapWords;
    std::vector<std::vector<uint32_t>> layers;
    std::vector<uint8_t> cellFlags;
    std::vector<uint16_t> cellEdgeMasks;
    bool hasTerrainMetadata = false;
    std::vector<uint64_t> terrainBoxOrder;
    std::vector<BoxTreeNode> terrainBoxTree;
    std::vector<TerrainBox> terrainBoxes;
    std::vector<CollisionEdge> collisionEdges;
    std::vector<uint64_t> collisionEdgeOrder;
    std::vector<BoxTreeNode> collisionEdgeTree;

    Level() = default;
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    Level(Level&&) = default;
    Level& operator=(Level&&) = default;

    // Map cell values are stored unchecked: these are the one way to read them as tiles.
    // 0 when the layer or cell lies outside the map.
    uint32_t cellValue(size_t layer, int32_t column, int32_t row) const;
    // Null for 0 (empty cell) and for a value beyond the tile list.
    const LevelTile* tileForValue(uint32_t value) const;
    const LevelTile* tileAt(size_t layer, int32_t column, int32_t row) const {
        return tileForValue(cellValue(layer, column, row));
    }

    // radius is in scaled space; only the end point is checked against the map.
    bool isSegmentClear(float x0, float y0, float x1, float y1, float radius, bool skipWater = false) const;
    bool isGroundAt(float x, float y) const;
    // contacts may be null; a sweep never sets MoveResult::consumed.
    MoveResult sweepCircle(float x, float y, float dx, float dy, float radius, SweepContacts* contacts, bool slide,
                           bool skipWater = false) const;
};

// Reads a whole .3DG file into the level's tiles and layers; false on any format error.
bool loadLevelMap(const std::vector<uint8_t>& bytes, Level& level);

} // namespace kavel
