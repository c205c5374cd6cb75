// Surprises: the random pick, activation, the start and end effects, the shake, and the player's
// motion and speed mode under them.

#include "world/interactions/surprises.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kavel {
namespace {

constexpr float kTickMs = 1000.0f / 60.0f;

// Keeps only voice events, in the order they were raised, so a test can compare the whole sequence
// and also prove that a refused action stayed silent.
std::vector<std::string> voices(const GameWorld& w) {
    std::vector<std::string> names;
    for (const WorldEvent& e : w.events) {
        if (e.kind == kWorldEventVoice) {
            names.push_back(e.text);
        }
    }
    return names;
}

// Ticks the surprise until the effect has started; false when it never does.
bool runUntilStarted(GameWorld& w) {
    // 100 ticks are about 1667 ms, well over the 500 ms start delay seen below. The bound turns a
    // surprise that never starts into a failed assertion instead of an endless loop.
    for (int i = 0; i < 100; ++i) {
        w.advanceSurprise(kTickMs);
        if (w.surprise.started) {
            return true;
        }
    }
    return false;
}

// A loaded world with the player at (300, 300) and three objects around it, chosen so that an area
// effect has one target to hit, one that resists and one out of reach. The tests address them by
// actor index, so the order of the addObject calls must stay as it is.
struct SurpriseWorld : WorldFixture {
    SurpriseWorld() {
        set.addClass("FX", "Explosion").statements = {textAssign("behaviour", {"fixed"}), textBlock("type", {"fx"}, {})};
        set.addClass("FX", "Shock-Wave").statements = {textAssign("behaviour", {"fixed"}), textBlock("type", {"fx"}, {})};
        set.addClass("THING", "Crate").statements = {textAssign("Bounding-box-size", {"10"})};
        set.addClass("THING", "Rock").statements = {textAssign("Indestructible", {"yes"})};
        addPlayer(300.0f, 300.0f);
        set.addObject("Crate", 400.0f, 330.0f);     // 1: a neighbour
        set.addObject("Rock", 310.0f, 300.0f);      // 2: indestructible
        set.addObject("Crate", 300.0f + 7 * 64, 300.0f); // 3: seven cells away
        loadOrFail();
    }
    GameWorld& w() { return *world; }
    // Looks the player up anew on each call, so no reference has to outlive the spawning of effect
    // actors.
    ActorState& me() { return world->actors[world->player]; }
};

TEST(SurprisePick, SecondStreamSeedPicksCircularFireAndNoDrawGivesPinball) {
    NativeRandomState stream;
    // Pins the seed itself, so a changed stream fails here and not only through a different
    // surprise below.
    EXPECT_EQ(stream.value * static_cast<uint32_t>(stream.counter), 0xAFF3664Cu); // r = 93
    EXPECT_EQ(drawSurpriseType(stream), 15);
    // One pick uses up exactly one step of the stream.
    EXPECT_EQ(stream.counter, kNativeRandomSeedCounter + 1);

    std::set<int32_t> seen;
    // The stream starts from a fixed seed, so these draws are the same on every run and the set of
    // types seen cannot vary.
    for (int i = 0; i < 20000; ++i) {
        seen.insert(drawSurpriseType(stream));
    }
    EXPECT_FALSE(seen.contains(8));
    // 1 is the request for a random pick in activateSurprise, so a pick must not return it.
    EXPECT_FALSE(seen.contains(1));
    EXPECT_EQ(seen.size(), 18u); // 2..20 without 8
}

TEST(Surprises, RandomActivationShowsTheDrawnNameAndRefusesWhileOneWaits) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    EXPECT_FALSE(w.activateSurprise(0));
    ASSERT_TRUE(w.activateSurprise(1));
    // The world's first pick matches the first pick of a fresh stream in the test above.
    EXPECT_EQ(w.surprise.type, 15);
    EXPECT_EQ(w.surprise.startDelayMs, 500.0f);
    EXPECT_EQ(w.surprise.remainingMs, 10000.0f);
    ASSERT_FALSE(w.messages.entries.empty());
    const WorldMessage& shown = w.messages.entries.back();
    EXPECT_EQ(shown.text, "Circular Fire !");
    EXPECT_EQ(shown.kind, 5);
    // The message covers the start delay and the effect: 500 + 10000.
    EXPECT_EQ(shown.durationMs, 10500.0);
    EXPECT_EQ(shown.colour, 0xFF2010);

    w.advanceSurprise(kTickMs); // still in its start delay
    EXPECT_FALSE(w.activateSurprise(3));
    EXPECT_EQ(w.surprise.type, 15);
}

