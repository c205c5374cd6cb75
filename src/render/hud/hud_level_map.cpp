// The HUD's map data of a level: the automap picture and the level's size.

#include "content/level.h"
#include "render/hud/hud_renderer.h"
#include "world/gameplay/automap.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kavel {

namespace {

// Loads a level's map data for the HUD: it drops the markers cached from the level before, then
// keeps a fresh automap raster and the level's size in pixels, which the map screen later scales
// by.
constexpr int32_t kMapPictureWidth = 640;
constexpr int32_t kMapPictureHeight = 480;

int32_t pixelExtent(int32_t cells, int32_t cellSize) {
    // Multiplied in 64 bits and clamped: 100000 cells of 64000 give INT32_MAX, not an overflow.
    const int64_t extent = static_cast<int64_t>(cells) * cellSize;
    return static_cast<int32_t>(std::clamp<int64_t>(extent, INT32_MIN, INT32_MAX));
}

} // namespace

void HudRenderer::prepareLevelMap(const Level& level) {
    markerCache.clear();
    mapMarkersBuilt = false;
    mapMarkers.lifts.clear();
    mapMarkers.savingPlots.clear();
    RgbaImage raster = buildAutomapRaster(level, kMapPictureWidth, kMapPictureHeight);
    minimapWidth = static_cast<int32_t>(raster.width);
    minimapHeight = static_cast<int32_t>(raster.height);
    minimapPixels = std::move(raster.pixels);
    levelPixelWidth = pixelExtent(level.width, level.cellWidth);
    levelPixelHeight = pixelExtent(level.height, level.cellHeight);
}

} // namespace kavel
