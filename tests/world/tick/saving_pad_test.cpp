// The saving terminal of the first sample level, driven through with the real tick.

#include "ai_sample_level.h"
#include "world/math/directions.h"
#include "world/records/world_input.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// The pad of the terminal lies on the floor: the vehicle drives onto it, stands in the zone while
// it saves, and drives on out the other side; the pad stays where it was placed.
TEST(SavingPad, TheVehicleDrivesAcrossItSavesOnceAndLeaves) {
    AISampleLevel sample;
    ASSERT_TRUE(sample.load("UNDERGROUND/T1U1.3DG")) << sample.error;
    GameWorld& w = *sample.world;
    SceneContent& content = sample.content;
    w.enemyAIEnabled = false;
    w.savingZoneLists.refresh(content, w.actors.size());
    ASSERT_EQ(w.savingZoneLists.plotActors.size(), 1u);
    const uint64_t plot = w.savingZoneLists.plotActors[0];
    const ContentPosition pad = content.objects[plot].position;
    const int32_t north = nearestDirectionByAngle(0.0f, -1.0f);
    w.actors[w.player].money = 1000;
    w.placePlayer(pad.x, pad.y + 60.0f);
    w.setPlayerDirection(north);
    const float step = 1.0f / 60.0f;
    WorldInput forward;
    forward.thrust = 1.0f;
    const auto at = [&] { return content.objects[w.player].position; };
    // Driven north onto the pad, where it rolls to a stop.
    for (int i = 0; i < 600 && at().y > pad.y + 40.0f; ++i) {
        w.tick(step, forward);
    }
    for (int i = 0; i < 120; ++i) {
        w.tick(step, WorldInput{});
    }
    EXPECT_NEAR(at().x, pad.x, 8.0f);
    EXPECT_NEAR(at().y, pad.y, 30.0f);
    EXPECT_EQ(w.savingZone.currentZone, std::optional<uint64_t>(plot));

    // Standing there it saves once; then it drives on north, clear of the zone.
    for (int i = 0; i < 400 && !w.savingZone.saveRequest; ++i) {
        w.tick(step, WorldInput{});
    }
    ASSERT_TRUE(w.savingZone.saveRequest);
    w.finishZoneSave(true, "");
    for (int i = 0; i < 600 && at().y > pad.y - 200.0f; ++i) {
        w.tick(step, forward);
    }
    EXPECT_LE(at().y, pad.y - 200.0f);
    EXPECT_FALSE(w.savingZone.currentZone);
    EXPECT_EQ(w.actors[w.player].money, 700);
    EXPECT_EQ(content.objects[plot].position.x, pad.x);
    EXPECT_EQ(content.objects[plot].position.y, pad.y);
}

} // namespace
} // namespace kavel
