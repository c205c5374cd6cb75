// The exit show without a window: spawning from the HUD's random stream, its limits and its end,
// and the loading of its two explosion kinds from content classes.

#include "hud_fixtures.h"

#include "content/content_file_reader.h"
#include "content/content_loading.h"
#include "content/content_model.h"
#include "content/resource_store.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kavel {
namespace {

using sample_levels::sampleWorldTree;


// `steps` steps of one 14 ms unit each; looping when asked.
GafSequence explosionSequence(uint32_t steps, bool loop) {
    GafSequence sequence;
    for (uint32_t s = 0; s < steps; ++s) {
        // Alternating images 0 and 1 make neighbouring steps differ. With a duration of 1, a 16 ms
        // frame moves a cursor on by exactly one step, with 2 ms left over.
        sequence.steps.push_back(gafStep(s % 2, 1));
    }
    if (loop) {
        sequence.flags = kGafSequenceLoop;
        // Steps are numbered from 1, so this jumps back to the first step. It also fits the
        // one-step sequences used below, where step 1 is the only one.
        sequence.loopTarget = 1;
    }
    return sequence;
}

// Sets the flag by hand, which otherwise a successful loadExplosionBanks does, so the tests can
// pass their own sequences and need no banks.
MenuExitEffect started() {
    MenuExitEffect show;
    show.active = true;
    return show;
}

// Position and kind of an explosion without its cursor. The defaulted equality lets whole vectors
// be compared in one check.
struct Spawn {
    int32_t x, y, kind;
    bool operator==(const Spawn&) const = default;
};

// The stream's bounded draw written out from its definition, apart from the code under test.
struct ReferenceStream {
    uint32_t value = 0xFEABCEFEu;
    uint32_t counter = 0xABCDEFDAu;
    // Scales the product p into 0 to n - 1 by keeping the high half of p * n: p = 0x80000000 with
    // n = 6 gives 3. The product takes the counter before its increment and also picks the
    // rotation, so the order of these lines defines the stream. One call moves the counter by one,
    // which is how the tests count draws.
    uint32_t below(uint32_t n) {
        const uint32_t p = value * counter;
        counter += 1;
        value = std::rotl(value, static_cast<int>(p % 32));
        // The multiplication must be 64 bits wide: in 32 bits the high half, which is the result,
        // would be lost.
        return static_cast<uint32_t>(uint64_t{p} * n >> 32);
    }
};

TEST(MenuExitEffect, FirstStepFromAFreshStream) {
    ReferenceStream reference;
    // The count comes first, 0 to 5, then x, y and kind for each explosion; another order would
    // take different values from the stream. x falls in 64 to 576 and y in 32 to 448.
    const uint32_t count = reference.below(6);
    std::vector<Spawn> expected;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = 64 + static_cast<int32_t>(reference.below(513));
        const int32_t y = 32 + static_cast<int32_t>(reference.below(417));
        expected.push_back({x, y, static_cast<int32_t>(reference.below(2))});
    }
    // Literal values pin the reference itself, so a mistake made alike in both streams would still
    // show.
    ASSERT_EQ(expected, (std::vector<Spawn>{{93, 162, 0}, {434, 143, 1}, {230, 272, 1}, {535, 63, 0}}));

    const GafSequence small = explosionSequence(3, false);
    const GafSequence large = explosionSequence(4, false);
    NativeRandomState random{kHudRandomValue, kHudRandomCounter};
    MenuExitEffect show = started();
    // The calls come in two rounds: four starts in spawn order, then four moves in the same order.
    // Playing each explosion right after its own start would begin with 0, 0, 1, 1 instead.
    std::vector<int32_t> kindsSeen;
    show.advance(16, 60, random, {&small, &large},
                 [&](int32_t kind, const GafSubframe&) { kindsSeen.push_back(kind); });
    std::vector<Spawn> spawned;
    for (const MenuExplosion& explosion : show.explosions) {
        spawned.push_back({explosion.x, explosion.y, explosion.kind});
        EXPECT_NE(explosion.cursor.number, 0u);
    }
    EXPECT_EQ(spawned, expected);
    EXPECT_EQ(show.spawned, 4u);
    EXPECT_EQ(show.elapsedMs, 16u);
    EXPECT_TRUE(show.active);
    // Each start shows its first step; the 16 ms advance moves each on to its second.
    EXPECT_EQ(kindsSeen, (std::vector<int32_t>{0, 1, 1, 0, 0, 1, 1, 0}));
    // Equal end states mean exactly 13 draws, one count and three for each of the four explosions.
    EXPECT_EQ(random.value, reference.value);
    EXPECT_EQ(random.counter, static_cast<int32_t>(reference.counter));
}

