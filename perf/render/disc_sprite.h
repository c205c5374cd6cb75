#pragma once

// A 32x32 RGBA sprite of one colour: a disc of the given alpha on a transparent square.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavel::bench {

inline constexpr int kDiscSize = 32;

inline std::vector<uint8_t> discSprite(const std::array<uint8_t, 3>& colour, uint8_t alpha)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kDiscSize * kDiscSize * 4));
    for (int y = 0; y < kDiscSize; ++y) {
        for (int x = 0; x < kDiscSize; ++x) {
            const float dx = static_cast<float>(x) - 15.5f;
            const float dy = static_cast<float>(y) - 15.5f;
            uint8_t* p = &pixels[static_cast<size_t>((y * kDiscSize + x) * 4)];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = dx * dx + dy * dy <= 15.5f * 15.5f ? alpha : 0;
        }
    }
    return pixels;
}

} // namespace kavel::bench
