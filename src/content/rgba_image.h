#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kavel {

// A decoded picture: 4 bytes a pixel (R, G, B, A), rows from the top row down.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes
};

// A 5-bit colour channel of the 15-bit pictures widened to 8 bits: c * 255 / 31.
inline constexpr std::array<uint32_t, 32> kFiveBitTo8 = [] {
    std::array<uint32_t, 32> table{};
    for (uint32_t c = 0; c < 32; ++c) {
        table[c] = c * 255 / 31;
    }
    return table;
}();

} // namespace kavel
