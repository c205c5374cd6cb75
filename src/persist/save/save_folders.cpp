/*
 * Keeps the saves of each profile in a folder of its own below the slot's folder and numbers them
 * as a history. Folder paths are opened component by component without following links, and a
 * DirectoryGuard holds the handles, so later steps work on the folders opened even if a path is
 * renamed meanwhile. writeHistoryFile writes under a pending name, moves the file to a free number
 * after the newest, syncs the folder and then prunes old numbers. The functions that open folders
 * leave their reason in errno, which a caller must copy before doing anything else.
 */
#include "persist/save/save_folders.h"

#include "persist/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {

// When set, called between writing the pending file and moving it to its number, so that a test
// can change the folder at that moment.
HistoryWriteHook historyWriteTestHook = nullptr;

namespace {

constexpr const char* kSavesFolderName = "saves";
constexpr const char* kRetryFileName = "default.kvs";
constexpr std::string_view kPendingPrefix = ".pending-";
constexpr std::string_view kProfilePrefix = "p-";

// Sets apart the pending names of one process; the pid in the name sets apart those of different
// processes.
std::atomic<uint64_t> pendingCounter{0};

// Opens name inside parent as a folder handle, never through a link. On failure errno says why; a
// link is refused as the system refuses one it may not follow.
int openFolderAt(int parent, const char* name) {
    // An O_PATH handle serves for lookups relative to it but cannot be read or synced, which is
    // why forEachEntry and syncFolder open "." anew.
    const int fd = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved because the fstatat below may overwrite errno.
        const int code = errno;
        struct stat info{};
        errno = ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode) ? ELOOP : code;
        return -1;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        const int code = errno;
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? code : ENOTDIR;
        return -1;
    }
    return fd;
}

