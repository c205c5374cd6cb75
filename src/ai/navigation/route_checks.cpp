/*
 * Finds boxed objects in the way of a move and builds routes around them. firstObstacleOnSegment()
 * walks the graph's ordered lists of endpoints, either around a point or along a segment. A route
 * starts as one straight leg from makeNativeRoute(); validateRoute(), called repeatedly, moves
 * each leg on by one segment or replaces it with legs through the corners from
 * routeDetourCorners(), and settleRoute() then reduces the finished legs to the cheapest. The
 * route functions reach obstacles only through a query callback, and the legs of a route share its
 * list of reserved points.
 */
#include "ai/navigation/route_checks.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kavel {

namespace {

// Probes mark query points in the graph and are no obstacles. An empty filter accepts every owner;
// a given one is asked last, for live objects that are not probes.
bool isCandidate(const NativeNavGraph& graph, uint64_t object, const NativeNavOwnerFilter& ownerFilter) {
    if (object >= graph.objects.size()) {
        return false;
    }
    const NativeNavGraphObject& o = graph.objects[object];
    return o.live && !o.probe && (!ownerFilter || ownerFilter(o.owner));
}

NativeNavObstacle boxOf(const NativeNavGraphObject& object) {
    return NativeNavObstacle{object.uMin, object.vMin, object.uMax, object.vMax};
}

// The probe endpoint of a point on an axis, when the point's object is a live probe.
uint32_t probeEndpoint(const NativeNavGraph& graph, const NativeNavGraphAxis& axis, const NativeNavPoint& point) {
    // kNavNoEndpoint tells the caller that the point has no place in the list, so the walk must
    // start from one of the list's ends.
    if (point.object >= graph.objects.size()) {
        return kNavNoEndpoint;
    }
    const NativeNavGraphObject& o = graph.objects[point.object];
    if (!o.live || !o.probe) {
        return kNavNoEndpoint;
    }
    return axis.findEndpoint(point.object, 0);
}

// Walks only the u axis, downward first and then upward, and checks v in the overlap test. The
// answer is the first overlap met in that order, not necessarily the nearest.
std::optional<NativeNavObstacle> findOverlapping(const NativeNavGraph& graph, const NativeNavPoint& from, float rx, float ry,
                                            const NativeNavOwnerFilter& ownerFilter) {
    const NativeNavGraphAxis& axis = graph.axisU;
    const float low = from.u - rx;
    const float high = from.u + rx;
    auto overlapping = [&](uint32_t e) {
        const uint64_t object = NativeNavGraphAxis::keyObject(axis.endpoints[e].key);
        if (!isCandidate(graph, object, ownerFilter)) {
            return false;
        }
        const NativeNavGraphObject& o = graph.objects[object];
        // Touching counts as overlap: from.u = 100 with rx = 10 meets a box whose uMin is 110.
        return from.u + rx >= o.uMin && from.u - rx <= o.uMax && from.v + ry >= o.vMin && from.v - ry <= o.vMax;
    };
    // Each walk tests the endpoint where it stops too: a box wider than the window is met there.
    const uint32_t probe = probeEndpoint(graph, axis, from);
    // The probe's own endpoint can open the downward walk, since isCandidate() rejects probes. The
    // upward walk starts one further, so no endpoint is visited by both.
    uint32_t down = probe;
    uint32_t up = probe == kNavNoEndpoint ? kNavNoEndpoint : axis.endpoints[probe].upper;
    // Looks for the first endpoint at or below from.u. For a point without an object, endpoints
    // exactly at from.u are passed over and left to the upward walk, which starts with them.
    if (probe == kNavNoEndpoint) {
        down = axis.highest;
        while (down != kNavNoEndpoint &&
               (axis.endpoints[down].coordinate > from.u ||
                (from.object == kNavNoObject && axis.endpoints[down].coordinate == from.u))) {
            down = axis.endpoints[down].lower;
        }
    }
    for (uint32_t e = down; e != kNavNoEndpoint; e = axis.endpoints[e].lower) {
        if (overlapping(e)) {
            return boxOf(graph.objects[NativeNavGraphAxis::keyObject(axis.endpoints[e].key)]);
        }
        if (axis.endpoints[e].coordinate < low) {
            break;
        }
    }
    // With a probe, up was set above. Otherwise this walk starts at the lowest endpoint that is
    // not below from.u.
    if (probe == kNavNoEndpoint) {
        up = axis.lowest;
        while (up != kNavNoEndpoint && axis.endpoints[up].coordinate < from.u) {
            up = axis.endpoints[up].upper;
        }
    }
    for (uint32_t e = up; e != kNavNoEndpoint; e = axis.endpoints[e].upper) {
        if (overlapping(e)) {
            return boxOf(graph.objects[NativeNavGraphAxis::keyObject(axis.endpoints[e].key)]);
        }
        if (axis.endpoints[e].coordinate > high) {
            break;
        }
    }
    return std::nullopt;
}

// The default object value means no hit. u and v give the point where the segment meets the
// endpoint's coordinate, used to compare the hits of two sweeps.
struct SweepHit {
    uint64_t object = kNavNoObject;
    float u = 0.0f;
    float v = 0.0f;
};

// One sweep along the u axis (vAxis false) or the v axis; a is the swept coordinate, b the other.
SweepHit sweep(const NativeNavGraph& graph, bool vAxis, const NativeNavPoint& from, const NativeNavPoint& to,
               const NativeNavOwnerFilter& ownerFilter, bool roundedSlope) {
    // Swaps the roles of the axes so that one loop serves both directions; b is later computed
    // from a.
    const NativeNavGraphAxis& axis = vAxis ? graph.axisV : graph.axisU;
    const float fromA = vAxis ? from.v : from.u;
    const float fromB = vAxis ? from.u : from.v;
    const float toA = vAxis ? to.v : to.u;
    const float toB = vAxis ? to.u : to.v;
    // The caller must make sure that the segment moves along the swept axis, or this divides by
    // zero. From (0, 0) to (100, 50) the u sweep gets slope 0.5 and intercept 0, so an endpoint at
    // u = 40 is met at v = 20.
    const double slopeD = (static_cast<double>(toB) - fromB) / (static_cast<double>(toA) - fromA);
    double slopeUsed = slopeD;
    // The flag changes nothing but the intercept of the v sweep, which then uses the float slope
    // that the crossings below are computed with.
    if (vAxis && roundedSlope) {
        slopeUsed = static_cast<float>(slopeD);
    }
    const float slope = static_cast<float>(slopeD);
    const float intercept = static_cast<float>(static_cast<double>(toB) - static_cast<double>(toA) * slopeUsed);

    const float s = fromA;
    const float e = toA;
    const bool upward = s < e;
    const float rangeLow = upward ? s : e;
    const float rangeHigh = upward ? e : s;
    // Crossings are checked against the segment's own bounds as well, because rounding in slope *
    // c + intercept can put b just outside them.
    const float boxULow = std::min(from.u, to.u);
    const float boxUHigh = std::max(from.u, to.u);
    const float boxVLow = std::min(from.v, to.v);
    const float boxVHigh = std::max(from.v, to.v);

    // A probe lets the walk start beside the segment's start. Without one it begins at the end of
    // the list that lies behind the start and passes over what comes before it.
    uint32_t endpoint = probeEndpoint(graph, axis, from);
    if (endpoint != kNavNoEndpoint) {
        endpoint = upward ? axis.endpoints[endpoint].upper : axis.endpoints[endpoint].lower;
    } else {
        endpoint = upward ? axis.lowest : axis.highest;
    }
    // Matches findOverlapping(): an endpoint level with a start that has no object counts when
    // going up but not when going down.
    const bool skipStart = !upward && from.object == kNavNoObject;
    for (; endpoint != kNavNoEndpoint;
         endpoint = upward ? axis.endpoints[endpoint].upper : axis.endpoints[endpoint].lower) {
        const NativeNavEndpoint& ep = axis.endpoints[endpoint];
        const float c = ep.coordinate;
        // The list is ordered by coordinate, so nothing beyond the segment's end can follow.
        // Endpoints before its start are merely skipped, since later ones may still count.
        if (upward ? c > e : c < e) {
            break;
        }
        if (c < rangeLow || c > rangeHigh || (skipStart && c == s)) {
            continue;
        }
        const uint64_t object = NativeNavGraphAxis::keyObject(ep.key);
        if (!isCandidate(graph, object, ownerFilter)) {
            continue;
        }
        const float b = slope * c + intercept;
        const float u = vAxis ? b : c;
        const float v = vAxis ? c : b;
        const NativeNavGraphObject& o = graph.objects[object];
        // Both ranges are closed, so grazing a corner is a hit. Endpoints come in the order of
        // travel, so the first hit is the nearest one of this sweep.
        if (u >= boxULow && u <= boxUHigh && v >= boxVLow && v <= boxVHigh && u >= o.uMin && u <= o.uMax &&
            v >= o.vMin && v <= o.vMax) {
            return SweepHit{object, u, v};
        }
    }
    return SweepHit{};
}

// Kept squared, since callers only compare or add up the values. The differences are taken in
// double to limit rounding.
double squaredDistance(const NativeNavPoint& a, float u, float v) {
    const double du = static_cast<double>(u) - a.u;
    const double dv = static_cast<double>(v) - a.v;
    return du * du + dv * dv;
}

double squaredDistance(const NativeNavPoint& a, const NativeNavPoint& b) { return squaredDistance(a, b.u, b.v); }

} // namespace

