// Every sample level, captured as the game captures it, goes through a save file and back.

#include "persist/save/save_container.h"

#include "save_folder_fixture.h"
#include "world/tick/replay_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kavel {
namespace {

// Paths are relative to the tree with forward slashes on each platform. They are sorted because
// directory iteration has no fixed order, which keeps the printed table and the order of failures
// stable.
std::vector<std::string> sampleLevelPaths() {
    std::vector<std::string> paths;
    const std::filesystem::path tree = replay::sampleWorld() / "tree";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        const std::string name = entry.path().lexically_relative(tree).generic_string();
        if (entry.is_regular_file() && name.size() > 4 &&
            (name.ends_with(".3DG") || name.ends_with(".3dg"))) {
            paths.push_back(name);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Encoded bytes serve as the equality test for whole saves. EXPECT is used because ASSERT cannot
// return from a function with a result.
std::vector<uint8_t> plainBytes(const SaveData& save) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(encodeSave(save, bytes, error)) << error;
    return bytes;
}

TEST(SampleLevelSaves, EveryLevelComesBackAsPrepared) {
    ResourceStore store;
    ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string()));
    const std::vector<std::string> paths = sampleLevelPaths();
    // An empty tree would otherwise pass without testing a level.
    ASSERT_FALSE(paths.empty());
    TempFolder temp;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        replay::LoadedLevel level;
        std::string error;
        ASSERT_TRUE(replay::loadLevel(store, path, level, error)) << error;
        SaveData save;
        save.currentLevel = level.content->levelPath;
        SavedLevel saved;
        saved.world = level.world->captureCheckpoint();
        save.levels[save.currentLevel] = saved;
        // The index is checked against the actor count before it is used; a level without a living
        // player gets no restart checkpoint.
        if (saved.world.playerIndex < saved.world.actors.size() && saved.world.actors[saved.world.playerIndex].alive) {
            save.restartCheckpoint = saved;
        }

        const std::string file = (temp.root / "slot1.kvs").string();
        // Passed as const, so save keeps the raw capture, from which the prepared baseline below
        // is made.
        ASSERT_TRUE(writeSaveFile(file, std::as_const(save), error)) << error;
        SaveData back;
        ASSERT_TRUE(readSaveFile(file, back, error)) << error;

        // The prepared original, stored member by stored member, is what came back.
        SaveData prepared = save;
        // Preparing changes a checkpoint in place, hence the copy. The file is compared with this
        // form, not with the raw capture.
        for (auto& [key, stored] : prepared.levels) {
            prepareCheckpointForSave(stored.world);
        }
        const std::vector<uint8_t> plain = plainBytes(prepared);
        EXPECT_EQ(plainBytes(back), plain);
        EXPECT_EQ(back.currentLevel, save.currentLevel);
        EXPECT_EQ(back.restartCheckpoint.has_value(), save.restartCheckpoint.has_value());

        // The plain and the packed form decode alike.
        const std::vector<uint8_t> packed = readBytes(file);
        SaveData fromPlain;
        ASSERT_TRUE(decodeSave(plain, fromPlain, error)) << error;
        // Encoding the decoded plain form again must give the same bytes, so nothing is dropped or
        // reordered on the way.
        EXPECT_EQ(plainBytes(fromPlain), plain);
        EXPECT_LT(packed.size(), plain.size());
        std::printf("%-28s plain %8zu bytes, packed %7zu bytes\n", path.c_str(), plain.size(), packed.size());
    }
}

} // namespace
} // namespace kavel
