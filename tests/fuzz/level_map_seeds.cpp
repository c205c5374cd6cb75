#include "fuzz/seeds.h"
#include "writers/level_writer.h"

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
    stored.mapStreams[1].bytes.clear();
    s.add("two_map_entries.3dg", kavel::writeLevelMap(stored));
});

} // namespace
