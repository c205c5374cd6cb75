#include "persist/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {

AtomicWriteHook atomicWriteTestHook = nullptr;

namespace {

std::atomic<uint64_t> temporaryCounter{0};

std::mutex sweptFoldersMutex;
std::set<std::string> sweptFolders;

int hookResult(AtomicWriteStep step, const std::string& temporary, size_t bytes = 0) {
    const AtomicWriteHook hook = atomicWriteTestHook;
    return hook != nullptr ? hook(step, temporary, bytes) : 0;
}

std::filesystem::path folderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

bool parseDecimal(std::string_view text, uint64_t& out) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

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

// Sweeps a folder the first time this process writes into it.
void sweepFolderOnce(const std::filesystem::path& folder) {
    std::error_code ec;
    std::string key = std::filesystem::absolute(folder, ec).lexically_normal().string();
    if (ec) {
        key = folder.string();
    }
    std::lock_guard<std::mutex> lock(sweptFoldersMutex);
    if (sweptFolders.count(key) != 0) {
        return;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return; // swept once the folder can be opened
    }
    ::close(dir);
    removeStaleTemporaryFiles(folder);
    sweptFolders.insert(std::move(key));
}

bool fail(std::string& error, int code) {
    error = systemErrorText(code);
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
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return 0;
    }
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return 0;
    }
    const pid_t self = ::getpid();
    size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t owner = temporaryFileOwner(entry->d_name);
        if (owner == 0 || owner == self) {
            continue;
        }
        struct stat info {};
        if (::fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (::kill(owner, 0) == 0 || errno != ESRCH) {
            continue; // still running, or not ours to judge
        }
        if (::unlinkat(dir, entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}

bool writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error) {
    const std::filesystem::path folder = folderOf(target);
    sweepFolderOnce(folder);

    const std::string pidText = std::to_string(::getpid());
    std::string temporary;
    int fd = -1;
    for (int attempt = 1;; ++attempt) {
        temporary = target.string() + ".tmp." + pidText + "." + std::to_string(++temporaryCounter);
        int code = hookResult(AtomicWriteStep::create, temporary);
        if (code == 0) {
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            code = fd < 0 ? errno : 0;
        }
        if (code == 0) {
            break;
        }
        if (code == EEXIST && attempt < kAtomicWriteMaxAttempts) {
            continue;
        }
        return fail(error, code);
    }

    int code = 0;
    if (!writeAll(fd, temporary, bytes, code)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(error, code);
    }
    code = hookResult(AtomicWriteStep::flush, temporary);
    if (code == 0 && ::fsync(fd) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(error, code);
    }
    code = hookResult(AtomicWriteStep::close, temporary);
    // The descriptor is gone after close whatever it reports, so it is never closed twice.
    if (::close(fd) != 0 && code == 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
        return fail(error, code);
    }
    code = hookResult(AtomicWriteStep::move, temporary);
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
        return fail(error, code);
    }
    // The rename reaches the disk only with its folder.
    code = hookResult(AtomicWriteStep::folderFlush, temporary);
    if (code == 0) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        return fail(error, code);
    }
    error.clear();
    return true;
}

} // namespace kavel