TEST(MenuExitEffect, StepsPerFrameFollowTheRefreshRate) {
    struct Case {
        uint32_t ms;
        int32_t fps;
        uint32_t steps;
    };
    // 60 Hz: a 16 ms period, rounded to the nearest step and at least one; 0 or unknown fps counts
    // as 60; 1000 Hz: a 1 ms period; above 1000 Hz the period stays 1 ms.
    const Case cases[] = {{0, 60, 1}, {16, 60, 1}, {24, 60, 2}, {48, 60, 3}, {48, 0, 3}, {48, -5, 3},
                          {5, 1000, 5}, {16, 2000, 16}};
    // The longest case has 16 steps of at most 5 spawns, 80 in all. No case comes near 400, where
    // drawing stops, so the draw count below holds for each.
    const GafSequence endless = explosionSequence(1, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms at " << c.fps);
        NativeRandomState random;
        MenuExitEffect show = started();
        show.advance(c.ms, c.fps, random, {&endless, &endless}, {});
        // One count per step and three draws per explosion.
        EXPECT_EQ(static_cast<uint32_t>(random.counter - kNativeRandomSeedCounter), c.steps + 3 * show.spawned);
        EXPECT_GT(show.spawned, 0u);
    }

    // Every step plays each live explosion on by the frame's whole time.
    const GafSequence sequence = explosionSequence(20, false);
    NativeRandomState random;
    MenuExitEffect show = started();
    // At 400 nothing more is spawned, which leaves the explosion placed by hand as the only one to
    // follow.
    show.spawned = 400;
    show.explosions.push_back({100, 100, 0, {}});
    startAnimationCursor(show.explosions.back().cursor, sequence, {});
    // A 1 ms period makes 14 steps of this frame, and each plays the full 14 ms, one sequence
    // step. The cursor goes from 1 to 15, still inside the 20 steps.
    show.advance(14, 1000, random, {&sequence, &sequence}, {});
    EXPECT_EQ(show.explosions.back().cursor.number, 1u + 14u);
}

TEST(MenuExitEffect, SpawningStopsAbove399) {
    const GafSequence sequence = explosionSequence(1, true);
    NativeRandomState random;
    MenuExitEffect show = started();
    show.spawned = 400;
    show.advance(16, 60, random, {&sequence, &sequence}, {});
    // An unmoved counter shows that at 400 not even the count is drawn.
    EXPECT_EQ(random.counter, kNativeRandomSeedCounter);
    EXPECT_TRUE(show.explosions.empty());
    // 400 spawned and nothing live: over.
    EXPECT_FALSE(show.active);

    // At 399 a count is still drawn: the fresh stream's first count is 4.
    MenuExitEffect last = started();
    // The limit is tested before the count is drawn, not for each explosion, so a step begun at
    // 399 keeps all it draws: 399 + 4 = 403 here, and 404 at most.
    last.spawned = 399;
    NativeRandomState fresh;
    last.advance(16, 60, fresh, {&sequence, &sequence}, {});
    EXPECT_EQ(last.spawned, 403u);
    EXPECT_EQ(last.explosions.size(), 4u);
}

TEST(MenuExitEffect, ShowEndsByItselfOrAfterTenSeconds) {
    struct Case {
        bool loop;
        bool onlySmall;
        bool endsEarly;
    };
    // Finite sequences let the show end once more than 399 are spawned and all have played.
    // Looping ones never finish, so only the clock ends that show. The third case passes null for
    // the large kind.
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " only small " << c.onlySmall);
        const GafSequence sequence = explosionSequence(4, c.loop);
        NativeRandomState random;
        MenuExitEffect show = started();
        int frames = 0;
        // The cap keeps a show that never ends from hanging the test. The time limit comes well
        // before it, at frame 625, since 625 * 16 = 10000.
        while (show.active && frames < 1000) {
            show.advance(16, 60, random, {&sequence, c.onlySmall ? nullptr : &sequence}, {});
            ++frames;
        }
        EXPECT_FALSE(show.active);
        EXPECT_GT(show.spawned, 399u);
        EXPECT_LE(show.spawned, 404u);
        if (c.endsEarly) {
            EXPECT_LT(show.elapsedMs, 10000u);
        } else {
            EXPECT_EQ(show.elapsedMs, 10000u);
            EXPECT_EQ(frames, 625);
        }
        if (c.onlySmall) {
            // The large kind's draws count but leave nothing.
            EXPECT_LT(show.explosions.size(), show.spawned);
            for (const MenuExplosion& explosion : show.explosions) {
                EXPECT_EQ(explosion.kind, 0);
            }
        } else {
            // Explosions that have finished stay in the list, so its size still equals the number
            // spawned.
            EXPECT_EQ(show.explosions.size(), show.spawned);
        }
    }
}

