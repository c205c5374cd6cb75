#pragma once

// Where the build writes the sample world. Needs no library: decoder, import and program tests
// use it as well as the tests that load its levels (sample_level_loading.h).

#include <cstdlib>
#include <filesystem>

namespace kavel::sample_levels {

// sample-world under KAVEL_BINARY_DIR (the build folder), or under the working folder without it.
// Absolute, as the programs some tests start run in folders of their own.
inline std::filesystem::path sampleWorldDir() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return (binary != nullptr ? std::filesystem::absolute(binary) : std::filesystem::current_path()) / "sample-world";
}

// The extracted form, every file loose.
inline std::filesystem::path sampleWorldTree() {
    return sampleWorldDir() / "tree";
}

} // namespace kavel::sample_levels
