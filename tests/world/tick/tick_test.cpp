// The order and the small services of one world tick, on small worlds written for each case.

#include "ai/ai_world.h"
#include "ai/navigation/navigation_search.h"
#include "world/interactions/world_fixture.h"
#include "world/records/state_ranges.h"
#include "world/records/world_voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavel {
namespace {

// In seconds, as the tick takes it. Multiplied by 1000 in float it gives about 16.666668 ms,
// slightly more than a sixtieth of a second, and the tick counts expected below depend on that.
constexpr float kStep = 1.0f / 60.0f;

// Builds a small world in which the class definitions come first, then the objects, then
// loadOrFail. Objects are numbered in the order they are added, so with the player added first the
// others start at 1, and the tests address them by those numbers.
struct TickFixture : WorldFixture {
    // Replaces the hero's statements with the caller's and then adds the bounding box, so a case
    // that passes its own statements still gets a hero with a size.
    explicit TickFixture(std::vector<TextNode> heroStatements = {}) {
        ContentClassSpec& hero = set.commonClassFiles["THING"].classes.front();
        hero.statements = std::move(heroStatements);
        hero.statements.push_back(textAssign("Bounding-box-size", {"24"}));
        set.addClass("THING", "Crate").statements = {textAssign("Bounding-box-size", {"16"})};
    }
    GameWorld& w() { return *world; }
    ActorState& hero() { return world->actors[world->player]; }
    void ticks(int count, const WorldInput& input = {}) {
        for (int i = 0; i < count; ++i) {
            world->tick(kStep, input);
        }
    }
    // Counts over all events still in the list. Nothing here empties it between ticks as a frame
    // would, so a voice posted on three ticks counts three times unless the test clears the list.
    size_t voices(std::string_view name) const {
        size_t n = 0;
        for (const WorldEvent& event : world->events) {
            n += event.kind == kWorldEventVoice && event.text == name ? 1 : 0;
        }
        return n;
    }
};

// A step is accepted when it is above 0 and at most 0.1 s. Zero, negative, NaN, infinite and
// slightly longer steps must leave both the revision and the clock alone.
TEST(WorldTick, RejectedStepsChangeNothing) {
    TickFixture f;
    f.addPlayer();
    f.loadOrFail();
    f.w().setEnemyAIEnabled(false);
    const uint64_t revision = f.w().revision;
    const double clock = f.w().clockMs;
    f.w().playerStepped = true;
    for (float dt : {0.0f, -0.01f, 0.1000001f, NAN, INFINITY}) {
        f.w().tick(dt, {});
        EXPECT_EQ(f.w().revision, revision) << dt;
        EXPECT_EQ(f.w().clockMs, clock) << dt;
    }
    EXPECT_FALSE(f.w().playerStepped); // cleared before the step is checked
    f.w().tick(0.1f, {});
    EXPECT_EQ(f.w().revision, revision + 1);
    EXPECT_DOUBLE_EQ(f.w().clockMs, clock + static_cast<double>(0.1f * 1000.0f));

    // A world without a level still takes a valid step and counts it.
    GameWorld empty;
    empty.tick(kStep, {});
    EXPECT_EQ(empty.revision, 1u);
}

// After the largest 64-bit value the revision goes to 1 and skips 0.
TEST(WorldTick, RevisionWrapsToOneAndStepMsCountsWholeMilliseconds) {
    TickFixture f;
    f.addPlayer();
    f.loadOrFail();
    f.w().revision = std::numeric_limits<uint64_t>::max();
    // stepMs is the difference of the whole milliseconds before and after the step, not the
    // rounded step. From 999.6 the clock reaches about 1016.27, so 1016 - 999 = 17; from 1000.0 it
    // reaches about 1016.67, so 1016 - 1000 = 16.
    f.w().clockMs = 999.6;
    f.w().tick(kStep, {});
    EXPECT_EQ(f.w().revision, 1u);
    EXPECT_EQ(f.w().stepMs, 17);
    EXPECT_FLOAT_EQ(f.w().stepMsFloat, kStep * 1000.0f);
    f.w().clockMs = 1000.0;
    f.w().tick(kStep, {});
    EXPECT_EQ(f.w().stepMs, 16);
}

TEST(WorldTick, LevelEndCountsDownToOneTransitionWithoutInput) {
    TickFixture f;
    f.addPlayer();
    f.set.addObject("Crate", 500, 500);
    f.loadOrFail();
    f.w().levelEnd = 1;
    f.w().levelEndCountdownMs = 4500.0;
    // Thrust and fire are held on every tick to show that a level that is ending ignores them:
    // thrust never becomes active and the hero's stays 0.
    WorldInput input;
    input.thrust = 1.0f;
    input.fire = true;
    int firstPending = 0;
    for (int i = 1; i <= 300; ++i) {
        f.w().tick(kStep, input);
        EXPECT_FALSE(f.w().playerThrustActive);
        if (f.w().pendingTransition && firstPending == 0) {
            firstPending = i;
            EXPECT_EQ(f.w().pendingTransition->sourceActor, 1u);
            EXPECT_EQ(f.w().pendingTransition->target, "*");
            EXPECT_EQ(f.w().pendingTransition->price, 0);
            // Taken away at once, so that a second transition posted in the remaining 30 ticks
            // would still be pending after the loop and fail the check there.
            f.w().pendingTransition.reset();
        }
    }
    // After 269 steps about 16.67 ms are left; the 270th takes the total just past 4500.
    EXPECT_EQ(firstPending, 270); // 4500 ms of 16.666668 ms steps
    EXPECT_FALSE(f.w().pendingTransition);
    EXPECT_EQ(f.hero().playerThrust, 0.0f);

    f.w().levelEndCountdownMs = 0.0;
    f.w().commitLevelTransition(); // nothing pending: nothing happens
    EXPECT_TRUE(f.w().levelEnd);
}

TEST(WorldTick, FastKillBonus) {
    struct Case {
        uint64_t count;
        bool alive;
        int64_t reward;
    };
    // Three kills pay 15000, a single kill pays nothing, and a dead player is paid nothing even
    // for three.
    for (const Case c : {Case{3, true, 15000}, Case{1, true, 0}, Case{3, false, 0}}) {
        TickFixture f;
        f.addPlayer();
        f.loadOrFail();
        f.hero().alive = c.alive;
        // Chosen to outlast one step and end on the second: 20 - 16.67 leaves about 3.33 ms, which
        // the next step uses up.
        f.w().fastKillWindowMs = 20.0;
        f.w().fastKillCount = c.count;
        f.ticks(1);
        EXPECT_DOUBLE_EQ(f.w().fastKillWindowMs, 20.0 - static_cast<double>(kStep * 1000.0f));
        f.ticks(1);
        EXPECT_EQ(f.hero().money, c.reward) << c.count;
        if (!c.alive) {
            EXPECT_GT(f.w().fastKillWindowMs, 0.0); // a dead player keeps both
            EXPECT_EQ(f.w().fastKillCount, 3u);
            continue;
        }
        EXPECT_EQ(f.w().fastKillCount, 0u);
        EXPECT_EQ(f.w().fastKillWindowMs, 0.0);
        size_t praise = 0;
        for (const WorldEvent& event : f.w().events) {
            // The praise is recognised by its 500 ms delay and 5000 ms timeout, so the check does
            // not depend on which voice is played.
            praise += event.kind == kWorldEventVoice && event.delayMs == 500 && event.timeoutMs == 5000 ? 1 : 0;
        }
        // With one kill the window still closes and the count is cleared, but no voice or message
        // follows.
        if (c.reward == 0) {
            EXPECT_EQ(praise, 0u);
            EXPECT_TRUE(f.w().messages.entries.empty());
            continue;
        }
        EXPECT_EQ(praise, 1u);
        ASSERT_EQ(f.w().messages.entries.size(), 1u);
        const WorldMessage& message = f.w().messages.entries.front();
        EXPECT_EQ(message.text, "Well done Kavel !!!\nFast Kill Bonus +15000 $");
        EXPECT_EQ(message.durationMs, 8000.0);
    }
}

TEST(WorldTick, ExplosionKillsEarnTheFastKillBonus) {
    TickFixture f;
    f.addPlayer(100, 100);
    f.set.addClass("THING", "Foe").statements = {
        textAssign("behaviour", {"Fixed Seeker"}), textBlock("type", {"seeker"}, {textAssign("Target", {"Hero"})}),
        textBlock("Energy", {}, {textAssign("Initial", {"10"}), textAssign("Max", {"10"})}),
        textAssign("Bounding-box-size", {"16"})};
    // The foes become actors 1 to 3, and the crate added after them is actor 4, which serves as
    // the bomb. The order of these calls fixes the numbers used below.
    for (float x : {600.0f, 640.0f, 680.0f}) {
        f.set.addObject("Foe", x, 400.0f);
    }
    f.set.addObject("Crate", 640.0f, 420.0f);
    f.loadOrFail();
    f.w().setEnemyAIEnabled(false);
    // The fixture's foes are marked as enemies by hand, before the blast, so that their deaths
    // count as kills.
    for (uint64_t foe = 1; foe <= 3; ++foe) {
        f.w().actors[foe].isEnemy = true;
    }
    const uint64_t bomb = 4;
    // The bomb names the player as its owner by both index and generation, which is how the
    // blast's kills are credited to him.
    f.content.objects[bomb].owner = static_cast<uint32_t>(f.w().player);
    f.w().actors[bomb].ownerGeneration = f.hero().generation;
    f.w().applyExplosionDamage(bomb, 50.0f, 200.0f);
    EXPECT_EQ(f.w().fastKillCount, 3u);
    EXPECT_GT(f.w().fastKillWindowMs, 0.0);
    // 40 ticks are about 667 ms, long enough here for the window to run out and pay the bonus.
    f.ticks(40);
    // The three were the level's last enemies: their bonus too.
    EXPECT_EQ(f.hero().money, 15000 + 100000);
    EXPECT_EQ(f.w().fastKillCount, 0u);
}

TEST(WorldTick, KillsWhileThePlayerIsDeadStopCountingAtTheLimit) {
    // A dead player never closes the window, so its count would grow for as long as enemies die. Kills
    // are counted where a hit lands (the player's bomb here) and where damage is dealt directly.
    struct Path {
        // The name goes into the failure trace. The lambdas capture nothing, so they convert to
        // plain function pointers; what they need reaches them through the fixture.
        const char* name;
        void (*kill)(TickFixture&);
    };
    const Path paths[] = {
        {"the player's bomb",
         [](TickFixture& f) {
             // Actor 4 is the crate, added after the player and the three foes in the loop below.
             const uint64_t bomb = 4;
             f.content.objects[bomb].owner = static_cast<uint32_t>(f.w().player);
             f.w().actors[bomb].ownerGeneration = f.hero().generation;
             f.w().applyExplosionDamage(bomb, 50.0f, 200.0f);
         }},
        {"damage dealt by the player",
         [](TickFixture& f) {
             for (uint64_t foe = 1; foe <= 3; ++foe) {
                 // Damage of 50 against an energy of 10, so a single hit kills each foe.
                 f.w().dealDamage(foe, 50.0f, f.w().player, true, false);
             }
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        TickFixture f;
        f.addPlayer(100, 100);
        f.set.addClass("THING", "Foe").statements = {
            textBlock("Energy", {}, {textAssign("Initial", {"10"}), textAssign("Max", {"10"})}),
            textAssign("Bounding-box-size", {"16"})};
        for (float x : {600.0f, 640.0f, 680.0f}) {
            f.set.addObject("Foe", x, 400.0f);
        }
        f.set.addObject("Crate", 640.0f, 420.0f);
        f.loadOrFail();
        f.w().setEnemyAIEnabled(false);
        for (uint64_t foe = 1; foe <= 3; ++foe) {
            f.w().actors[foe].isEnemy = true;
        }
        f.hero().alive = false;
        f.ticks(1);
        f.w().fastKillWindowMs = 5.0; // below one step: kept while the player is dead
        // One below the limit, so three kills would carry an unlimited count two past it. Ending
        // exactly at the limit shows that the count stops there.
        f.w().fastKillCount = state_ranges::kFastKillCount - 1;
        path.kill(f);
        f.ticks(2);
        for (uint64_t foe = 1; foe <= 3; ++foe) {
            EXPECT_FALSE(f.w().actors[foe].alive) << foe;
        }
        EXPECT_EQ(f.w().fastKillCount, state_ranges::kFastKillCount);
        // Neither the kills nor the two ticks after them have moved the window.
        EXPECT_EQ(f.w().fastKillWindowMs, 5.0);
    }
}

TEST(WorldTick, LowShieldWarningEveryTickWhileLow) {
    struct Case {
        float shield;
        float max;
        bool warned;
    };
    // The warning starts at one percent of the maximum, that value included: 1.0 of 100 warns and
    // 1.01 does not. A hero with no shield at all, 0 of 0, is not warned although 0 is not above
    // one percent of 0.
    for (const Case c : {Case{1.0f, 100.0f, true}, Case{1.01f, 100.0f, false}, Case{0.0f, 0.0f, false}}) {
        TickFixture f;
        f.addPlayer();
        f.loadOrFail();
        // Language 2 gives the French text that is looked for below.
        f.w().messages.language = 2;
        f.hero().shield = c.shield;
        f.hero().shieldMax = c.max;
        f.ticks(3);
        EXPECT_EQ(f.voices(kShieldLowVoice), c.warned ? 3u : 0u) << c.shield;
        size_t spots = 0;
        for (const WorldMessage& message : f.w().messages.entries) {
            spots += message.text == "DANGER : BOUCLIER FAIBLE" ? 1 : 0;
        }
        // The voice is posted on each of the three ticks, but the message stands in the feed only
        // once.
        EXPECT_EQ(spots, c.warned ? 1u : 0u);
    }
}

TEST(WorldTick, ThrustRampsUpAndRelaxes) {
    TickFixture f;
    f.addPlayer();
    f.loadOrFail();
    f.hero().alive = true;
    WorldInput forward;
    forward.thrust = 1.0f;
    f.ticks(44, forward);
    // Thrust rises by 1 a tick, so 44 ticks give 44; six more would give 50, but it stops at 45.
    EXPECT_EQ(f.hero().playerThrust, 44.0f);
    f.ticks(6, forward);
    EXPECT_EQ(f.hero().playerThrust, 45.0f);
    EXPECT_EQ(f.hero().playerThrustHoldMs, 1000.0f);
    f.ticks(1);
    EXPECT_EQ(f.hero().playerThrust, 44.5f);
    // Released thrust falls by 0.5 a tick, and 44.5 / 0.5 = 89 ticks bring it to exactly 0.
    f.ticks(89);
    EXPECT_EQ(f.hero().playerThrust, 0.0f);
    WorldInput reverse;
    reverse.thrust = -1.0f;
    f.ticks(6, reverse);
    // Reverse builds up by 1.5 a tick, so six ticks give -9. The seventh would reach -10.5 and is
    // held at -10.
    EXPECT_EQ(f.hero().playerThrust, -9.0f);
    f.ticks(1, reverse);
    EXPECT_EQ(f.hero().playerThrust, -10.0f);
}

TEST(WorldTick, ThrustReadsTheObjectsThrustBlock) {
    TickFixture f({textBlock("Thrust", {}, {textAssign("Max", {"20"}), textAssign("Min", {"-4"})}),
                   textAssign("Acceleration-step", {"3"}), textAssign("Decceleration-step", {"1"})});
    f.addPlayer();
    f.loadOrFail();
    WorldInput forward;
    // Half input does not halve the step: ten ticks of 1.5 would reach only 15, while full steps
    // of 3 pass the block's maximum of 20 on the seventh tick and are held there.
    forward.thrust = 0.5f;
    f.ticks(10, forward);
    EXPECT_EQ(f.hero().playerThrust, 20.0f);
    f.ticks(3);
    // Three ticks at the class's own deceleration step of 1, in place of the 0.5 seen without such
    // a statement.
    EXPECT_EQ(f.hero().playerThrust, 17.0f);
}

TEST(WorldTick, AutomapChargesWholeFramesAndClosesWhenMoneyRunsOut) {
    TickFixture f;
    f.addPlayer();
    f.loadOrFail();
    // Opening needs at least 21000. One dollar less leaves the map closed and posts the voice that
    // asks for cash.
    f.hero().money = 20999;
    f.w().toggleAutomap();
    EXPECT_FALSE(f.w().automapOpen);
    EXPECT_EQ(f.voices(kNeedCashVoice), 1u);
    f.hero().money = 21000;
    f.w().statusText = "x";
    f.w().toggleAutomap();
    EXPECT_TRUE(f.w().automapOpen);
    EXPECT_TRUE(f.w().statusText.empty());
    f.w().toggleAutomap();
    EXPECT_FALSE(f.w().automapOpen);

    // Opened directly, because toggleAutomap would refuse with only 1000 in hand. Keeping the map
    // open is charged separately from the sum needed to open it.
    f.w().automapOpen = true;
    f.hero().money = 1000;
    // The refused opening above left its own cash voice in the list; without this the count below
    // would be 2.
    f.w().events.clear();
    f.w().messages.entries.clear();
    int closedAt = 0;
    for (int i = 1; i <= 40 && closedAt == 0; ++i) {
        f.ticks(1);
        if (!f.w().automapOpen) {
            closedAt = i;
        }
    }
    EXPECT_EQ(closedAt, 34); // 33 frames paid, the 34th unaffordable
    // Each paid frame costs 30: 33 x 30 = 990 leaves 10, which is not enough for another, so the
    // map closes with the 10 untouched.
    EXPECT_EQ(f.hero().money, 10);
    EXPECT_EQ(f.voices(kNeedCashVoice), 1u);
    size_t moneyEvents = 0;
    for (const WorldEvent& event : f.w().events) {
        moneyEvents += event.kind == 10 ? 1 : 0;
    }
    EXPECT_EQ(moneyEvents, 1u); // 1000 to 970: the thousands digit changed once
    ASSERT_FALSE(f.w().messages.entries.empty());
    EXPECT_EQ(f.w().messages.entries.back().text, "Kavel,\n   you need MORE Cash\n     to see the Map !");
}

TEST(WorldTick, DirectPlacementSetsPositionAndFacing) {
    // The asked direction wraps around 24 facings: -1 becomes 23, 25 becomes 1, and 6 stays as it
    // is.
    for (auto [asked, facing] : {std::pair{-1, 23}, {25, 1}, {6, 6}}) {
        TickFixture f({textAssign("managed", {"yes"})}); // always stepped
        f.addPlayer(300, 300);
        f.loadOrFail();
        WorldInput input;
        input.placeDirect = true;
        input.placeX = 420.0f;
        input.placeY = 260.0f;
        input.placeDirection = asked;
        // The jump counts as this step's motion, so the first step drifts on; the next one holds.
        f.ticks(2, input);
        EXPECT_EQ(f.content.objects[f.w().player].position.x, 420.0f);
        EXPECT_EQ(f.content.objects[f.w().player].position.y, 260.0f);
        EXPECT_EQ(f.hero().direction, facing) << asked;
        EXPECT_EQ(f.w().playerTurn.direction, facing);
        // The turn's target has to follow the placement as well, on a ring with two places to each
        // facing: facing 23 gives 47 and facing 1 gives 3.
        EXPECT_EQ(f.w().playerTurn.targetRing, 2 * facing + 1);
        EXPECT_EQ(f.w().playerPreviousPosition.x, 420.0f);
    }
}

TEST(WorldTick, ActiveSetCompaction) {
    struct Case {
        std::vector<uint64_t> before;
        std::vector<uint64_t> after;
    };
    const uint64_t hole = kActiveSetHole;
    // Holes at the end, in the middle and at the front. In the second case actor 7 moves from slot
    // 2 to slot 1.
    for (const Case& c : {Case{{5, hole, hole}, {5}}, Case{{5, hole, 7}, {5, 7}}, Case{{5, hole}, {5}},
                          Case{{hole, 6}, {6}}}) {
        TickFixture f;
        f.addPlayer(100, 100);
        for (int i = 1; i <= 7; ++i) {
            f.set.addObject("Crate", 300.0f + 40.0f * static_cast<float>(i), 300.0f);
        }
        f.loadOrFail();
        // Takes every actor out of the set that loading may have filled, so that only the entries
        // written below are in it.
        for (ActorState& actor : f.w().actors) {
            actor.inActiveSet = false;
            actor.alwaysActive = true; // stays in the set through its step
        }
        // The set and the actors' own fields must agree: an actor at position n of the set has
        // inActiveSet true and activeSlot n. A hole is a marker and not an actor's number, so it
        // must not be used as an index.
        f.w().activeSet = c.before;
        for (size_t slot = 0; slot < c.before.size(); ++slot) {
            if (c.before[slot] != hole) {
                f.w().actors[c.before[slot]].inActiveSet = true;
                f.w().actors[c.before[slot]].activeSlot = slot;
            }
        }
        f.ticks(1);
        EXPECT_EQ(f.w().activeSet, c.after);
        for (size_t slot = 0; slot < c.after.size(); ++slot) {
            // Closing a hole shifts the entries behind it, and each moved actor's activeSlot has
            // to be updated with it.
            EXPECT_EQ(f.w().actors[c.after[slot]].activeSlot, slot);
        }
        EXPECT_FALSE(f.w().activeCursor);
    }
}

TEST(WorldTick, TimeWarpFreezesAllButThePlayerThreeTicksInFour) {
    TickFixture f;
    f.addPlayer(300, 300);
    f.set.addObject("Crate", 600, 600);
    f.loadOrFail();
    ActorState& crate = f.w().actors[1];
    crate.alwaysActive = true;
    f.w().addToActiveSet(1);
    // The time warp is started by hand, with 100 seconds left so that it cannot end within the
    // eight ticks.
    f.w().surprise.type = 16;
    f.w().surprise.started = true;
    f.w().surprise.remainingMs = 100000.0f;
    std::vector<double> crateAges;
    std::vector<double> heroAges;
    for (int i = 0; i < 8; ++i) {
        f.ticks(1);
        crateAges.push_back(f.w().actors[1].ageMs);
        heroAges.push_back(f.hero().ageMs);
    }
    // Eight ticks are two full rounds of four phases, so the phase is back at 0.
    EXPECT_EQ(f.w().surprise.timeWarpPhase, 0);
    // The crate ages on the ticks whose phase was 0: the first and the fifth.
    EXPECT_GT(crateAges[0], 0.0);
    // No ageing on the second to fourth ticks, while the hero's age grows between ticks on which
    // the crate stands still.
    EXPECT_EQ(crateAges[3], crateAges[0]);
    EXPECT_GT(crateAges[4], crateAges[3]);
    EXPECT_EQ(crateAges[7], crateAges[4]);
    EXPECT_GT(heroAges[7], heroAges[6]);
    EXPECT_GT(heroAges[1], heroAges[0]);
}

// An enemy that locks on the player during its step makes the tick post the lock warning and one
// voice of the lock table; with the enemy AI off nothing locks.
TEST(WorldTick, LockWarningWhenAnEnemyLocksOn) {
    for (const bool enemyAI : {true, false}) {
        AIWorld f;
        f.addPlayer(300.0f, 300.0f);
        f.addVehicle("Tank", "tank", "Fixed Seeker", "300");
        f.set.addObject("Tank", 800.0f, 300.0f);
        f.loadOrFail();
        f.world->setEnemyAIEnabled(enemyAI);
        const auto warned = [&f] {
            return std::any_of(f.world->messages.entries.begin(), f.world->messages.entries.end(),
                               [](const WorldMessage& m) { return m.text == "WARNING : YOU ARE LOCKED"; });
        };
        int tick = 0;
        // Stops on the very tick that posts the warning, or after 900 ticks, 15 seconds of play.
        // With the enemy AI off all 900 run without a warning.
        for (; tick < 900 && !warned(); ++tick) {
            // Cleared before each tick, so that after the loop the list holds only the events of
            // the tick that gave the warning.
            f.world->events.clear();
            f.world->tick(kStep, {});
        }
        EXPECT_EQ(warned(), enemyAI);
        if (!enemyAI) {
            continue;
        }
        // The voice is picked from the table by the low bits of the clock in whole milliseconds.
        // The clock can be read here because no tick has run since the warning.
        const auto clockBits = static_cast<uint64_t>(f.world->clockMs) & kLockVoiceMask;
        const auto voice = std::find_if(f.world->events.begin(), f.world->events.end(),
                                        [](const WorldEvent& e) { return e.kind == kWorldEventVoice; });
        ASSERT_NE(voice, f.world->events.end());
        EXPECT_EQ(voice->text, kLockVoices[clockBits]);
    }
}

// Path searches share 64 nodes a tick, 16 each, round-robin over the actors; nothing advances
// unless a search was asked for, and an off-screen actor that searches only in view costs nothing.
TEST(WorldTick, PathSearchesShareTheirBudget) {
    TickFixture f;
    f.addPlayer(100, 100);
    for (int i = 0; i < 6; ++i) {
        f.set.addObject("Crate", 200.0f + 100.0f * static_cast<float>(i), 300.0f);
    }
    f.loadOrFail();
    GameWorld& w = f.w();
    const auto searching = [&w] {
        return std::count_if(w.actors.begin(), w.actors.end(),
                             [](const ActorState& a) { return a.search.has_value(); });
    };
    const auto ask = [&] {
        for (uint64_t a = 1; a <= 6; ++a) {
            const ContentPosition at = f.content.objects[a].position;
            // Start and goal are the same point, so the search is over within a single turn and an
            // emptied `search` shows whose turn has come.
            w.actors[a].search.emplace(*w.level, at, at, 1.0f, 1000);
            w.actors[a].searchTimerMs = 0.0f;
        }
    };
    ask();
    // With the request flag off, three ticks leave all six searches untouched.
    w.pathSearchRequested = false;
    f.ticks(3);
    EXPECT_EQ(searching(), 6);

    w.pathSearchRequested = true;
    w.pathSearchCursor = 0;
    f.ticks(1);
    // 64 / 16 = 4 turns in a tick. From cursor 0 they go to actors 1 to 4, and actors 5 and 6 wait
    // for the next tick.
    EXPECT_EQ(searching(), 2); // four searches of 16 nodes
    // A finished search sets its actor's timer from 0 to 500.
    EXPECT_EQ(w.actors[1].searchTimerMs, 500.0f);
    EXPECT_TRUE(w.actors[5].search.has_value());
    f.ticks(1);
    EXPECT_EQ(searching(), 0);

    // Out of view and searching only in view: skipped, its budget left to the others.
    ask();
    w.view = WorldView{};
    w.view->culling = true;
    w.view->originX = -5000; // the view stands far to the right of every crate
    for (uint64_t a = 1; a <= 6; ++a) {
        // Actors 1 to 4 search only in view and are outside it; 5 and 6 search anywhere.
        w.actors[a].searchOnlyInView = a <= 4;
    }
    w.pathSearchCursor = 0;
    f.ticks(1);
    // The four skipped searches remain, while 5 and 6 finish in the same tick. Had each skipped
    // actor been charged 16 nodes, the 64 would have been spent before actor 5 was reached.
    EXPECT_EQ(searching(), 4);
    EXPECT_FALSE(w.actors[5].search.has_value());
    EXPECT_FALSE(w.actors[6].search.has_value());
}

} // namespace
} // namespace kavel
