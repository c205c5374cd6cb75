/*
 * Joins the encoding of saves to the folders they are kept in. Reading opens a name relative to a
 * folder handle and passes the descriptor on to the decoder; writing encodes the save to bytes and
 * stores them as a new numbered history file or over the profile's single retry file. A failure is
 * reported through the error text and an empty or false result.
 */
#include "persist/save/save_folders.h"

#include "persist/atomic_file.h"
#include "persist/save/save_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {

namespace {

constexpr const char* kRetryFileName = "default.kvs";
// Also the text of a file that opened but is no regular file or is too large.
constexpr const char* kCannotOpenText = "Cannot open regular save file";

int openSaveFileAt(int folderHandle, const char* name) {
    // Non-blocking so that a pipe with the file's name cannot stall the open.
    const int fd = ::openat(folderHandle, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        // Non-blocking mode was wanted for the open alone; if the flags cannot be read, the
        // descriptor is still returned as it is.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return fd;
}

} // namespace

bool readRegularSaveFile(const std::filesystem::path& path, SaveData& out, std::string& error) {
    // AT_FDCWD resolves a relative path against the working directory; an absolute path ignores
    // it.
    return readRegularSaveFile(AT_FDCWD, path.string(), out, error);
}

bool readRegularSaveFile(int folderHandle, const std::string& name, SaveData& out, std::string& error) {
    const int fd = openSaveFileAt(folderHandle, name.c_str());
    if (fd < 0) {
        error = kCannotOpenText;
        return false;
    }
    // readOpenSaveFile closes fd in every case, so closing it here as well would be a double
    // close.
    return readOpenSaveFile(fd, kCannotOpenText, out, error);
}

std::optional<std::filesystem::path> writeHistorySave(const std::filesystem::path& slotPath,
                                                      const std::string& profile, SaveData& save, std::string& error) {
    std::vector<uint8_t> bytes;
    // Encoding comes before any folder is opened, so a refused save creates neither folder nor
    // file.
    if (!encodeAndPackSave(save, bytes, error)) {
        return std::nullopt;
    }
    return writeHistoryFile(slotPath, profile, bytes, error);
}

std::optional<std::filesystem::path> writeHistorySave(const std::filesystem::path& slotPath,
                                                      const std::string& profile, const SaveData& save,
                                                      std::string& error) {
    std::vector<uint8_t> bytes;
    if (!encodeAndPackSave(save, bytes, error)) {
        return std::nullopt;
    }
    return writeHistoryFile(slotPath, profile, bytes, error);
}

// The save is taken by value, so settling its worlds for the encoding leaves the caller's data
// alone.
bool writeRetrySession(const std::filesystem::path& slotPath, const std::string& profile, SaveData save,
                       std::string& error) {
    DirectoryGuard guard;
    if (!openSaveFolders(guard, slotPath, profile, true)) {
        // Copied first, because building the text may change errno.
        const int code = errno;
        error = "Cannot open retry directory: " + systemErrorText(code);
        return false;
    }
    struct stat info{};
    // An existing regular file or a missing one (ENOENT) may be written; a folder, a link or
    // another lookup error is refused.
    if (::fstatat(guard.folder(), kRetryFileName, &info, AT_SYMLINK_NOFOLLOW) == 0 ? !S_ISREG(info.st_mode)
                                                                                  : errno != ENOENT) {
        error = "Retry destination is not a regular file";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!encodeAndPackSave(save, bytes, error)) {
        return false;
    }
    removeStaleTemporaryFiles(guard.folder());
    return writeFileAtomicallyAt(guard.folder(), kRetryFileName, bytes, error);
}

bool loadRetrySession(const std::filesystem::path& slotPath, const std::string& profile, SaveData& out,
                      std::string& error) {
    DirectoryGuard guard;
    // Passing false keeps a load from creating folders; whatever stops them opening is reported as
    // no session.
    if (!openSaveFolders(guard, slotPath, profile, false)) {
        error = "No retry session";
        return false;
    }
    return readRegularSaveFile(guard.folder(), kRetryFileName, out, error);
}

} // namespace kavel
