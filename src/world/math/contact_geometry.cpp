/*
 * Finds where moving circles and paths touch segments, boxes and other circles, and how a body
 * rebounds. Axis-parallel segments are reduced to one coordinate across the line and one along it,
 * so vertical and horizontal cases share their arithmetic. The box sweep builds on the two
 * circle-segment tests and uses the distance comparison to keep one point. An empty optional means
 * no contact, and no function keeps state.
 */
#include "world/math/contact_geometry.h"

#include "world/math/directions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace kavel {

namespace {

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The angle of a vector as the contact rules take it: atan(y / x), plus π when x is negative.
double contactAngle(double x, double y) {
    const double angle = std::atan(y / x);
    return x < 0.0 ? angle + std::numbers::pi : angle;
}

// A path from (s0, w0) to (s1, w1) measured against an axis-parallel line at `line`: s is the
// path's coordinate across the line, w the one along it.
struct AxisPath {
    bool vertical = false;
    float line = 0.0f;
    float s0 = 0.0f;
    float s1 = 0.0f;
    float w0 = 0.0f;
    float w1 = 0.0f;

    // The point at w along the line.
    Vec2 onLine(float w) const { return vertical ? Vec2{line, w} : Vec2{w, line}; }
};

// None when the segment a-b is parallel to neither axis.
std::optional<AxisPath> axisPath(Vec2 from, Vec2 to, Vec2 a, Vec2 b) {
    // Exact comparison: a slightly tilted segment is refused, while a segment of zero length
    // counts as vertical.
    const bool vertical = a.x == b.x;
    if (!vertical && a.y != b.y) {
        return std::nullopt;
    }
    return AxisPath{vertical,
                    vertical ? a.x : a.y,
                    vertical ? from.x : from.y,
                    vertical ? to.x : to.y,
                    vertical ? from.y : from.x,
                    vertical ? to.y : to.x};
}

} // namespace

std::optional<Vec2> circleAxisSegmentContact(Vec2 centre, float radius, Vec2 a, Vec2 b) {
    Vec2 nearest;
    if (a.x == b.x) {
        // The ends are sorted first because std::clamp needs its lower bound not to exceed the
        // upper, and a and b may come in either order.
        nearest = {a.x, std::clamp(centre.y, std::min(a.y, b.y), std::max(a.y, b.y))};
    } else if (a.y == b.y) {
        nearest = {std::clamp(centre.x, std::min(a.x, b.x), std::max(a.x, b.x)), a.y};
    } else {
        return std::nullopt;
    }
    const float dx = centre.x - nearest.x;
    const float dy = centre.y - nearest.y;
    // Touching exactly counts, and the negated form also refuses NaN. Centre (5, 3), radius 3 and
    // segment (0, 0) to (4, 0) give nearest (4, 0) and 1 + 9 > 9, so no contact.
    if (!(dx * dx + dy * dy <= radius * radius)) {
        return std::nullopt;
    }
    return nearest;
}

std::optional<Vec2> circleLineCrossing(Vec2 from, Vec2 to, float radius, Vec2 a, Vec2 b) {
    if (!finite(from) || !finite(to) || !finite(a) || !finite(b) || !std::isfinite(radius)) {
        return std::nullopt;
    }
    const std::optional<AxisPath> path = axisPath(from, to, a, b);
    if (!path) {
        return std::nullopt;
    }
    // The names bind to the fields of AxisPath in declaration order, so reordering that struct
    // would silently swap values.
    const auto [vertical, line, s0, s1, w0, w1] = *path;
    float centreAt = 0.0f;
    // Strict s1 > s0 here and s1 < s0 below keep the divisor of t from being zero. Going from s =
    // 0 to 10 with radius 2 and the line at 5, the centre stops at 3 and t = 0.3.
    if (s1 > s0 && s0 + radius <= line && line <= s1 - radius) {
        centreAt = line - radius;
    } else if (s1 < s0 && s1 + radius <= line && line <= s0 - radius) {
        centreAt = line + radius;
    } else {
        return std::nullopt;
    }
    const float t = (centreAt - s0) / (s1 - s0);
    return path->onLine(w0 + t * (w1 - w0));
}

