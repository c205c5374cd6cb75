#pragma once

// The compass of 24 directions, 15 degrees apart (24 means none), and the two frames: world vectors
// in pixels of the 2:1 view and grid-axis vectors in the level's own axes (navigation space).
// Direction d points along (sin 15d°, cos 15d°) in grid axes: 0 is +b, 6 is +a.

#include "world/math/vec2.h"

#include <cstdint>

namespace kavel {

inline constexpr int32_t kDirectionCount = 24;
inline constexpr int32_t kNoCompassDirection = 24;

// d reduced to 0..23 (any value, negative ones included).
int32_t reduceDirection(int32_t d);

// The step of length 0.1 in grid axes of direction d, any value reduced to 0..23.
Vec2 directionVector(int32_t d);
// Direction of a world vector; 24 for a zero or non-finite one. Halfway goes to the higher one.
int32_t directionFromVector(float x, float y);
// Direction of a grid-axis vector; 24 for a zero or non-finite one.
int32_t vectorDirection(Vec2 v);
// The vector as given, without the frame conversion; 24 for a zero or non-finite one.
int32_t nearestDirectionByAngle(float x, float y);

// World vector of a grid-axis vector, and back; exact inverses within single-precision rounding.
Vec2 projectToView(float a, float b);
Vec2 unprojectFromView(float x, float y);

// A 24-step direction of its own for plain vectors: (0, 1) gives 0, (1, 0) gives 6.
int32_t plainVectorDirection(Vec2 v);
// v / |v|, or (0, 0) when v is not finite or not longer than 1e-8.
Vec2 unitVector(Vec2 v);
// Both vectors finite and non-zero, and their plain directions at most 6 steps apart.
bool withinQuarterTurn(Vec2 a, Vec2 b);

} // namespace kavel
