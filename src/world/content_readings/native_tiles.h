#pragma once

// The level's terrain pieces as the renderer draws them: the distinct pieces named by the .3DX and,
// per grid point, the piece placed in each of four drawing slots.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

inline constexpr int64_t kNativeTileMaxCount = 32767;
inline constexpr size_t kNativeTileSlots = 4;
inline constexpr int32_t kNativeFlagAnimated = 1;

enum NativeSourceKind : int32_t {
    kNativeSourceNone = 0,
    kNativeSourceAnim = 1,
    kNativeSourceBitmap = 2,
    kNativeSourceObject = 3,
};

struct NativeTileSource {
    int32_t sourceKind = kNativeSourceNone;
    int32_t terrainKind = 0;
    int32_t flags = 0;
    std::string resource;
    std::string animation;
    std::string resolvedPath;
    uint32_t animationNumber = 0;

    NativeTileSource() = default;
    NativeTileSource(const NativeTileSource&) = delete;
    NativeTileSource& operator=(const NativeTileSource&) = delete;
    NativeTileSource(NativeTileSource&&) = default;
    NativeTileSource& operator=(NativeTileSource&&) = default;
};

struct NativeTileSections {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<NativeTileSource> sources; // entry 0 is the empty source
    std::vector<uint64_t> cells;           // four u16 source indices per grid point, slot s in bits 16s..16s+15

    NativeTileSections() = default;
    // A world copy takes the sections with it; each source is rebuilt field by field.
    NativeTileSections(const NativeTileSections& other);
    NativeTileSections& operator=(const NativeTileSections& other);
    NativeTileSections(NativeTileSections&&) = default;
    NativeTileSections& operator=(NativeTileSections&&) = default;

    // 0 for a point outside the grid or a slot above 3.
    uint16_t sourceAt(int32_t column, int32_t row, size_t slot) const;
    // Null for source 0 and for an index beyond the list.
    const NativeTileSource* source(uint16_t index) const;
};

// The drawing slot (0..3) of a terrain kind.
size_t nativeSlotForKind(int32_t terrainKind);
// 1 "anim", 2 "bitmap", 3 "object": the folder two levels above the file; 0 otherwise.
int32_t sourceKindFromPath(std::string_view name);

// Replaces `out` and clears `error` on success; on failure writes the message and leaves `out` alone.
bool loadNativeTiles(std::span<const uint8_t> placements, std::span<const uint8_t> text, NativeTileSections& out,
                     std::string& error);

} // namespace kavel