std::optional<Vec2> circleCircleContact(Vec2 destination, float radius, Vec2 centre, float size) {
    const Vec2 offset{centre.x - destination.x, centre.y - destination.y};
    // The 2 taken off lets circles up to 2 units apart count as touching.
    const float d = std::hypot(offset.x, offset.y) - 2.0f;
    if (!(d <= radius + size)) {
        return std::nullopt;
    }
    // Also keeps the division below away from zero.
    if (d <= 0.0f) {
        return destination;
    }
    // With the centre 12 away and size 4, d = 10 and f = 0.6, so the point lies 7.2 along the
    // offset. When d is less than size, f is negative and the point falls on the far side of the
    // destination from the centre.
    const float f = (d - size) / d;
    return Vec2{destination.x + f * offset.x, destination.y + f * offset.y};
}

std::optional<Vec2> segmentCircleEntryPoint(Vec2 from, Vec2 to, Vec2 centre, float size, bool exact) {
    const Vec2 toCentre{centre.x - from.x, centre.y - from.y};
    const float s2 = size * size;
    if (from == to) {
        if (toCentre.x * toCentre.x + toCentre.y * toCentre.y <= s2) {
            return from;
        }
        return std::nullopt;
    }
    const Vec2 path{to.x - from.x, to.y - from.y};
    // Projects the centre on the path: foot is relative to from, and l is the squared distance
    // between the centre and the path's line.
    const float t = (path.x * toCentre.x + path.y * toCentre.y) / (path.x * path.x + path.y * path.y);
    const Vec2 foot{t * path.x, t * path.y};
    const float ex = foot.x - toCentre.x;
    const float ey = foot.y - toCentre.y;
    const float l = ex * ex + ey * ey;
    if (s2 < l) {
        return std::nullopt;
    }
    const float footLength = foot.x * foot.x + foot.y * foot.y;
    Vec2 point = from;
    if (footLength != 0.0f) {
        // o is half the chord as a fraction of the foot's length, so stepping back by it reaches
        // the circle. From (0, 0) to (10, 0) with centre (6, 3) and size 5: l = 9, o = 4 / 6, and
        // the point is (2, 0).
        const float o = std::sqrt((s2 - l) / footLength);
        point = {from.x + (1.0f - o) * foot.x, from.y + (1.0f - o) * foot.y};
    }
    // A NaN passes the s2 < l test above, so it is caught here.
    if (!finite(point)) {
        if (exact) {
            return std::nullopt;
        }
        return to;
    }
    return point;
}

std::optional<Vec2> segmentAxisSegmentCrossing(Vec2 from, Vec2 to, Vec2 a, Vec2 b) {
    const std::optional<AxisPath> path = axisPath(from, to, a, b);
    if (!path) {
        return std::nullopt;
    }
    const auto [vertical, line, s0, s1, w0, w1] = *path;
    // A path parallel to the line is dropped even when it lies on it, which also keeps the next
    // division away from zero.
    if (s0 == s1 || line < std::min(s0, s1) || line > std::max(s0, s1)) {
        return std::nullopt;
    }
    const float t = (line - s0) / (s1 - s0);
    const float w = w0 + t * (w1 - w0);
    const float lo = vertical ? std::min(a.y, b.y) : std::min(a.x, b.x);
    const float hi = vertical ? std::max(a.y, b.y) : std::max(a.x, b.x);
    if (!(w >= lo && w <= hi)) {
        return std::nullopt;
    }
    return path->onLine(w);
}

std::optional<Vec2> sweptCircleBoxContact(Vec2 from, Vec2 to, float radius, Vec2 boxMin, Vec2 boxMax) {
    // The corners run around the box, so each neighbouring pair, with the last joined to the
    // first, is an axis-parallel edge.
    const Vec2 corners[4] = {{boxMin.x, boxMin.y}, {boxMax.x, boxMin.y}, {boxMax.x, boxMax.y}, {boxMin.x, boxMax.y}};
    std::optional<Vec2> kept;
    for (int k = 0; k < 4; ++k) {
        const Vec2 a = corners[k];
        const Vec2 b = corners[(k + 1) % 4];
        std::optional<Vec2> candidate = circleAxisSegmentContact(to, radius, a, b);
        if (!candidate) {
            // The crossing is tried only when the circle at its destination does not touch this
            // edge.
            candidate = circleLineCrossing(from, to, radius, a, b);
        }
        if (!candidate) {
            continue;
        }
        // On equal distance the later edge replaces the kept one.
        if (!kept || !isFartherContact({kept->x - to.x, kept->y - to.y},
                                       {candidate->x - to.x, candidate->y - to.y})) {
            kept = candidate;
        }
    }
    return kept;
}

