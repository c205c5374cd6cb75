#pragma once

// The lock that gives one process at a time the import root: ".import.lock" held open with an
// exclusive advisory lock for as long as the import works there.

#include <filesystem>

namespace kavel {

inline constexpr const char* kImportLockName = ".import.lock";

// Single owner of the lock's descriptor: moving transfers it, destroying releases it.
struct ImportLock {
    int fd = -1; // -1 holds nothing

    ImportLock() = default;
    explicit ImportLock(int descriptor) : fd(descriptor) {}
    ImportLock(ImportLock&& other) noexcept : fd(other.fd) { other.fd = -1; }
    ImportLock& operator=(ImportLock&& other) noexcept;
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;
    ~ImportLock();

    bool held() const { return fd >= 0; }
};

// Takes the lock of root without waiting. Throws "Game files are being prepared by another
// launcher, ..." when it is held or cannot be opened, and "Import lock is not a regular file"
// for a link, a folder or anything else that is not a plain file.
ImportLock acquireImportLock(const std::filesystem::path& root);

} // namespace kavel