TEST(Surprises, TrapHurtsShakesAndEndsOnTheNextTick) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    f.me().energy = 100.0f;
    f.me().shield = 40.0f;
    const size_t before = w.actors.size();
    ASSERT_TRUE(w.activateSurprise(3));
    ASSERT_TRUE(runUntilStarted(w));
    // Energy and shield each lose a quarter: 100 - 25 and 40 - 10.
    EXPECT_FLOAT_EQ(f.me().energy, 75.0f);
    EXPECT_FLOAT_EQ(f.me().shield, 30.0f);
    EXPECT_EQ(w.surprise.shakeLevel, 100.0f);
    // The shake lasts 14 ms per level: 100 * 14.
    EXPECT_EQ(w.surprise.shakeMs, 1400.0f);
    for (float offset : w.surprise.shakeOffset) {
        EXPECT_GE(offset, -16.0f);
        EXPECT_LE(offset, 16.0f);
    }
    ASSERT_EQ(w.actors.size(), before + 2); // the explosion and the shock wave
    for (size_t a = before; a < w.actors.size(); ++a) {
        // The effects are real entries in the actor list, but not visible as bodies.
        EXPECT_TRUE(w.actors[a].effectBody);
        EXPECT_FALSE(w.actors[a].visible);
        EXPECT_EQ(f.content.objects[a].position.x, 300.0f);
    }
    w.advanceSurprise(kTickMs);
    EXPECT_EQ(w.surprise.type, 0);
    // One tick of 16.7 ms costs about 1.2 levels at 14 ms each, which leaves just under 99.
    EXPECT_GT(w.surprise.shakeLevel, 98.0f); // the shake outlives the surprise
}

TEST(Surprises, ShakeFromAHitSurvivesActivationAndEnd) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    // Set directly, with no surprise running, to stand for a shake that came from elsewhere.
    w.surprise.shakeLevel = 50.0f;
    w.surprise.shakeOffset = {8.0f, -8.0f};
    ASSERT_TRUE(w.activateSurprise(20));
    EXPECT_EQ(w.surprise.shakeLevel, 50.0f);
    // Activation must keep the level and bring the time in line with it: 50 * 14 = 700.
    EXPECT_EQ(w.surprise.shakeMs, 700.0f);
    ASSERT_TRUE(runUntilStarted(w));
    w.advanceSurprise(kTickMs);
    EXPECT_EQ(w.surprise.type, 0);
    EXPECT_GT(w.surprise.shakeLevel, 0.0f);
    // Level and remaining time stay tied together, even after the surprise has ended.
    EXPECT_EQ(w.surprise.shakeMs, w.surprise.shakeLevel * 14.0f);
}

TEST(Surprises, ShakeOffsetSwingsAndShrinks) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    w.surprise.shakeOffset = {3.0f, -0.5f};
    // Each 14 ms step flips the sign and takes 1 off the size: 3, -2, 1. An offset smaller than 1,
    // such as -0.5, goes to 0 instead of swinging past it.
    w.advanceSurprise(14.0f);
    EXPECT_EQ(w.surprise.shakeOffset[0], -2.0f);
    EXPECT_EQ(w.surprise.shakeOffset[1], 0.0f);
    w.advanceSurprise(14.0f);
    EXPECT_EQ(w.surprise.shakeOffset[0], 1.0f);
}

TEST(Surprises, DestroyAroundMarksNeighboursForDestruction) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    ASSERT_TRUE(w.activateSurprise(11));
    ASSERT_TRUE(runUntilStarted(w));
    EXPECT_TRUE(w.actors[1].killPending);
    EXPECT_EQ(w.actors[1].energy, 0.0f);
    // The crate is only marked here: its energy is 0 and it is in the active set, but it does not
    // count as killed yet.
    EXPECT_TRUE(w.actors[1].inActiveSet);
    EXPECT_FALSE(w.actors[1].killed);
    EXPECT_FALSE(w.actors[2].killPending); // indestructible
    EXPECT_FALSE(w.actors[3].killPending); // beyond six cells
    EXPECT_FALSE(f.me().killPending);
    EXPECT_EQ(w.surprise.shakeLevel, 150.0f); // +200, capped
}

