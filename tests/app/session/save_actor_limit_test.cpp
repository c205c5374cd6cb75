// A save at the world's most actors: the level and its level-start record together pass the load's
// memory limit, the level alone does not. The pad save writes it without the record, and the save
// loads into the level freshly loaded and plays on.

#include "app/session/save_game.h"

#include "app/save_app_fixture.h"
#include "world/records/state_ranges.h"

#include <gtest/gtest.h>


namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// The first level filled to the world's most actors with copies of its enemies and pick-ups, as
// the level loader leaves it. Built in memory: a level file's token limit holds fewer placements.
bool loadCrowded(App& app, std::string& error) {
    if (!app.resources.open(sampleWorldTree().string())) {
        error = app.resources.error;
        return false;
    }
    const ContentFileReader reader = sample_levels::storeReader(app.resources);
    NativeTileSections tiles;
    if (!sample_levels::readLevel(reader, kSaveTestLevel, app.level, tiles, app.content, error)) {
        error += " (cannot load the first level)";
        return false;
    }
    std::vector<ContentObject>& placed = app.content.objects;
    std::vector<ContentObject> models;
    for (const ContentObject& o : placed) {
        const std::string& name = app.content.classes.at(o.classIndex).name;
        for (const char* kind : {"Tank", "Drone", "Turret", "Scout", "Energy-Pack", "Money-Bag"}) {
            if (name == kind) {
                models.push_back(o);
            }
        }
    }
    for (size_t k = 0; placed.size() < state_ranges::kActors; ++k) {
        ContentObject copy = models.at(k % models.size());
        copy.index = static_cast<uint32_t>(placed.size());
        copy.position = {96.0f + 14.0f * static_cast<float>(k % 340), 96.0f + 12.0f * static_cast<float>(k / 340)};
        placed.push_back(std::move(copy));
    }
    if (!sample_levels::loadWorld(reader, std::move(tiles), app.level, app.content, app.world, error) ||
        !app.scene.load(app.content, reader, error) ||
        !app.scene.loadTerrain(*app.world.nativeTiles, error, NativeRandomState{}) ||
        !app.scene.sync(app.content, error)) {
        return false;
    }
    app.world.content = &app.content;
    app.world.level = &app.level;
    app.sceneReady = true;
    app.options.saveProfile = "P";
    app.levelStartPath = kSaveTestLevel;
    app.levelStartProfile = currentSaveProfile(app);
    SavedLevel start;
    if (!captureSaveState(app, start, error)) {
        return false;
    }
    app.levelStart = std::move(start);
    return true;
}

TEST(SaveAtActorLimit, ThePadSaveLeavesOutTheRestartRecordAndPlaysOn) {
    SaveFolder folder;
    double savedClockMs = 0.0;
    const std::string slot = (folder.root / "slot1.kvs").string();
    {
        auto app = std::make_unique<App>();
        std::string error;
        ASSERT_TRUE(loadCrowded(*app, error)) << error;
        ASSERT_EQ(app->world.actors.size(), state_ranges::kActors);
        app->saveSlotPath = slot;
        app->slotIsDefault = false; // no window: no thumbnail
        app->world.tick(kStep, WorldInput{});
        testing::internal::CaptureStderr();
        ASSERT_TRUE(startAsyncSave(*app, 0, error)) << error;
        app->saveFuture.wait();
        const std::string err = testing::internal::GetCapturedStderr();
        const SaveResult result = app->saveFuture.get();
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_NE(err.find("restart checkpoint left out of the save: Save exceeds load memory limit"),
                  std::string::npos)
            << err;
        savedClockMs = app->world.clockMs;
        ASSERT_NE(savedClockMs, app->levelStart.level->world.clockMs);
    }

    // Without its record the load restarts from the saved level itself (loadSaveGame); restored
    // into the same level freshly loaded, it plays on.
    SaveData save;
    std::string error;
    ASSERT_TRUE(readSaveFile(slot, save, error)) << error;
    EXPECT_FALSE(save.restartCheckpoint.has_value());
    App loaded;
    ASSERT_TRUE(loadCrowded(loaded, error)) << error;
    ASSERT_TRUE(loaded.world.restoreCheckpoint(save.levels.at(save.currentLevel).world, error)) << error;
    save = SaveData{};
    EXPECT_EQ(loaded.world.clockMs, savedClockMs);
    for (int t = 0; t < 2; ++t) {
        loaded.world.tick(kStep, WorldInput{});
    }
    EXPECT_GT(loaded.world.clockMs, savedClockMs);
    EXPECT_TRUE(loaded.world.actors.at(loaded.world.player).alive);
}

} // namespace
} // namespace kavel
