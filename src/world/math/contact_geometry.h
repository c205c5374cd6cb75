#pragma once

// Geometry of contacts in navigation space: circles against axis-parallel segments, lines, boxes and
// other circles, segments entering circles, the choice between two contacts, and the bounce off a
// surface. Everything is single precision unless a function says otherwise.

#include "world/math/vec2.h"

#include <optional>

namespace kavel {

// The point of the axis-parallel segment a–b nearest the centre when the circle touches it, ends
// included; nothing for a segment that is not axis-parallel.
std::optional<Vec2> circleAxisSegmentContact(Vec2 centre, float radius, Vec2 a, Vec2 b);
// Where a circle moving from `from` to `to` meets the line through the axis-parallel a–b: the point
// on the line level with the centre when the centre is one radius short of the line. The path must
// span the line with a margin of the radius on both ends; the segment's extent is not checked.
std::optional<Vec2> circleLineCrossing(Vec2 from, Vec2 to, float radius, Vec2 a, Vec2 b);
// d = |C − Q| − 2; nothing when d > r + s, else Q + ((d − s) / d)·(C − Q); Q itself when d ≤ 0.
std::optional<Vec2> circleCircleContact(Vec2 destination, float radius, Vec2 centre, float size);
// The first point where P–Q enters the circle of radius s around C; P when P = Q lies inside, and
// P when the projection of C on the path falls on P inside the circle. Without `exact` a non-finite
// point gives Q; with it, nothing.
std::optional<Vec2> segmentCircleEntryPoint(Vec2 from, Vec2 to, Vec2 centre, float size, bool exact);
// Where P–Q crosses the axis-parallel a–b, ends included; nothing for a parallel path.
std::optional<Vec2> segmentAxisSegmentCrossing(Vec2 from, Vec2 to, Vec2 a, Vec2 b);
// The contact of a circle moving from P to Q with the four edges of the box, nearest to Q.
std::optional<Vec2> sweptCircleBoxContact(Vec2 from, Vec2 to, float radius, Vec2 boxMin, Vec2 boxMax);
// Whether offset b lies farther than offset a; an equal distance is not farther.
bool isFartherContact(Vec2 a, Vec2 b);
// True when either vector has no compass direction, else when their directions are at most 6 apart.
bool isWithinQuarterTurn(Vec2 v1, Vec2 v2);
// The push out of a box for a point P given lo = box min − P and hi = box max − P: toward the nearest
// corner when outside on both axes, ±speed along the one axis it is outside on, else the fallback.
Vec2 boxSurfaceDirection(Vec2 lo, Vec2 hi, Vec2 fallback, float speed);

struct Bounce {
    Vec2 velocity;
    bool fromRest = false; // the body was at rest and was given a start along the surface
};

// The velocity after bouncing off a surface whose direction (into the surface) is S, scaled by the
// elasticity. A body at rest bounces only with allowFromRest. Nothing for non-finite input or S = 0.
std::optional<Bounce> bounceVelocity(Vec2 velocity, Vec2 surface, float speed, float elasticity,
                                     bool allowFromRest);

} // namespace kavel
