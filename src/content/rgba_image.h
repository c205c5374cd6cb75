#pragma once

#include <cstdint>
#include <vector>

namespace kavel {

// A decoded picture: 4 bytes a pixel (R, G, B, A), rows from the top row down.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes
};

} // namespace kavel
