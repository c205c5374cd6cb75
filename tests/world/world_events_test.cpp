/*
 * Checks how a GameWorld fills its event queue and marks finished animations. The fixture gives
 * each test a fresh world with three scene objects, three actors and a player, so expected
 * positions can be read from SetUp. The tests call the world's methods, then inspect its events
 * vector and actor flags directly.
 */
#include <gtest/gtest.h>

#include "world/game_world.h"

namespace kavel {
namespace {

struct WorldEventsTest : ::testing::Test {
    SceneContent content;
    GameWorld world;

    void SetUp() override {
        content.objects.resize(3);
        // Objects 1 and 2 get different coordinates, so an event built from the wrong index shows
        // in x and y.
        content.objects[1].position = {10.0f, 20.0f};
        content.objects[2].position = {30.0f, 40.0f};
        world.content = &content;
        world.actors.resize(3);
        world.player = 2;
    }
};

TEST_F(WorldEventsTest, EventsCarryTheActorsPosition) {
    world.emitWorldEvent(3, 1, "item");
    ASSERT_EQ(world.events.size(), 1u);
    const WorldEvent& event = world.events[0];
    EXPECT_EQ(event.kind, 3);
    EXPECT_EQ(event.actor, 1u);
    EXPECT_EQ(event.x, 10.0f);
    EXPECT_EQ(event.y, 20.0f);
    EXPECT_EQ(event.text, "item");
    EXPECT_EQ(event.delayMs, 0);
    EXPECT_EQ(event.spacingMs, 1000);
    EXPECT_EQ(event.timeoutMs, 0);

    world.emitWorldEvent(3, 3, "nobody"); // not a content object: dropped
    // The largest 64-bit id would expose a bound check that adds to the id and wraps to a small
    // number.
    world.emitWorldEvent(3, ~uint64_t{0}, "nobody");
    EXPECT_EQ(world.events.size(), 1u);
    world.content = nullptr;
    world.emitWorldEvent(3, 1, "no content");
    EXPECT_EQ(world.events.size(), 1u);
}

TEST_F(WorldEventsTest, VoicesComeFromThePlayer) {
    world.playVoice("V-YO.WAV", 1, 2, 3);
    ASSERT_EQ(world.events.size(), 1u);
    const WorldEvent& voice = world.events[0];
    EXPECT_EQ(voice.kind, 9);
    EXPECT_EQ(voice.actor, 2u);
    EXPECT_EQ(voice.x, 30.0f);
    EXPECT_EQ(voice.text, "V-YO.WAV");
    EXPECT_EQ(voice.delayMs, 1);
    EXPECT_EQ(voice.spacingMs, 2);
    EXPECT_EQ(voice.timeoutMs, 3);
}

TEST_F(WorldEventsTest, TheFeedHoldsAtMost4096Events) {
    // The filler text is empty, so the last entry's text shows whether a later event got in.
    for (int i = 0; i < 4096; ++i) {
        world.emitWorldEvent(6, 1, "");
    }
    world.emitWorldEvent(6, 1, "4097th");
    world.playVoice("V-HEY.WAV", 0, 1000, 0);
    ASSERT_EQ(world.events.size(), 4096u);
    EXPECT_EQ(world.events.back().text, "");
    world.events.clear(); // the audio layer took the feed
    world.playVoice("V-HEY.WAV", 0, 1000, 0);
    EXPECT_EQ(world.events.size(), 1u);
}

TEST_F(WorldEventsTest, AnimationNoticesOfLiftsAndGates) {
    world.actors[1].lift = LiftProperties{};
    world.actors[1].animationSerial = 5;
    world.noteAnimationFinished(1, 4); // an older animation
    EXPECT_FALSE(world.actors[1].animationFinished);
    world.noteAnimationFinished(1, 5);
    EXPECT_TRUE(world.actors[1].animationFinished);

    // The serial matches here, so only the missing lift or gate keeps the flag false.
    world.actors[0].animationSerial = 5; // neither lift nor gate
    world.noteAnimationFinished(0, 5);
    EXPECT_FALSE(world.actors[0].animationFinished);
    world.noteAnimationFinished(99, 5); // outside the actors: nothing
}

} // namespace
} // namespace kavel