// The whole text must be digits and fit 64 bits: "007" gives 7, while "", "-1", "12a" and
// 18446744073709551616 fail. After a failure out may already have changed ("12a" leaves 12), so
// use it only on true.
bool parseDecimal(std::string_view text, uint64_t& out) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool isRegularEntry(int folderHandle, const char* name) {
    struct stat info{};
    return ::fstatat(folderHandle, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

bool deleteRegularAt(int folderHandle, const std::string& name) {
    // The lookup does not follow links, so a link or a folder under this name stays and the result
    // is false.
    return isRegularEntry(folderHandle, name.c_str()) && ::unlinkat(folderHandle, name.c_str(), 0) == 0;
}

} // namespace

// The pid of ".pending-<pid>-<counter>", or 0 when name is not a pending name.
pid_t pendingFileOwner(std::string_view name) {
    if (name.substr(0, kPendingPrefix.size()) != kPendingPrefix) {
        return 0;
    }
    name.remove_prefix(kPendingPrefix.size());
    const size_t dash = name.find('-');
    uint64_t pid = 0;
    uint64_t counter = 0;
    // ".pending-412-7" gives 412. A pid of 0 is refused because 0 means no owner, and one above
    // the range of pid_t because the cast would alter it.
    if (dash == std::string_view::npos || !parseDecimal(name.substr(0, dash), pid) ||
        !parseDecimal(name.substr(dash + 1), counter) || pid == 0 ||
        pid > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

namespace {

// Visits every entry name of a held folder but "." and "..". False when the folder cannot be read.
template <typename Visit>
bool forEachEntry(int folderHandle, Visit&& visit) {
    const int fd = ::openat(folderHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            // The name lives in the stream's buffer and may be gone at the next readdir, so a
            // visitor that keeps it must copy it.
            visit(entry->d_name);
        }
    }
    ::closedir(dir);
    return true;
}

// Pending files of writes that ended between writing and moving them to their number.
size_t removeStalePendingFiles(int folderHandle) { return removeStaleWriterFiles(folderHandle, pendingFileOwner); }

// Removes a pending file when the write ends, whichever way. After the move it is gone already,
// unless the move was a hard link whose old name could not be removed.
struct PendingRemoval {
    int folderHandle;
    // A reference, so the string has to outlive this object; writeHistoryFile declares it earlier
    // for that reason.
    const std::string& name;

    PendingRemoval(int folder, const std::string& pending) : folderHandle(folder), name(pending) {}
    PendingRemoval(const PendingRemoval&) = delete;
    PendingRemoval& operator=(const PendingRemoval&) = delete;
    ~PendingRemoval() { deleteRegularAt(folderHandle, name); }
};

// Asks the system to put the folder's entries on disk, so that a finished rename survives a crash.
// Errors are ignored: the file already has its name by then.
void syncFolder(int folderHandle) {
    const int fd = ::openat(folderHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string thumbnailName(const std::string& historyName) {
    // "s007.kvs" gives "s007.tga".
    return std::filesystem::path(historyName).replace_extension(".tga").string();
}

} // namespace

DirectoryGuard::DirectoryGuard(DirectoryGuard&& other) noexcept : handles(std::move(other.handles)) {
    // Leaves each handle with one owner; otherwise both destructors would close it.
    other.handles.clear();
}

DirectoryGuard& DirectoryGuard::operator=(DirectoryGuard&& other) noexcept {
    if (this != &other) {
        // The handles held so far are closed before being replaced, or they would leak; the
        // self-assignment test keeps this from closing the very handles to be kept.
        close();
        handles = std::move(other.handles);
        other.handles.clear();
    }
    return *this;
}

DirectoryGuard::~DirectoryGuard() { close(); }

void DirectoryGuard::close() {
    // Closes the deepest folder first. Clearing the list afterwards makes a second call harmless.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        ::close(*it);
    }
    handles.clear();
}

std::string historyFileName(uint64_t number) {
    char text[32];
    // At least three digits, more when needed: 7 gives "s007.kvs", 1234 gives "s1234.kvs". The
    // longest 64-bit number has 20 digits, so the name fits the buffer.
    std::snprintf(text, sizeof text, "s%03llu.kvs", static_cast<unsigned long long>(number));
    return text;
}

std::optional<uint64_t> parseHistoryFileName(std::string_view name) {
    // Eight characters are the shortest name: the "s", three digits and ".kvs".
    if (name.size() < 8 || name.front() != 's' || name.substr(name.size() - 4) != ".kvs") {
        return std::nullopt;
    }
    uint64_t number = 0;
    // Dropping five characters leaves the digits between "s" and ".kvs". Formatting the number
    // again must give the same name, so "s0007.kvs" is refused and a number has exactly one file
    // name.
    if (!parseDecimal(name.substr(1, name.size() - 5), number) || historyFileName(number) != name) {
        return std::nullopt;
    }
    return number;
}

// Writes each byte as two hex digits, so "Al" becomes "p-416c". Different profiles get different
// folders, and a slash or a dot in a profile name cannot act as part of a path.
std::string profileFolderName(const std::string& profile) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = "p-";
    for (const char c : profile) {
        // A plain char may be negative, and the shift would then give an index outside the digit
        // table.
        const auto byte = static_cast<uint8_t>(c);
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

std::filesystem::path historyFolderPath(const std::filesystem::path& slotPath, const std::string& profile) {
    std::filesystem::path folder = slotPath.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    return folder / kSavesFolderName / profileFolderName(profile);
}

std::filesystem::path retrySessionPath(const std::filesystem::path& slotPath, const std::string& profile) {
    return historyFolderPath(slotPath, profile) / kRetryFileName;
}

// Adds a handle to the guard for each component below the root, so the last one is the folder
// asked for. After a failure the handles opened so far stay in the guard, which closes them. An
// empty path succeeds and adds nothing.
bool verifyDirectoryChain(DirectoryGuard& guard, const std::filesystem::path& path) {
    if (path.empty()) {
        return true;
    }
    std::error_code failure;
    // Normalising removes ".." by text before anything is opened: "/a/b/../c" is walked as "/a/c".
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure).lexically_normal();
    if (failure) {
        errno = failure.value();
        return false;
    }
    int parent = ::open(absolute.root_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return false;
    }
    bool rootOnly = true;
    for (const std::filesystem::path& component : absolute.relative_path()) {
        if (component.empty()) {
            continue; // the trailing separator of a normalised folder path
        }
        const int fd = openFolderAt(parent, component.c_str());
        // Kept because closing the root handle may change errno before the result is tested.
        const int code = errno;
        if (rootOnly) {
            ::close(parent); // the root itself is not kept
            rootOnly = false;
        }
        if (fd < 0) {
            errno = code;
            return false;
        }
        guard.handles.push_back(fd);
        // From here on the parent belongs to the guard, so this function must not close it.
        parent = fd;
    }
    // Still true when the path was the root itself: the loop opened nothing, and the guard
    // receives no handle.
    if (rootOnly) {
        ::close(parent);
    }
    return true;
}

// On success guard.folder() is the profile's folder. With create false, a missing folder is a
// failure.
bool openSaveFolders(DirectoryGuard& guard, const std::filesystem::path& slotPath, const std::string& profile,
                     bool create) {
    std::filesystem::path folder = slotPath.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (!verifyDirectoryChain(guard, folder)) {
        return false;
    }
    if (guard.folder() < 0) {
        errno = EPERM; // the slot's folder is the root, where no saves are kept
        return false;
    }
    // Each name is made and opened inside the folder opened just before it, so the order matters.
    for (const std::string& name : {std::string(kSavesFolderName), profileFolderName(profile)}) {
        // EEXIST is accepted because openFolderAt then decides whether the existing entry is a
        // real folder.
        if (create && ::mkdirat(guard.folder(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        const int fd = openFolderAt(guard.folder(), name.c_str());
        if (fd < 0) {
            return false;
        }
        guard.handles.push_back(fd);
    }
    return true;
}

std::vector<HistoryFileEntry> listHistoryFiles(int folderHandle, const std::filesystem::path& folder) {
    std::vector<HistoryFileEntry> entries;
    forEachEntry(folderHandle, [&](const char* name) {
        if (const std::optional<uint64_t> number = parseHistoryFileName(name)) {
            // A link or a folder with a history name is listed too, marked as not regular: its
            // number counts as taken, but pruning passes over it.
            entries.push_back(HistoryFileEntry{folder / name, name, *number, isRegularEntry(folderHandle, name)});
        }
    });
    return entries;
}

std::vector<HistoryFileEntry> listHistoryFiles(const std::filesystem::path& folder) {
    // Only the last component is kept from being a link here. A folder that cannot be opened gives
    // an empty list.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::vector<HistoryFileEntry> entries = listHistoryFiles(fd, folder);
    ::close(fd);
    return entries;
}

bool isRegularDiskFile(int fileHandle) {
    struct stat info{};
    return fileHandle >= 0 && ::fstat(fileHandle, &info) == 0 && S_ISREG(info.st_mode);
}

bool deleteRegularFile(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // Links in the folder's path are followed here, unlike in verifyDirectoryChain; just the file
    // itself must not be one.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool removed = deleteRegularAt(fd, path.filename().string());
    ::close(fd);
    return removed;
}

std::optional<std::filesystem::path> writeHistoryFile(const std::filesystem::path& slotPath,
                                                      const std::string& profile, std::span<const uint8_t> bytes,
                                                      std::string& error) {
    // Declared before the pending file's removal and so destroyed after it, which keeps the folder
    // handle open for that last deletion.
    DirectoryGuard guard;
    if (!openSaveFolders(guard, slotPath, profile, true)) {
        const int code = errno;
        error = "Cannot open save history: " + systemErrorText(code);
        return std::nullopt;
    }
    const int folder = guard.folder();
    const std::filesystem::path folderPath = historyFolderPath(slotPath, profile);
    removeStalePendingFiles(folder);
    removeStaleTemporaryFiles(folder);

    constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();
    std::optional<uint64_t> largest;
    for (const HistoryFileEntry& entry : listHistoryFiles(folder, folderPath)) {
        // No number follows this one, so the write is refused before any bytes reach the disk.
        if (entry.number == kLast) {
            error = "Save history number exhausted";
            return std::nullopt;
        }
        largest = std::max(largest.value_or(0), entry.number);
    }
    // Gaps are not filled: with files 3 and 7 the next is 8. An empty folder starts at 0.
    uint64_t candidate = largest ? *largest + 1 : 0;

    const uint64_t counter = pendingCounter.fetch_add(1) + 1;
    const std::string pending = std::string(kPendingPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter);
    // The write's lock, held from the temporary's creation until the file has its number, keeps it
    // from every sweep, as does its name among this process's running writes where locks fail.
    RunningWrite running(pending);
    // The pending name is this writer's alone: whatever ends the write, nothing stays under it.
    const PendingRemoval removal{folder, pending};
    if (!writeFileAtomicallyAt(folder, pending, bytes, error, running)) {
        return std::nullopt;
    }
    // Other writers may have saved while this file was flushed, and pruned past the number taken
    // above: a save moved there would be hidden and pruned at once. Start from the newest again.
    for (const HistoryFileEntry& entry : listHistoryFiles(folder, folderPath)) {
        // Adding 1 to the last number would wrap to 0. The candidate only rises: if it was 8 and
        // another writer has reached 20 meanwhile, it becomes 21.
        if (entry.number != kLast) {
            candidate = std::max(candidate, entry.number + 1);
        }
    }
    if (const HistoryWriteHook hook = historyWriteTestHook) {
        hook(folderPath / pending, candidate);
    }
    std::string name;
    for (;;) {
        name = historyFileName(candidate);
        // Fails with EEXIST rather than overwriting, so when two writers want the same number, the
        // loser goes on to the next one.
        const int code = renameNoReplace(folder, pending, name);
        if (code == 0) {
            break;
        }
        // Stopping at the last number keeps the increment below from wrapping to 0.
        if (code != EEXIST || candidate == kLast) {
            error = systemErrorText(code);
            return std::nullopt;
        }
        ++candidate;
    }
    syncFolder(folder);

    // Below the limit there is nothing to prune, and the unsigned subtraction would wrap. With a
    // limit of 10, candidate 25 gives an oldest kept number of 16, so 16 to 25 stay. Numbers are
    // compared, not files counted, so gaps leave fewer files.
    if (candidate >= kHistoryKeptFiles) {
        const uint64_t oldestKept = candidate - (kHistoryKeptFiles - 1);
        for (const HistoryFileEntry& entry : listHistoryFiles(folder, folderPath)) {
            // The thumbnail goes only after its save has really been deleted, so a save that stays
            // keeps its picture.
            if (entry.isRegularFile && entry.number < oldestKept && deleteRegularAt(folder, entry.name)) {
                deleteRegularAt(folder, thumbnailName(entry.name));
            }
        }
    }
    error.clear();
    return folderPath / name;
}

void writeThumbnailFile(std::filesystem::path path, std::vector<uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    // A history path ending in "s007.kvs" becomes "s007.tga", the name under which pruning looks
    // for it.
    path.replace_extension(".tga");
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    DirectoryGuard guard;
    // The second test catches a path in the root folder, for which the chain succeeds without
    // giving a handle.
    if (!verifyDirectoryChain(guard, folder) || guard.folder() < 0) {
        return;
    }
    // A thumbnail that cannot be written is dropped without a report.
    std::string ignored;
    writeFileAtomicallyAt(guard.folder(), path.filename().string(), bytes, ignored);
}

size_t removeStaleSaveFiles(const std::filesystem::path& slotPath) {
    std::filesystem::path slotFolder = slotPath.parent_path();
    if (slotFolder.empty()) {
        slotFolder = ".";
    }
    // The slot itself is written by path, so its folder is swept by path too.
    size_t removed = removeStaleTemporaryFiles(slotFolder);
    DirectoryGuard guard;
    if (!verifyDirectoryChain(guard, slotFolder) || guard.folder() < 0) {
        return removed;
    }
    const int saves = openFolderAt(guard.folder(), kSavesFolderName);
    if (saves < 0) {
        return removed;
    }
    // Handed to the guard so that it is closed on return; the loop below still uses it as the
    // parent.
    guard.handles.push_back(saves);
    std::vector<std::string> profiles;
    forEachEntry(saves, [&](const char* name) {
        if (std::string_view(name).starts_with(kProfilePrefix)) {
            // Names are copied first and swept later, when the listing of the saves folder has
            // been closed.
            profiles.emplace_back(name);
        }
    });
    for (const std::string& name : profiles) {
        // A file or a link that merely starts with the prefix does not open as a folder and is
        // passed over.
        const int profile = openFolderAt(saves, name.c_str());
        if (profile >= 0) {
            removed += removeStalePendingFiles(profile) + removeStaleTemporaryFiles(profile);
            ::close(profile);
        }
    }
    return removed;
}

} // namespace kavel
