#pragma once

// Where saved games live: the slot, the per-profile folder with its numbered history, the retry
// session and the thumbnails. Every access goes through folders verified as real folders (no
// symbolic link on the way) and held open while in use, and works relative to the held folder so
// it cannot be swapped underneath.

#include "persist/save/save_data.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kavel {

inline constexpr uint64_t kHistoryKeptFiles = 7;          // the newest numbers n-6 .. n remain

// Open descriptors of verified folders, outermost first, each closed once when the guard ends.
struct DirectoryGuard {
    std::vector<int> handles;

    DirectoryGuard() = default;
    DirectoryGuard(const DirectoryGuard&) = delete;
    DirectoryGuard& operator=(const DirectoryGuard&) = delete;
    DirectoryGuard(DirectoryGuard&& other) noexcept;
    DirectoryGuard& operator=(DirectoryGuard&& other) noexcept;
    ~DirectoryGuard();

    // The innermost verified folder, -1 when none is held.
    int folder() const { return handles.empty() ? -1 : handles.back(); }
    void close();
};

struct HistoryFileEntry {
    std::filesystem::path path; // folder / name
    std::string name;
    uint64_t number = 0;
    bool isRegularFile = false; // neither a folder nor a link, and its type could be read
};

// The pid in a pending save's name ".pending-<pid>-<counter>", or 0 for any other name.
pid_t pendingFileOwner(std::string_view name);
// "s" + the number padded with zeros to three digits + ".kvs".
std::string historyFileName(uint64_t number);
// The number a name encodes, only when formatting that number again gives the same name.
std::optional<uint64_t> parseHistoryFileName(std::string_view name);
// "p-" + two lower-case hexadecimal digits per byte of the profile.
std::string profileFolderName(const std::string& profile);
// The slot's folder ("." when it names none) / "saves" / profileFolderName(profile).
std::filesystem::path historyFolderPath(const std::filesystem::path& slotPath, const std::string& profile);
// historyFolderPath / "default.kvs".
std::filesystem::path retrySessionPath(const std::filesystem::path& slotPath, const std::string& profile);

// Opens the absolute, normalised path component by component from the root, each folder relative to
// its parent and without following a link, keeping each descriptor in the guard. False when a
// component is missing, is not a folder or is a link, with errno saying why (ELOOP for a link). A
// path that is only a root gives true.
bool verifyDirectoryChain(DirectoryGuard& guard, const std::filesystem::path& path);
// The slot's folder, its "saves" folder and the profile folder, created first when create is set.
// False with errno saying why.
bool openSaveFolders(DirectoryGuard& guard, const std::filesystem::path& slotPath, const std::string& profile,
                     bool create);

// The history files of a folder, in directory order; an unreadable folder gives an empty list.
std::vector<HistoryFileEntry> listHistoryFiles(const std::filesystem::path& folder);
// The same, for a folder held open.
std::vector<HistoryFileEntry> listHistoryFiles(int folderHandle, const std::filesystem::path& folder);

// The descriptor's file is a regular file whose type could be read.
bool isRegularDiskFile(int fileHandle);
// Reads a regular file (never through a link) of at most 1 GiB and decodes it.
bool readRegularSaveFile(const std::filesystem::path& path, SaveData& out, std::string& error);
bool readRegularSaveFile(int folderHandle, const std::string& name, SaveData& out, std::string& error);
// Removes a regular file; a link, a folder or a missing entry stays and gives false.
bool deleteRegularFile(const std::filesystem::path& path);

// Writes the bytes under a pending name and moves them, never replacing, to the next free history
// number, then prunes all but the seven newest. The path written, or empty with the error.
std::optional<std::filesystem::path> writeHistoryFile(const std::filesystem::path& slotPath,
                                                      const std::string& profile, std::span<const uint8_t> bytes,
                                                      std::string& error);
std::optional<std::filesystem::path> writeHistorySave(const std::filesystem::path& slotPath,
                                                      const std::string& profile, SaveData& save, std::string& error);
std::optional<std::filesystem::path> writeHistorySave(const std::filesystem::path& slotPath,
                                                      const std::string& profile, const SaveData& save,
                                                      std::string& error);
bool writeRetrySession(const std::filesystem::path& slotPath, const std::string& profile, SaveData save,
                       std::string& error);
bool loadRetrySession(const std::filesystem::path& slotPath, const std::string& profile, SaveData& out,
                      std::string& error);

// The start-up sweep: removes what writes that no longer run left beside the slot and in every
// profile folder of its saves folder (temporary files and pending history files), by the rule of
// removeStaleWriterFiles. Links are never followed. Returns how many files were removed.
size_t removeStaleSaveFiles(const std::filesystem::path& slotPath);

// Writes the picture beside a history file (its extension replaced by ".tga") through the atomic
// writer. Empty bytes write nothing; a failure is silent and leaves no partial file.
void writeThumbnailFile(std::filesystem::path path, std::vector<uint8_t> bytes);

// Test seam: called by writeHistoryFile after the pending file is complete and before it is
// moved to its number. Null in production; set it only while no writer runs.
using HistoryWriteHook = void (*)(const std::filesystem::path& pending, uint64_t candidate);
extern HistoryWriteHook historyWriteTestHook;

} // namespace kavel
