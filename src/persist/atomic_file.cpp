#include "persist/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {

AtomicWriteHook atomicWriteTestHook = nullptr;
FileLockHook fileLockTestHook = nullptr;

namespace {

std::atomic<uint64_t> temporaryCounter{0};

std::mutex sweptFoldersMutex;
std::set<std::string> sweptFolders;

// The names of the files this process's writes are making now. Counters make each name unique
// within the process.
std::mutex runningWritesMutex;
std::set<std::string> runningWrites;

int hookResult(AtomicWriteStep step, const std::string& temporary, size_t bytes = 0) {
    const AtomicWriteHook hook = atomicWriteTestHook;
    return hook != nullptr ? hook(step, temporary, bytes) : 0;
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A descriptor that can be listed or flushed, for a folder held by any kind of descriptor.
int openListable(int folderHandle) {
    return ::openat(folderHandle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// flock through the test seam: 0 or the errno.
int lockFile(int fd, int operation) {
    const FileLockHook hook = fileLockTestHook;
    if (const int code = hook != nullptr ? hook(fd) : 0; code != 0) {
        return code;
    }
    int locked = -1;
    do {
        locked = ::flock(fd, operation);
    } while (locked != 0 && errno == EINTR);
    return locked == 0 ? 0 : errno;
}

bool parseDecimal(std::string_view text, uint64_t& out) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

// The pid of a name <name>.tmp.<pid>.<counter> with a non-empty <name>, or 0.
pid_t temporaryFileOwner(std::string_view name) {
    const size_t lastDot = name.rfind('.');
    if (lastDot == std::string_view::npos || lastDot == 0) {
        return 0;
    }
    const size_t pidDot = name.rfind('.', lastDot - 1);
    if (pidDot == std::string_view::npos) {
        return 0;
    }
    constexpr std::string_view kMarker = ".tmp";
    uint64_t pid = 0;
    uint64_t counter = 0;
    if (!parseDecimal(name.substr(pidDot + 1, lastDot - pidDot - 1), pid) ||
        !parseDecimal(name.substr(lastDot + 1), counter) || pidDot <= kMarker.size() ||
        name.substr(pidDot - kMarker.size(), kMarker.size()) != kMarker || pid == 0 || pid > INT_MAX) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

namespace {

// Sweeps a folder, open as folderHandle, the first time this process writes into it by path.
void sweepFolderOnce(const std::filesystem::path& folder, int folderHandle) {
    std::error_code ec;
    std::string key = std::filesystem::absolute(folder, ec).lexically_normal().string();
    if (ec) {
        key = folder.string();
    }
    std::lock_guard<std::mutex> lock(sweptFoldersMutex);
    if (sweptFolders.insert(std::move(key)).second) {
        removeStaleTemporaryFiles(folderHandle);
    }
}

bool fail(std::string& error, int code, AtomicWriteStep step, AtomicWriteStep* failedStep) {
    error = systemErrorText(code);
    if (failedStep != nullptr) {
        *failedStep = step;
    }
    return false;
}

bool writeAll(int fd, const std::string& temporary, std::span<const uint8_t> bytes, int& code) {
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t ask = std::min(bytes.size() - done, kAtomicWriteChunkBytes);
        code = hookResult(AtomicWriteStep::write, temporary, ask);
        if (code != 0) {
            return false;
        }
        ssize_t written = 0;
        do {
            written = ::write(fd, bytes.data() + done, ask);
        } while (written < 0 && errno == EINTR);
        if (written < 0) {
            code = errno;
            return false;
        }
        if (written == 0) {
            code = EIO; // no error reported, yet nothing written
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

std::string systemErrorText(int code) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string("Unknown error ") + std::to_string(code);
}

size_t removeStaleTemporaryFiles(const std::filesystem::path& folder) {
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return 0;
    }
    const size_t removed = removeStaleTemporaryFiles(dir);
    ::close(dir);
    return removed;
}

namespace {

// The rule the sweep falls back on for a file it cannot lock: the writer in its name is gone. This
// process's own pid is alive, so its files are judged by the writes it runs now.
bool writerIsGone(pid_t owner, const std::string& name) {
    if (owner == ::getpid()) {
        std::lock_guard<std::mutex> lock(runningWritesMutex);
        return !runningWrites.contains(name);
    }
    return ::kill(owner, 0) != 0 && errno == ESRCH;
}

bool removeStaleWriterFile(int dir, const std::string& name, pid_t owner) {
    struct stat named {};
    if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
        return false;
    }
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool stale = noWriterHolds(fd, owner, name);
    struct stat opened {};
    const bool removed = stale && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                         ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
                         ::unlinkat(dir, name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

} // namespace

bool noWriterHolds(int fd, pid_t owner, const std::string& name) {
    // The pid in the name is no test where locks work: it may belong to another process by now.
    // Any failure but a held lock means the file system has none, and its writer wrote unlocked.
    const int code = lockFile(fd, LOCK_EX | LOCK_NB);
    return code == 0 || (code != EWOULDBLOCK && writerIsGone(owner, name));
}

size_t removeStaleWriterFiles(int folderHandle, pid_t (*ownerOf)(std::string_view name)) {
    const int dir = openListable(folderHandle);
    if (dir < 0) {
        return 0;
    }
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return 0;
    }
    std::vector<std::pair<std::string, pid_t>> files;
    while (const dirent* entry = ::readdir(listing)) {
        if (const pid_t owner = ownerOf(entry->d_name); owner != 0) {
            files.emplace_back(entry->d_name, owner);
        }
    }
    size_t removed = 0;
    for (const auto& [name, owner] : files) {
        removed += removeStaleWriterFile(dir, name, owner) ? 1 : 0;
    }
    ::closedir(listing);
    return removed;
}

size_t removeStaleTemporaryFiles(int folderHandle) { return removeStaleWriterFiles(folderHandle, temporaryFileOwner); }

RunningWrite::RunningWrite(std::string fileName) : name(std::move(fileName)) {
    std::lock_guard<std::mutex> lock(runningWritesMutex);
    runningWrites.insert(name);
}

RunningWrite::~RunningWrite() {
    if (lockFd >= 0) {
        ::close(lockFd);
    }
    std::lock_guard<std::mutex> lock(runningWritesMutex);
    runningWrites.erase(name);
}

namespace {

// Where the bytes come from: the view, or a source file read in chunks when sourceFd is open.
struct WriteSource {
    std::span<const uint8_t> bytes;
    int sourceFd = -1;
};

// Copies the source file into fd chunk by chunk; a failed read is the read step's failure.
bool copyAll(int fd, int sourceFd, const std::string& temporary, int& code, AtomicWriteStep& step) {
    std::vector<uint8_t> chunk(kAtomicWriteChunkBytes);
    for (;;) {
        code = hookResult(AtomicWriteStep::read, temporary, chunk.size());
        ssize_t got = 0;
        if (code == 0) {
            do {
                got = ::read(sourceFd, chunk.data(), chunk.size());
            } while (got < 0 && errno == EINTR);
            code = got < 0 ? errno : 0;
        }
        if (code != 0) {
            step = AtomicWriteStep::read;
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!writeAll(fd, temporary, std::span<const uint8_t>(chunk.data(), static_cast<size_t>(got)), code)) {
            step = AtomicWriteStep::write;
            return false;
        }
    }
}

// Locks a freshly created temporary through a descriptor of its own, so that closing the written
// one (whose errors count) keeps the lock: 0, EEXIST when a sweep removed it before the lock was
// taken, or the error; fd is closed on any failure. Where the file system has no such locks the
// write goes on unlocked: a sweep there judges the file by the pid in its name, which runs.
int lockForLife(int& fd, RunningWrite& running) {
    // A sweep holds the lock only for an instant.
    const bool locked = lockFile(fd, LOCK_EX) == 0;
    int code = 0;
    struct stat info {};
    if (locked) {
        if (::fstat(fd, &info) != 0) {
            code = errno;
        } else if (info.st_nlink == 0) {
            code = EEXIST;
        } else {
            running.lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            code = running.lockFd < 0 ? errno : 0;
        }
    }
    if (code != 0) {
        ::close(fd);
        fd = -1;
    }
    return code;
}

// Moves temporary to name, replacing what is there or, without replace, failing with EEXIST.
int moveInto(int folder, const std::string& temporary, const std::string& name, bool replace) {
    if (replace) {
        return ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
    }
    return renameNoReplace(folder, temporary, name);
}

// One write inside a held folder. shownPrefix goes before the temporary's name for the test seam
// and before the target's name in the warning, so that the path form shows paths. With keeper set
// the lock passes to it once the file has its name.
bool writeInFolder(int folder, const std::string& name, const std::string& shownPrefix, const WriteSource& source,
                   bool replace, std::string& error, AtomicWriteStep* failedStep, RunningWrite* keeper = nullptr,
                   const AtomicMove* mover = nullptr) {
    const std::string suffix = ".tmp." + std::to_string(::getpid()) + ".";
    std::string temporary;
    std::string shown;
    int fd = -1;
    std::optional<RunningWrite> running;
    for (int attempt = 1;; ++attempt) {
        temporary = name + suffix + std::to_string(++temporaryCounter);
        shown = shownPrefix + temporary;
        running.emplace(temporary);
        int code = hookResult(AtomicWriteStep::create, shown);
        if (code == 0) {
            fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            code = fd < 0 ? errno : 0;
        }
        if (code == 0) {
            // EEXIST when a sweep took the fresh file before the lock: the next name is taken.
            code = lockForLife(fd, *running);
            if (code != 0 && code != EEXIST) {
                ::unlinkat(folder, temporary.c_str(), 0);
            }
        }
        if (code == 0) {
            break;
        }
        if (code == EEXIST && attempt < kAtomicWriteMaxAttempts) {
            continue;
        }
        return fail(error, code, AtomicWriteStep::create, failedStep);
    }

    const auto failAfterCreate = [&](int code, AtomicWriteStep step) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return fail(error, code, step, failedStep);
    };
    int code = 0;
    AtomicWriteStep step = AtomicWriteStep::write;
    const bool filled = source.sourceFd >= 0 ? copyAll(fd, source.sourceFd, shown, code, step)
                                             : writeAll(fd, shown, source.bytes, code);
    if (!filled) {
        ::close(fd);
        return failAfterCreate(code, step);
    }
    code = hookResult(AtomicWriteStep::flush, shown);
    if (code == 0 && ::fsync(fd) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::close(fd);
        return failAfterCreate(code, AtomicWriteStep::flush);
    }
    code = hookResult(AtomicWriteStep::close, shown);
    // The descriptor is gone after close whatever it reports, so it is never closed twice.
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    if (code != 0) {
        return failAfterCreate(code, AtomicWriteStep::close);
    }
    code = hookResult(AtomicWriteStep::move, shown);
    if (code == 0) {
        code = mover != nullptr ? (*mover)(folder, temporary, name) : moveInto(folder, temporary, name, replace);
    }
    if (code != 0) {
        return failAfterCreate(code, AtomicWriteStep::move);
    }
    if (keeper != nullptr) {
        std::swap(keeper->lockFd, running->lockFd);
    }
    error.clear();
    // The rename reaches the disk only with its folder. The target already holds the new bytes,
    // so a failed flush is no failure of the write.
    code = hookResult(AtomicWriteStep::folderFlush, shown);
    if (code == 0) {
        const int dir = openListable(folder);
        if (dir < 0) {
            code = errno;
        } else {
            if (::fsync(dir) != 0) {
                code = errno;
            }
            ::close(dir);
        }
    }
    if (code != 0) {
        std::fprintf(stderr, "warning: %s%s was written, but its folder could not be flushed: %s\n",
                     shownPrefix.c_str(), name.c_str(), systemErrorText(code).c_str());
    }
    return true;
}

} // namespace

int renameNoReplace(int folderHandle, const std::string& from, const std::string& to) {
    if (::renameat2(folderHandle, from.c_str(), folderHandle, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    return linkNoReplace(folderHandle, from, to);
}

int linkNoReplace(int folderHandle, const std::string& from, const std::string& to) {
    // A hard link never replaces either.
    if (::linkat(folderHandle, from.c_str(), folderHandle, to.c_str(), 0) != 0) {
        return errno;
    }
    ::unlinkat(folderHandle, from.c_str(), 0);
    return 0;
}

bool writeFileAtomicallyAt(int folderHandle, const std::string& name, std::span<const uint8_t> bytes,
                           std::string& error, AtomicWriteStep* failedStep) {
    return writeInFolder(folderHandle, name, std::string(), WriteSource{bytes, -1}, true, error, failedStep);
}

bool writeFileAtomicallyAt(int folderHandle, const std::string& name, std::span<const uint8_t> bytes,
                           std::string& error, RunningWrite& running) {
    return writeInFolder(folderHandle, name, std::string(), WriteSource{bytes, -1}, true, error, nullptr, &running);
}

namespace {

bool writeBesideTarget(const std::filesystem::path& target, const WriteSource& source, bool replace,
                       std::string& error, AtomicWriteStep* failedStep, const AtomicMove* mover = nullptr) {
    const std::filesystem::path folderPath = folderOf(target);
    const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        // The temporary file cannot be created where its folder cannot be opened.
        return fail(error, errno, AtomicWriteStep::create, failedStep);
    }
    sweepFolderOnce(folderPath, folder);
    const std::string whole = target.string();
    const std::string name = target.filename().string();
    const bool written =
        writeInFolder(folder, name, whole.substr(0, whole.size() - name.size()), source, replace, error, failedStep,
                      nullptr, mover);
    ::close(folder);
    return written;
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error,
                         AtomicWriteStep* failedStep) {
    return writeBesideTarget(target, WriteSource{bytes, -1}, true, error, failedStep);
}

bool writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error,
                         AtomicWriteStep* failedStep, const AtomicMove& move) {
    return writeBesideTarget(target, WriteSource{bytes, -1}, true, error, failedStep, &move);
}

int openRegularFileForReading(const std::filesystem::path& path, int& errnoOut) {
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        errnoOut = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        errnoOut = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        errnoOut = S_ISDIR(info.st_mode) ? EISDIR : 0;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    errnoOut = 0;
    return fd;
}

bool copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                        bool replaceExisting, std::string& error, AtomicWriteStep* failedStep) {
    int code = 0;
    const int sourceFd = openRegularFileForReading(source, code);
    if (sourceFd < 0) {
        if (code == 0) {
            error = kNotRegularFileText;
            if (failedStep != nullptr) {
                *failedStep = AtomicWriteStep::read;
            }
            return false;
        }
        return fail(error, code, AtomicWriteStep::read, failedStep);
    }
    const bool copied = copyOpenFileAtomically(sourceFd, target, replaceExisting, error, failedStep);
    ::close(sourceFd);
    return copied;
}

bool copyOpenFileAtomically(int sourceFd, const std::filesystem::path& target, bool replaceExisting,
                            std::string& error, AtomicWriteStep* failedStep) {
    return writeBesideTarget(target, WriteSource{{}, sourceFd}, replaceExisting, error, failedStep);
}

} // namespace kavel
