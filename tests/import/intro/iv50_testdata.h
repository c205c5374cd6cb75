#pragma once

// The third-party Indeo 5 frames, read in place from the shared test-data folder.

#include "import/intro/testdata_folder.h"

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

// Opens a test that reads the frames: without the folder it skips with the line naming it, or
// fails where KAVEL_REQUIRE_TESTDATA asks for the folder.
#define KAVEL_NEEDS_IV50_TESTDATA()                                                                 \
    if (const std::string kavelMissing = ::kavel::testdata::iv50FolderMissing(); !kavelMissing.empty()) { \
        if (::kavel::testdata::testdataRequired()) {                                                \
            FAIL() << kavelMissing;                                                                 \
        }                                                                                           \
        GTEST_SKIP() << kavelMissing;                                                               \
    }

// The frame's bytes; a missing file fails the calling test with the path it looked at.
inline std::vector<uint8_t> iv50Frame(const char* name) {
    const std::filesystem::path dir = iv50Folder();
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