std::optional<NativeNavObstacle> firstObstacleOnSegment(const NativeNavGraph& graph, const NativeNavPoint& from,
                                                        const NativeNavPoint& to, float rx, float ry, bool pointQuery,
                                                        const NativeNavOwnerFilter& ownerFilter, bool roundedSlope) {
    // rx and ry matter to the point query alone, which in turn ignores to. The sweeps treat the
    // segment as a line without width.
    if (pointQuery) {
        return findOverlapping(graph, from, rx, ry, ownerFilter);
    }
    // A segment of no length has no slope on either axis.
    if (from.u == to.u && from.v == to.v) {
        return std::nullopt;
    }
    SweepHit hitU;
    SweepHit hitV;
    // Each sweep finds crossings only at endpoints of its own axis, so one is not enough. From (0,
    // 0) to (10, 100), a box with u 0..20 and v 40..60 is missed by the u sweep but met by the v
    // sweep at (4, 40). The two conditions also keep sweep() from dividing by zero.
    if (from.u != to.u) {
        hitU = sweep(graph, false, from, to, ownerFilter, roundedSlope);
    }
    if (from.v != to.v) {
        hitV = sweep(graph, true, from, to, ownerFilter, roundedSlope);
    }
    uint64_t hit = kNavNoObject;
    if (hitU.object != kNavNoObject && hitV.object != kNavNoObject) {
        if (hitU.object == hitV.object) {
            hit = hitU.object;
        } else {
            // The hit nearer to the start wins; at equal distance it is the one from the v sweep.
            hit = squaredDistance(from, hitU.u, hitU.v) < squaredDistance(from, hitV.u, hitV.v) ? hitU.object
                                                                                                : hitV.object;
        }
    } else if (hitU.object != kNavNoObject) {
        hit = hitU.object;
    } else {
        hit = hitV.object;
    }
    if (hit == kNavNoObject) {
        return std::nullopt;
    }
    return boxOf(graph.objects[hit]);
}

