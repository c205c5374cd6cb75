/*
 * Checks how a projectile's timed visibility is read, drawn and stepped. Timeout values come from
 * text blocks on an ammo class and a bounded draw turns a minimum and maximum into a phase length.
 * A per-tick step then counts the current phase down, flips the shot between shown and hidden, and
 * answers whether the shot acts on that tick. The same step drives the fade and hidden flags of
 * the actor carrying the shot, so the later tests follow both objects through one sequence of
 * ticks whose order matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/infra_fixture.h"
#include "world/interactions/projectile_blink.h"

namespace kavel {
namespace {

TEST(ProjectileBlink, ReadTimeoutValue) {
    // The second "Min" wins over the first, and its leading space and single trailing semicolon
    // are dropped. Two semicolons, "inf" and plain text all read as 0.
    const TextNode block = textBlock("Random-on-timeout", {},
                                     {textAssign("Min", {"5"}), textAssign("Min", {" 12.5;"}), textAssign("Max", {"3;;"}),
                                      textAssign("Initial", {"inf"}), textAssign("Big", {"abc"})});
    struct Case {
        const char* name;
        float value;
    };
    for (const Case& c : std::vector<Case>{{"min", 12.5f}, {"Max", 0.0f}, {"Initial", 0.0f}, {"Big", 0.0f},
                                           {"None", 0.0f}}) {
        EXPECT_EQ(readTimeoutValue(&block, c.name), c.value) << c.name;
    }
    // A class without the block can be passed as null and reads as having no timeout.
    EXPECT_EQ(readTimeoutValue(nullptr, "Min"), 0.0f);
}

// The draw keeps no state: equal bounds give equal results. 238 fits an inclusive range of 201
// values, as 201 * 0xAFF3664C / 2^32 is about 138.1 and 100 + 138 = 238.
TEST(ProjectileBlink, TimeoutDraw) {
    EXPECT_EQ(timeoutDraw(100.0f, 300.0f), 238.0f);
    EXPECT_EQ(timeoutDraw(100.9f, 300.9f), 238.0f); // both ends truncated
    EXPECT_EQ(timeoutDraw(50.0f, 50.0f), 50.0f);
    EXPECT_EQ(timeoutDraw(300.0f, 100.0f), 300.0f); // an upper end below the lower one: the lower
    // The widest span does not overflow: -2^31 + 0xAFF3664C.
    EXPECT_EQ(timeoutDraw(-2147483648.0f, 2147483647.0f), static_cast<float>(804480588));
}

class Blink : public ::testing::Test {
protected:
    InfraWorld w;
    uint32_t delayed = 0;
    uint32_t blinking = 0;
    uint32_t once = 0;
    uint32_t fading = 0;

    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Carrier");
        set.addClass("AMMO", "Delayed");
        set.addClass("AMMO", "Blinking").statements = {
            textBlock("Random-on-timeout", {}, {textAssign("Initial", {"30"}), textAssign("Min", {"100"}),
                                                textAssign("Max", {"300"})}),
            textBlock("Random-off-timeout", {}, {textAssign("Min", {"20"}), textAssign("Max", {"20"})})};
        set.addClass("AMMO", "Once").statements = {
            textBlock("Random-on-timeout", {}, {textAssign("Initial", {"10"})}),
            textBlock("Random-off-timeout", {}, {textAssign("Initial", {"5"})})};
        set.addClass("AMMO", "Fading").statements = {textBlock("Random-on-timeout", {}, {textAssign("Initial", {"10"})})};
        set.addObject("Carrier", 10, 10);
        // A failed load ends the setup here, before the class lookups below are dereferenced.
        ASSERT_NO_FATAL_FAILURE(w.load(set));
        delayed = findClass(w.content, "Delayed")->index;
        blinking = findClass(w.content, "Blinking")->index;
        once = findClass(w.content, "Once")->index;
        fading = findClass(w.content, "Fading")->index;
        // Loading may leave actors queued as dirty; emptying the queue lets a test attribute later
        // entries to the blink step.
        w.world.flushDirtyActors();
    }
};

TEST_F(Blink, ActiveAfter) {
    GameWorld& world = w.world;
    Projectile shot;
    shot.classIndex = delayed;
    shot.activeAfterMs = 300.0f;
    shot.damageAfterMs = 100.0f;
    // Before the first blink step the age decides.
    shot.ageMs = 299.0f;
    EXPECT_FALSE(world.isProjectileVisible(shot));
    shot.ageMs = 300.0f;
    EXPECT_TRUE(world.isProjectileVisible(shot));

    // The age already includes the step about to run, so the whole 300 ms remain and the timer
    // ends at 300 - 100 = 200.
    shot.ageMs = 100.0f;
    EXPECT_FALSE(world.advanceProjectileBlink(shot, 100.0f)); // 300 ms left of the delay
    EXPECT_EQ(shot.hiddenTimerMs, 200.0f);
    EXPECT_FALSE(world.isProjectileVisible(shot));
    // The damage delay stands still while the shot is hidden; its 100 ms are spent only by the
    // step that shows the shot.
    EXPECT_EQ(shot.damageAfterLeftMs, 100.0f);
    EXPECT_FALSE(world.advanceProjectileBlink(shot, 100.0f));
    EXPECT_TRUE(world.advanceProjectileBlink(shot, 100.0f)); // shown for good
    EXPECT_TRUE(world.isProjectileVisible(shot));
    EXPECT_EQ(shot.damageAfterLeftMs, 0.0f);
    shot.live = false;
    EXPECT_FALSE(world.isProjectileVisible(shot));
}

TEST_F(Blink, PhasesAndTheCarrier) {
    GameWorld& world = w.world;
    ActorState& carrier = world.actors[0];
    carrier.fadeLevel = 49.0f;
    Projectile shot;
    shot.classIndex = blinking;
    shot.carrier = 0;

    // "Initial" 30 limits the first shown phase; the shot acts on every tick of it but the last.
    EXPECT_TRUE(world.advanceProjectileBlink(shot, 20.0f));
    EXPECT_EQ(shot.shownTimerMs, 10.0f);
    EXPECT_TRUE(carrier.fading); // in the last 800 ms of a shown phase
    EXPECT_TRUE(world.advanceProjectileBlink(shot, 9.0f));
    EXPECT_TRUE(world.dirtyActors.empty());
    // 30 - 20 - 9 leaves 1 ms, so this 2 ms step ends the phase. The overshoot is dropped: the
    // hidden phase starts with its full 20.
    EXPECT_FALSE(world.advanceProjectileBlink(shot, 2.0f)); // the phase switches to hidden
    EXPECT_TRUE(shot.blinkHidden);
    EXPECT_EQ(shot.hiddenTimerMs, 20.0f); // drawn from Min 20, Max 20
    EXPECT_TRUE(carrier.carriedHidden);
    EXPECT_TRUE(carrier.bodyHidden);
    EXPECT_TRUE(carrier.carriedInvisible);
    EXPECT_EQ(world.dirtyActors, (std::vector<uint64_t>{0}));
    EXPECT_FALSE(world.advanceProjectileBlink(shot, 10.0f));
    EXPECT_TRUE(world.advanceProjectileBlink(shot, 10.0f)); // shown again, for a drawn 238 ms
    EXPECT_FALSE(shot.blinkHidden);
    EXPECT_FALSE(carrier.bodyHidden);
    // Unlike the hidden phase, the new shown phase is charged with the tick that opened it: 238 -
    // 10 = 228.
    EXPECT_EQ(shot.shownTimerMs, 228.0f);
    EXPECT_FALSE(carrier.carriedInvisible);
    EXPECT_TRUE(carrier.fading);
}

TEST_F(Blink, InitialTimesSetOnlyTheFirstPhases) {
    GameWorld& world = w.world;
    Projectile shot;
    shot.classIndex = once;
    EXPECT_FALSE(world.advanceProjectileBlink(shot, 1.0f)); // starts with the initial off time 5
    EXPECT_FALSE(world.advanceProjectileBlink(shot, 3.0f));
    EXPECT_TRUE(world.advanceProjectileBlink(shot, 1.0f)); // shown for good: no "Max"
    // These 300 ms far exceed the "Initial" on time of 10, which does not apply because the shot
    // began hidden.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(world.advanceProjectileBlink(shot, 100.0f));
    }
    EXPECT_TRUE(world.isProjectileVisible(shot));

    // A limited shown phase without an off time: hidden for good.
    Projectile gone;
    gone.classIndex = fading;
    EXPECT_FALSE(world.advanceProjectileBlink(gone, 20.0f));
    // -1 marks a hidden phase without an end, so further steps do not count it down.
    EXPECT_EQ(gone.hiddenTimerMs, -1.0f);
    EXPECT_FALSE(world.advanceProjectileBlink(gone, 1000.0f));
    EXPECT_FALSE(world.isProjectileVisible(gone));
    gone.keepBoxWhenInvisible = true; // the cached class value keeps it in contacts
    EXPECT_TRUE(world.isProjectileVisible(gone));
}

TEST_F(Blink, CarrierFade) {
    GameWorld& world = w.world;
    ActorState& carrier = world.actors[0];
    Projectile shot;
    shot.classIndex = delayed;
    shot.carrier = 0;
    carrier.fadeLevel = 10.0f;
    world.advanceProjectileBlink(shot, 20.0f);
    // One fade level takes 14 ms: 20 ms give one level and carry 6 ms over, which the next 8 ms
    // complete to a second.
    EXPECT_EQ(carrier.fadeLevel, 11.0f);
    EXPECT_EQ(carrier.fadeRemainderMs, 6.0f);
    world.advanceProjectileBlink(shot, 8.0f);
    EXPECT_EQ(carrier.fadeLevel, 12.0f);
    EXPECT_EQ(carrier.fadeRemainderMs, 0.0f);
    world.advanceProjectileBlink(shot, 14.0f * 60.0f);
    // 60 levels would give 72, but the fade stops at 49.
    EXPECT_EQ(carrier.fadeLevel, 49.0f);
    shot.blinkHidden = true; // the fade runs down and stops at 0
    world.advanceProjectileBlink(shot, 14.0f * 60.0f);
    EXPECT_EQ(carrier.fadeLevel, 0.0f);
}

} // namespace
} // namespace kavel
