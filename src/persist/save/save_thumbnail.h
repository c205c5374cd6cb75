#pragma once

// The picture stored beside a history save: the logical 640 x 480 part of the drawable, sampled
// down to 224 x 168 and written as an uncompressed 24-bit TGA.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

inline constexpr int kThumbnailWidth = 224;
inline constexpr int kThumbnailHeight = 168;
inline constexpr size_t kThumbnailHeaderBytes = 18;
inline constexpr size_t kThumbnailFileBytes =
    kThumbnailHeaderBytes + size_t{kThumbnailWidth} * size_t{kThumbnailHeight} * 3; // 112,914

// rgb holds drawableWidth x drawableHeight pixels of 3 bytes, bottom row first, rows packed (as
// read back with a pack alignment of 1). Gives a complete thumbnail file, or empty when the
// drawable size is not positive or rgb is too short for it.
std::vector<uint8_t> thumbnailFromDrawable(std::span<const uint8_t> rgb, int drawableWidth, int drawableHeight,
                                           int windowWidth, int windowHeight);

} // namespace kavel
