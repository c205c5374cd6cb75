#pragma once

// A scratch folder of this process for the import's fuzz targets, which read disc images and
// manifests by path: in memory (/dev/shm) where there is one, removed at exit.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace kavel::fuzzimport {

inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path* const dir = [] {
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
        auto* path = new std::filesystem::path(base / ("kavel-import-fuzz-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchDir(), ignored);
        });
        return path;
    }();
    return *dir;
}

inline void writeInput(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::abort();
    }
}

// An empty folder under the scratch folder.
inline std::filesystem::path freshFolder(const char* name) {
    const std::filesystem::path folder = scratchDir() / name;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace kavel::fuzzimport
