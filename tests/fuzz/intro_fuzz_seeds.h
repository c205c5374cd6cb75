#pragma once

// The third-party Indeo 5 frames the intro's seeds start from, read in place. Without the folder
// the seeds made from them are left out with one line, or fail where KAVEL_REQUIRE_TESTDATA asks
// for the folder. The seeds that read them are registered apart (Registration's thirdPartyData),
// so that the seeds program can write them alone and report them as skipped.

#include "fuzz/seeds.h"
#include "import/intro/testdata_folder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kavel::fuzzseeds {

inline std::optional<std::vector<uint8_t>> realIv50Frame(Sink& sink, const char* name) {
    if (const std::string missing = testdata::iv50FolderMissing(); !missing.empty()) {
        static bool told = false;
        if (testdata::testdataRequired()) {
            sink.fail(missing);
            return std::nullopt;
        }
        sink.leftOut = true;
        if (!told) {
            std::printf("seeds from third-party frames left out: %s\n", missing.c_str());
            told = true;
        }
        return std::nullopt;
    }
    const std::filesystem::path path = testdata::iv50Folder() / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        sink.fail("Indeo 5 test frame missing: " + path.string());
        return std::nullopt;
    }
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace kavel::fuzzseeds
