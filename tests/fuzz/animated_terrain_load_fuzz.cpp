// fuzz-link: kavel_writers
// The animated terrain of a level: its .3DI and .3DX pair read into tile sections, whose animated
// pieces loadAnimatedTerrain completes from the name tables of the GAF files they name. The input
// has the layout of level_input.h (its header is not read): the first .3DI file and the .3DX
// beside it, and the GAF files by the paths the pieces resolve to. A load that fails leaves the
// sections as they were; one that succeeds marks every animation piece animated and no bitmap piece.

#include "fuzz/level_input.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/native_tiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// What a failed load must leave alone.
std::string digest(const kavel::NativeTileSections& sections) {
    std::string text;
    for (const kavel::NativeTileSource& source : sections.sources) {
        text += source.resolvedPath + '\n' + std::to_string(source.animationNumber) + '\n';
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::fuzzlevel::Input input = kavel::fuzzlevel::parseInput(data, size);
    std::string levelPath;
    for (const auto& [name, bytes] : input.files) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".3DI") == 0) {
            levelPath = name.substr(0, name.size() - 4) + ".3DG";
            break;
        }
    }
    const auto found = input.files.find(levelPath.substr(0, levelPath.size() > 4 ? levelPath.size() - 4 : 0) + ".3DX");
    if (levelPath.empty() || found == input.files.end()) {
        return 0;
    }
    kavel::NativeTileSections sections;
    std::string error;
    if (!kavel::loadNativeTiles(input.files.at(levelPath.substr(0, levelPath.size() - 4) + ".3DI"), found->second,
                                sections, error)) {
        return 0;
    }
    const kavel::ContentFileReader reader = [&input](const std::string& path, std::vector<uint8_t>& out) {
        const auto file = input.files.find(path);
        if (file == input.files.end()) {
            return false;
        }
        out = file->second;
        return true;
    };
    const std::string before = digest(sections);
    if (!kavel::loadAnimatedTerrain(sections, levelPath, reader, error)) {
        if (error.empty() || digest(sections) != before) {
            __builtin_trap();
        }
        return 0;
    }
    for (const kavel::NativeTileSource& source : sections.sources) {
        const bool animated = (source.flags & kavel::kNativeFlagAnimated) != 0;
        if ((source.sourceKind == kavel::kNativeSourceAnim && !animated) ||
            (source.sourceKind == kavel::kNativeSourceBitmap && animated)) {
            __builtin_trap();
        }
    }
    return 0;
}
