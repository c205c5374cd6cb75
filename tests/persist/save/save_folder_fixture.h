#pragma once

// A fresh real folder (no link on its path) for the save-folder tests, removed afterwards.

#include "persist/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace kavel {

struct TempFolder {
    std::filesystem::path root;

    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavel-save-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp";
            return;
        }
        root = std::filesystem::canonical(pattern);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The entry names of a folder, sorted.
inline std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A pid that no process has any more: a child that has exited and been reaped.
inline pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// While it lives every flock fails as on a file system without the locks, also in children forked
// meanwhile.
struct NoFileLocks {
    NoFileLocks() {
        fileLockTestHook = [](int) { return ENOLCK; };
    }
    ~NoFileLocks() { fileLockTestHook = nullptr; }
    NoFileLocks(const NoFileLocks&) = delete;
    NoFileLocks& operator=(const NoFileLocks&) = delete;
};

} // namespace kavel
