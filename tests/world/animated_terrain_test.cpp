/*
 * Checks how animated terrain sources are given a file path and an animation number, taken from
 * the name table inside a GAF file. Levels and GAF files are built in memory by the writers, and
 * Files stands in for the disk while counting reads. The first three tests run loadAnimatedTerrain
 * on whole tile sections, in success and in failure. The last two cover the pieces it rests on:
 * the checks on a name table and the making of the path.
 */
#include "world/content_readings/animated_terrain.h"

#include "writers/level_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace kavel {
namespace {

// An in-memory file source. The function returned by reader() captures this object by pointer, so
// the Files must outlive it.
struct Files {
    std::map<std::string, ByteVector> files;
    std::map<std::string, int> reads;
    ContentFileReader reader() {
        return [this](const std::string& path, std::vector<uint8_t>& out) {
            // Counted before the lookup, so attempts to read a missing file show up too.
            ++reads[path];
            const auto found = files.find(path);
            if (found == files.end()) {
                return false;
            }
            out = found->second;
            return true;
        };
    }
};

const std::string kLevelPath = "CAVE/L2.3DG";

// Uses EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a function that
// returns a value. On failure the test goes on with whatever was loaded.
NativeTileSections sectionsOf(const LevelDescription& d) {
    NativeTileSections sections;
    std::string error;
    EXPECT_TRUE(loadNativeTiles(writePlacements(d), writeTerrainText(d), sections, error)) << error;
    return sections;
}

TEST(AnimatedTerrain, ResolvesAnimatedSources) {
    LevelDescription d = makeLevelDescription(8, 8);
    placeTerrain(d, 2, 2, "GROUND");
    // The returned object number is also the index of its entry in sections.sources, which is how
    // the results are looked up below.
    const uint16_t ripple = animatedTerrainObject(d, "WATER", "WAVES.GAF", "RIPPLE");
    const uint16_t foam = animatedTerrainObject(d, "WATER", "WAVES.GAF", "FOAM");
    const uint16_t lava = animatedTerrainObject(d, "GROUND", "LAVA.GAF", "GLOW");
    NativeTileSections sections = sectionsOf(d);
    sections.sources[1].flags = 1; // a bitmap source ends not animated

    Files files;
    const std::string waves = "CAVE/data/anim/water/waves.gaf";
    const std::string lavaPath = "CAVE/data/anim/ground/lava.gaf";
    const AnimationNameGroup waveNames[] = {{"ANM_", {{"RIPPLE", 3}, {"FOAM", 7}, {"RIPPLE", 9}}}};
    // GLOW sits in the second group, behind a SEQ_ group, so the lookup has to go past groups that
    // are not ANM_. This file is also written with stored streams, while the waves file uses the
    // writer's default; both must load.
    const AnimationNameGroup lavaNames[] = {{"SEQ_", {{"OTHER", 1}}}, {"ANM_", {{"GLOW", 2}}}};
    files.files[waves] = writeAnimationNameTable(waveNames);
    files.files[lavaPath] = writeAnimationNameTable(lavaNames, kStreamStored);

    // Starts with old text to show that a successful load clears the error.
    std::string error = "stale";
    ASSERT_TRUE(loadAnimatedTerrain(sections, kLevelPath, files.reader(), error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(files.reads[waves], 1); // read once for both sources
    EXPECT_EQ(files.reads[lavaPath], 1);
    EXPECT_EQ(sections.sources[ripple].resolvedPath, waves);
    EXPECT_EQ(sections.sources[ripple].animationNumber, 3u); // the first of two
    EXPECT_EQ(sections.sources[ripple].flags, kNativeFlagAnimated);
    EXPECT_EQ(sections.sources[foam].animationNumber, 7u);
    EXPECT_EQ(sections.sources[lava].animationNumber, 2u);
    EXPECT_EQ(sections.sources[1].flags, 0);
    EXPECT_EQ(sections.sources[1].resolvedPath, "");
}

// With nothing animated no file is opened, yet the flags of the bitmap source are still reset to
// 0.
TEST(AnimatedTerrain, NoAnimatedSourcesReadsNothing) {
    LevelDescription d = makeLevelDescription(8, 8);
    placeTerrain(d, 2, 2, "GROUND");
    NativeTileSections sections = sectionsOf(d);
    sections.sources[1].flags = 1;
    Files files;
    std::string error;
    ASSERT_TRUE(loadAnimatedTerrain(sections, kLevelPath, files.reader(), error));
    EXPECT_TRUE(files.reads.empty());
    EXPECT_EQ(sections.sources[1].flags, 0);
}

// A failed load must change nothing. The flag set on source 1 shows this, because a successful
// load would have cleared it.
TEST(AnimatedTerrain, FailuresLeaveTheSectionsAlone) {
    const std::string waves = "CAVE/data/anim/water/waves.gaf";
    struct Case {
        std::vector<AnimationNameGroup> names; // empty: file missing
        const char* animation;
        std::string error;
    };
    // A name counts only in an ANM_ group and only with a number other than 0, so RIPPLE under
    // SEQ_ and RIPPLE with 0 are both reported missing. An empty name is looked up like the
    // others: it fails when the table lacks it and succeeds in the last case, which gives number
    // 4.
    const Case cases[] = {
        {{}, "RIPPLE", "invalid original animated terrain resource: " + waves},
        {{{"ANM_", {{"FOAM", 1}}}}, "RIPPLE", "missing original terrain animation: " + waves + " : RIPPLE"},
        {{{"SEQ_", {{"RIPPLE", 1}}}}, "RIPPLE", "missing original terrain animation: " + waves + " : RIPPLE"},
        {{{"ANM_", {{"RIPPLE", 0}}}}, "RIPPLE", "missing original terrain animation: " + waves + " : RIPPLE"},
        {{{"ANM_", {{"FOAM", 1}}}}, "", "missing original terrain animation: " + waves + " : "},
        {{{"ANM_", {{"", 4}}}}, "", ""},
    };
    for (const Case& c : cases) {
        LevelDescription d = makeLevelDescription(8, 8);
        placeTerrain(d, 2, 2, "GROUND");
        const uint16_t object = animatedTerrainObject(d, "WATER", "WAVES.GAF", "X");
        NativeTileSections sections = sectionsOf(d);
        sections.sources[object].animation = c.animation; // as an object line with GAF number 0 would leave it
        sections.sources[1].flags = 1;
        Files files;
        if (!c.names.empty()) {
            files.files[waves] = writeAnimationNameTable(c.names);
        }
        std::string error;
        const bool ok = loadAnimatedTerrain(sections, kLevelPath, files.reader(), error);
        // An empty expected error marks the case that must succeed.
        EXPECT_EQ(ok, c.error.empty()) << c.error;
        EXPECT_EQ(error, c.error);
        if (!ok) {
            EXPECT_EQ(sections.sources[1].flags, 1);
            EXPECT_EQ(sections.sources[object].flags, 0);
            EXPECT_EQ(sections.sources[object].resolvedPath, "");
        } else {
            // The only successful case lists its name with the number 4.
            EXPECT_EQ(sections.sources[object].animationNumber, 4u);
        }
    }
}

// Starts from the valid streams of a one-name table and breaks one rule at a time. Stream 0 holds
// the groups, stream 2 the records and stream 3 the text of the names; stream 1 is empty here.
TEST(AnimatedTerrain, NameTableRules) {
    const AnimationNameGroup groups[] = {{"ANM_", {{"RIPPLE", 3}}}};
    struct Case {
        const char* name;
        std::function<void(std::vector<StreamSpec>&)> change;
        bool ok;
    };
    // Sizes must agree across the streams: 8 bytes for a group, 12 for a record, and name text
    // that the record lengths use up exactly. That is why a second record (24 bytes) without a
    // group that counts it is refused, and one spare text byte as well. A bad method is refused
    // only on a stream that has data.
    const Case cases[] = {
        {"as written", [](std::vector<StreamSpec>&) {}, true},
        {"stored",
         [](std::vector<StreamSpec>& s) {
             for (auto& x : s)
                 x.method = kStreamStored;
         },
         true},
        {"method 0x200", [](std::vector<StreamSpec>& s) { s[0].method = 0x200; }, false},
        {"method of an empty stream unchecked", [](std::vector<StreamSpec>& s) { s[1].method = 0x200; }, true},
        {"names one byte longer", [](std::vector<StreamSpec>& s) { s[3].bytes.push_back(0); }, false},
        {"a record too many", [](std::vector<StreamSpec>& s) { s[2].bytes.resize(24); }, false},
        {"groups not a multiple of 8", [](std::vector<StreamSpec>& s) { s[0].bytes.push_back(0); }, false},
        {"records not a multiple of 12", [](std::vector<StreamSpec>& s) { s[2].bytes.push_back(0); }, false},
        {"name length 0",
         [](std::vector<StreamSpec>& s) {
             // The text is emptied together with the length, so the two still agree and the zero
             // length alone is what gets refused.
             s[2].bytes[0] = 0;
             s[3].bytes.clear();
         },
         false},
        {"no zero byte in the name", [](std::vector<StreamSpec>& s) { s[3].bytes.back() = 'X'; }, false},
        {"group count beyond the records", [](std::vector<StreamSpec>& s) { s[0].bytes[0] = 2; }, false},
        {"name beyond the text", [](std::vector<StreamSpec>& s) { s[2].bytes[0] = 8; }, false},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that one change does not carry over into the next.
        std::vector<StreamSpec> streams = animationNameStreams(groups);
        c.change(streams);
        AnimationNames names;
        EXPECT_EQ(readAnimationNames(writeAnimationNameFile(streams), names), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(names.at("RIPPLE"), 3u) << c.name;
        }
    }
    AnimationNames names;
    EXPECT_FALSE(readAnimationNames({}, names));
    // The smallest file is put together by hand as GAF_, DATA and NAM_ nested in each other. The
    // table needs 96 bytes for its four stream headers, so 95 must fail.
    ChunkNode root;
    root.tag = "GAF_";
    ChunkNode data;
    data.tag = "DATA";
    ChunkNode table;
    table.tag = "NAM_";
    table.data.resize(95);
    // push_back stores copies, so later changes have to be made through root and not through table
    // or data.
    data.children.push_back(table);
    root.children.push_back(data);
    EXPECT_FALSE(readAnimationNames(writeChunkFile(root), names));
    root.children[0].children[0].data.resize(96); // four empty streams: an empty table
    EXPECT_TRUE(readAnimationNames(writeChunkFile(root), names));
    EXPECT_TRUE(names.empty());
}

// Backslashes become slashes and letters of the resource become lower case. If the result has a
// "/data/" part, everything before it is replaced by the first folder of the level path; otherwise
// the path stays as it is and the level is not used.
TEST(AnimatedTerrain, ResolveTerrainPath) {
    struct Case {
        const char* resource;
        const char* level;
        const char* expected;
    };
    // In the first case D:\GAME is cut off and UNDERGROUND is put before /data/anim/water/w.gaf. A
    // level path without a separator is used whole, and one with backslashes is split just the
    // same. "/DATA" lacks the closing slash, so it gets no level folder.
    const Case cases[] = {
        {"D:\\GAME\\DATA\\ANIM\\WATER\\W.GAF", "UNDERGROUND/T1U1.3DG", "UNDERGROUND/data/anim/water/w.gaf"},
        {"D:\\GAME\\DATA\\ANIM\\W.GAF", "LEVEL.3DG", "LEVEL.3DG/data/anim/w.gaf"},
        {"D:\\GAME\\DATA\\ANIM\\W.GAF", "A\\B\\C.3DG", "A/data/anim/w.gaf"},
        {"ANIM\\WATER\\W.GAF", "CAVE/L.3DG", "anim/water/w.gaf"},
        {"/DATA", "CAVE/L.3DG", "/data"},
        {"/DATA/", "CAVE/L.3DG", "CAVE/data/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveTerrainPath(c.resource, c.level), c.expected) << c.resource;
    }
}

} // namespace
} // namespace kavel