bool isFartherContact(Vec2 a, Vec2 b) {
    const float ax = std::fabs(a.x);
    const float ay = std::fabs(a.y);
    const float bx = std::fabs(b.x);
    const float by = std::fabs(b.y);
    if (ax >= bx && ay >= by) {
        return false;
    }
    if (ax < bx && ay < by) {
        return true;
    }
    // Only mixed cases get here, such as (3, 1) against (2, 3), where 13 > 10 makes b farther.
    // Double keeps the squares of large floats from overflowing.
    const double a2 = static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y;
    const double b2 = static_cast<double>(b.x) * b.x + static_cast<double>(b.y) * b.y;
    return b2 > a2;
}

bool isWithinQuarterTurn(Vec2 v1, Vec2 v2) {
    const int32_t d1 = vectorDirection(v1);
    const int32_t d2 = vectorDirection(v2);
    // The opposite answer to withinQuarterTurn, which returns false for a zero vector; the two are
    // not interchangeable.
    if (d1 == kNoCompassDirection || d2 == kNoCompassDirection) {
        return true;
    }
    const int32_t d = std::abs(d1 - d2);
    // The shorter way round the circle: directions 1 and 22 differ by 21 but lie 3 apart.
    return std::min(d, kDirectionCount - d) <= 6;
}

Vec2 boxSurfaceDirection(Vec2 lo, Vec2 hi, Vec2 fallback, float speed) {
    // A point exactly on an edge counts as inside on that axis.
    const bool outsideX = lo.x > 0.0f || hi.x < 0.0f;
    const bool outsideY = lo.y > 0.0f || hi.y < 0.0f;
    if (outsideX && outsideY) {
        return {lo.x > 0.0f ? lo.x : hi.x, lo.y > 0.0f ? lo.y : hi.y};
    }
    if (outsideX) {
        return {lo.x > 0.0f ? speed : -speed, 0.0f};
    }
    if (outsideY) {
        return {0.0f, lo.y > 0.0f ? speed : -speed};
    }
    return fallback;
}

std::optional<Bounce> bounceVelocity(Vec2 velocity, Vec2 surface, float speed, float elasticity,
                                     bool allowFromRest) {
    if (!finite(velocity) || !finite(surface) || !std::isfinite(speed) || !std::isfinite(elasticity) ||
        (surface.x == 0.0f && surface.y == 0.0f)) {
        return std::nullopt;
    }
    const double sx = surface.x;
    const double sy = surface.y;
    const double surfaceAngle = contactAngle(sx, sy);
    Bounce bounce;
    double vx = velocity.x;
    double vy = velocity.y;
    if (vx == 0.0 && vy == 0.0) {
        if (!allowFromRest) {
            return std::nullopt;
        }
        // Starts the body at a tenth of speed against the surface direction: surface (2, 0) and
        // speed 5 give (-0.5, 0), which the reflection below turns into (-1.5, 0) times the
        // elasticity.
        const double scale = -0.1 / std::hypot(sx, sy) * static_cast<double>(speed);
        vx = sx * scale;
        vy = sy * scale;
        bounce.fromRest = true;
    }
    double along = 0.0;
    // The velocity can still be zero here when speed is 0, and contactAngle would then divide 0 by
    // 0.
    if (vx != 0.0 || vy != 0.0) {
        along = std::hypot(vx, vy) * std::cos(surfaceAngle - contactAngle(vx, vy));
    }
    if (along != 0.0 && std::isfinite(along)) {
        const double e = elasticity;
        // The absolute value makes the push go against the surface direction even for a body
        // already leaving: with surface (1, 0) and elasticity 1, vx = 3 becomes -3 and vx = -3
        // becomes -9.
        bounce.velocity = {static_cast<float>((vx - 2.0 * std::fabs(along) * std::cos(surfaceAngle)) * e),
                           static_cast<float>((vy - 2.0 * std::fabs(along) * std::sin(surfaceAngle)) * e)};
    } else {
        // With no usable normal part, the body gets a fixed step of length 0.2 away from the
        // surface, without elasticity.
        const Vec2 away = directionVector(vectorDirection(surface));
        bounce.velocity = {away.x * -2.0f, away.y * -2.0f};
    }
    return bounce;
}

} // namespace kavel
