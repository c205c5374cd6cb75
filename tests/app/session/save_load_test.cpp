// Loading a save file into the App: what the level loader is handed, the retry record it leaves,
// and a bad file leaving the App as it was.

#include "app/session/save_game.h"

#include "app/session/level_load.h"
#include "app/save_app_fixture.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Saves are taken from a running App and read back through loadSaveGame or restartLevel, then the
// App is compared with what was saved or with what it held before. Whole worlds are compared by
// way of plainBytes, which encodes a checkpoint as a one-level save so that a single vector
// equality covers its fields. It prepares its own copy, so the caller's checkpoint is unchanged.
// The order matters: a level must be loaded or the fixture built before saving, and snapshots for
// comparison are taken before the load under test.
std::vector<uint8_t> plainBytes(const WorldCheckpoint& world) {
    SaveData save;
    save.currentLevel = kSaveTestLevel;
    save.levels[kSaveTestLevel].world = world;
    prepareCheckpointForSave(save.levels[kSaveTestLevel].world);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(encodeSave(save, bytes, error)) << error;
    return bytes;
}

TEST(LoadSaveGame, ASavedLevelComesBackWithItsRestartCheckpoint) {
    SaveFolder folder;
    // Both sides through the level loader, so only the save stands between them.
    App source;
    ASSERT_TRUE(source.resources.open(sampleWorldTree().string()));
    source.options.saveProfile = "P";
    source.saveSlotPath = (folder.root / "slot1.kvs").string();
    ASSERT_TRUE(loadLevelData(source, kSaveTestLevel, nullptr, false, false, false, -1, nullptr, false))
        << source.loadError;
    ASSERT_TRUE(source.levelStart.has_value());
    // Money and a tick after the load move the running world on from the level-start record, so
    // the later checks can tell the restored world from the restored restart checkpoint.
    playerOf(source).money = 4321;
    source.world.tick(1.0f / 60.0f, WorldInput{});
    std::string error;
    ASSERT_TRUE(saveGameNow(source, 0, error)) << error;
    // Captured with no tick since saveGameNow, so this is the same state as the one in the file.
    SavedLevel captured;
    ASSERT_TRUE(captureSaveState(source, captured, error)) << error;

    App app;
    app.resources.open(sampleWorldTree().string());
    app.options.saveProfile = "P";
    app.saveSlotPath = source.saveSlotPath;
    // A leftover value, so the empty path expected below shows that the load cleared it.
    app.retrySessionPath = "stale";
    testing::internal::CaptureStdout();
    // An empty path is the slot.
    const bool loaded = loadSaveGame(app, "");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << app.loadError;
    EXPECT_TRUE(out.ends_with("loaded save: " + source.saveSlotPath + "\n")) << out;
    EXPECT_EQ(toUpperPath(app.content.levelPath), kSaveTestLevel);
    // The loader rebuilds the actor pool after the restore and numbers its handles afresh, so the
    // actors are compared by what they are; all else is the saved world byte for byte.
    WorldCheckpoint loadedWorld = app.world.captureCheckpoint();
    // A fatal check, because the loop indexes both actor lists with the same i.
    ASSERT_EQ(loadedWorld.actors.size(), captured.world.actors.size());
    for (size_t i = 0; i < loadedWorld.actors.size(); ++i) {
        const ActorState& got = loadedWorld.actors[i];
        const ActorState& want = captured.world.actors[i];
        EXPECT_EQ(std::make_tuple(got.alive, got.energy, got.shield, got.money, got.direction, got.weapons.size()),
                  std::make_tuple(want.alive, want.energy, want.shield, want.money, want.direction,
                                  want.weapons.size()))
            << "actor " << i;
    }
    // With the actors already compared by field, the captured ones are put in place of the loaded
    // ones, so the byte comparison judges only the rest of the world.
    loadedWorld.actors = captured.world.actors;
    EXPECT_EQ(plainBytes(loadedWorld), plainBytes(captured.world));
    EXPECT_EQ(playerOf(app).money, 4321);
    ASSERT_TRUE(app.levelStart.has_value());
    EXPECT_EQ(plainBytes(app.levelStart->world), plainBytes(source.levelStart->world));
    EXPECT_EQ(app.levelStartPath, kSaveTestLevel);
    EXPECT_EQ(app.levelStartProfile, "P");
    EXPECT_TRUE(app.retrySessionPath.empty());
    EXPECT_TRUE(app.inGame);
    EXPECT_TRUE(app.fireLatched);
    EXPECT_FALSE(app.scoreRecorded);
}

TEST(LoadSaveGame, ABadFileLeavesTheAppAsItWas) {
    SaveApp fixture;
    App& app = *fixture.app;
    app.slotIsDefault = false;
    std::string error;
    ASSERT_TRUE(saveGameNow(app, 0, error)) << error;
    std::vector<uint8_t> corrupt = readBytesOf(app.saveSlotPath);
    // XOR with a non-zero value always changes the byte, so the file differs from the good one in
    // exactly one place and keeps its length.
    corrupt[corrupt.size() / 2] ^= 0x5a;
    const fs::path bad = fixture.folder.root / "bad.kvs";
    writeBytesTo(bad, corrupt);
    SaveData ignored;
    std::string decodeError;
    ASSERT_FALSE(decodeSave(corrupt, ignored, decodeError));

    // Played on one step after the save, so the state that must survive is not simply the state in
    // the save.
    app.world.tick(1.0f / 60.0f, WorldInput{});
    const std::vector<uint8_t> before = plainBytes(app.world.captureCheckpoint());
    const std::string levelPath = app.content.levelPath;
    struct Case {
        fs::path file;
        std::string error;
    };
    // The corrupt file must report the very text decodeSave gave; for the missing file the empty
    // string means that only some error is required.
    const Case cases[] = {{bad, decodeError}, {fixture.folder.root / "missing.kvs", ""}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(loadSaveGame(app, c.file.string()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        if (!c.error.empty()) {
            EXPECT_EQ(app.loadError, c.error);
        }
        EXPECT_FALSE(app.loadError.empty());
        EXPECT_EQ(app.content.levelPath, levelPath);
        EXPECT_EQ(plainBytes(app.world.captureCheckpoint()), before);
    }
}

TEST(LoadSaveGame, RestartReloadsTheRetryFileItCameFrom) {
    SaveApp fixture("P");
    App& app = *fixture.app;
    storeRetrySession(app);
    pollUntilTaken(app);
    App fresh;
    fresh.resources.open(sampleWorldTree().string());
    // Slot path and profile match the first App's, which is what lets refreshRetrySession find the
    // session stored there. No level is loaded into this App, so the restart has only that file to
    // work from.
    fresh.saveSlotPath = app.saveSlotPath;
    fresh.options.saveProfile = "P";
    refreshRetrySession(fresh);
    ASSERT_FALSE(fresh.retrySessionPath.empty());
    // Copied now because the restart empties retrySessionPath, and the name is still needed to
    // check the printed line.
    const std::string retryFile = fresh.retrySessionPath;
    testing::internal::CaptureStdout();
    const bool restarted = restartLevel(fresh);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(restarted) << fresh.loadError;
    EXPECT_TRUE(out.ends_with("loaded save: " + retryFile + "\n")) << out;
    // From now on restarts use the record in memory.
    EXPECT_TRUE(fresh.retrySessionPath.empty());
    EXPECT_TRUE(fresh.levelStart.has_value());
}

} // namespace
} // namespace kavel
