#include "persist/save/save_catalog.h"

#include "content/property_readers.h"
#include "content/text_format.h"
#include "persist/save/save_folders.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

namespace kavel {

namespace {

void fillFromSave(SaveCatalogEntry& entry, const SaveData& save) {
    const auto level = save.levels.find(save.currentLevel);
    if (level == save.levels.end()) {
        entry.error = kSaveHasNoPlayerText;
        return;
    }
    const WorldCheckpoint& world = level->second.world;
    if (world.playerIndex >= world.actors.size()) {
        entry.error = kSaveHasNoPlayerText;
        return;
    }
    const ActorState& player = world.actors[static_cast<size_t>(world.playerIndex)];
    entry.levelPath = save.currentLevel;
    entry.difficulty = world.difficultyLevel;
    entry.playTimeMs = world.clockMs;
    entry.energy = player.energy;
    entry.shield = player.shield;
    entry.money = player.money;
}

SaveCatalogEntry emptyEntry(const std::filesystem::path& path, uint64_t number, bool previous) {
    SaveCatalogEntry entry;
    entry.path = path;
    entry.number = previous ? 0 : number;
    entry.isPreviousSave = previous;
    entry.fileLabel = previous ? kPreviousSaveLabel : historyFileName(number);
    return entry;
}

// A history file read through its verified folder, so a folder swapped since the listing is not
// followed.
SaveCatalogEntry describeHeldFile(int folderHandle, const HistoryFileEntry& file) {
    SaveCatalogEntry entry = emptyEntry(file.path, file.number, false);
    SaveData save;
    if (!readRegularSaveFile(folderHandle, file.name, save, entry.error)) {
        return entry;
    }
    fillFromSave(entry, save);
    return entry;
}

bool slotIsListable(const std::filesystem::path& slotPath) {
    struct stat info{};
    return !slotPath.empty() && ::lstat(slotPath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           !S_ISLNK(info.st_mode);
}

std::string contentObjectPath(const std::string& levelPath) {
    const size_t dot = levelPath.rfind('.');
    return dot == std::string::npos ? levelPath : levelPath.substr(0, dot) + ".3DO";
}

std::string detailText(const SaveCatalogEntry& entry) {
    char text[160];
    std::snprintf(text, sizeof text, "Energy : %d\nShield : %d\nDifficulty : %s ...\n", static_cast<int>(entry.energy),
                  static_cast<int>(entry.shield), difficultyName(entry.difficulty));
    return text;
}

} // namespace

const char* difficultyName(int32_t level) {
    static constexpr const char* kNames[] = {"Easy", "Normal", "Hard", "Insane"};
    return kNames[std::clamp(level, 0, 3)];
}

std::vector<SaveCatalogEntry> listSavedSessions(const std::filesystem::path& slotPath, const std::string& profile) {
    std::vector<SaveCatalogEntry> entries;
    {
        DirectoryGuard guard;
        if (openSaveFolders(guard, slotPath, profile, false)) {
            std::vector<HistoryFileEntry> files = listHistoryFiles(guard.folder(), historyFolderPath(slotPath, profile));
            // By name, not by number: s1000.kvs sorts below s999.kvs.
            std::sort(files.begin(), files.end(),
                      [](const HistoryFileEntry& a, const HistoryFileEntry& b) { return a.name > b.name; });
            for (const HistoryFileEntry& file : files) {
                if (entries.size() == kCatalogHistoryEntries) {
                    break;
                }
                if (file.isRegularFile) {
                    entries.push_back(describeHeldFile(guard.folder(), file));
                }
            }
        }
    }
    if (slotIsListable(slotPath)) {
        entries.push_back(describeSavedSession(slotPath, 0, true));
    }
    return entries;
}

SaveCatalogEntry describeSavedSession(const std::filesystem::path& path, uint64_t number, bool previous) {
    SaveCatalogEntry entry = emptyEntry(path, number, previous);
    SaveData save;
    if (!readRegularSaveFile(path, save, entry.error)) {
        return entry;
    }
    fillFromSave(entry, save);
    return entry;
}

std::string savedLevelDisplayName(const ResourceStore& store, const std::string& levelPath) {
    const std::string source = contentObjectPath(levelPath);
    std::vector<uint8_t> bytes;
    ContentDocument document;
    std::string error;
    if (!store.read(source, bytes) || !parseTextDocument(bytes, source, document, error)) {
        return levelPath;
    }
    const TextNode* statement = findLastNode(document.nodes, "level-name");
    if (statement == nullptr) {
        return levelPath;
    }
    if (statement->values.empty() && statement->children.size() == 1 &&
        statement->children[0].kind == TextNode::kBare) {
        const TextNode& child = statement->children[0];
        std::string name = child.name;
        for (const std::string& word : child.words) {
            name += ' ';
            name += word;
        }
        return name;
    }
    if (!statement->values.empty()) {
        std::string name;
        for (const std::string& value : statement->values) {
            if (!name.empty()) {
                name += ' ';
            }
            name += value;
        }
        return name;
    }
    return levelPath;
}

std::string playTimeText(double playTimeMs) {
    // The float-to-integer conversion saturates: a huge clock shows a huge time, never a wrap.
    const double seconds = playTimeMs > 0.0 ? playTimeMs / 1000.0 : 0.0;
    const unsigned long long s =
        seconds >= 18446744073709551615.0 ? ~0ull : static_cast<unsigned long long>(seconds);
    char text[96];
    std::snprintf(text, sizeof text, "   [%llu h %llu mn %llu sec] ", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

SaveCatalogResult buildSaveCatalog(const ResourceStore& store, const std::string& slotPath,
                                   const std::string& profile, uint64_t generation) {
    SaveCatalogResult result;
    result.generation = generation;
    result.slotPath = slotPath;
    result.profile = profile;
    result.entries = listSavedSessions(slotPath, profile);
    std::map<std::string, std::string> levelNames;
    for (const SaveCatalogEntry& entry : result.entries) {
        if (!entry.error.empty()) {
            result.labels.push_back(entry.path.filename().string() + " (unreadable)");
            result.details.push_back(entry.error);
            continue;
        }
        auto cached = levelNames.find(entry.levelPath);
        if (cached == levelNames.end()) {
            cached = levelNames.emplace(entry.levelPath, savedLevelDisplayName(store, entry.levelPath)).first;
        }
        result.labels.push_back(cached->second + playTimeText(entry.playTimeMs) +
                                (entry.isPreviousSave ? "(legacy)" : ""));
        result.details.push_back(detailText(entry));
    }
    return result;
}

SaveCatalogResult runCatalogTask(const ResourceStore& store, std::mutex& saveMutex, std::string slotPath,
                                 std::string profile, uint64_t generation) {
    try {
        const std::lock_guard<std::mutex> lock(saveMutex);
        return buildSaveCatalog(store, slotPath, profile, generation);
    } catch (const std::exception& failure) {
        SaveCatalogResult result;
        result.generation = generation;
        result.slotPath = std::move(slotPath);
        result.profile = std::move(profile);
        result.error = failure.what();
        return result;
    }
}

} // namespace kavel
