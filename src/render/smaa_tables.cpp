#include "render/smaa_tables.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// Height of the edge line at an end: half a pixel towards the side where the crossing edge lies;
// no slope without a crossing or with crossings on both sides.
float endHeight(int code)
{
    switch (code) {
    case 1:
        return -0.5f;
    case 2:
        return 0.5f;
    default:
        return 0.0f;
    }
}

uint8_t toByte(float value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

SmaaCoverage smaaAreaCoverage(int e1, int e2, int d1, int d2)
{
    // Each end's line runs from its crossing (height +-0.5) to the middle of the edge (height 0);
    // two opposite crossings join into one straight line, two equal ones into a U.
    const float length = static_cast<float>(d1 + d2 + 1);
    const float middle = length * 0.5f;
    const float startHeight = endHeight(e1);
    const float endHeightValue = endHeight(e2);
    const auto x0 = static_cast<float>(d1);
    const float x1 = x0 + 1.0f;
    float ownSide = 0.0f;
    float otherSide = 0.0f;
    const auto add = [&](float integral) {
        if (integral > 0.0f)
            otherSide += integral;
        else
            ownSide -= integral;
    };
    // Left half: h(x) = startHeight * (1 - x / middle).
    if (x0 < middle) {
        const float b = std::min(x1, middle);
        add(startHeight * ((b - x0) - (b * b - x0 * x0) / (2.0f * middle)));
    }
    // Right half: h(x) = endHeight * (x / middle - 1).
    if (x1 > middle) {
        const float a = std::max(x0, middle);
        add(endHeightValue * ((x1 * x1 - a * a) / (2.0f * middle) - (x1 - a)));
    }
    return {ownSide, otherSide};
}

const std::vector<uint8_t>& smaaAreaTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> bytes(static_cast<size_t>(kSmaaAreaWidth) * kSmaaAreaHeight * 2, 0);
        for (int e1 = 0; e1 < 4; ++e1) {
            for (int e2 = 0; e2 < 4; ++e2) {
                for (int d1 = 0; d1 <= kSmaaMaxDistance; ++d1) {
                    for (int d2 = 0; d2 <= kSmaaMaxDistance; ++d2) {
                        const SmaaCoverage area = smaaAreaCoverage(e1, e2, d1, d2);
                        const size_t x = static_cast<size_t>(e1 * kSmaaAreaBlock + d1);
                        const size_t y = static_cast<size_t>(e2 * kSmaaAreaBlock + d2);
                        const size_t at = (y * kSmaaAreaWidth + x) * 2;
                        bytes[at] = toByte(area.ownSide);
                        bytes[at + 1] = toByte(area.otherSide);
                    }
                }
            }
        }
        return bytes;
    }();
    return table;
}

const std::vector<uint8_t>& smaaSearchTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> bytes(static_cast<size_t>(kSmaaSearchWidth) * kSmaaSearchHeight, 0);
        for (int column = 0; column < kSmaaSearchWidth; ++column) {
            // The fetch gives 0.75 * near + 0.25 * far; the far pixel counts only after the near one.
            const float value = static_cast<float>(column) / static_cast<float>(kSmaaSearchWidth - 1);
            const bool near = value > 0.5f;
            const bool far = value - (near ? 0.75f : 0.0f) > 0.125f;
            const int count = near ? (far ? 2 : 1) : 0;
            bytes[static_cast<size_t>(column)] = static_cast<uint8_t>((count * 255 + 1) / 2);
        }
        return bytes;
    }();
    return table;
}

} // namespace kavel
