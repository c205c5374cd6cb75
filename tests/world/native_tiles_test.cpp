/*
 * Exercises the loader that turns binary placements and a text list of tile sources into a grid of
 * cells. The text has a GAF section and an object section; each object becomes a numbered source,
 * and each placement puts a source number into one of four slots of a cell, chosen by the terrain
 * kind. The tests go from a level produced by the writers to small hand-made inputs, then to the
 * error messages, the count limits and the reading of kinds from paths.
 */
#include "world/content_readings/native_tiles.h"

#include "content/terrain_metadata.h"
#include "writers/level_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {
namespace {

ByteVector bytesOf(const std::string& text) {
    return ByteVector(text.begin(), text.end());
}

// Packs the two size words low byte first. They hold extents in world units and not cell counts.
ByteVector header(uint16_t widthWord, uint16_t heightWord) {
    return {static_cast<uint8_t>(widthWord), static_cast<uint8_t>(widthWord >> 8), static_cast<uint8_t>(heightWord),
            static_cast<uint8_t>(heightWord >> 8)};
}

TEST(NativeTiles, GeneratedLevelLoads) {
    LevelDescription d = makeLevelDescription(8, 6);
    placeTerrain(d, 2, 2, "GROUND");
    placeTerrain(d, 2, 2, "WALLCORNER");
    placeTerrain(d, 4, 2, "ROOF");
    placeTerrain(d, 4, 2, "BRIDGE");
    const uint16_t waves = animatedTerrainObject(d, "WATER", "WAVES.GAF", "RIPPLE");
    placeObject(d, 3, 3, waves);
    // Windows line ends must not leave a carriage return in the names compared below.
    d.crlf = true;

    NativeTileSections sections;
    // A successful load has to clear a message left by an earlier call.
    std::string error = "stale";
    ASSERT_TRUE(loadNativeTiles(writePlacements(d), writeTerrainText(d), sections, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(sections.width, 8);
    EXPECT_EQ(sections.height, 6);
    ASSERT_EQ(sections.cells.size(), 48u);
    // Source 0 is reserved for "nothing here", so objects are numbered from 1 and the list is one
    // longer than the object list: sources[1] comes from objects[0].
    ASSERT_EQ(sections.sources.size(), d.objects.size() + 1);
    EXPECT_EQ(sections.sources[0].resource, "");
    EXPECT_EQ(sections.source(0), nullptr);

    const NativeTileSource& ground = sections.sources[1];
    EXPECT_EQ(ground.resource, d.objects[0].name);
    EXPECT_EQ(ground.animation, "");
    EXPECT_EQ(ground.sourceKind, kNativeSourceBitmap);
    EXPECT_EQ(ground.terrainKind, kTerrainGround);
    EXPECT_EQ(ground.flags, 0);
    const NativeTileSource& water = sections.sources[waves];
    EXPECT_EQ(water.resource, animatedTerrainGafPath("WATER", "WAVES.GAF"));
    EXPECT_EQ(water.animation, "RIPPLE");
    EXPECT_EQ(water.sourceKind, kNativeSourceAnim);
    EXPECT_EQ(water.terrainKind, kTerrainWater);

    EXPECT_EQ(sections.sourceAt(2, 2, 0), 1);
    EXPECT_EQ(sections.sourceAt(2, 2, 3), 2); // WALLCORNER
    EXPECT_EQ(sections.sourceAt(4, 2, 1), 3); // ROOF
    EXPECT_EQ(sections.sourceAt(4, 2, 2), 4); // BRIDGE
    EXPECT_EQ(sections.sourceAt(3, 3, 0), waves);
    // A cell packs four 16-bit source numbers, slot 0 in the lowest bits, and is found at row *
    // width + column. Ground, source 1, sits in slot 0, and the wall corner, source 2, in slot 3,
    // hence the shift by 48.
    EXPECT_EQ(sections.cells[2 * 8 + 2], uint64_t{1} | (uint64_t{2} << 48));
    // Column 8 of an 8-wide grid and slot 4 are both one past the end; such lookups give 0, the
    // same as an empty slot.
    EXPECT_EQ(sections.sourceAt(8, 0, 0), 0);
    EXPECT_EQ(sections.sourceAt(0, 0, 4), 0);
}

TEST(NativeTiles, LaterPlacementReplacesAndKindZeroPlacesNothing) {
    LevelDescription d = makeLevelDescription(6, 6);
    placeTerrain(d, 2, 2, "GROUND");
    // The parent directory is GROUND again, so this second source competes for the same slot as
    // the first and the later placement wins.
    d.objects.push_back({0, "C:\\OSTRA\\DATA\\BITMAP\\GROUND\\OTHER.BMP"});
    placeObject(d, 2, 2, 2);
    // A directory that names no known terrain gives kind 0, and its placement leaves the cell
    // empty without failing the load.
    d.objects.push_back({0, "C:\\OSTRA\\DATA\\BITMAP\\NOTHING\\X.BMP"});
    placeObject(d, 1, 2, 3); // kind 0; odd parity is not checked here
    placeObject(d, 3, 3, 0); // source 0
    NativeTileSections sections;
    std::string error;
    ASSERT_TRUE(loadNativeTiles(writePlacements(d), writeTerrainText(d), sections, error)) << error;
    EXPECT_EQ(sections.sourceAt(2, 2, 0), 2);
    EXPECT_EQ(sections.cells[2 * 6 + 1], 0u);
    EXPECT_EQ(sections.cells[3 * 6 + 3], 0u);
}

TEST(NativeTiles, GridFromHeader) {
    const std::string text = "# GAF files\n1\nA.GAF\n# Objects\n0\n";
    // Columns are the word divided by 64, plus one: 5056 / 64 = 79 gives 80, the extra 63 units
    // change nothing, and 0 still gives one column. Rows work the same way with 32, so 288 gives
    // 10.
    for (auto [word, columns] : {std::pair{64 * 79, 80}, std::pair{64 * 79 + 63, 80}, std::pair{0, 1}}) {
        NativeTileSections sections;
        std::string error;
        ASSERT_TRUE(loadNativeTiles(header(static_cast<uint16_t>(word), 32 * 9), bytesOf(text), sections, error));
        EXPECT_EQ(sections.width, columns);
        EXPECT_EQ(sections.height, 10);
        EXPECT_EQ(sections.cells, std::vector<uint64_t>(static_cast<size_t>(columns) * 10, 0));
    }
}

// One row per way to fail, plus one that must load. Object lines start with a zero-based GAF
// index. Index 0 means that the object's own path is the resource, yet it still needs a GAF entry
// to exist, so a count of 0 is refused. With a single GAF, index 1 is already out of range.
TEST(NativeTiles, Messages) {
    const std::string gaf1 = "# GAF files\n1\nC:\\D\\ANIM\\WATER\\W.GAF\n";
    const std::string good = gaf1 + "# Objects\n1\n0 C:\\D\\BITMAP\\GROUND\\G.BMP\n";
    struct Case {
        ByteVector placements;
        std::string text;
        const char* error;
    };
    // 192 / 64 + 1 and 96 / 32 + 1 make a 4 by 4 grid.
    const ByteVector head = header(64 * 3, 32 * 3);
    ByteVector outside = head;
    // A placement record is three words of two bytes, the last being the source number. The first
    // word here is 4, while the grid's cells run from 0 to 3.
    outside.insert(outside.end(), {4, 0, 0, 0, 1, 0});
    ByteVector beyondSources = head;
    // The position is valid, but source 2 is asked for and the text defines only one.
    beyondSources.insert(beyondSources.end(), {0, 0, 0, 0, 2, 0});
    const Case cases[] = {
        {{1, 2, 3}, good, "invalid native tile instance records"},
        {head, good, ""},
        {head, "# GAF files\n1\n# Objects\n0\n", "invalid native tile sections"},
        {head, "# Objects\n0\n", "invalid native tile sections"},
        {head, good + "# Objects\n0\n", "invalid native tile sections"},
        {head, "# GAF files\n32768\n", "invalid native tile source count"},
        {head, "# GAF files\n-1\n", "invalid native tile source count"},
        {head, "# GAF files\n1 file\n", "invalid native tile source count"},
        {head, "# GAF files\n0\n# Objects\n1\n0 C:\\D\\BITMAP\\GROUND\\G.BMP\n", "invalid native tile GAF reference"},
        {head, gaf1 + "# Objects\n1\n1 ANIM\n", "invalid native tile GAF reference"},
        {head, gaf1 + "# Objects\n1\n-0x C:\\G\n", "invalid native tile GAF reference"},
        {head, gaf1 + "# Objects\n1\n0\n", "missing native tile resource"},
        {head, "", "incomplete native tile sources"},
        {head, gaf1, "incomplete native tile sources"},
        {head, gaf1 + "# Objects\n2\n0 C:\\A\\B\\C\n", "incomplete native tile sources"},
        {head, gaf1 + "# Objects\n", "incomplete native tile sources"},
        {outside, good, "invalid native tile instance reference"},
        {beyondSources, good, "invalid native tile instance reference"},
    };
    for (const Case& c : cases) {
        NativeTileSections sections;
        // A marker value: a load that fails must leave the caller's sections as they were.
        sections.width = 99;
        std::string error = "stale";
        const bool ok = loadNativeTiles(c.placements, bytesOf(c.text), sections, error);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.text;
        EXPECT_EQ(error, ok ? "" : c.error) << c.text;
        if (!ok) {
            EXPECT_EQ(sections.width, 99) << c.text;
        }
    }
}

// Checks that large counts are accepted, in contrast to the 32768 refused above. The 32767 objects
// plus the reserved source 0 make 32768 sources, and index 4096 reaches the last of the 4097 GAF
// entries.
TEST(NativeTiles, CountLimitsAndTrimming) {
    std::string many = "# GAF files\n4097\n";
    for (int i = 0; i < 4097; ++i) {
        many += "G" + std::to_string(i) + "\n";
    }
    many += "# Objects\n32767\n";
    for (int i = 0; i < 32767; ++i) {
        many += "4096 N\n";
    }
    NativeTileSections sections;
    std::string error;
    ASSERT_TRUE(loadNativeTiles(header(0, 0), bytesOf(many), sections, error)) << error;
    EXPECT_EQ(sections.sources.size(), 32768u);
    EXPECT_EQ(sections.sources[32767].resource, "G4096");

    // Blanks, tabs and carriage returns around names are cut, as are the extra spaces after the
    // index. Index 1 picks the second GAF, since counting starts at 0.
    const std::string text = "# GAF files\n2\n  A.GAF\nC:\\D\\ANIM\\WATER\\W.GAF \t\r\n# Objects\n1\n1   RIPPLE  \r\n";
    ASSERT_TRUE(loadNativeTiles(header(0, 0), bytesOf(text), sections, error)) << error;
    EXPECT_EQ(sections.sources[1].resource, "C:\\D\\ANIM\\WATER\\W.GAF");
    EXPECT_EQ(sections.sources[1].animation, "RIPPLE");
}

// The kind comes from the directory two levels above the file, in either letter case and with
// either slash. A path such as ROOF/g has no such directory and yields none, and so does one where
// it is empty, as in /ROOF/g.
TEST(NativeTiles, SourceKindFromPath) {
    struct Case {
        const char* path;
        int32_t kind;
    };
    const Case cases[] = {
        {"C:\\D\\ANIM\\WATER\\W.GAF", kNativeSourceAnim},
        {"anim/water/w.gaf", kNativeSourceAnim},
        {"x/Bitmap/GROUND/g", kNativeSourceBitmap},
        {"x/OBJECT/ROOF/g", kNativeSourceObject},
        {"x/OTHER/ROOF/g", kNativeSourceNone},
        {"ROOF/g", kNativeSourceNone},
        {"/ROOF/g", kNativeSourceNone},
        {"g", kNativeSourceNone},
        {"/g", kNativeSourceNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sourceKindFromPath(c.path), c.kind) << c.path;
    }
    // One kind for each of the four slots of a cell.
    EXPECT_EQ(nativeSlotForKind(kTerrainWater), 0u);
    EXPECT_EQ(nativeSlotForKind(kTerrainHalfRoof), 1u);
    EXPECT_EQ(nativeSlotForKind(kTerrainRoofPlus), 2u);
    EXPECT_EQ(nativeSlotForKind(kTerrainObstacle), 3u);
}

} // namespace
} // namespace kavel
