#include "fuzz/seeds.h"
#include "writers/byte_writer.h"
#include "writers/level_writer.h"

namespace {

std::vector<uint8_t> input(const kavel::LevelDescription& level) {
    const kavel::ByteVector placements = kavel::writePlacements(level);
    kavel::ByteWriter w;
    w.u16(static_cast<uint16_t>(level.width));
    w.u16(static_cast<uint16_t>(level.height));
    w.u32(static_cast<uint32_t>(placements.size()));
    w.raw(placements);
    w.raw(kavel::writeTerrainText(level));
    return w.bytes;
}

kavel::fuzzseeds::Registration reg("terrain_metadata", [](kavel::fuzzseeds::Sink& s) {
    kavel::LevelDescription level = kavel::makeLevelDescription(10, 12, 0);
    kavel::placeTerrain(level, 2, 2, "GROUND");
    kavel::placeTerrain(level, 2, 4, "GROUND");
    kavel::placeTerrain(level, 4, 2, "WATER");
    kavel::placeTerrain(level, 1, 3, "HALF-GROUND");
    kavel::placeTerrain(level, 6, 6, "OBSTACLE");
    kavel::placeTerrain(level, 5, 5, "LEFTWALL");
    kavel::placeTerrain(level, 5, 5, "WATER");
    kavel::placeTerrain(level, 3, 7, "HALF-ROOF");
    kavel::placeTerrain(level, 3, 7, "GROUND");
    kavel::animatedTerrainObject(level, "WATER", "WAVES.GAF", "RIPPLE");
    s.add("mixed.bin", input(level));
    level.crlf = true;
    s.add("mixed_crlf.bin", input(level));
    kavel::LevelDescription empty = kavel::makeLevelDescription(3, 3, 0);
    kavel::terrainObject(empty, "GROUND");
    s.add("empty.bin", input(empty));
});

} // namespace