NativeRoute makeNativeRoute(NativeNavPoint start, NativeNavPoint goal, const NativeNavPoint& clearance,
                            float cornerRange, const NativeNavSnapFunction& snap) {
    // Snapping comes before the points are stored, so that the leg and the reservations hold the
    // same values.
    if (snap) {
        start = snap(start);
        goal = snap(goal);
    }
    NativeRoute route;
    NativeRouteLeg leg;
    leg.points = {start, goal};
    route.legs.push_back(std::move(leg));
    // Reserving both ends keeps validateRoute() from using either of them as a detour corner.
    route.reservations = {goal, start};
    route.clearance = clearance;
    route.cornerRange = cornerRange;
    return route;
}

namespace {

// Side bits tell where a point lies relative to a box. A point level with the box on an axis has
// neither bit of that axis.
constexpr uint32_t kLowU = 1;
constexpr uint32_t kHighU = 2;
constexpr uint32_t kLowV = 4;
constexpr uint32_t kHighV = 8;
constexpr uint32_t kUSides = kLowU | kHighU;
constexpr uint32_t kVSides = kLowV | kHighV;

// Corner bits from side bits: each (u side, v side) pair names the corner between them.
uint32_t cornersOf(uint32_t sides) {
    // Corner bits are a separate set that happens to use the same values. Both u sides with the
    // low v side give 1 | 2 = 3, the two corners at low v.
    uint32_t corners = 0;
    if ((sides & kLowU) && (sides & kLowV)) {
        corners |= 1;
    }
    if ((sides & kHighU) && (sides & kLowV)) {
        corners |= 2;
    }
    if ((sides & kLowU) && (sides & kHighV)) {
        corners |= 4;
    }
    if ((sides & kHighU) && (sides & kHighV)) {
        corners |= 8;
    }
    return corners;
}

// Side bits with an axis that has none filled in with both of its sides.
uint32_t facing(uint32_t sides) {
    // With just kLowU set, both v sides are added and cornersOf() gives 1 | 4 = 5, the two corners
    // on the low u side. With no bits at all, the result is all four corners.
    if (!(sides & kUSides)) {
        sides |= kUSides;
    }
    if (!(sides & kVSides)) {
        sides |= kVSides;
    }
    return sides;
}

// Picks the corners of the grown box e for getting from s to t around b. The cases are tried in
// order: s in a corner of the margin, s outside e, both points inside e, and last s close to b
// with t outside.
uint32_t detourCornerBits(const NativeNavPoint& s, const NativeNavPoint& t, const NativeNavObstacle& b,
                          const NativeNavObstacle& e) {
    auto sideBits = [&](const NativeNavPoint& p) {
        uint32_t bits = 0;
        if (p.u < b.uMin) {
            bits |= kLowU;
        } else if (p.u > b.uMax) {
            bits |= kHighU;
        }
        if (p.v < b.vMin) {
            bits |= kLowV;
        } else if (p.v > b.vMax) {
            bits |= kHighV;
        }
        return bits;
    };
    auto outsideU = [&](const NativeNavPoint& p) { return p.u < e.uMin || p.u > e.uMax; };
    auto outsideV = [&](const NativeNavPoint& p) { return p.v < e.vMin || p.v > e.vMax; };

    uint32_t uBand = 0;
    // The band is the margin between the two boxes, without the grown edge but with the box's own
    // edge. For b.uMin = 40 and e.uMin = 30, s.u = 35 and 40 are in it and 30 is not.
    if (e.uMin < s.u && s.u <= b.uMin) {
        uBand = kLowU;
    } else if (b.uMax <= s.u && s.u < e.uMax) {
        uBand = kHighU;
    }
    uint32_t vBand = 0;
    if (e.vMin < s.v && s.v <= b.vMin) {
        vBand = kLowV;
    } else if (b.vMax <= s.v && s.v < e.vMax) {
        vBand = kHighV;
    }
    // In both bands at once, s lies diagonally off a corner of the box, and that single corner is
    // the answer.
    if (uBand && vBand) {
        return cornersOf(uBand | vBand);
    }
    const uint32_t sSides = sideBits(s);
    // From outside the grown box the choice depends on s alone: two corners when it is level with
    // the box on one axis, one when it is diagonal to it.
    if (outsideU(s) || outsideV(s)) {
        return cornersOf(facing(sSides));
    }
    // With both points inside the grown box there is no detour, and validateRoute() lets the leg
    // go.
    if (!outsideU(t) && !outsideV(t)) {
        return 0;
    }
    const uint32_t tSides = sideBits(t);
    if (tSides == sSides) {
        return cornersOf(tSides);
    }
    const uint32_t sU = sSides & kUSides;
    const uint32_t sV = sSides & kVSides;
    const uint32_t tU = tSides & kUSides;
    const uint32_t tV = tSides & kVSides;
    // s is beside one v side of the box, so the corner lies on that side, toward t. With s at low
    // v and t at high u this gives corner 2; with t level in u, both corners of the side are
    // offered. The next case does the same for the u sides.
    if (sV && !sU) {
        return cornersOf(sV | (tU ? tU : kUSides));
    }
    if (sU && !sV) {
        return cornersOf(sU | (tV ? tV : kVSides));
    }
    // Reached with s diagonal to the box and exactly on the grown edge, as at an earlier detour
    // corner, or within the box, where no test below applies and the result is 0. From the low u,
    // low v corner, a t at high u gives corner 2, a t at high v gives 4, and a t at both gives 6:
    // the neighbouring corners, not the opposite one.
    uint32_t corners = 0;
    if ((sSides & kLowU) && (tSides & kHighU)) {
        corners |= (sSides & kLowV) ? 2 : 0;
        corners |= (sSides & kHighV) ? 8 : 0;
    }
    if ((sSides & kHighU) && (tSides & kLowU)) {
        corners |= (sSides & kLowV) ? 1 : 0;
        corners |= (sSides & kHighV) ? 4 : 0;
    }
    if ((sSides & kLowV) && (tSides & kHighV)) {
        corners |= (sSides & kLowU) ? 4 : 0;
        corners |= (sSides & kHighU) ? 8 : 0;
    }
    if ((sSides & kHighV) && (tSides & kLowV)) {
        corners |= (sSides & kLowU) ? 1 : 0;
        corners |= (sSides & kHighU) ? 2 : 0;
    }
    return corners;
}

} // namespace

