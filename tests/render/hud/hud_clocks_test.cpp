// The HUD's clocks, its held-item animations and the moves of the record, without a GL context.

#include "hud_fixtures.h"

#include "world/game_world.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kavel {
namespace {

using test::bankFile;
using test::bankOf;
using test::fixtureAnimation;
using test::MemoryReader;

// A world of one player actor whose object stands at (100, 100).
struct PlayerWorld {
    // Declared before the world because the constructor stores its address there. That pointer
    // aims into this object, so a copied or moved PlayerWorld would still read the first one's
    // content.
    SceneContent content;
    GameWorld world;

    PlayerWorld() {
        content.objects.resize(1);
        content.objects[0].position = {100.0f, 100.0f};
        world.content = &content;
        world.actors.resize(1);
        // An index into actors, not an id. A later test sets it to 3, past the single actor, to
        // provoke the exception.
        world.player = 0;
    }
    // Returns actor 0 whatever world.player holds. The reference lasts until actors is resized.
    ActorState& player() { return world.actors[0]; }
};

// A countdown of 500 ms falls by each step's length; the step that runs past its end toggles the
// light once and reloads the full 500. The excess is dropped, not carried into the next period.
TEST(HudClocksTest, BlinkTogglesWhenAStepPassesTheCountdown) {
    HudRenderer hud;
    for (int call = 1; call <= 31; ++call) {
        hud.advanceBlink(16.0);
    }
    // 31 steps of 16 ms make 496, which leaves 4 ms and no toggle yet.
    EXPECT_FALSE(hud.blinkOn);
    EXPECT_EQ(hud.blinkCountdownMs, 4.0);
    hud.advanceBlink(16.0);
    EXPECT_TRUE(hud.blinkOn);
    // The 32nd step overshoots by 12 ms, yet the countdown restarts at 500 and not at 488.
    EXPECT_EQ(hud.blinkCountdownMs, 500.0);

    HudRenderer once;
    // One step longer than a whole period still toggles once; its 100 ms of excess are lost.
    once.advanceBlink(600.0);
    EXPECT_TRUE(once.blinkOn);
    EXPECT_EQ(once.blinkCountdownMs, 500.0);

    // Zero, negative, NaN and infinite lengths must leave both fields untouched. A NaN or an
    // infinity subtracted from the countdown would stay in it for good, so such input has to be
    // turned away before the arithmetic.
    for (const double ms : {0.0, -16.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        HudRenderer still;
        still.advanceBlink(ms);
        EXPECT_FALSE(still.blinkOn) << ms;
        EXPECT_EQ(still.blinkCountdownMs, 500.0) << ms;
    }
    // The light is still on from the 600 ms step, so the reset has to change both fields to pass.
    once.blinkCountdownMs = 3.0;
    once.resetBlink();
    EXPECT_FALSE(once.blinkOn);
    EXPECT_EQ(once.blinkCountdownMs, 500.0);
}

// Elapsed time becomes a whole number of steps at the given rate, rounded and at least one. At 60
// fps 50 ms are 3 steps; at 30 fps they are 1.5, counted as 2; 0 ms still counts 1. A rate of 0
// steps too: 7, 25 and 40 ms give 1, 2 and 3.
TEST(HudClocksTest, MenuEffectsStepAtTheRefreshRate) {
    HudRenderer hud;
    // The first call enters page 1 from the initial page 0, so its 500 ms shrink to a single step.
    // The return value 0 means that no spark began.
    EXPECT_EQ(hud.advanceMenuEffects(1, 500, 0, false), 0u); // a new page counts no time
    EXPECT_EQ(hud.effectSteps, 1u);
    struct Case {
        uint32_t elapsed;
        int32_t fps;
        uint32_t steps;
    };
    for (const Case c : {Case{7, 0, 1}, Case{25, 0, 2}, Case{40, 0, 3}, Case{50, 60, 3}, Case{16, 60, 1},
                         Case{0, 60, 1}, Case{100, 1000, 100}, Case{22, 30, 1}, Case{50, 30, 2}}) {
        // One hud runs through the whole table, so the row is compared with its value before the
        // call. The table adds 114 steps to the first one, 115 in all, which stays clear of the
        // wrap after row 480.
        const int32_t row = hud.sweepRow;
        hud.advanceMenuEffects(1, c.elapsed, c.fps, false);
        EXPECT_EQ(hud.effectSteps, c.steps) << c.elapsed << " ms at " << c.fps;
        EXPECT_EQ(hud.sweepRow, row + static_cast<int32_t>(c.steps));
    }
}

// The row belongs to the whole menu and survives a change of page, while the step count, the spark
// and the marquee depend on which page is current. Row 480 is still a valid value; the wrap to 0
// comes one step after it.
TEST(HudClocksTest, SweepRowAndMarqueeFollowThePages) {
    HudRenderer hud;
    // Leaves page 0 first, since a start from there resets the row and would wipe out the 479 set
    // next.
    hud.advanceMenuEffects(1, 16, 60, false);
    hud.sweepRow = 479;
    hud.advanceMenuEffects(1, 16, 60, false);
    EXPECT_EQ(hud.sweepRow, 480);
    hud.advanceMenuEffects(1, 16, 60, false);
    EXPECT_EQ(hud.sweepRow, 0);

    // Another page keeps the row; only a start from page 0 resets it.
    hud.sweepRow = 200;
    // Set by hand so that the change of page has something to clear.
    hud.sparkShown = true;
    hud.advanceMenuEffects(5, 100, 60, false);
    EXPECT_EQ(hud.effectPage, 5);
    EXPECT_EQ(hud.effectSteps, 1u);
    // A change of page counts one step however long the frame was: 200 becomes 201, although 100
    // ms at 60 fps would otherwise be six steps.
    EXPECT_EQ(hud.sweepRow, 201);
    EXPECT_FALSE(hud.sparkShown);
    // Page 0 clears the row at once and counts no step, unlike the other page changes here.
    hud.advanceMenuEffects(0, 16, 60, false);
    EXPECT_EQ(hud.sweepRow, 0);
    EXPECT_EQ(hud.effectSteps, 0u);
    hud.sweepRow = 300;
    hud.advanceMenuEffects(2, 16, 60, false);
    // The 300 written while on page 0 is discarded: the start resets the row to 0 and the first
    // step makes it 1.
    EXPECT_EQ(hud.sweepRow, 1);

    // The marquee runs on pages 3 and 10, stops elsewhere, and the debug pages touch nothing.
    hud.advanceMenuEffects(3, 40, 60, false);
    hud.advanceMenuEffects(10, 2, 60, false);
    // The marquee clock adds raw milliseconds, 40 + 2, even across the change from page 3 to page
    // 10, where the step count would start afresh.
    EXPECT_EQ(hud.marqueeClockMs, 42u);
    hud.marqueeItem = 4;
    hud.marqueeText = "scrolling";
    // A copy of the stream's state, to show that the debug pages draw no random numbers. One draw
    // too many would shift the later sparks.
    const NativeRandomState random = hud.menuRandom;
    for (const int32_t page : {6, 7, 8}) {
        EXPECT_EQ(hud.advanceMenuEffects(page, 16, 60, true), 0u);
    }
    EXPECT_EQ(hud.marqueeClockMs, 42u);
    EXPECT_EQ(hud.marqueeItem, 4);
    // The page remembered is still 10, so a visit to the debug pages leaves no trace of a page
    // change.
    EXPECT_EQ(hud.effectPage, 10);
    EXPECT_EQ(hud.menuRandom.value, random.value);
    // An ordinary page without a marquee resets the clock, the item and the text together, so that
    // a later marquee starts from its beginning.
    hud.advanceMenuEffects(2, 16, 60, false);
    EXPECT_EQ(hud.marqueeClockMs, 0u);
    EXPECT_EQ(hud.marqueeItem, -1);
    EXPECT_TRUE(hud.marqueeText.empty());
}

// Works out the step of the first spark from the rule alone and compares it with what the HUD
// does. The product is taken modulo 2^32, the low five bits of it give the rotation, and a product
// divisible by 87 lights a spark.
TEST(HudClocksTest, FirstSparkFromAFreshStream) {
    // The stream by its own rule: p = value * counter, then the counter grows and the value turns.
    uint32_t value = 0xFEABCEFEu;
    // These two start values have to agree with those of a fresh HudRenderer, or the two step
    // counts drift apart.
    uint32_t counter = 0xABCDEFDAu;
    int expected = 0;
    for (int step = 1; expected == 0; ++step) {
        const uint32_t p = value * counter;
        counter += 1;
        value = std::rotl(value, static_cast<int>(p & 31));
        if (p % 87 == 0) {
            expected = step;
        }
    }
    HudRenderer hud;
    int first = 0;
    // A 16 ms frame at 60 fps is exactly one step, so the number of the call is the number of the
    // step. The limit of 1000 ends the loop if no spark ever comes.
    for (int step = 1; step <= 1000 && first == 0; ++step) {
        if (hud.advanceMenuEffects(1, 16, 60, false) != 0) {
            first = step;
            EXPECT_TRUE(hud.sparkShown);
        } else {
            EXPECT_FALSE(hud.sparkShown);
        }
    }
    EXPECT_EQ(first, expected);
    // Pins the number itself, so that a change made to both the rule above and the HUD's code
    // still shows.
    EXPECT_EQ(first, 59);
}

// The pointer's cursor is moved once per effect step, and each time by the frame's full length, so
// a long frame moves it several times over. The last argument switches the pointer on.
TEST(HudClocksTest, PointerAdvancesOncePerStepByTheWholeFrame) {
    HudRenderer hud;
    GafAnimation menu = fixtureAnimation(1, 8, 10); // steps of 14 ms
    hud.menu = bankOf(menu);
    startAnimationCursor(hud.menuPointerCursor, hud.menu.animation.sequences[7], {});
    // Enters the page with 0 ms, which spends the one-step page change without moving the cursor.
    hud.advanceMenuEffects(1, 0, 60, true);
    EXPECT_EQ(hud.menuPointerCursor.number, 1u);
    hud.advanceMenuEffects(1, 5, 60, true); // one step of 5 ms
    EXPECT_EQ(hud.menuPointerCursor.number, 1u);
    hud.advanceMenuEffects(1, 50, 60, true); // three steps of 50 ms: 155 ms in all, eleven steps on
    // Eleven steps of 14 ms take 154 of the 155 ms. From step 1 that leads to 12, which wraps
    // around the ten steps to 2.
    EXPECT_EQ(hud.menuPointerCursor.number, 2u);
    const AnimationCursorState before = hud.menuPointerCursor;
    hud.advanceMenuEffects(1, 50, 60, false);
    // With the pointer off the cursor is compared as a whole, so time gathered inside a step would
    // show as well.
    EXPECT_EQ(hud.menuPointerCursor, before);
}

// A panel whose sequences show two steps of 14 ms: a cursor that moved by 20 ms shows step 2.
HudRenderer panelHud() {
    // Each cursor starts at step 1 of a looping pair, so a 20 ms advance passes the 14 ms mark
    // once and shows 2. A cursor wrongly advanced twice would reach 40 ms and be back at 1, which
    // the tests below would catch as not moved.
    HudRenderer hud;
    hud.panel = bankOf(fixtureAnimation(2, 16, 2));
    for (size_t i = 0; i < 16; ++i) {
        startAnimationCursor(hud.panelCursors[i], hud.panel.animation.sequences[i], {});
    }
    for (size_t w = 0; w < kWeaponIconCount; ++w) {
        hud.weaponIcons[w] = bankOf(fixtureAnimation(2, 1, 2));
        startAnimationCursor(hud.weaponIconCursors[w], hud.weaponIcons[w].animation.sequences[0], {});
    }
    return hud;
}

// The indices come out in ascending order, so the expected lists must be written that way too.
std::vector<size_t> movedPanelCursors(const HudRenderer& hud) {
    std::vector<size_t> moved;
    for (size_t i = 0; i < kPanelCursorCount; ++i) {
        if (hud.panelCursors[i].number == 2) {
            moved.push_back(i);
        }
    }
    return moved;
}

// Panel sequences 4 and 14 run for an ordinary armed player. Sequence 5 joins them without usable
// ammunition, 12 under a lock warning and 0 when the shield is low, while the pinball surprise
// runs 3 in place of 4.
TEST(HudClocksTest, AdvanceMovesEachIndicatorOnlyUnderItsCondition) {
    struct Case {
        const char* name;
        std::function<void(GameWorld&, ActorState&)> set;
        std::vector<size_t> moved;
    };
    // Gives the player one weapon and a stock of the same ammunition name, holding count of 10.
    // The link between the two is the name, which a case below breaks.
    const auto armed = [](ActorState& player, int32_t count) {
        WeaponSlot slot;
        slot.ammoName = "shell";
        player.weapons.push_back(slot);
        player.ammoStocks.push_back({"shell", count, 10});
    };
    const std::vector<Case> cases = {
        {"unarmed", [](GameWorld&, ActorState&) {}, {4, 5, 14}},
        {"armed", [&](GameWorld&, ActorState& p) { armed(p, 3); }, {4, 14}},
        {"empty stock", [&](GameWorld&, ActorState& p) { armed(p, 0); }, {4, 5, 14}},
        {"other ammunition",
         [&](GameWorld&, ActorState& p) {
             armed(p, 3);
             // A stock that exists under another name counts as none, so the result is the same as
             // for an empty stock.
             p.ammoStocks[0].name = "rocket";
         },
         {4, 5, 14}},
        {"weapon index outside the weapons",
         [&](GameWorld&, ActorState& p) {
             armed(p, 3);
             // With one weapon the valid index is 0; index 1 is treated like an unarmed player and
             // throws nothing.
             p.currentWeapon = 1;
         },
         {4, 5, 14}},
        {"lock warning",
         [&](GameWorld& w, ActorState& p) {
             armed(p, 3);
             w.lockWarning = true;
         },
         {4, 12, 14}},
        {"shield at one hundredth is not low",
         [&](GameWorld&, ActorState& p) {
             armed(p, 3);
             p.shieldMax = 100.0f;
             p.shield = 1.0f;
         },
         {4, 14}},
        {"shield below one hundredth",
         [&](GameWorld&, ActorState& p) {
             armed(p, 3);
             p.shieldMax = 100.0f;
             // 0.99 of 100 lies below one hundredth and lights the warning, while the case above
             // at exactly 1.0 does not: the comparison is strict.
             p.shield = 0.99f;
         },
         {0, 4, 14}},
        {"pinball",
         [&](GameWorld& w, ActorState& p) {
             armed(p, 3);
             w.surprise.type = 8;
             w.surprise.started = true;
         },
         {3, 14}},
        {"pinball at its own elasticity",
         [&](GameWorld& w, ActorState& p) {
             armed(p, 3);
             w.surprise.type = 8;
             w.surprise.started = true;
             // The surprise is still running, but at this elasticity the panel goes back from
             // sequence 3 to 4.
             p.elasticity = 1.5f;
         },
         {4, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case, because the setters append weapons and stocks that would otherwise
        // pile up.
        PlayerWorld fixture;
        c.set(fixture.world, fixture.player());
        HudRenderer hud = panelHud();
        hud.advance(20.0, &fixture.world);
        EXPECT_EQ(movedPanelCursors(hud), c.moved);
    }

    // Without the running piece's sequence only the lamps the bank has move.
    PlayerWorld fixture;
    HudRenderer hud = panelHud();
    // An unarmed player would move 4, 5 and 14. With sequences 0 to 4 left, 5 and 14 have nothing
    // to step through and must be skipped, not read past the end.
    hud.panel.animation.sequences.resize(5);
    hud.advance(20.0, &fixture.world);
    EXPECT_EQ(movedPanelCursors(hud), (std::vector<size_t>{4}));
}

TEST(HudClocksTest, AdvanceMovesTheCurrentWeaponIconAndTheWave) {
    PlayerWorld fixture;
    // The player has no weapon at all, so the icon is picked by this index alone, whether or not a
    // weapon stands behind it.
    fixture.player().currentWeapon = 2;
    HudRenderer hud = panelHud();
    hud.advance(20.0, &fixture.world);
    for (size_t w = 0; w < kWeaponIconCount; ++w) {
        EXPECT_EQ(hud.weaponIconCursors[w].number, w == 2 ? 2u : 1u) << w;
    }
    EXPECT_FALSE(hud.waveActive);
    // The height is followed even while the wave is off, so that its first active step does not
    // see a jump from an old position.
    EXPECT_EQ(hud.waveLastY, 100.0f);

    fixture.world.surprise.type = 6;
    fixture.world.surprise.started = true;
    // A stale phase, to show that activation starts over: the result is 1 and not 41.
    hud.wavePhase = 40.0f;
    hud.advance(16.0, &fixture.world);
    EXPECT_TRUE(hud.waveActive);
    EXPECT_EQ(hud.wavePhase, 1.0f);
    fixture.content.objects[0].position.y = 105.5f;
    hud.advance(16.0, &fixture.world);
    // The phase gains 1 and the object's movement, with the fraction dropped: 1 + 1 + 5.5 = 7.5
    // gives 7. The next step moves by -15.5, and 7 + 1 - 15.5 = -7.5 gives -7, so negative phases
    // are allowed and round toward zero.
    EXPECT_EQ(hud.wavePhase, 7.0f);
    EXPECT_EQ(hud.waveLastY, 105.5f);
    fixture.content.objects[0].position.y = 90.0f;
    hud.advance(16.0, &fixture.world);
    EXPECT_EQ(hud.wavePhase, -7.0f);

    fixture.world.surprise.started = false;
    fixture.content.objects[0].position.y = 70.0f;
    hud.advance(16.0, &fixture.world);
    EXPECT_FALSE(hud.waveActive);
    EXPECT_EQ(hud.waveLastY, 70.0f);
}

TEST(HudClocksTest, AdvanceNeedsAWorldAndAPlayer) {
    HudRenderer hud = panelHud();
    hud.advance(20.0, nullptr);
    EXPECT_TRUE(movedPanelCursors(hud).empty());
    // A null world is a quiet no-op: no cursor moves and no held-item sync is counted.
    EXPECT_EQ(hud.heldItemGeneration, 0u);

    PlayerWorld fixture;
    fixture.world.player = 3;
    try {
        hud.advance(20.0, &fixture.world);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        // The exact text is pinned. std::vector::at leaves its wording to the library, so a plain
        // at() would not pass everywhere.
        EXPECT_STREQ(error.what(), "invalid vector subscript");
    }
}

// index is the object's number in its level, and sequence counts from 1.
CarriedItem carried(uint32_t index, std::string bodyPath, int32_t sequence) {
    CarriedItem item;
    item.levelPath = "CAVE/T1C1.3DG";
    item.object.index = index;
    item.object.body = {std::move(bodyPath), sequence};
    return item;
}

// Replaces the whole held list. The entries share one id, so the tests prove that animations are
// told apart by their source and not by the id.
void holdItems(ActorState& player, const std::vector<CarriedItem>& items) {
    player.heldClasses.clear();
    for (const CarriedItem& item : items) {
        HeldClassEntry entry;
        entry.id = 1;
        entry.source = item;
        player.heldClasses.push_back(entry);
    }
    player.heldClasses.push_back(HeldClassEntry{}); // an entry without a source has no picture
}

// Each sync raises a generation number, stamps the entries of the items still carried and drops
// the rest. Banks are cached by path apart from the entries, so items that share a file cause a
// single read.
TEST(HudHeldItemsTest, OneAnimationPerKeyWhileTheItemIsCarried) {
    MemoryReader memory;
    memory.files["OBJECT/ITEM/KEY.GAF"] = bankFile(2, 3);
    PlayerWorld fixture;
    HudRenderer hud;
    hud.resourceReader = memory.reader();
    const CarriedItem red = carried(5, "OBJECT/ITEM/KEY.GAF", 2);
    const CarriedItem blue = carried(6, "OBJECT/ITEM/KEY.GAF", 3);
    EXPECT_EQ(heldItemKey(red), "CAVE/T1C1.3DG:5:OBJECT/ITEM/KEY.GAF:2");

    // Red is held twice but has one key, so three items give two entries. Blue differs in object
    // index and in sequence.
    holdItems(fixture.player(), {red, blue, red});
    hud.syncHeldItemAnimations(fixture.world, {});
    ASSERT_EQ(hud.heldItemAnimations.size(), 2u);
    const HeldItemAnimation& entry = hud.heldItemAnimations.at(heldItemKey(red));
    EXPECT_EQ(entry.bankPath, "OBJECT/ITEM/KEY.GAF");
    EXPECT_EQ(entry.sequence, 2);
    EXPECT_EQ(entry.generation, 1u);
    EXPECT_EQ(entry.cursor.number, 1u);
    EXPECT_EQ(hud.heldItemBanks.size(), 1u);
    // One slot per picture, still 0: the bank is decoded here without a GL context and nothing is
    // uploaded.
    EXPECT_EQ(hud.heldItemBanks.at("OBJECT/ITEM/KEY.GAF").textures, std::vector<uint32_t>(2, 0u));
    EXPECT_EQ(memory.asked.size(), 1u);

    // A kept entry keeps its cursor; a dropped one goes at the next sync, its bank stays.
    hud.heldItemAnimations.at(heldItemKey(red)).cursor.number = 2;
    holdItems(fixture.player(), {red});
    hud.syncHeldItemAnimations(fixture.world, {});
    ASSERT_EQ(hud.heldItemAnimations.size(), 1u);
    // The 2 written by hand survives, so the sync did not restart a running animation.
    EXPECT_EQ(hud.heldItemAnimations.at(heldItemKey(red)).cursor.number, 2u);
    EXPECT_EQ(hud.heldItemAnimations.at(heldItemKey(red)).generation, 2u);
    EXPECT_EQ(hud.heldItemBanks.size(), 1u);
    EXPECT_EQ(memory.asked.size(), 1u);
}

TEST(HudHeldItemsTest, ItemsWithoutAPictureGetNoEntryAndMissingBanksAreReadAgain) {
    MemoryReader memory;
    memory.files["OBJECT/ITEM/KEY.GAF"] = bankFile(2, 3);
    PlayerWorld fixture;
    HudRenderer hud;
    // Must not fail without a reader, and still counts as a sync, which is why the generation
    // reaches 3 below.
    hud.syncHeldItemAnimations(fixture.world, {}); // no reader, nothing carried
    hud.resourceReader = memory.reader();
    // The bank has sequences 1 to 3, so 0, 4 and -1 are all outside it; the first item has no path
    // and the fourth names a file the reader lacks.
    holdItems(fixture.player(), {carried(1, "", 1), carried(2, "OBJECT/ITEM/KEY.GAF", 0),
                                 carried(3, "OBJECT/ITEM/KEY.GAF", 4), carried(4, "OBJECT/ITEM/GONE.GAF", 1),
                                 carried(5, "OBJECT/ITEM/KEY.GAF", -1)});
    hud.syncHeldItemAnimations(fixture.world, {});
    hud.syncHeldItemAnimations(fixture.world, {});
    EXPECT_TRUE(hud.heldItemAnimations.empty());
    // The sequence past the bank's count still loaded the bank; the missing file is asked twice.
    EXPECT_EQ(hud.heldItemBanks.size(), 1u);
    EXPECT_EQ(memory.asked, (std::vector<std::string>{"OBJECT/ITEM/KEY.GAF", "OBJECT/ITEM/GONE.GAF",
                                                       "OBJECT/ITEM/GONE.GAF"}));
    EXPECT_EQ(hud.heldItemGeneration, 3u);

    // Without a reader an item gets no entry, even with its bank already loaded.
    hud.resourceReader = nullptr;
    holdItems(fixture.player(), {carried(7, "OBJECT/ITEM/KEY.GAF", 1)});
    hud.syncHeldItemAnimations(fixture.world, {});
    EXPECT_TRUE(hud.heldItemAnimations.empty());
}

// An item just picked up goes on from the cursor the scene was showing, copied whole. Where the
// scene has none, the animation starts at step 1.
TEST(HudHeldItemsTest, ANewEntryTakesTheScenesCursor) {
    MemoryReader memory;
    GafAnimation bank = fixtureAnimation(2, 2, 3);
    memory.files["OBJECT/ITEM/KEY.GAF"] = writeGaf(bank);
    PlayerWorld fixture;
    HudRenderer hud;
    hud.resourceReader = memory.reader();
    holdItems(fixture.player(), {carried(9, "OBJECT/ITEM/KEY.GAF", 2), carried(10, "OBJECT/ITEM/KEY.GAF", 1)});
    const AnimationCursorState shown{3, kCursorLoop, 5.0};
    std::vector<size_t> asked;
    hud.syncHeldItemAnimations(fixture.world, [&](size_t object) -> std::optional<AnimationCursorState> {
        asked.push_back(object);
        if (object == 9) {
            return shown;
        }
        return std::nullopt;
    });
    // Asked by object index, in the order the items are held.
    EXPECT_EQ(asked, (std::vector<size_t>{9, 10}));
    EXPECT_EQ(hud.heldItemAnimations.at(heldItemKey(carried(9, "OBJECT/ITEM/KEY.GAF", 2))).cursor, shown);
    EXPECT_EQ(hud.heldItemAnimations.at(heldItemKey(carried(10, "OBJECT/ITEM/KEY.GAF", 1))).cursor.number, 1u);

    // The scene is asked only for new entries.
    asked.clear();
    hud.syncHeldItemAnimations(fixture.world, [&](size_t object) -> std::optional<AnimationCursorState> {
        asked.push_back(object);
        return std::nullopt;
    });
    EXPECT_TRUE(asked.empty());
}

// Fills one member of each kind of resource, moves the record twice and checks both ends. The
// texture numbers are made up, as no GL call is involved.
TEST(HudRecordTest, AMovedFromRecordKeepsNothing) {
    HudRenderer source;
    source.resourceReader = [](const std::string&, std::vector<uint8_t>&) { return true; };
    source.panel = bankOf(fixtureAnimation(2, 2));
    source.panel.textures = {11, 12};
    source.weaponIcons[3] = bankOf(fixtureAnimation(1, 1));
    source.weaponIcons[3].textures = {13};
    source.explosionBanks[1] = bankOf(fixtureAnimation(1, 1));
    source.explosionRefs[1] = {"OBJECT/FX/EXPLOSION.GAF", 2};
    source.heldItemBanks.emplace("OBJECT/ITEM/KEY.GAF", bankOf(fixtureAnimation(1, 1)));
    source.heldItemAnimations["key"] = HeldItemAnimation{};
    source.minimapTexture = 14;
    source.minimapWidth = 640;
    source.minimapPixels.assign(16, 1);
    source.menuFonts.resize(4);
    source.markerCache.resize(3);
    source.mapMarkers.lifts = {1, 2};
    source.marqueeText = "marquee";
    source.language = 2;
    source.blinkOn = true;

    // Plain settings such as language and blinkOn need only arrive; resources must also leave the
    // source.
    HudRenderer target(std::move(source));
    EXPECT_EQ(target.panel.textures, (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(target.weaponIcons[3].textures, std::vector<uint32_t>{13});
    EXPECT_EQ(target.explosionRefs[1].path, "OBJECT/FX/EXPLOSION.GAF");
    EXPECT_EQ(target.minimapTexture, 14u);
    EXPECT_EQ(target.menuFonts.size(), 4u);
    EXPECT_EQ(target.heldItemBanks.size(), 1u);
    EXPECT_TRUE(static_cast<bool>(target.resourceReader));
    EXPECT_EQ(target.language, 2);
    EXPECT_TRUE(target.blinkOn);

    // Reading the moved-from record is the point of the test. Moving an integer merely copies it,
    // so the minimap's texture name has to be zeroed explicitly, or two records would name the
    // same texture.
    for (const HudRenderer* moved : {&source}) {
        EXPECT_FALSE(static_cast<bool>(moved->resourceReader));
        EXPECT_TRUE(moved->panel.textures.empty());
        EXPECT_TRUE(moved->panel.animation.images.empty());
        EXPECT_TRUE(moved->weaponIcons[3].textures.empty());
        EXPECT_TRUE(moved->explosionBanks[1].animation.sequences.empty());
        EXPECT_TRUE(moved->explosionRefs[1].path.empty());
        EXPECT_TRUE(moved->heldItemBanks.empty());
        EXPECT_TRUE(moved->heldItemAnimations.empty());
        EXPECT_EQ(moved->minimapTexture, 0u);
        EXPECT_TRUE(moved->minimapPixels.empty());
        EXPECT_TRUE(moved->menuFonts.empty());
        EXPECT_TRUE(moved->markerCache.empty());
        EXPECT_TRUE(moved->mapMarkers.lifts.empty());
        EXPECT_TRUE(moved->marqueeText.empty());
    }

    HudRenderer assigned;
    // Move assignment has to give the same guarantee as the constructor, so the target is now the
    // one found empty.
    assigned = std::move(target);
    EXPECT_EQ(assigned.panel.textures, (std::vector<uint32_t>{11, 12}));
    EXPECT_TRUE(target.panel.textures.empty());
    EXPECT_EQ(target.minimapTexture, 0u);
}

} // namespace
} // namespace kavel
