#pragma once

// Completes the animated pieces of the native tile sections from the name tables of their GAF files.

#include "content/content_file_reader.h"
#include "world/content_readings/native_tiles.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kavel {

inline constexpr size_t kAnimationGroupBytes = 8;
inline constexpr size_t kAnimationNameRecordBytes = 12;

// Animation name to number, from the "ANM_" groups of a GAF file's name table (first number wins).
using AnimationNames = std::map<std::string, uint32_t>;

// Adds the file's names to `names`; false when the file or its table is malformed.
bool readAnimationNames(const std::vector<uint8_t>& bytes, AnimationNames& names);
// The game-data path of a terrain resource named by a level's .3DX.
std::string resolveTerrainPath(const std::string& resource, const std::string& levelPath);

// On failure writes the message, returns false and leaves the sections unchanged.
bool loadAnimatedTerrain(NativeTileSections& sections, const std::string& levelPath, const ContentFileReader& reader,
                         std::string& error);

} // namespace kavel
