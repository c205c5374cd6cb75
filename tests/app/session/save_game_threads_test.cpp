// The main thread keeps polling, reading the game data and replacing the level-start record every
// frame while a background save, a retry write and a catalog scan run beside it.

#include "app/session/save_game.h"

#include "app/save_app_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kavel {
namespace {

TEST(SaveThreads, TheMainThreadWorksOnWhileTasksRun) {
    SaveApp fixture;
    App& app = *fixture.app;
    const SavedLevel start = *app.levelStart;
    int savesStarted = 0;
    int retriesStarted = 0;
    testing::internal::CaptureStdout();
    bool saveNext = true;
    for (int frame = 0; frame < 20000 && (savesStarted < 8 || retriesStarted < 6); ++frame) {
        if (!saveTaskPending(app) && !app.world.savingZone.saveRequest) {
            if (saveNext) {
                playerOf(app).money = 10;
                app.world.savingZone.saveRequest = SaveRequest{0, 1};
                ++savesStarted;
            } else {
                storeRetrySession(app);
                ++retriesStarted;
            }
            saveNext = !saveNext;
        }
        pollSaveTasks(app, true);
        refreshSaveCatalog(app, frame % 7 == 0);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(app.resources.read("UNDERGROUND/T1U1.3DO", bytes));
        app.levelStart = start;
        app.levelStart.edit().world.clockMs = frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    finishSaveTaskAtShutdown(app);
    if (app.catalogFuture.valid()) {
        app.catalogFuture.wait();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(savesStarted, 8);
    EXPECT_GE(retriesStarted, 6);
    EXPECT_NE(out.find("save complete: "), std::string::npos);
    EXPECT_EQ(out.find("save failed"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(retrySessionPath(app.saveSlotPath, "P")));
    // The history keeps its seven newest files.
    EXPECT_TRUE(std::filesystem::exists(fixture.history() / "s005.kvs"));
    EXPECT_FALSE(std::filesystem::exists(fixture.history() / "s000.kvs"));
}

// The save call returns before the judgement: a world its load would refuse starts a save task,
// whose refusal comes back while the game ticks on, the earlier file left as it was.
TEST(SaveThreads, TheWriterJudgesInTheTaskWhileTheGameTicks) {
    SaveApp fixture;
    App& app = *fixture.app;
    app.slotIsDefault = false;
    std::string error;
    ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
    const std::vector<uint8_t> earlier = readBytesOf(app.saveSlotPath);
    playerOf(app).currentSpeed = 1e30f;
    ASSERT_TRUE(startAsyncSave(app, 0, error)) << error;
    playerOf(app).currentSpeed = 0.0f;
    int ticks = 0;
    while (saveTaskRunning(app) || ticks < 3) {
        app.world.tick(1.0f / 60.0f, WorldInput{});
        ASSERT_TRUE(app.scene.sync(app.content, error)) << error;
        ++ticks;
    }
    const SaveResult result = app.saveFuture.get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "invalid checkpoint actor numbers");
    EXPECT_EQ(readBytesOf(app.saveSlotPath), earlier);
}

} // namespace
} // namespace kavel
