#pragma once

// A user file that the game refused to read is still the user's: before the game first writes
// over it, its bytes are kept beside it as <name>.rejected. One copy is kept; a later refused
// file replaces it. Only the file that was refused is kept: another instance of the game may
// have written the path anew since, and its file is no refused one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kavel {

inline constexpr std::string_view kRefusedCopySuffix = ".rejected";

// What a file was when it was opened: its device, inode, size and modification time. A file
// written anew (the writers rename a new inode into place) or changed in place differs.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    bool known() const { return size >= 0; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the open file fd; an unknown one when it cannot be read.
FileIdentity fileIdentityOf(int fd);

// A user file the game refused, and what lay at its path when it did.
struct RefusedFile {
    bool refused = false;
    FileIdentity identity; // unknown when nothing could be opened there
};

// Reads the file at path again as the game reads it: true when it is refused now, with the
// identity of what was read (unknown when nothing could be opened); false when it reads.
using RefusedFileJudge = std::function<bool(const std::filesystem::path& file, FileIdentity& identity)>;

inline constexpr const char* kRefusedFileChangingText = "It changed while it was being kept";

// file with ".rejected" added to its name.
std::filesystem::path refusedCopyPath(const std::filesystem::path& file);

// Keeps the refused file at file before the game writes over it. True when the write may go
// ahead: nothing lies there (keptAt empty); the refused file's bytes are now whole in
// refusedCopyPath(file) (keptAt names it); or what lies there now is no longer the file that was
// refused and judge reads it (keptAt empty, refused.refused cleared). A file that is not the one
// refused is judged anew and kept only when it is refused itself, so the copy only ever holds
// bytes the game refused. False with error when what lies there cannot be kept: it cannot be
// read, it is no regular file (a folder, a FIFO, a device), which a write must never replace, or
// it keeps changing (kRefusedFileChangingText).
bool keepRefusedFile(const std::filesystem::path& file, RefusedFile& refused, const RefusedFileJudge& judge,
                     std::filesystem::path& keptAt, std::string& error);

} // namespace kavel
