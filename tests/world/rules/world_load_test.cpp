// World load on small written contents: the refusals that leave the world untouched, the
// object limit, owners, the random streams and the random-wander notes.

#include "../interactions/world_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace kavel {
namespace {

// One good load sets the baseline, then each case spoils a copy of the content and loads it into
// the same world. A refusal has to come before the world is changed, so the content pointer, the
// actor count and the fingerprint must all still be those of the first load.
TEST(WorldLoad, RefusalsLeaveALoadedWorldUntouched) {
    WorldFixture f;
    f.set.addClass("THING", "Crate");
    f.addPlayer();
    f.set.addObject("Crate", 100, 100);
    f.loadOrFail();
    const size_t actorsBefore = f.world->actors.size();
    const uint64_t fingerprint = f.world->levelFingerprint;

    // The spoiler is a plain function pointer, so its lambda cannot capture; sizes and indices
    // have to be read from the content it is given.
    struct Case {
        const char* name;
        void (*spoil)(SceneContent&);
        const char* message;
    };
    // The player is added first, so objects[1] is the crate. The two index cases use exactly
    // size(), the first value out of range, and 100001 is one object over the limit.
    const Case cases[] = {
        {"no player", [](SceneContent& c) { c.playerObject.reset(); }, "gameplay requires an authored player"},
        {"player index at the end", [](SceneContent& c) { c.playerObject = static_cast<uint32_t>(c.objects.size()); },
         "gameplay requires an authored player"},
        {"class out of range",
         [](SceneContent& c) { c.objects[1].classIndex = static_cast<uint32_t>(c.classes.size()); },
         "invalid runtime class reference"},
        {"too many objects", [](SceneContent& c) { c.objects.resize(100001, c.objects[1]); },
         "level content holds more than 100000 objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy keeps one case's damage out of the next and leaves f.content, which the
        // world still points at, unspoiled.
        SceneContent other = f.content;
        c.spoil(other);
        std::string error;
        EXPECT_FALSE(f.world->load(other, f.level, error, 1));
        EXPECT_EQ(error, c.message);
        // This compares addresses: had a refused load kept &other, the world would hold a dangling
        // pointer once this iteration ends.
        EXPECT_EQ(f.world->content, &f.content);
        EXPECT_EQ(f.world->actors.size(), actorsBefore);
        EXPECT_EQ(f.world->levelFingerprint, fingerprint);
    }
}

TEST(WorldLoad, ExactlyTheReservedNumberOfObjectsLoads) {
    WorldFixture f;
    f.set.addClass("THING", "Pebble");
    f.addPlayer();
    f.set.addObject("Pebble", 100, 100);
    std::string error;
    ASSERT_TRUE(f.readContent(error)) << error;
    // Growing from 2 objects adds 99998 copies of the pebble, all carrying its index, so the loop
    // below renumbers each object to its own position.
    f.content.objects.resize(100000, f.content.objects[1]);
    for (size_t i = 0; i < f.content.objects.size(); ++i) {
        f.content.objects[i].index = static_cast<uint32_t>(i);
    }
    ASSERT_TRUE(f.world->load(f.content, f.level, error, 1)) << error;
    EXPECT_EQ(f.world->actors.size(), 100000u);
    // The reservation is full: a spawn is refused and changes nothing.
    EXPECT_EQ(f.world->spawnObject(f.classIndex("Pebble"), {10, 10}), kNoIndex);
    // The world works on f.content itself, so an object appended by the refused spawn would show
    // here.
    EXPECT_EQ(f.content.objects.size(), 100000u);
}

TEST(WorldLoad, StreamsOwnersAndCounts) {
    WorldFixture f;
    f.set.addClass("THING", "Crate");
    f.addPlayer();
    // Only this first crate has an Owner statement; the second, actor 2, has none and is expected
    // to keep an ownerGeneration of 0.
    f.set.addObject("Crate", 100, 100).statements = {textAssign("Owner", {"0"})};
    f.set.addObject("Crate", 200, 100);
    f.loadOrFail();
    GameWorld& w = *f.world;

    // The first draw matches only if the world's stream is still in its freshly seeded state when
    // the load returns.
    std::mt19937 reference(0x4B415645u);
    EXPECT_EQ(w.random(), reference());
    EXPECT_EQ(w.nativeRandoms[0].value, 0xFEABCEFEu);
    // One count for each loaded object: the player and two crates.
    EXPECT_EQ(w.spawnCounter, 3u);
    // 0.018 s in single precision is just below 18 ms.
    EXPECT_EQ(w.playerTurn.turnTimeoutMs, 17);
    EXPECT_FALSE(w.loading);
    EXPECT_EQ(w.actors[2].ownerGeneration, 0u);
    // No actor has generation 0, so the 0 of an unowned actor cannot be mistaken for a real
    // owner's generation.
    for (const ActorState& actor : w.actors) {
        EXPECT_NE(actor.generation, 0u);
    }
}

// The load succeeds with the width clamped to 0; a negative product turned into a size would ask
// for an enormous grid.
TEST(WorldLoad, NegativeMapSizeGivesAnEmptyGrid) {
    WorldFixture f;
    f.level.width = -3;
    f.addPlayer();
    f.loadOrFail();
    EXPECT_EQ(f.world->cells.width, 0);
    EXPECT_EQ(f.world->cells.cellHeads.size(), 0u);
}

TEST(WorldLoad, RandomWanderNotesOncePerClassInByteOrder) {
    WorldFixture f;
    // Things with a Random movement and no ordinary enemy AI.
    f.set.addClass("THING", "alpha").statements = {textAssign("behaviour", {"random", "seeker"})};
    f.set.addClass("THING", "Zeta").statements = {textAssign("behaviour", {"random", "tracker"})};
    f.addPlayer();
    f.set.addObject("alpha", 100, 100);
    f.set.addObject("Zeta", 150, 100);
    f.set.addObject("alpha", 200, 100);
    f.loadOrFail();
    std::vector<std::string> notes;
    for (const std::string& line : f.world->diagnostics) {
        if (line.rfind("random wandering uses port route/occupancy approximation: ", 0) == 0) {
            // The first ": " is the one that ends the prefix, so skipping its two characters
            // leaves the class name.
            notes.push_back(line.substr(line.find(": ") + 2));
        }
    }
    // Two alpha objects give one note, and 'Z' (0x5A) sorts before 'a' (0x61), although alpha was
    // added first.
    EXPECT_EQ(notes, (std::vector<std::string>{"Zeta", "alpha"}));
}

TEST(WorldLoad, BodyGraphicsErrorsFailTheLoad) {
    struct Case {
        std::vector<uint8_t> bank;
        const char* message;
    };
    const Case cases[] = {
        {{1, 2, 3}, "Invalid body graphics bank: COMMON/DATA/THINGS/BOX.GAF"},
        // A thing asks for sequence 3 of a bank of 2.
        {writeBodyBank(2), "Invalid body graphics binding: COMMON/DATA/THINGS/BOX.GAF"},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        f.set.addClass("THING", "Box").statements = {textAssign("Sub-type", {"thing"}),
                                                     textAssign("gaf-name", {"THINGS/BOX.GAF"}),
                                                     textAssign("gaf-index", {"3"})};
        f.addPlayer();
        f.set.addObject("Box", 100, 100);
        // The bank is registered under the full path, while the class names it relative to
        // COMMON/DATA/.
        f.banks["COMMON/DATA/THINGS/BOX.GAF"] = c.bank;
        std::string error;
        EXPECT_FALSE(f.load(error));
        EXPECT_EQ(error, c.message);
        // The loading flag has to be cleared on the failure path too.
        EXPECT_FALSE(f.world->loading);
    }
}

} // namespace
} // namespace kavel
