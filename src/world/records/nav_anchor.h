#pragma once

// Where the navigation graph sees a body: a point of navigation space and the world position it
// was computed from. Bodies hold it as std::optional; empty means not anchored.

#include "ai/navigation/nav_point.h"

namespace kavel {

struct NavAnchor {
    NativeNavPoint point;
    float worldX = 0.0f;
    float worldY = 0.0f;
    bool operator==(const NavAnchor&) const = default;
};

} // namespace kavel
