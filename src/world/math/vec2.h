#pragma once

// A single-precision 2-vector: world pixels, grid axes or navigation space, as the caller says.

namespace kavel {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const Vec2&) const = default;
};

} // namespace kavel