NativeNavCorners routeDetourCorners(const NativeNavPoint& segmentStart, const NativeNavPoint& segmentEnd,
                                    const NativeNavPoint& clearance, const NativeNavObstacle& box) {
    // The extra 8 keeps a corner from touching the box at this clearance. With a clearance of 12
    // and box.uMin = 100 the corner is at u = 80, and 80 + 12 = 92 stays short of the box.
    const double growU = static_cast<double>(clearance.u) + 8.0;
    const double growV = static_cast<double>(clearance.v) + 8.0;
    const NativeNavObstacle grown{static_cast<float>(box.uMin - growU), static_cast<float>(box.vMin - growV),
                                  static_cast<float>(box.uMax + growU), static_cast<float>(box.vMax + growV)};
    const uint32_t bits = detourCornerBits(segmentStart, segmentEnd, box, grown);
    NativeNavCorners corners;
    // The order has to match the corner bits: entry i belongs to bit 1 << i.
    const NativeNavPoint candidates[4] = {{grown.uMin, grown.vMin, kNavNoObject},
                                          {grown.uMax, grown.vMin, kNavNoObject},
                                          {grown.uMin, grown.vMax, kNavNoObject},
                                          {grown.uMax, grown.vMax, kNavNoObject}};
    for (uint32_t i = 0; i < 4; ++i) {
        if (bits & (1u << i)) {
            corners.points[corners.count++] = candidates[i];
        }
    }
    return corners;
}

