#include "persist/save/save_catalog.h"

#include "content/property_readers.h"
#include "content/text_format.h"
#include "persist/save/save_folders.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <new>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <time.h>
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

// What identifies one version of a file: saves are replaced by renames, so a new save is a new
// inode; the size and both times catch a file rewritten in place.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    auto key() const {
        return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds, changedSeconds, changedNanoseconds);
    }
    bool operator==(const FileIdentity& other) const { return key() == other.key(); }
    bool operator<(const FileIdentity& other) const { return key() < other.key(); }
};

std::optional<FileIdentity> fileIdentityAt(int folderHandle, const char* name) {
    struct stat info{};
    if (::fstatat(folderHandle, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                        static_cast<int64_t>(info.st_size),  static_cast<int64_t>(info.st_mtim.tv_sec),
                        static_cast<int64_t>(info.st_mtim.tv_nsec), static_cast<int64_t>(info.st_ctim.tv_sec),
                        static_cast<int64_t>(info.st_ctim.tv_nsec)};
}

bool settled(const FileIdentity& identity) {
    constexpr int64_t kSettledNanoseconds = 2'000'000'000;
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return false;
    }
    const auto latest = std::max(std::pair{identity.modifiedSeconds, identity.modifiedNanoseconds},
                                 std::pair{identity.changedSeconds, identity.changedNanoseconds});
    const int64_t nowSeconds = static_cast<int64_t>(now.tv_sec);
    if (latest.first < nowSeconds - 3) {
        return true;
    }
    if (latest.first > nowSeconds) {
        return false;
    }
    return (nowSeconds - latest.first) * 1'000'000'000 + (static_cast<int64_t>(now.tv_nsec) - latest.second) >=
           kSettledNanoseconds;
}

// The fields a decode gave an entry: all the catalog keeps of a save.
struct Described {
    std::string error;
    std::string levelPath;
    int32_t difficulty = 1;
    double playTimeMs = 0.0;
    float energy = 0.0f;
    float shield = 0.0f;
    int64_t money = 0;
};

Described describedOf(const SaveCatalogEntry& entry) {
    return {entry.error, entry.levelPath, entry.difficulty, entry.playTimeMs, entry.energy, entry.shield, entry.money};
}

void applyDescribed(SaveCatalogEntry& entry, const Described& described) {
    entry.error = described.error;
    entry.levelPath = described.levelPath;
    entry.difficulty = described.difficulty;
    entry.playTimeMs = described.playTimeMs;
    entry.energy = described.energy;
    entry.shield = described.shield;
    entry.money = described.money;
}

// The descriptions of the files decoded last, so that refreshing the list does not decode files
// that have not changed (a large save costs its decode every time). Shared by every scan; a few
// entries more than one list holds.
class DescribedFiles {
public:
    static constexpr size_t kCapacity = 2 * (kCatalogHistoryEntries + 1);

    std::optional<Described> find(const FileIdentity& identity) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = entries_.find(identity);
        if (found == entries_.end()) {
            return std::nullopt;
        }
        found->second.lastUse = ++clock_;
        return found->second.described;
    }

    void remember(const FileIdentity& identity, Described described) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (entries_.size() >= kCapacity && !entries_.contains(identity)) {
            const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
            entries_.erase(oldest);
        }
        entries_[identity] = {std::move(described), ++clock_};
    }

    void clear() {
        const std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
    }

private:
    struct Slot {
        Described described;
        uint64_t lastUse = 0;
    };
    std::mutex mutex_;
    std::map<FileIdentity, Slot> entries_;
    uint64_t clock_ = 0;
};

DescribedFiles& describedFiles() {
    static DescribedFiles files;
    return files;
}

// Failures to open or read say nothing about the file's bytes, and memory running out says
// nothing lasting about them either: those are tried again at the next refresh.
bool describesTheBytes(const std::string& error) {
    return error != "Cannot open regular save file" && error != "Cannot read complete save file" &&
           error != std::bad_alloc().what();
}

// Decodes the file unless a file of the same identity was described before. The decoded save
// lives only inside this call: one save at a time is ever held, whatever the list's length.
template <class Read>
void describeFile(SaveCatalogEntry& entry, int folderHandle, const char* name, Read read) {
    const std::optional<FileIdentity> before = fileIdentityAt(folderHandle, name);
    if (before) {
        if (const std::optional<Described> known = describedFiles().find(*before)) {
            applyDescribed(entry, *known);
            return;
        }
    }
    {
        SaveData save;
        if (read(save, entry.error)) {
            fillFromSave(entry, save);
        }
    }
    // Remembered only when the file stayed the same version while it was read, and was last changed
    // long enough ago that a rewrite of the same size could not keep its times (some file systems
    // count them in whole seconds).
    const std::optional<FileIdentity> after = fileIdentityAt(folderHandle, name);
    if (before && after && *before == *after && settled(*before) && describesTheBytes(entry.error)) {
        describedFiles().remember(*before, describedOf(entry));
    }
}

// A history file read through its verified folder, so a folder swapped since the listing is not
// followed.
SaveCatalogEntry describeHeldFile(int folderHandle, const HistoryFileEntry& file) {
    SaveCatalogEntry entry = emptyEntry(file.path, file.number, false);
    describeFile(entry, folderHandle, file.name.c_str(), [&](SaveData& save, std::string& error) {
        return readRegularSaveFile(folderHandle, file.name, save, error);
    });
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
    describeFile(entry, AT_FDCWD, path.c_str(), [&](SaveData& save, std::string& error) {
        return readRegularSaveFile(path, save, error);
    });
    return entry;
}

void forgetDescribedSaves() {
    describedFiles().clear();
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
