#include "persist/save/save_tasks.h"

#include "persist/atomic_file.h"
#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"

#include <cstdio>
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

bool prepareAndJudgeSave(SaveData& save, const SaveJudge& judge, bool& restartJudged, std::string& error) {
    restartJudged = false;
    // Judged as written: the encoder's preparation is done here once, and the encoder's own finds
    // nothing left to change.
    for (auto& [path, level] : save.levels) {
        prepareCheckpointForSave(level.world);
    }
    const auto current = save.levels.find(save.currentLevel);
    if (current != save.levels.end()) {
        if (!judgeCheckpointIn(judge.world, current->second.world, error) ||
            !checkSavedRenderChannels(judge.render, current->second.render, nullptr, error)) {
            return false;
        }
    }
    save.restartCheckpoint.reset();
    if (judge.restart) {
        // A load restores the restart checkpoint too and fails whole if it refuses it. One that
        // would not load (a retry file's or another profile's) is left out rather than costing the
        // player the save: the load then restarts from the saved point.
        SavedLevel restart = *judge.restart;
        prepareCheckpointForSave(restart.world);
        std::string refusal;
        if (judge.restartJudged || judgeCheckpointIn(judge.world, restart.world, refusal)) {
            restartJudged = true;
            save.restartCheckpoint = std::move(restart);
        } else {
            std::fprintf(stderr, "restart checkpoint left out of the save: %s\n", refusal.c_str());
        }
    }
    error.clear();
    return true;
}

SaveResult runSaveTask(std::mutex& saveMutex, std::unique_ptr<SaveData> save, std::unique_ptr<SaveJudge> judge,
                       std::vector<uint8_t> thumbnail, std::string slotPath, std::string profile, bool historySaves) {
    return runSaveTaskWithin(saveMutex, std::move(save), std::move(judge), std::move(thumbnail), std::move(slotPath),
                             std::move(profile), historySaves, kSaveDecodeCeiling);
}

SaveResult runSaveTaskWithin(std::mutex& saveMutex, std::unique_ptr<SaveData> save, std::unique_ptr<SaveJudge> judge,
                             std::vector<uint8_t> thumbnail, std::string slotPath, std::string profile,
                             bool historySaves, uint64_t ceiling) {
    SaveResult result;
    try {
        std::unique_ptr<SaveData> owned = std::move(save);
        if (owned == nullptr) {
            result.error = "No save to write";
            return result;
        }
        if (judge != nullptr && !prepareAndJudgeSave(*owned, *judge, result.restartJudged, result.error)) {
            result.worldRefused = true;
            return result;
        }
        judge.reset();
        {
            const std::lock_guard<std::mutex> lock(saveMutex);
            if (!createSlotFolder(slotPath, result.error)) {
                return result;
            }
            // The restart checkpoint is the only record a load can do without: one that alone
            // takes the save past the load's memory limit (a level near the most actors holds two
            // such worlds) costs the player a restart from the level's start, never the save.
            std::vector<uint8_t> bytes;
            SaveDecodeCharge charge;
            bool restartLeftOut = false;
            if (!encodeAndPackSaveLeavingOutRestart(*owned, ceiling, bytes, charge, restartLeftOut, result.error)) {
                result.worldRefused = true;
                return result;
            }
            if (restartLeftOut) {
                std::fprintf(stderr, "restart checkpoint left out of the save: %s\n", kSaveOverLoadLimitText);
            }
            owned.reset();
            if (historySaves) {
                if (const std::optional<std::filesystem::path> written =
                        writeHistoryFile(slotPath, profile, bytes, result.error)) {
                    result.ok = true;
                    result.path = written->string();
                }
            } else if (writeFileAtomically(std::filesystem::path(slotPath), bytes, result.error)) {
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

SaveResult runRetryTask(std::string slotPath, std::string profile, std::string levelPath,
                        std::shared_ptr<const SavedLevel> level, std::shared_ptr<const CheckpointJudgeContext> judge) {
    SaveResult result;
    result.fromRetryTask = true;
    try {
        if (level == nullptr) {
            result.error = "No retry session";
            return result;
        }
        // Restart loads it as a save: judged as the load would, against the level it was taken from.
        SavedLevel copy = *level;
        prepareCheckpointForSave(copy.world);
        if (judge != nullptr) {
            if (!judgeCheckpointIn(*judge, copy.world, result.error)) {
                result.worldRefused = true;
                return result;
            }
            result.restartJudged = true;
        }
        SaveData save;
        save.currentLevel = levelPath;
        save.levels.emplace(std::move(levelPath), std::move(copy));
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
