/*
 * Puts written files and renamed entries on the device and turns system errors into text. Contents
 * and name are flushed separately: syncImportedPath covers a file's own data, replaceFile only the
 * folder entry, so the data needs flushing before the move.
 */
#include "import/file_helpers.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace kavel {

namespace {

// Keeps the descriptor closed on every way out.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

std::string describeWriteFailure(const std::string& prefix, const std::filesystem::path& path) {
    // Read before any string is built, since that may change errno; callers must likewise come
    // here straight after the failed write.
    const int number = errno;
    const std::string reason = number != 0 ? std::strerror(number) : "Check free space and write permissions";
    return prefix + ": " + path.string() + ". " + reason + ". Check the destination and Retry.";
}

void syncImportedPath(const std::filesystem::path& path, bool isFolder) {
    FileDescriptor file;
    // O_NOFOLLOW makes a symbolic link in the file's place an error instead of flushing its
    // target.
    file.fd = isFolder ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                       : ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file.fd < 0 || ::fsync(file.fd) != 0) {
        const int number = errno;
        throw std::runtime_error("Cannot synchronize imported output: " + path.string() + ". " +
                                 std::strerror(number));
    }
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // The move is durable only once the folder holding the new name is on the disk.
    std::filesystem::path folder = to.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    FileDescriptor dir;
    dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened here, so false does not mean that to still holds its old
    // contents.
    if (dir.fd < 0 || ::fsync(dir.fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    error.clear();
    return true;
}

long long monotonicTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace kavel
