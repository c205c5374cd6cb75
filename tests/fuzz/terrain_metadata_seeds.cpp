/*
 * Builds inputs for the terrain_metadata target: a header of map width, height and placement
 * length, then the placement bytes, then the terrain text. One helper lays out a level description
 * that way, and the registered function feeds it a mixed level, an unplaced object and maps at and
 * past the size limits. For the list-count seeds it then swaps the text at the end for one built
 * by hand.
 */
#include "content/terrain_metadata.h"
#include "fuzz/seeds.h"
#include "writers/byte_writer.h"
#include "writers/level_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The length field counts the placements only, so the text runs to the end of the input and can be
// replaced without touching the header.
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
    // The object is described but not placed, unlike those of the mixed level.
    kavel::terrainObject(empty, "GROUND");
    s.add("empty.bin", input(empty));

    // The limits: the widest and tallest legal maps and one cell more, and a GAF list at the
    // largest count and one entry beyond.
    const std::pair<std::pair<int32_t, int32_t>, const char*> sizes[] = {
        {{kavel::kTerrainMaxColumns, 1}, "width_largest.bin"},
        {{kavel::kTerrainMaxColumns + 1, 1}, "width_too_large.bin"},
        {{1, kavel::kTerrainMaxRows}, "height_largest.bin"},
        {{1, kavel::kTerrainMaxRows + 1}, "height_too_large.bin"}};
    for (const auto& [size, name] : sizes) {
        kavel::LevelDescription edge = kavel::makeLevelDescription(size.first, size.second, 0);
        kavel::terrainObject(edge, "GROUND");
        s.add(name, input(edge));
    }
    for (const int64_t count : {kavel::kTerrainTextMaxCount, kavel::kTerrainTextMaxCount + 1}) {
        kavel::LevelDescription listed = kavel::makeLevelDescription(2, 2, 0);
        kavel::terrainObject(listed, "GROUND");
        const kavel::ByteVector written = kavel::writeTerrainText(listed);
        const std::string original(written.begin(), written.end());
        std::string text = "# GAF files\n" + std::to_string(count) + "\n";
        // Both files hold kTerrainTextMaxCount names; only the announced count differs.
        for (int64_t i = 0; i < kavel::kTerrainTextMaxCount; ++i) {
            text += "G\n";
        }
        // The new list replaces everything before the objects heading; substr would throw if that
        // heading were absent.
        text += original.substr(original.find("# Objects"));
        std::vector<uint8_t> bytes = input(listed);
        // The text is the input's last part, so cutting off its length leaves the header and
        // placements whole.
        bytes.resize(bytes.size() - written.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        s.add(count == kavel::kTerrainTextMaxCount ? "gaf_count_largest.bin" : "gaf_count_too_large.bin", bytes);
    }
});

} // namespace
