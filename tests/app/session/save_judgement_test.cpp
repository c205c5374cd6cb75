// The writer judges what it saves by the restore's own checks, as a fresh load of the level runs
// them: a value the live world holds beyond a restore row is refused with the restore's message
// before anything is written, the earlier save left byte for byte as it was and the game running;
// a value the restore holds instead is saved and loads held.

#include "app/session/save_game.h"

#include "app/session/level_load.h"
#include "app/save_app_fixture.h"
#include "world/content_readings/velocity_bound.h"
#include "world/records/state_ranges.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kavel {
namespace {

namespace fs = std::filesystem;

constexpr float kHuge = std::numeric_limits<float>::max();
constexpr float kStep = 1.0f / 60.0f;

uint64_t objectOfClass(const App& app, const std::string& name) {
    for (const ContentObject& o : app.content.objects) {
        if (o.classIndex < app.content.classes.size() && app.content.classes[o.classIndex].name == name) {
            return o.index;
        }
    }
    ADD_FAILURE() << "no " << name;
    return 0;
}

// The player steps onto the red key and carries it.
HeldItem& carryRedKey(App& app) {
    const ContentPosition at = app.content.objects[objectOfClass(app, "Red-Key")].position;
    WorldInput input;
    input.placeDirect = true;
    input.placeX = at.x;
    input.placeY = at.y;
    for (int t = 0; t < 12 && app.world.heldItems.empty(); ++t) {
        app.world.tick(kStep, input);
    }
    EXPECT_EQ(app.world.heldItems.size(), 1u);
    return app.world.heldItems.front();
}

// The player fires until a shot flies.
Projectile& shotInFlight(App& app) {
    WorldInput input;
    input.fire = true;
    for (int t = 0; t < 120 && app.world.projectiles.empty(); ++t) {
        app.world.tick(kStep, input);
    }
    EXPECT_FALSE(app.world.projectiles.empty());
    return app.world.projectiles.front();
}

TEST(SaveJudgement, AValueALoadWouldRefuseIsNeverWritten) {
    struct Row {
        const char* what;
        const char* message;
        std::function<void(App&)> set;
    };
    const auto tank = [](App& app) -> ActorState& { return app.world.actors[objectOfClass(app, "Tank")]; };
    const Row rows[] = {
        {"a map actor's speed at the float's limit", "invalid checkpoint actor numbers",
         [&](App& app) { tank(app).currentSpeed = kHuge; }},
        {"the player's speed at 1e30", "invalid checkpoint actor numbers",
         [](App& app) { playerOf(app).currentSpeed = 1e30f; }},
        {"a map actor's body size at 3e38", "invalid checkpoint actor numbers",
         [&](App& app) { tank(app).bodySize = 3e38f; }},
        // Bodies moved apart widen the bound the level's reading gives now; a fresh load reads
        // the bound of the level as loaded, and so does the writer.
        {"a velocity within the live reach's bound but beyond the load's", "invalid checkpoint actor numbers",
         [&](App& app) {
             GameWorld& w = app.world;
             const float loaded = w.velocityBound;
             // The key's slot, empty while it is carried, stands in no cell.
             carryRedKey(app);
             app.content.objects[objectOfClass(app, "Red-Key")].position.x = 8.0f * loaded;
             ASSERT_GT(levelVelocityBound(w), 2.0f * loaded);
             tank(app).velocityX = 1.5f * loaded;
         }},
        {"the player's velocity at 1e30", "invalid checkpoint clock or motion",
         [](App& app) { app.world.playerMotion.velocityX = 1e30f; }},
        {"a carried body's size at 3e38", "invalid held item state",
         [](App& app) { carryRedKey(app).actor.bodySize = 3e38f; }},
        {"a carried body's speed not a number", "invalid held item state",
         [](App& app) { carryRedKey(app).actor.currentSpeed = std::numeric_limits<float>::quiet_NaN(); }},
        {"a shot's speed at the float's limit", "invalid checkpoint projectile",
         [](App& app) { shotInFlight(app).speed = kHuge; }},
        {"a shot's size at 3e38", "invalid checkpoint projectile", [](App& app) { shotInFlight(app).size = 3e38f; }},
        {"a shot's velocity at 1e30", "invalid checkpoint projectile",
         [](App& app) { shotInFlight(app).velocityY = -1e30f; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SaveApp fixture;
        App& app = *fixture.app;
        app.slotIsDefault = false;
        std::string error;
        ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
        const std::vector<uint8_t> earlier = readBytesOf(app.saveSlotPath);
        ASSERT_FALSE(earlier.empty());

        row.set(app);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        EXPECT_FALSE(saveGameNow(app, 0, error));
        EXPECT_EQ(error, row.message);
        // The background save judges in its task: the refusal is its result.
        ASSERT_TRUE(startAsyncSave(app, 0, error)) << error;
        app.saveFuture.wait();
        const SaveResult result = app.saveFuture.get();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, row.message);
        EXPECT_EQ(readBytesOf(app.saveSlotPath), earlier);
        // The game goes on.
        ASSERT_NE(app.world.content, nullptr);
        app.world.tick(kStep, WorldInput{});
    }
}

// The writer judges the world it writes: the one prepared for saving, here without a temporary held
// item the capture still holds, whose numbers its load would refuse.
TEST(SaveJudgement, TheWorldJudgedIsTheOnePreparedForWriting) {
    SaveApp fixture;
    App& source = *fixture.app;
    source.slotIsDefault = false;
    HeldItem& item = carryRedKey(source);
    item.temporary = true;
    item.actor.bodySize = 3e38f;
    std::string error;
    ASSERT_TRUE(saveGameNow(source, 0, error)) << error;
    SaveData save;
    ASSERT_TRUE(readSaveFile(source.saveSlotPath, save, error)) << error;
    EXPECT_TRUE(save.levels.at(save.currentLevel).world.heldItems.empty());

    App app;
    app.resources.open(sampleWorldTree().string());
    app.options.saveProfile = "P";
    app.saveSlotPath = source.saveSlotPath;
    ASSERT_TRUE(loadSaveGame(app, "")) << app.loadError;
}

// The render state a load would refuse is refused by the writer with the load's message, in the
// task as in the synchronous save, and the earlier file is kept byte for byte.
TEST(SaveJudgement, ARenderStateALoadWouldRefuseIsNeverWritten) {
    SaveApp fixture;
    App& app = *fixture.app;
    app.slotIsDefault = false;
    std::string error;
    ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
    const std::vector<uint8_t> earlier = readBytesOf(app.saveSlotPath);
    ASSERT_FALSE(earlier.empty());

    // A channel's clock beyond every step of its sequence.
    SceneRenderer::Channel* channel = nullptr;
    for (SceneRenderer::Channel& c : app.scene.channels) {
        if (c.invisible == 0 && c.bank != nullptr) {
            channel = &c;
            break;
        }
    }
    ASSERT_NE(channel, nullptr);
    channel->cursor.number = 60000;
    channel->cursor.flags = 0;
    channel->cursor.timeLeft = 1.0;
    SavedLevel level;
    ASSERT_TRUE(captureSaveState(app, level, error)) << error;
    std::string loadMessage;
    // Refused, the restore leaves the scene as it was.
    ASSERT_FALSE(app.scene.restoreRenderState(level.render, loadMessage));
    EXPECT_EQ(loadMessage, "invalid saved render channel");

    EXPECT_FALSE(saveGameNow(app, 0, error));
    EXPECT_EQ(error, loadMessage);
    ASSERT_TRUE(startAsyncSave(app, 0, error)) << error;
    app.saveFuture.wait();
    const SaveResult result = app.saveFuture.get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, loadMessage);
    EXPECT_EQ(readBytesOf(app.saveSlotPath), earlier);
}

// A carried body's motion is one the restore holds rather than refuses (an earlier build carried
// bodies unheld from level to level): the writer saves it and the load holds it.
TEST(SaveJudgement, ACarriedBodysMotionIsSavedAndLoadsHeld) {
    SaveApp fixture;
    App& source = *fixture.app;
    source.slotIsDefault = false;
    ActorState& key = carryRedKey(source).actor;
    key.currentSpeed = kHuge;
    key.velocityX = kHuge;
    key.thrust = -kHuge;
    std::string error;
    ASSERT_TRUE(saveGameNow(source, 0, error)) << error;

    App app;
    app.resources.open(sampleWorldTree().string());
    app.options.saveProfile = "P";
    app.saveSlotPath = source.saveSlotPath;
    ASSERT_TRUE(loadSaveGame(app, "")) << app.loadError;
    ASSERT_EQ(app.world.heldItems.size(), 1u);
    const ActorState& held = app.world.heldItems.front().actor;
    const float bound = app.world.velocityBound;
    EXPECT_EQ(held.currentSpeed, state_ranges::speedLimit(bound));
    EXPECT_EQ(held.velocityX, bound);
    EXPECT_EQ(held.thrust, -bound);
    EXPECT_TRUE(saveGameNow(app, 0, error)) << error;
}

// A load restores the restart checkpoint too, and fails whole when it refuses it: one that would
// not load is left out of the save, which then loads and restarts from where it was saved. The
// retry file, which restart loads, is not written from it.
TEST(SaveJudgement, ARestartCheckpointThatWouldNotLoadIsLeftOut) {
    SaveApp fixture;
    App& source = *fixture.app;
    source.slotIsDefault = false;
    ASSERT_TRUE(source.levelStart.has_value());
    source.levelStart.edit().world.actors[objectOfClass(source, "Tank")].currentSpeed = kHuge;
    std::string error;
    testing::internal::CaptureStderr();
    const bool saved = saveGameNow(source, 0, error);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << error;
    EXPECT_NE(err.find("restart checkpoint left out of the save: invalid checkpoint actor numbers"),
              std::string::npos)
        << err;
    SaveData save;
    ASSERT_TRUE(readSaveFile(source.saveSlotPath, save, error)) << error;
    EXPECT_FALSE(save.restartCheckpoint.has_value());

    App app;
    app.resources.open(sampleWorldTree().string());
    app.options.saveProfile = "P";
    app.saveSlotPath = source.saveSlotPath;
    ASSERT_TRUE(loadSaveGame(app, "")) << app.loadError;

    // Nor is the retry file written from it: its task judges it and refuses.
    ASSERT_TRUE(startAsyncRetry(source, error)) << error;
    source.saveFuture.wait();
    const SaveResult result = source.saveFuture.get();
    EXPECT_TRUE(result.fromRetryTask);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "invalid checkpoint actor numbers");
    EXPECT_FALSE(fs::exists(retrySessionPath(source.saveSlotPath, currentSaveProfile(source))));
}

} // namespace
} // namespace kavel
