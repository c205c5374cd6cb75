/*
 * Builds the state that save tests run on and cleans it up afterwards. SaveApp creates its folder
 * first, points the app's save slot into it and then loads the level, so saves land in a directory
 * of their own. Tests start a save, call pollUntilTaken to let the app take the result, and
 * compare the live player with the one in a SaveData through the two playerOf overloads. The byte
 * helpers read and replace whole files.
 */
#pragma once

// An App without window holding a sample-world level, with its save slot in a fresh real folder.

#include "app/app.h"
#include "app/app_level_loader.h"
#include "app/session/save_game.h"

#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kavel {

// Owns the directory: the destructor deletes it with everything inside, so copying is disabled to
// keep a second object from removing it early.
struct SaveFolder {
    std::filesystem::path root;

    SaveFolder() {
        // mkdtemp overwrites the six X characters in place with a unique suffix, so the pattern
        // must be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "kavel-app-save-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp";
            return;
        }
        root = std::filesystem::canonical(pattern);
    }
    ~SaveFolder() {
        // The error_code overload reports failure through its argument, so a failed removal does
        // not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;
};

inline std::vector<uint8_t> readBytesOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, the same as an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

inline void writeBytesTo(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline ActorState& playerOf(App& app) {
    return app.world.actors[app.world.player];
}

inline const ActorState& playerOf(const SaveData& save) {
    const WorldCheckpoint& world = save.levels.at(save.currentLevel).world;
    // A negative playerIndex becomes a huge size_t, so at() throws instead of reading out of
    // bounds.
    return world.actors.at(static_cast<size_t>(world.playerIndex));
}

// Polls as the main loop does, once per "frame", until the pending task's result was taken.
inline void pollUntilTaken(App& app) {
    test::waitUntil([&app] { return !saveTaskPending(app); },
                    [&app] {
                        pollSaveTasks(app, true);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    });
    ASSERT_FALSE(saveTaskPending(app)) << "the task did not finish";
}

struct SaveApp {
    SaveFolder folder;
    std::unique_ptr<App> app = std::make_unique<App>();

    explicit SaveApp(const std::string& profile = "P") {
        app->options.saveProfile = profile;
        app->saveSlotPath = (folder.root / "slot1.kvs").string();
        app->slotIsDefault = true;
        app->retryEnabled = true;
        std::string error;
        EXPECT_TRUE(loadIntoApp(*app, kSaveTestLevel, error)) << error;
    }
    ~SaveApp() {
        // Runs before the members are destroyed, so a save still being written finishes before the
        // folder is deleted. The app goes next and the folder last, in reverse order of
        // declaration.
        if (app->saveFuture.valid()) {
            app->saveFuture.wait();
        }
    }
    std::filesystem::path history() const { return historyFolderPath(app->saveSlotPath, currentSaveProfile(*app)); }
};

} // namespace kavel