// Each call tests one segment per leg. The result is 0 when no leg is left and 1 when all that
// remain had finished before the call. If segments were tested, it is -1 when at least one leg is
// finished and -2 when none is.
int validateRoute(NativeRoute& route, const NativeNavObstacleQuery& query, const NativeNavSnapFunction& snap) {
    bool checked = false;
    bool complete = false;
    std::vector<NativeRouteLeg> kept;
    std::vector<NativeRouteLeg> made;
    for (NativeRouteLeg& leg : route.legs) {
        const uint64_t n = leg.points.size();
        const uint64_t m = leg.cursor;
        // Legs not moved into kept vanish when route.legs is replaced, so this continue drops an
        // unusable leg. So does the one for two equal points below.
        if (n == 0 || m >= n) {
            continue;
        }
        if (m + 1 == n) {
            complete = true;
            kept.push_back(std::move(leg));
            continue;
        }
        checked = true;
        const NativeNavPoint p = leg.points[m];
        const NativeNavPoint q = leg.points[m + 1];
        if (p.u == q.u && p.v == q.v) {
            continue;
        }
        std::optional<NativeNavObstacle> obstacle;
        bool insideAtP = false;
        // The point query asks whether p itself is obstructed. It is skipped for the leg's first
        // point, so a route may begin too close to an obstacle. When p is obstructed, the segment
        // query is not needed.
        if (m > 0) {
            obstacle = query(p, p, route.clearance, true);
            insideAtP = obstacle.has_value();
        }
        if (!obstacle) {
            obstacle = query(p, q, route.clearance, false);
            if (!obstacle) {
                // The leg moves on by one point and is finished if that is its last: with n = 3
                // and m = 1 the cursor becomes 2.
                leg.cursor = m + 1;
                complete = complete || m + 2 == n;
                kept.push_back(std::move(leg));
                continue;
            }
        }
        // The blocked leg itself is not kept and lives on only in the detours made from it. If no
        // corner qualifies, it ends here.
        const NativeNavCorners corners = routeDetourCorners(p, q, route.clearance, *obstacle);
        const NativeNavPoint first = leg.points.front();
        const double range = static_cast<double>(route.cornerRange);
        // Counts down from the last corner to the first. The order matters later, since
        // settleRoute() gives ties to the earlier leg.
        for (size_t i = corners.count; i-- > 0;) {
            const NativeNavPoint& corner = corners.points[i];
            // The range is measured from the leg's first point, not from p. A cornerRange of 0 or
            // less switches the limit off.
            if (route.cornerRange > 0.0f && squaredDistance(first, corner) > range * range) {
                continue;
            }
            // The list is shared by all legs and holds the route's two ends from the beginning; a
            // corner that equals an entry is passed over.
            bool reserved = false;
            for (const NativeNavPoint& r : route.reservations) {
                if (r.u == corner.u && r.v == corner.v) {
                    reserved = true;
                    break;
                }
            }
            if (reserved) {
                continue;
            }
            const NativeNavPoint snapped = snap ? snap(corner) : corner;
            route.reservations.push_back(snapped);

            NativeRouteLeg a;
            // Inserts the corner after p and keeps the rest: S, P, Q, R, G with m = 1 becomes S,
            // P, C, Q, R, G. If P was obstructed, Q is removed as well, giving S, P, C, R, G. The
            // goal is never removed, because m + 2 < n is required.
            a.points = leg.points;
            if (insideAtP && m + 2 < n) {
                a.points.erase(a.points.begin() + static_cast<std::ptrdiff_t>(m + 1));
            }
            a.points.insert(a.points.begin() + static_cast<std::ptrdiff_t>(m + 1), snapped);
            // The cursor stays at p, so the next call tests the new segment from p to the corner.
            a.cursor = m;
            made.push_back(std::move(a));
            // A second variant heads from the corner straight to the goal: S, P, C, G. With no
            // points between p and the goal it would repeat the first variant, so it is left out.
            if (m + 2 < n) {
                NativeRouteLeg b;
                b.points.assign(leg.points.begin(), leg.points.begin() + static_cast<std::ptrdiff_t>(m + 1));
                b.points.push_back(snapped);
                b.points.push_back(leg.points.back());
                b.cursor = m;
                made.push_back(std::move(b));
            }
        }
    }
    // New legs are collected apart because adding to route.legs inside the loop would invalidate
    // its iteration. They are first tested in the next call.
    for (NativeRouteLeg& leg : made) {
        kept.push_back(std::move(leg));
    }
    route.legs = std::move(kept);
    if (!checked) {
        return route.legs.empty() ? 0 : 1;
    }
    return complete ? -1 : -2;
}