TEST(Surprises, InvisibleDroneIsPulledBackExactlyToItsStart) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    // Remembered so the end of the surprise is checked against the player's own earlier state, not
    // a fixed value.
    const bool solid = f.me().visible;
    ASSERT_TRUE(w.activateSurprise(14));
    ASSERT_TRUE(runUntilStarted(w));
    EXPECT_TRUE(f.content.objects[w.player].flags.invisible.value_or(false));
    EXPECT_FALSE(f.me().visible);
    // The player flies off; the player's step then adds the motion displacement each tick.
    f.content.objects[w.player].position = {700.0f, 500.0f};
    bool sawPull = false;
    // The surprise is advanced first and its motion applied only if it is still active, because
    // the advance may end it. The step takes milliseconds, the motion seconds.
    while (w.surprise.type != 0) {
        w.advanceSurprise(kTickMs);
        if (w.surprise.isActive(14)) {
            const ContentPosition d = w.applySurpriseToMotion(WorldInput{}, kTickMs / 1000.0f);
            ContentPosition& at = f.content.objects[w.player].position;
            at.x += d.x;
            at.y += d.y;
            if (w.surprise.pullStarted) {
                sawPull = true;
                // On the straight line from the pull's start to the drone's start.
                EXPECT_NEAR((at.x - 300.0f) * 200.0f - (at.y - 300.0f) * 400.0f, 0.0f, 1.0f);
            }
        }
    }
    EXPECT_TRUE(sawPull);
    // Compared exactly: the pull has to finish on the start point itself, with no rounding left
    // over and no speed kept.
    EXPECT_EQ(f.content.objects[w.player].position.x, 300.0f);
    EXPECT_EQ(f.content.objects[w.player].position.y, 300.0f);
    EXPECT_EQ(w.playerMotion.speed, 0.0f);
    // The fallback of true makes an unset flag fail, so the end must have written false
    // explicitly.
    EXPECT_FALSE(f.content.objects[w.player].flags.invisible.value_or(true));
    EXPECT_EQ(f.me().visible, solid);
}

TEST(Surprises, AllWeaponsGivesTheSavedCountsBackWithWhatWasPickedUp) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    f.me().ammoStocks = {{"gun-ammo", 5, 50}, {"rockets", 0, 10}};
    ASSERT_TRUE(w.activateSurprise(17));
    ASSERT_TRUE(runUntilStarted(w));
    // While the surprise runs, each stock is filled to its maximum and the real counts wait in
    // savedAmmo.
    EXPECT_EQ(f.me().ammoStocks[0].count, 50);
    EXPECT_EQ(f.me().ammoStocks[1].count, 10);
    // Pick-ups have to go to the saved counts, since the live ones are overwritten at the end: 5 +
    // 3 gives the 8 below.
    w.surprise.savedAmmo[0].count += 3; // a pick-up while the surprise runs
    // Forcing type 0 ends the running surprise at once and still applies its end effects.
    w.forceSurprise(0);
    EXPECT_EQ(w.surprise.type, 0);
    EXPECT_EQ(f.me().ammoStocks[0].count, 8);
    EXPECT_EQ(f.me().ammoStocks[1].count, 0);
    EXPECT_EQ(f.me().ammoStocks[0].max, 50);
}

TEST(Surprises, PlayerDeathEndsTheSurpriseAndReleasesTemporaryItems) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    w.actors[1].alive = false;
    // The flag marks the item as temporary; the death below drops this one and keeps the other.
    w.addHeldItem(1, true);
    w.addHeldItem(2, false);
    ASSERT_TRUE(w.activateSurprise(18));
    ASSERT_TRUE(runUntilStarted(w));
    f.me().alive = false;
    // A single tick after the death is enough; the remaining duration is not waited for.
    w.advanceSurprise(kTickMs);
    EXPECT_EQ(w.surprise.type, 0);
    ASSERT_EQ(w.heldItems.size(), 1u);
    EXPECT_EQ(w.heldItems[0].object.index, 2u);
}

TEST(Surprises, AutoShieldRaisesAndRestoresTheShieldStep) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    f.me().shieldRegenStep = 2.0f;
    f.me().shieldRegenStepSet = true;
    ASSERT_TRUE(w.activateSurprise(13));
    ASSERT_TRUE(runUntilStarted(w));
    EXPECT_EQ(f.me().shieldRegenStep, 12.0f);
    w.forceSurprise(0);
    // The step returns to the value the player had before the start, not to a default.
    EXPECT_EQ(f.me().shieldRegenStep, 2.0f);
}

