#pragma once

// The third-party Indeo 5 frames, read in place from the shared test-data folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
}

namespace kavel::testdata {

inline const char* kBlueFrame = "intra-320x240-indeo5.iv50";
inline const char* kBlackFrame = "intra-240x180-educ.iv50";

// The frame's bytes; a missing folder or file fails the calling test with the path it looked at.
inline std::vector<uint8_t> iv50Frame(const char* name) {
    const std::filesystem::path dir = KAVEL_IV50_TESTDATA_DIR;
    if (!std::filesystem::is_directory(dir)) {
        ADD_FAILURE() << "Indeo 5 test data folder missing: " << dir.string()
                      << " (set KAVEL_TESTDATA_DIR when configuring)";
        return {};
    }
    std::ifstream in(dir / name, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "Indeo 5 test frame missing: " << (dir / name).string();
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string md5Hex(const std::vector<uint8_t>& bytes) {
    uint8_t digest[16];
    av_md5_sum(digest, bytes.data(), bytes.size());
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

} // namespace kavel::testdata
