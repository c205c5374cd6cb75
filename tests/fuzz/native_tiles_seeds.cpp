#include "fuzz/seeds.h"
#include "writers/byte_writer.h"
#include "writers/level_writer.h"

namespace {

std::vector<uint8_t> input(const kavel::LevelDescription& level) {
    const kavel::ByteVector placements = kavel::writePlacements(level);
    kavel::ByteWriter w;
    w.u32(static_cast<uint32_t>(placements.size()));
    w.raw(placements);
    w.raw(kavel::writeTerrainText(level));
    return w.bytes;
}

kavel::fuzzseeds::Registration reg("native_tiles", [](kavel::fuzzseeds::Sink& s) {
    kavel::LevelDescription level = kavel::makeLevelDescription(8, 8, 0);
    kavel::placeTerrain(level, 2, 2, "GROUND");
    kavel::placeTerrain(level, 2, 2, "WALLCORNER");
    kavel::placeTerrain(level, 4, 2, "ROOF+");
    kavel::placeObject(level, 3, 3, kavel::animatedTerrainObject(level, "WATER", "WAVES.GAF", "RIPPLE"));
    s.add("mixed.bin", input(level));
    level.crlf = true;
    s.add("mixed_crlf.bin", input(level));
});

} // namespace