TEST(SpeedMode, ToggleScalesTheTurnTimeoutAndComesBack) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    w.playerTurn.turnTimeoutMs = 18;
    ASSERT_EQ(w.playerSpeedMax, 45.0f);
    ASSERT_TRUE(w.toggleSpeedMode());
    ASSERT_TRUE(w.playerSpeedOverride);
    // Low speed is a third of the maximum, 45 / 3, and the turn delay grows by half, 18 * 1.5 =
    // 27.
    EXPECT_FLOAT_EQ(w.playerSpeedOverride->speed, 15.0f);
    EXPECT_EQ(w.playerSpeedOverride->turnDelayMs, 27);
    EXPECT_EQ(w.playerTurn.turnTimeoutMs, 27);
    EXPECT_TRUE(w.isLowSpeedMode());
    ASSERT_TRUE(w.toggleSpeedMode());
    EXPECT_EQ(w.playerSpeedOverride->speed, 45.0f);
    // The way back takes the player's base timeout instead of dividing the scaled one.
    EXPECT_EQ(w.playerSpeedOverride->turnDelayMs, w.playerTurnTimeoutMs);
    EXPECT_FALSE(w.isLowSpeedMode());
    EXPECT_EQ(voices(w), (std::vector<std::string>{"V-LOW-SPEED.WAV", "V-HIGH-SPEED.WAV"}));
}

TEST(SpeedMode, RefusedDuringThrustLossAndOutOfRangeTimeouts) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    ASSERT_TRUE(w.activateSurprise(7));
    ASSERT_TRUE(runUntilStarted(w));
    EXPECT_TRUE(w.isLowSpeedMode());
    EXPECT_FALSE(w.toggleSpeedMode());
    // A refused toggle must leave no override behind, or the player's speed would change after the
    // surprise.
    EXPECT_FALSE(w.playerSpeedOverride);
    EXPECT_TRUE(voices(w).empty());

    w.forceSurprise(0);
    w.playerSpeedOverride = PlayerSpeedOverride{45.0f, 700000, 0.0f, false};
    EXPECT_FALSE(w.toggleSpeedMode()); // 1050000 ms is out of range
    // A negative delay is refused just like one that grows too large.
    w.playerSpeedOverride = PlayerSpeedOverride{45.0f, -1, 0.0f, false};
    EXPECT_FALSE(w.toggleSpeedMode());
    EXPECT_TRUE(voices(w).empty());
}

TEST(SpeedMode, XtcComparesTheDoubledSpeedAndKeepsTheUndoubledOne) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    ASSERT_TRUE(w.activateSurprise(6));
    ASSERT_TRUE(runUntilStarted(w));
    EXPECT_TRUE(w.isLowSpeedMode()); // running at twice the nominal speed
    ASSERT_TRUE(w.toggleSpeedMode());
    EXPECT_FLOAT_EQ(w.playerSpeedOverride->speed, 15.0f); // 90 is not below 45: low speed
    // The undoubled speed is stored beside the chosen one, because the end of the surprise needs
    // it.
    EXPECT_EQ(w.playerSpeedOverride->unscaledSpeed, w.playerMotionParams.speedMax);
    w.forceSurprise(0);
    // The end restores the stored speed, so the 15 chosen during the surprise does not survive it.
    EXPECT_EQ(w.playerSpeedOverride->speed, w.playerMotionParams.speedMax);
    EXPECT_FALSE(w.playerSpeedOverride->surpriseScaled);
}

TEST(SurpriseMotion, SpeedSurprisesScaleTheOverrideAndBlockedMotorStopsEverything) {
    SurpriseWorld f;
    GameWorld& w = f.w();
    w.playerSpeedOverride = PlayerSpeedOverride{30.0f, 18, 0.0f, false};
    ASSERT_TRUE(w.activateSurprise(7));
    ASSERT_TRUE(runUntilStarted(w));
    // Thrust loss leaves a quarter of the override, 30 / 4, and the end gives back the full 30.
    EXPECT_EQ(w.playerSpeedOverride->speed, 7.5f);
    w.forceSurprise(0);
    EXPECT_EQ(w.playerSpeedOverride->speed, 30.0f);

    ASSERT_TRUE(w.activateSurprise(10));
    ASSERT_TRUE(runUntilStarted(w));
    WorldInput input;
    // Full thrust and turn are held, so a zero displacement can only come from the blocked motor.
    input.thrust = 1.0f;
    input.turn = 1.0f;
    for (int i = 0; i < 10; ++i) {
        const ContentPosition d = w.applySurpriseToMotion(input, kTickMs / 1000.0f);
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.y, 0.0f);
    }

    w.forceSurprise(0);
    ASSERT_TRUE(w.activateSurprise(6));
    ASSERT_TRUE(runUntilStarted(w));
    float moved = 0.0f;
    for (int i = 0; i < 10; ++i) {
        const ContentPosition d = w.applySurpriseToMotion(WorldInput{}, kTickMs / 1000.0f);
        // Absolute values are summed so that movements in opposite directions cannot cancel out to
        // zero.
        moved += std::abs(d.x) + std::abs(d.y);
    }
    EXPECT_GT(moved, 0.0f); // full thrust with no key pressed
}

} // namespace
} // namespace kavel
