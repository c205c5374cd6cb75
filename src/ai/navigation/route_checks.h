#pragma once

// Geometric queries over the navigation graph and the incremental route planner: a route's
// candidate polylines advance one clear segment per pass or split around the obstacle that blocks
// them, then the finished ones are pulled tight and the cheapest is kept.

#include "ai/navigation/nav_point.h"
#include "ai/navigation/navigation_graph.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kavel {

struct NativeRouteLeg {
    std::vector<NativeNavPoint> points; // first point = the route's start
    uint64_t cursor = 0;                // first point of the segment still to check
    bool operator==(const NativeRouteLeg&) const = default;
};

struct NativeRoute {
    std::vector<NativeRouteLeg> legs;
    // Every point registered through the snap function: goal, start, then each detour corner used.
    // Their probes stay in the graph until the owner removes them.
    std::vector<NativeNavPoint> reservations;
    NativeNavPoint clearance; // half extents (u, v) of the body that follows the route
    float cornerRange = 0.0f; // 0 or less: no limit
    bool operator==(const NativeRoute&) const = default;
};

// Answers whether an object with this owner tag blocks; an empty filter accepts everything.
using NativeNavOwnerFilter = std::function<bool(uint64_t owner)>;
// (from, to, clearance, pointQuery) → the obstacle box met, if any.
using NativeNavObstacleQuery = std::function<std::optional<NativeNavObstacle>(
    const NativeNavPoint& from, const NativeNavPoint& to, const NativeNavPoint& clearance, bool pointQuery)>;
// Registers a point as a probe and returns it with its object filled in.
using NativeNavSnapFunction = std::function<NativeNavPoint(const NativeNavPoint& point)>;

// Up to four detour corners around an obstacle, in the order 1, 2, 4, 8 of their corner bits.
struct NativeNavCorners {
    std::array<NativeNavPoint, 4> points;
    size_t count = 0;
};

// With pointQuery: the first obstacle whose box overlaps the clearance box (rx, ry) of `from`
// (`to` is ignored). Without: the obstacle a segment from → to enters first.
std::optional<NativeNavObstacle> firstObstacleOnSegment(const NativeNavGraph& graph, const NativeNavPoint& from,
                                                        const NativeNavPoint& to, float rx, float ry, bool pointQuery,
                                                        const NativeNavOwnerFilter& ownerFilter, bool roundedSlope);

// The snap function may be empty: the points are then used as given.
NativeRoute makeNativeRoute(NativeNavPoint start, NativeNavPoint goal, const NativeNavPoint& clearance,
                            float cornerRange, const NativeNavSnapFunction& snap);

// One planning pass: 1 or 0 when nothing needed a check (legs remain / none left), −1 when
// something was checked and a leg is complete, −2 when something was checked and none is.
int validateRoute(NativeRoute& route, const NativeNavObstacleQuery& query, const NativeNavSnapFunction& snap);

// Pulls the complete legs tight and keeps the cheapest as the route's only leg; empty when none.
std::optional<NativeRouteLeg> settleRoute(NativeRoute& route, const NativeNavObstacleQuery& query);

NativeNavCorners routeDetourCorners(const NativeNavPoint& segmentStart, const NativeNavPoint& segmentEnd,
                                    const NativeNavPoint& clearance, const NativeNavObstacle& box);

} // namespace kavel
