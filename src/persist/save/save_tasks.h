#pragma once

// The bodies of the background save and retry-session tasks, over explicit inputs: they never see
// the App, only the save folder's mutex the caller hands them. Also the small rules both save
// forms share: the profile, the price and the slot's folder.

#include "persist/checkpoint/checkpoint_judge.h"
#include "persist/game_options.h"
#include "persist/save/save_data.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavel {

inline constexpr const char* kNotEnoughCreditsText = "Not enough credits to save.";
inline constexpr const char* kDemoCannotBeSavedText = "Demo playback cannot be saved.";
inline constexpr const char* kSavedVoiceName = "V-GAME-SAVED.WAV";
inline constexpr int32_t kSavedVoiceDelayMs = 500;
inline constexpr int32_t kSavedVoiceSpacingMs = 1000;
inline constexpr uint32_t kSavedVoiceTimeoutMs = 3000;
inline constexpr const char* kDemoLevelKey = "CAVE/DEMO.3DG";

// The outcome of one background save or retry-session write.
struct SaveResult {
    bool ok = false;
    bool fromRetryTask = false;
    std::string path; // the file written; empty for the retry task
    std::string error;
    bool restartJudged = false; // the level-start record the task was given passed its judgement
    // The save's judgement of the world (as its load would judge it) or its encoding refused it:
    // nothing about a file, nothing a player can change by freeing space or a folder.
    bool worldRefused = false;
};

// Takes the price off the player's money in the captured level. False with "Not enough credits to
// save." (and the level unchanged) when the price is negative, the player is missing or the money is
// below the price.
bool chargeSavePrice(SavedLevel& level, int64_t price, std::string& error);

// Creates the slot's folder with every missing parent; nothing to do when the slot names no folder.
// False with "Cannot create save directory: " and the system's reason.
bool createSlotFolder(const std::string& slotPath, std::string& error);

// The writer's judgement, carried into the task: what the save writes is judged there, once it is
// prepared for saving, by the checks its load runs, while the game goes on.
struct SaveJudge {
    CheckpointJudgeContext world;
    RenderChannelLayout render; // the scene's channels at the capture
    // The level-start record, added as the restart checkpoint once judged; left out of the save,
    // with a line on stderr, when its load would refuse it.
    std::shared_ptr<const SavedLevel> restart;
    bool restartJudged = false; // judged already: added without a second judgement
};

// Prepares every world of the save for saving in place and judges the current level's world and
// render state and the restart checkpoint as their load would: false with the load's message.
// The prepared save is the one the encoder writes.
bool prepareAndJudgeSave(SaveData& save, const SaveJudge& judge, bool& restartJudged, std::string& error);

// Writes a built save: into the numbered history of the profile (then `path` is the history file)
// or into the slot through the atomic writer. Holds saveMutex from creating the folder to the end of
// the write; a history save then writes the thumbnail beside its file, outside the lock. Never
// throws: every failure is the result's error. With a judge the save is first judged
// (prepareAndJudgeSave) and nothing is written when the judgement refuses it.
// A restart checkpoint that alone takes the save past the load's memory limit is left out, with a
// line on stderr: the load then restarts from the saved point.
SaveResult runSaveTask(std::mutex& saveMutex, std::unique_ptr<SaveData> save, std::unique_ptr<SaveJudge> judge,
                       std::vector<uint8_t> thumbnail, std::string slotPath, std::string profile, bool historySaves);
// The same against the load's memory ceiling given (tests pass a lower one).
SaveResult runSaveTaskWithin(std::mutex& saveMutex, std::unique_ptr<SaveData> save, std::unique_ptr<SaveJudge> judge,
                             std::vector<uint8_t> thumbnail, std::string slotPath, std::string profile,
                             bool historySaves, uint64_t ceiling);

// Writes the retry session file of the profile: one level, no restart checkpoint, judged first by
// its load's checks against `judge` when one is given. Takes no lock; never throws.
SaveResult runRetryTask(std::string slotPath, std::string profile, std::string levelPath,
                        std::shared_ptr<const SavedLevel> level, std::shared_ptr<const CheckpointJudgeContext> judge);

} // namespace kavel
