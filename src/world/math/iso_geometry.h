#pragma once

// Measures of the 2:1 view: the anisotropic ground distance, the entry of a segment into a circle of
// that metric, the velocities and steps of the 24 directions, and the oscillation of hovering bodies.

#include "content/content_model.h"
#include "world/math/vec2.h"

#include <cstdint>
#include <optional>

namespace kavel {

// dy² × 2.5 + dx² × 0.625 of two level points, in single precision.
float isoDistanceSquared(ContentPosition a, ContentPosition b);
// The same of a difference, in double precision.
double isoLengthSquared(double dx, double dy);
// The fraction t of from–to where the segment enters the circle, in 0..1; 0 when it starts inside
// moving inward; nothing when it starts inside moving outward, misses, or a value is not finite.
std::optional<float> segmentCircleEntry(ContentPosition from, ContentPosition to, ContentPosition centre,
                                        float radius);

// speed rotated by −15° per step of d and projected to world pixels; (0, 0) for d outside 0..23 or a
// non-finite speed.
Vec2 directionVelocity(int32_t d, float speed);
// speed × the 24-step table on the ellipse of half axes 0.1264911 and 0.0632456; (0, 0) as above.
Vec2 isoDirectionStep(int32_t d, float speed);

// A level point in the navigation graph's space, u = (y / 32 + x / 64) × 16√5 and
// v = (y / 32 − x / 64) × 16√5, computed in double and rounded to float.
Vec2 toNavSpace(ContentPosition p);
// The level point of a navigation-space point: the inverse, in double, rounded to float.
ContentPosition toLevelSpace(Vec2 n);

// trunc(sin(time / pulsation) × amplitude × 10) (time × 0.01 for a pulsation of 0); 0 for any negative
// or non-finite argument. The altitude is its absolute value, the offset keeps the sign.
float oscillationAltitude(float amplitude, float time, float pulsation);
float oscillationOffset(float amplitude, float time, float pulsation);

} // namespace kavel
