/*
 * Writes small level maps, some straight from a level description and others from its stored
 * parts. Going through the parts lets one stored value disagree with the data around it, which is
 * how the limits of counts and sizes are reached without large files.
 */
#include "content/level.h"
#include "fuzz/seeds.h"
#include "writers/level_writer.h"

#include <cstdint>

namespace {

kavel::fuzzseeds::Registration reg("level_map", [](kavel::fuzzseeds::Sink& s) {
    kavel::LevelDescription small = kavel::makeLevelDescription(4, 3, 2);
    kavel::setCell(small, 0, 1, 1, kavel::kFloorTile);
    kavel::setCell(small, 1, 2, 2, 9);
    s.add("small.3dg", kavel::writeLevelMap(small));
    kavel::LevelDescription one = kavel::makeLevelDescription(1, 1, 1);
    one.tiles.resize(1);
    s.add("one_cell.3dg", kavel::writeLevelMap(one));
    kavel::LevelMapParts stored = kavel::levelMapParts(small);
    // The entry stays in the list with no bytes, and the other streams are left as they were.
    stored.mapStreams[1].bytes.clear();
    s.add("two_map_entries.3dg", kavel::writeLevelMap(stored));

    // The limits: the most layers on one cell and one more, no tiles and one tile beyond the
    // largest count, and the largest width over a handful of cells.
    for (const int32_t layers : {kavel::kLevelMaxLayers, kavel::kLevelMaxLayers + 1}) {
        kavel::LevelDescription stack = kavel::makeLevelDescription(1, 1, layers);
        stack.tiles.resize(1);
        s.add(layers == kavel::kLevelMaxLayers ? "layers_largest.3dg" : "layers_too_many.3dg",
              kavel::writeLevelMap(stack));
    }
    for (const int32_t count : {0, kavel::kLevelMaxTiles + 1}) {
        // Fresh parts each time, so the declared count is the only difference from the one-cell
        // seed.
        kavel::LevelMapParts counted = kavel::levelMapParts(one);
        counted.tileCount = count;
        s.add(count == 0 ? "tile_count_zero.3dg" : "tile_count_too_large.3dg", kavel::writeLevelMap(counted));
    }
    kavel::LevelMapParts wide = kavel::levelMapParts(one);
    // The remaining streams still belong to the one-cell level, so the declared width has no cells
    // behind it.
    wide.mapStreams[0].bytes = kavel::mapHeader(1, INT32_MAX, 1);
    s.add("width_largest.3dg", kavel::writeLevelMap(wide));
});

} // namespace
