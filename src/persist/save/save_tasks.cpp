#include "persist/save/save_tasks.h"

#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kavel {

bool chargeSavePrice(SavedLevel& level, int64_t price, std::string& error) {
    std::vector<ActorState>& actors = level.world.actors;
    if (price < 0 || level.world.playerIndex >= actors.size()) {
        error = kNotEnoughCreditsText;
        return false;
    }
    ActorState& player = actors[static_cast<size_t>(level.world.playerIndex)];
    // The world's own reservation of the price is not counted again: the zone's request is the
    // only reservation, and this is where it is taken.
    if (player.money < price) {
        error = kNotEnoughCreditsText;
        return false;
    }
    player.money -= price;
    return true;
}

bool createSlotFolder(const std::string& slotPath, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(slotPath).parent_path();
    if (folder.empty()) {
        return true;
    }
    std::error_code reason;
    std::filesystem::create_directories(folder, reason);
    if (reason) {
        error = "Cannot create save directory: " + reason.message();
        return false;
    }
    return true;
}

SaveResult runSaveTask(std::mutex& saveMutex, std::unique_ptr<SaveData> save, std::vector<uint8_t> thumbnail,
                       std::string slotPath, std::string profile, bool historySaves) {
    SaveResult result;
    try {
        std::unique_ptr<SaveData> owned = std::move(save);
        if (owned == nullptr) {
            result.error = "No save to write";
            return result;
        }
        {
            const std::lock_guard<std::mutex> lock(saveMutex);
            if (!createSlotFolder(slotPath, result.error)) {
                return result;
            }
            if (historySaves) {
                if (const std::optional<std::filesystem::path> written =
                        writeHistorySave(slotPath, profile, *owned, result.error)) {
                    result.ok = true;
                    result.path = written->string();
                }
            } else if (writeSaveFile(slotPath, *owned, result.error)) {
                result.ok = true;
                result.path = slotPath;
            }
        }
        if (result.ok) {
            result.error.clear();
        }
    } catch (const std::exception& failure) {
        result.ok = false;
        result.path.clear();
        result.error = failure.what();
        return result;
    }
    if (result.ok) {
        // The picture is never a reason for the save to fail.
        try {
            writeThumbnailFile(result.path, std::move(thumbnail));
        } catch (...) {
        }
    }
    return result;
}

SaveResult runRetryTask(std::string slotPath, std::string profile, std::string levelPath, SavedLevel level) {
    SaveResult result;
    result.fromRetryTask = true;
    try {
        SaveData save;
        save.currentLevel = levelPath;
        save.levels.emplace(std::move(levelPath), std::move(level));
        result.ok = writeRetrySession(slotPath, profile, std::move(save), result.error);
        if (result.ok) {
            result.error.clear();
        }
    } catch (const std::exception& failure) {
        result.ok = false;
        result.error = failure.what();
    }
    return result;
}

} // namespace kavel
