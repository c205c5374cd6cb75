#pragma once

// The Indeo Video 5 decoder of libavcodec behind the bridge's decoder interface. One decoder
// context per thread, kept while the frame size stays the same and recreated after any error.

#include "import/intro/indeo5_bridge.h"

namespace kavel {

constexpr uint32_t kIndeo5IntraStartByte = 0x1F;
// Bytes the library may read past a frame's end; they are zero.
constexpr size_t kIndeo5InputPadding = 64;
// Larger frames are refused before they reach the library.
constexpr size_t kIndeo5MaxFrameBytes = 16u * 1024 * 1024;

bool decodeIndeo5WithLibavcodec(std::span<const uint8_t> frame, uint32_t width, uint32_t height,
                                Indeo5Picture& picture, std::string& error);

} // namespace kavel
