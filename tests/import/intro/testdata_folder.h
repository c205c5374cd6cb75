#pragma once

// The third-party Indeo 5 frames are read in place from a folder beside the clone, which a clone
// alone does not have: there the tests, seeds and benchmarks that need them leave them out with
// one line. CI sets KAVEL_REQUIRE_TESTDATA, and the absence fails there instead.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace kavel::testdata {

inline std::filesystem::path iv50Folder() {
    return KAVEL_IV50_TESTDATA_DIR;
}

// True when KAVEL_REQUIRE_TESTDATA is set to anything but "" or "0".
inline bool testdataRequired() {
    const char* value = std::getenv("KAVEL_REQUIRE_TESTDATA");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// Empty when the folder is there; otherwise the line that says which folder is missing.
inline std::string iv50FolderMissing() {
    std::error_code ec;
    if (std::filesystem::is_directory(iv50Folder(), ec)) {
        return {};
    }
    return "third-party test data folder missing: " + iv50Folder().string() +
           " (configure with -DKAVEL_TESTDATA_DIR=<folder> to point at another)";
}

} // namespace kavel::testdata
