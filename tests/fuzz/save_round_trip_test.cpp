// The fuzz targets' save round trip (save_round_trip.h), on a pair of saves that no target's input
// reaches by itself: save_restore restores each checkpoint into a fresh load before it plays, and
// the tick holds what it plays within the load's bound.

#include "content/resource_store.h"
#include "fuzz/sample_levels.h"
#include "fuzz/save_round_trip.h"
#include "world/content_readings/velocity_bound.h"
#include "world/tick/milestone_script.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// The world that took an input's first save reads a bound widened by where that save's bodies
// stand; its second save must still be judged by the bound the level's load gave, or the harness
// passes a save that the game's writer and a player's load refuse.
TEST(SaveRoundTrip, ASecondSaveIsJudgedByTheBoundOfTheLevelsLoad) {
    const fuzzsample::ReadLevel* read = fuzzsample::readLevel(replay::milestone::kStartLevel);
    ASSERT_NE(read, nullptr);
    std::unique_ptr<fuzzsample::LoadedWorld> fresh = fuzzsample::loadWorld(*read);
    ASSERT_NE(fresh, nullptr);
    const float bound = fresh->world.velocityBound;
    const std::string& levelPath = read->content.levelPath;

    // First: the level played until the player carries the red key, whose empty place on the map
    // then stands far out, where only a carried body's place may.
    ResourceStore store;
    ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())) << replay::sampleWorld();
    std::string error;
    replay::ReplayRun run = replay::milestone::makeRun(store, error);
    ASSERT_EQ(error, "");
    const auto carriedKey = [&run]() -> const HeldItem* {
        for (const HeldItem& item : run.world().heldItems) {
            if (item.className == "Red-Key") {
                return &item;
            }
        }
        return nullptr;
    };
    while (carriedKey() == nullptr && run.tickIndex < replay::milestone::kTicks && !run.seen.changedLevel) {
        run.step();
    }
    const HeldItem* key = carriedKey();
    ASSERT_NE(key, nullptr);
    ASSERT_FALSE(run.seen.changedLevel);
    WorldCheckpoint played = run.world().captureCheckpoint();
    ASSERT_LT(key->object.index, played.objects.size());
    played.objects[key->object.index].position = ContentPosition{8.0f * bound, 8.0f * bound};
    SaveData back;
    const std::vector<uint8_t> plain = fuzzsave::writeAndReadBack(fuzzsave::saveOf(levelPath, played), back, error);
    ASSERT_FALSE(plain.empty()) << error;
    fuzzsave::restoreAndCompare(fresh->world, back, plain, false);
    ASSERT_GT(levelVelocityBound(fresh->world), 8.0f * bound);

    // Second: the level at load, the player moving half as fast again as the load allows.
    std::unique_ptr<fuzzsample::LoadedWorld> judge = fuzzsample::loadWorld(*read);
    ASSERT_NE(judge, nullptr);
    WorldCheckpoint fast = judge->world.captureCheckpoint();
    ActorState& player = fast.actors.at(fast.playerIndex);
    fast.playerMotion.velocityX = fast.playerMotion.velocityY = 1.5f * bound;
    player.velocityX = player.velocityY = 1.5f * bound;
    EXPECT_FALSE(judge->world.judgeCheckpoint(fast, error));
    SaveData back2;
    const std::vector<uint8_t> plain2 = fuzzsave::writeAndReadBack(fuzzsave::saveOf(levelPath, fast), back2, error);
    ASSERT_FALSE(plain2.empty()) << error;
    {
        // The world that took the first save takes it, as a copy shows without changing that world.
        SceneContent content = fresh->content;
        GameWorld widened = fresh->world;
        widened.content = &content;
        EXPECT_TRUE(widened.restoreCheckpoint(back2.levels.at(levelPath).world, error)) << error;
    }
    EXPECT_DEATH(fuzzsave::restoreAndCompare(fresh->world, back2, plain2, true), "fresh load's judgement");
}

} // namespace
} // namespace kavel
