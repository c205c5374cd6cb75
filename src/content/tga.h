#pragma once

// TGA pictures: uncompressed (type 2) and run-length encoded (type 10) true colour at 16, 24 or
// 32 bits a pixel.

#include "content/rgba_image.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavel {

inline constexpr size_t kTgaHeaderBytes = 18;
inline constexpr uint8_t kTgaTypeTrueColour = 2;
inline constexpr uint8_t kTgaTypeRleTrueColour = 10;
inline constexpr uint32_t kTgaMaxDimension = 8192;
inline constexpr uint8_t kTgaDescriptorTopDown = 0x20;
inline constexpr size_t kTgaMaxPacketPixels = 128;

// Replaces out with the whole picture on success; returns false on any malformed input and
// leaves out as it was.
bool decodeTga(std::span<const uint8_t> bytes, RgbaImage& out);

} // namespace kavel
