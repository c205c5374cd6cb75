// The level content fingerprint and the 64-bit FNV-1a it is built on.

#include "content/fnv1a.h"
#include "content/level.h"
#include "world/game_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavel {
namespace {

// The world is not loaded here, just pointed at the caller's content and level, which must outlive
// the call. It is destroyed on return, so nothing carries over to the next fingerprint.
uint64_t fingerprintOf(SceneContent& content, Level& level) {
    auto world = std::make_unique<GameWorld>();
    world->content = &content;
    world->level = &level;
    return world->levelContentFingerprint();
}

// Holds one of each thing the table below edits by index: a class with a property, two objects and
// a path with a point. Removing one would make a case index past the end.
SceneContent sampleContent() {
    SceneContent content;
    content.levelPath = "CAVE/T1C1.3DG";
    content.levelId = "7";
    ContentClass cls;
    cls.name = "Crate";
    cls.body = {"COMMON/DATA/CRATE.GAF", 2};
    cls.properties =
        std::make_shared<TextNodeList>(TextNodeList{TextNode{TextNode::kAssignment, "Energy", {}, {"5"}, {}, "x", 3}});
    content.classes.push_back(cls);
    ContentObject object;
    object.position = {10.0f, 0.0f};
    // Objects and class share one property list, so an edit through the class shows in the objects
    // too. A new list is made on each call, which keeps such edits inside one case.
    object.properties = cls.properties;
    content.objects.push_back(object);
    content.objects.push_back(object);
    ContentPath path;
    path.id = 3;
    path.points = {{1.0f, 2.0f}};
    content.paths.push_back(path);
    return content;
}

TEST(Fnv1a64, KnownValues) {
    // Empty input returns the seed unchanged, and that is what lets a hash be continued from an
    // earlier result.
    EXPECT_EQ(fnv1a64(kFnv1a64Offset, std::string_view()), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64(kFnv1a64Offset, std::string_view("a")), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64(kFnv1a64Offset, std::string_view("foobar")), 0x85944171f73967e8ull);
    // Continuing over pieces equals hashing the whole.
    EXPECT_EQ(fnv1a64(fnv1a64(kFnv1a64Offset, std::string_view("foo")), std::string_view("bar")),
              fnv1a64(kFnv1a64Offset, std::string_view("foobar")));
}

TEST(LevelFingerprint, CoversWhatACheckpointNeeds) {
    Level level;
    SceneContent base = sampleContent();
    const uint64_t reference = fingerprintOf(base, level);
    // Hashing the same content twice must agree, or the comparisons below would mean nothing.
    EXPECT_EQ(fingerprintOf(base, level), reference);

    struct Case {
        const char* name;
        void (*change)(SceneContent&, Level&);
        bool differs;
    };
    // Rows marked false are edits the fingerprint must ignore, such as the letter case and slash
    // direction of paths. Rows marked true must change it: -0.0 compares equal to 0.0 yet has
    // other bits, and an explicit false for a flag differs from leaving it unset. The level id row
    // appends a space.
    const Case cases[] = {
        {"level path case and separators", [](SceneContent& c, Level&) { c.levelPath = "cave\\t1c1.3dg"; }, false},
        {"GAF path case", [](SceneContent& c, Level&) { c.classes[0].body.path = "common\\data\\crate.gaf"; }, false},
        {"object owner", [](SceneContent& c, Level&) { c.objects[0].owner = 1; }, false},
        {"statement line", [](SceneContent& c, Level&) { c.classes[0].properties->at(0).line = 99; }, false},
        {"tile pictures", [](SceneContent&, Level& l) { l.tiles.emplace_back(); }, false},
        {"level id case", [](SceneContent& c, Level&) { c.levelId = "7 "; }, true},
        {"class name case", [](SceneContent& c, Level&) { c.classes[0].name = "CRATE"; }, true},
        {"an object moved by a pixel", [](SceneContent& c, Level&) { c.objects[1].position.x = 11.0f; }, true},
        {"-0.0 against 0.0", [](SceneContent& c, Level&) { c.objects[0].position.y = -0.0f; }, true},
        {"map width", [](SceneContent&, Level& l) { l.width = 81; }, true},
        {"a flag given", [](SceneContent& c, Level&) { c.objects[0].flags.invisible = false; }, true},
        {"a path point", [](SceneContent& c, Level&) { c.paths[0].points[0].y = 2.5f; }, true},
        {"the source children", [](SceneContent& c, Level&) { c.objects[0].source.children.emplace_back(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are built anew because the edit changes them in place; a leftover edit would make a
        // later "must not differ" row fail.
        SceneContent content = sampleContent();
        Level changed;
        c.change(content, changed);
        EXPECT_EQ(fingerprintOf(content, changed) != reference, c.differs);
    }
}

TEST(LevelFingerprint, EmptyContentHashesItsZeroCounts) {
    Level level;
    // Set by hand so that the expected bytes do not depend on the default size of a Level.
    level.width = 0;
    level.height = 0;
    SceneContent empty;
    // Level path and id as two empty strings, the two sizes, then three zero counts: 7 words of 0.
    const uint8_t zeros[56] = {};
    // FNV-1a multiplies after each byte, so zeros still alter the hash and a dropped or added
    // count would show up here.
    EXPECT_EQ(fingerprintOf(empty, level), fnv1a64(kFnv1a64Offset, zeros, sizeof zeros));
}

} // namespace
} // namespace kavel
