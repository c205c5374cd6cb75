#pragma once

// The third-party Indeo 5 frames the intro's seeds start from, read in place.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kavel::fuzzseeds {

inline std::vector<uint8_t> realIv50Frame(const char* name) {
    const std::filesystem::path path = std::filesystem::path(KAVEL_IV50_TESTDATA_DIR) / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Indeo 5 test frame missing: %s (set KAVEL_TESTDATA_DIR when configuring)\n",
                     path.string().c_str());
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace kavel::fuzzseeds
