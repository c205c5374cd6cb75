/*
 * Opens or creates the lock file in the import root and takes an exclusive flock on it without
 * waiting. ImportLock owns the descriptor from right after the open, so a throw from a later check
 * closes it again.
 */
#include "import/import_lock.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {

namespace {

constexpr const char* kLockHeldMessage =
    "Game files are being prepared by another launcher, or the import folder is not writable. Close it, then Retry.";
constexpr const char* kLockNotRegularMessage = "Import lock is not a regular file";

} // namespace

ImportLock& ImportLock::operator=(ImportLock&& other) noexcept {
    if (this != &other) {
        // Closing the descriptor held so far gives up its lock; the self-move check keeps that
        // from dropping the lock being moved.
        if (fd >= 0) {
            ::close(fd);
        }
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

ImportLock::~ImportLock() {
    if (fd >= 0) {
        ::close(fd);
    }
}

ImportLock acquireImportLock(const std::filesystem::path& root) {
    const std::filesystem::path path = root / kImportLockName;
    // flock, not fcntl: an fcntl lock would drop when any descriptor of the file closes.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ELOOP || errno == EISDIR) {
            throw std::runtime_error(kLockNotRegularMessage);
        }
        throw std::runtime_error(kLockHeldMessage);
    }
    ImportLock lock(fd);
    struct stat info {};
    // A FIFO or a device can open without an error, so the type is checked on the descriptor
    // itself.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw std::runtime_error(kLockNotRegularMessage);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        throw std::runtime_error(kLockHeldMessage);
    }
    return lock;
}

} // namespace kavel
