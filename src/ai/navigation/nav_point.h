#pragma once

// Points and boxes of navigation space, the ground plane in which the graph, routes and the AI
// measure: u = (y/32 + x/64) × 16√5, v = (y/32 − x/64) × 16√5 of a point in level pixels.

#include <cstdint>

namespace kavel {

// "None" for an object index or endpoint slot of the graph.
inline constexpr uint32_t kNavNoEndpoint = 0xFFFFFFFFu;
inline constexpr uint64_t kNavNoObject = ~uint64_t{0};

// A navigation point and the graph probe registered for it (kNavNoObject when none).
// As a clearance, u and v hold the half extents of a body and object is unused.
struct NativeNavPoint {
    float u = 0.0f;
    float v = 0.0f;
    uint64_t object = kNavNoObject;
    bool operator==(const NativeNavPoint&) const = default;
};

// An axis-aligned box of navigation space: an object of the graph or an obstacle found by a query.
struct NativeNavObstacle {
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 0.0f;
    float vMax = 0.0f;
};

} // namespace kavel
