#pragma once

// The list of saved sessions the menu offers: the newest history files of a profile and the slot,
// each decoded to its level, play time, vitals and difficulty, with the menu's line and detail
// text. Built by a background scan; nothing here touches the App.

#include "content/resource_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kavel {

inline constexpr size_t kCatalogHistoryEntries = 7; // plus the slot
inline constexpr const char* kPreviousSaveLabel = "Previous save";
inline constexpr const char* kSaveHasNoPlayerText = "Save has no player";

struct SaveCatalogEntry {
    std::filesystem::path path;
    uint64_t number = 0; // 0 for the slot
    bool isPreviousSave = false;
    std::string fileLabel;
    std::string error; // not empty: the file cannot be used
    std::string levelPath;
    int32_t difficulty = 1;
    double playTimeMs = 0.0;
    float energy = 0.0f;
    float shield = 0.0f;
    int64_t money = 0;
};

struct SaveCatalogResult {
    uint64_t generation = 0;
    std::string slotPath;
    std::string profile;
    std::string error; // the scan failed as a whole; the lists are then empty
    std::vector<SaveCatalogEntry> entries;
    std::vector<std::string> labels;
    std::vector<std::string> details;
};

// "Easy", "Normal", "Hard", "Insane"; levels outside 0..3 are clamped.
const char* difficultyName(int32_t level);

// The newest regular history files (by name, descending, at most seven) and then the slot when it
// is a regular file. Missing folders list nothing; a link is never followed.
std::vector<SaveCatalogEntry> listSavedSessions(const std::filesystem::path& slotPath, const std::string& profile);
// Reads and decodes one file; any failure is the entry's error. A file that has not changed since
// it was last described (same device, inode, size, modification and change times) is not decoded
// again: its description is remembered, for a few files, by the whole process.
SaveCatalogEntry describeSavedSession(const std::filesystem::path& path, uint64_t number, bool previous);
// Drops every remembered description.
void forgetDescribedSaves();
// The level's display name from its .3DO "level-name" statement, else the level path itself.
std::string savedLevelDisplayName(const ResourceStore& store, const std::string& levelPath);
// "   [%llu h %llu mn %llu sec] " of a play time.
std::string playTimeText(double playTimeMs);
SaveCatalogResult buildSaveCatalog(const ResourceStore& store, const std::string& slotPath,
                                   const std::string& profile, uint64_t generation);
// The background scan: holds saveMutex for its whole length; never throws.
SaveCatalogResult runCatalogTask(const ResourceStore& store, std::mutex& saveMutex, std::string slotPath,
                                 std::string profile, uint64_t generation);

} // namespace kavel
