#pragma once

// The input layout of the content fuzz targets: the shared THING class file, then, after a 0x1E
// byte, the path file, then after another 0x1E the object file. Missing parts are minimal valid
// files; every other class file is the version line alone.

#include "content/content_loading.h"
#include "world/content_readings/classification.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavel::fuzzcontent {

inline constexpr uint8_t kPartSeparator = 0x1E;
inline constexpr const char* kLevelPath = "F/L.3DG";

using Files = std::map<std::string, std::vector<uint8_t>>;

inline Files filesFromInput(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == kPartSeparator && parts.size() < 3) {
            parts.emplace_back();
        } else {
            parts.back().push_back(data[i]);
        }
    }
    const auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    Files files;
    for (const std::string_view category : kClassCategories) {
        files["COMMON/" + std::string(category) + ".3DC"] = text("1.3\n");
    }
    files["COMMON/THING.3DC"] = parts[0];
    files["F/L.3DP"] = parts.size() > 1 ? parts[1] : text("1.3\n");
    files["F/L.3DO"] =
        parts.size() > 2 ? parts[2] : text("1.3\nlevel-name = x\n3dg-filename = L.3DG\nobject-count = 0\n");
    return files;
}

inline ContentFileReader readerOver(const Files& files) {
    return [&files](const std::string& path, std::vector<uint8_t>& out) {
        const auto found = files.find(path);
        if (found == files.end()) {
            return false;
        }
        out = found->second;
        return true;
    };
}

} // namespace kavel::fuzzcontent