// Leaves the route with the cheapest finished leg or, if none has finished, with no legs at all.
// Unfinished legs are discarded.
std::optional<NativeRouteLeg> settleRoute(NativeRoute& route, const NativeNavObstacleQuery& query) {
    std::optional<NativeRouteLeg> best;
    float bestCost = 0.0f;
    for (const NativeRouteLeg& leg : route.legs) {
        if (leg.points.empty() || leg.cursor + 1 != leg.points.size()) {
            continue;
        }
        std::vector<NativeNavPoint> points = leg.points;
        // Shortens a copy of the leg. From each point the farthest one in clear reach is tried
        // first, and the points between are erased: if A to D is clear, A, B, C, D becomes A, D.
        // Neighbouring points are not tested again, and the size is read anew after each erasure.
        for (size_t k = 0; k + 1 < points.size(); ++k) {
            for (size_t j = points.size() - 1; j > k + 1; --j) {
                if (!query(points[k], points[j], route.clearance, false)) {
                    points.erase(points.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                 points.begin() + static_cast<std::ptrdiff_t>(j));
                    break;
                }
            }
        }
        // The cost is not the leg's length but the sum of squared distances from its first point
        // to each later one. For (0, 0), (30, 40), (100, 0) it is 2500 + 10000 = 12500, so extra
        // points and wide detours both raise it.
        double sum = 0.0;
        for (size_t i = 1; i < points.size(); ++i) {
            sum += squaredDistance(points.front(), points[i]);
        }
        const float cost = static_cast<float>(sum);
        // Strictly less, so at equal cost the earlier leg stays.
        if (!best || cost < bestCost) {
            best = NativeRouteLeg{std::move(points), 0};
            bestCost = cost;
        }
    }
    // Cleared only after the loop, which still refers to the legs.
    route.legs.clear();
    if (best) {
        route.legs.push_back(*best);
    }
    return best;
}

} // namespace kavel
