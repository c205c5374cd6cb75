/*
 * Joins placements and terrain text into the single input that native_tiles_fuzz.cpp splits again.
 * The first seeds let the writers produce both parts from one level; the last ones put
 * hand-written terrain text behind written placements, so that any object count can be declared.
 */
#include "fuzz/seeds.h"
#include "world/content_readings/native_tiles.h"
#include "writers/byte_writer.h"
#include "writers/level_writer.h"

#include <string>

namespace {

std::vector<uint8_t> input(const kavel::LevelDescription& level) {
    const kavel::ByteVector placements = kavel::writePlacements(level);
    kavel::ByteWriter w;
    // The target cuts the input at this length and returns early if it exceeds the bytes that
    // follow.
    w.u32(static_cast<uint32_t>(placements.size()));
    w.raw(placements);
    w.raw(kavel::writeTerrainText(level));
    return w.bytes;
}

kavel::fuzzseeds::Registration reg("native_tiles", [](kavel::fuzzseeds::Sink& s) {
    kavel::LevelDescription level = kavel::makeLevelDescription(8, 8, 0);
    kavel::placeTerrain(level, 2, 2, "GROUND");
    // A second terrain piece on the same cell, so that one cell holds more than one.
    kavel::placeTerrain(level, 2, 2, "WALLCORNER");
    kavel::placeTerrain(level, 4, 2, "ROOF+");
    kavel::placeObject(level, 3, 3, kavel::animatedTerrainObject(level, "WATER", "WAVES.GAF", "RIPPLE"));
    s.add("mixed.bin", input(level));
    // Changes the level in place, so the seed with plain line ends has to be written before.
    level.crlf = true;
    s.add("mixed_crlf.bin", input(level));

    // The limits: an object list declared at the largest count and one beyond (no lines follow).
    const kavel::LevelDescription plain = kavel::makeLevelDescription(2, 2, 0);
    for (const int64_t count : {kavel::kNativeTileMaxCount, kavel::kNativeTileMaxCount + 1}) {
        const std::string text = "# GAF files\n1\nG\n# Objects\n" + std::to_string(count) + "\n0 X\n";
        // The level has nothing placed on it and is the same for both seeds, which differ only in
        // the declared count.
        const kavel::ByteVector placements = kavel::writePlacements(plain);
        kavel::ByteWriter w;
        w.u32(static_cast<uint32_t>(placements.size()));
        w.raw(placements);
        w.text(text);
        s.add(count == kavel::kNativeTileMaxCount ? "object_count_largest.bin" : "object_count_too_large.bin",
              std::move(w.bytes));
    }
});

} // namespace
