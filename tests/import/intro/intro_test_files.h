#pragma once

// Movie files of the intro tests, written to the test's own temporary folder.

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kavel::introtest {

// The folders this test program made, removed when it ends.
struct TempFolders {
    std::vector<std::filesystem::path> made;
    ~TempFolders() {
        for (const auto& dir : made) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
};
inline TempFolders tempFolders;

// A path named after the running test, in a folder of its own under the temporary folder.
inline std::filesystem::path tempPath(const std::string& name) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kavel-intro-" + std::to_string(getpid()) + "-" + info->test_suite_name() +
                                       "-" + info->name());
    if (std::filesystem::create_directories(dir)) {
        tempFolders.made.push_back(dir);
    }
    return dir / name;
}

inline std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = tempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path.string();
    return path.string();
}

using test::waitUntil;

} // namespace kavel::introtest