TEST(MenuExitEffect, TenSecondsEndTheShowWhileExplosionsPlay) {
    const GafSequence sequence = explosionSequence(4, true);
    NativeRandomState random;
    MenuExitEffect show = started();
    show.advance(16, 60, random, {&sequence, &sequence}, {});
    ASSERT_FALSE(show.explosions.empty());
    const std::vector<MenuExplosion> before = show.explosions;
    const NativeRandomState stream = random;
    // 16 + 9984 = 10000 reaches the limit, which is tested before any spawning or playing: the
    // stream, the list and the first cursor keep their values from the frame before.
    show.advance(9984, 60, random, {&sequence, &sequence}, {});
    EXPECT_FALSE(show.active);
    EXPECT_EQ(show.elapsedMs, 10000u);
    EXPECT_EQ(random.counter, stream.counter);
    EXPECT_EQ(show.explosions.size(), before.size());
    EXPECT_EQ(show.explosions.front().cursor, before.front().cursor);
    // An ended show stays still.
    show.advance(16, 60, random, {&sequence, &sequence}, {});
    EXPECT_EQ(show.elapsedMs, 10000u);
}

TEST(MenuExitEffect, HeldCursorIsNotPlayed) {
    const GafSequence sequence = explosionSequence(3, false);
    NativeRandomState random;
    MenuExitEffect show = started();
    show.spawned = 400;
    MenuExplosion held{100, 100, 1, {}};
    startAnimationCursor(held.cursor, sequence, {});
    // With this bit set, advance neither moves the cursor nor calls back. The explosion does not
    // keep the show alive either, so with 400 spawned the show is over after one call.
    held.cursor.flags |= 0x10;
    show.explosions.push_back(held);
    int calls = 0;
    show.advance(50, 60, random, {&sequence, &sequence}, [&](int32_t, const GafSubframe&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(show.explosions.front().cursor, held.cursor);
    EXPECT_FALSE(show.active);
}

// Classes named for the two kinds, with their bodies in `files`.
SceneContent explosionContent(const std::vector<std::pair<std::string, GafSequenceRef>>& classes) {
    SceneContent content;
    for (const auto& [name, body] : classes) {
        ContentClass cls;
        // Taken before the push, the size is the position this class will have in the list.
        cls.index = static_cast<uint32_t>(content.classes.size());
        cls.name = name;
        cls.body = body;
        content.classes.push_back(cls);
    }
    return content;
}

TEST(MenuExitLoading, ExplosionKindsFromContent) {
    const std::string smallPath = "COMMON/DATA/OBJECT/FX/SMALL.GAF";
    const std::string largePath = "COMMON/DATA/OBJECT/FX/LARGE.GAF";
    test::MemoryReader memory;
    // The second argument is the number of sequences, so the small bank has 2 and the large bank
    // 1.
    memory.files[smallPath] = test::bankFile(2, 2);
    memory.files[largePath] = test::bankFile(3, 1);
    memory.files["COMMON/DATA/OBJECT/FX/BROKEN.GAF"] = {1, 2, 3};
    // This bank decodes, with one image and one sequence, but the sequence has nothing to play.
    GafAnimation noSteps;
    noSteps.images.push_back(test::flatImage(2, 2, test::kRed));
    noSteps.sequences.emplace_back();
    memory.files["COMMON/DATA/OBJECT/FX/EMPTY.GAF"] = writeGaf(noSteps);

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, GafSequenceRef>> classes;
        bool usable;
        size_t smallSequences, largeSequences;
    };
    // One playable kind is enough to be usable. Sequence numbers count from 1, so 0 and 3 both
    // fail for a bank of two; the bank itself stays loaded, which is why its size is still 2.
    const Case cases[] = {
        {"both, names in any case",
         {{"Other", {largePath, 1}}, {"small-EXPLOSION", {smallPath, 2}}, {"EXPLOSION", {largePath, 1}}},
         true, 2, 1},
        {"only the large kind", {{"Explosion", {largePath, 1}}}, true, 0, 1},
        {"neither class", {{"Smoke", {smallPath, 1}}}, false, 0, 0},
        {"no file", {{"Explosion", {"COMMON/DATA/OBJECT/FX/NONE.GAF", 1}}}, false, 0, 0},
        {"undecodable file", {{"Explosion", {"COMMON/DATA/OBJECT/FX/BROKEN.GAF", 1}}}, false, 0, 0},
        {"sequence past the bank", {{"Small-Explosion", {smallPath, 3}}}, false, 2, 0},
        {"sequence 0", {{"Small-Explosion", {smallPath, 0}}}, false, 2, 0},
        {"sequence without steps", {{"Explosion", {"COMMON/DATA/OBJECT/FX/EMPTY.GAF", 1}}}, false, 0, 1},
        {"a name that only starts alike", {{"Explosions", {largePath, 1}}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HudRenderer hud;
        hud.resourceReader = memory.reader();
        // A marker value: success resets the count to 0 for a new show, while failure leaves the 7
        // in place.
        hud.menuExit.spawned = 7;
        EXPECT_EQ(hud.loadExplosionBanks(explosionContent(c.classes)), c.usable);
        EXPECT_EQ(hud.menuExit.active, c.usable);
        EXPECT_EQ(hud.menuExit.spawned, c.usable ? 0u : 7u);
        EXPECT_EQ(hud.explosionBanks[0].animation.sequences.size(), c.smallSequences);
        EXPECT_EQ(hud.explosionBanks[1].animation.sequences.size(), c.largeSequences);
        EXPECT_EQ(hud.explosionBanks[1].textures.size(), hud.explosionBanks[1].animation.images.size());
    }

    // The class lookup does not depend on the reader: the reference is stored even though loading
    // fails.
    HudRenderer noReader;
    EXPECT_FALSE(noReader.loadExplosionBanks(explosionContent({{"Explosion", {largePath, 1}}})));
    EXPECT_EQ(noReader.explosionRefs[1].path, largePath);
}

TEST(MenuExitLoading, MissingKindStillCountsItsDraws) {
    HudRenderer hud;
    test::MemoryReader memory;
    memory.files["COMMON/DATA/S.GAF"] = test::bankFile(2, 1);
    hud.resourceReader = memory.reader();
    ASSERT_TRUE(hud.loadExplosionBanks(explosionContent({{"Small-Explosion", {"COMMON/DATA/S.GAF", 1}}})));
    std::vector<std::string> paths;
    // Here the HUD supplies its own random stream and banks, and the callback gets the bank's path
    // in place of the kind.
    hud.advanceMenuExit(16, 60, [&](const std::string& path, const GafSubframe&) { paths.push_back(path); });
    // The first step draws 4: the small ones at (93, 162) and (535, 63) stay.
    EXPECT_EQ(hud.menuExit.spawned, 4u);
    ASSERT_EQ(hud.menuExit.explosions.size(), 2u);
    EXPECT_EQ(hud.menuExit.explosions[0].x, 93);
    EXPECT_EQ(hud.menuExit.explosions[1].x, 535);
    EXPECT_FALSE(paths.empty());
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), std::set<std::string>{"COMMON/DATA/S.GAF"});
}

TEST(MenuExitLoading, SampleWorldShowPlaysAndEnds) {
    ResourceStore store;
    ASSERT_TRUE(store.open(sampleWorldTree().string())) << store.error;
    // Holds the store by reference, so the store must outlive the HUD that is given this reader;
    // declared first, it is destroyed last.
    const ContentFileReader reader = [&store](const std::string& path, std::vector<uint8_t>& out) {
        return store.read(path, out);
    };
    SceneContent content;
    std::string error;
    ASSERT_TRUE(loadSceneContent(reader, "UNDERGROUND/T1U1.3DG", content, error)) << error;
    HudRenderer hud;
    hud.resourceReader = reader;
    ASSERT_TRUE(hud.loadExplosionBanks(content));
    // A number of at least 1 shows that both kinds were found in the level, where loading alone
    // would be content with one.
    for (const GafSequenceRef& ref : hud.explosionRefs) {
        EXPECT_GE(ref.sequence, 1);
    }
    std::set<std::string> paths;
    int frames = 0;
    while (hud.menuExit.active && frames < 1000) {
        hud.advanceMenuExit(16, 60, [&](const std::string& path, const GafSubframe&) { paths.insert(path); });
        ++frames;
    }
    EXPECT_FALSE(hud.menuExit.active);
    EXPECT_EQ(paths, (std::set<std::string>{hud.explosionRefs[0].path, hud.explosionRefs[1].path}));
    EXPECT_GT(hud.menuExit.spawned, 399u);
    std::printf("sample world exit show at 60 Hz: %u explosions spawned, %d frames, %llu ms\n", hud.menuExit.spawned,
                frames, static_cast<unsigned long long>(hud.menuExit.elapsedMs));
}

} // namespace
} // namespace kavel
