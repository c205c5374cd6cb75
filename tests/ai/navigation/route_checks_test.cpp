/*
 * Exercises the segment and point obstacle queries of a navigation graph, the corners offered for
 * going round a box, and the route planner that rests on both. Small adapters turn a graph into
 * the query and snap callbacks the planner takes, so it can run against a real graph or against
 * lambdas with fixed answers. A route is created by makeNativeRoute and advanced by validateRoute
 * for as long as that returns -2. A result of -1 means settleRoute can pick the final leg, while 0
 * means no legs are left. Snapping adds probes to the graph, so the snap callback changes state
 * that later queries read.
 */
#include "ai/navigation/route_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace kavel {
namespace {

// The point is not tied to any graph object; snapPoint is what gives it one.
NativeNavPoint at(float u, float v) { return NativeNavPoint{u, v, kNavNoObject}; }

// The graph is captured by reference and must outlive the returned function. Clearance arrives as
// a point whose u and v become the two clearance arguments, and the empty owner filter excludes no
// owner.
NativeNavObstacleQuery graphQuery(const NativeNavGraph& graph) {
    return [&graph](const NativeNavPoint& from, const NativeNavPoint& to, const NativeNavPoint& clearance,
                    bool pointQuery) {
        return firstObstacleOnSegment(graph, from, to, clearance.u, clearance.v, pointQuery, {}, false);
    };
}

// Snapping writes to its argument, but the callback receives a const point, hence the copy. The
// graph itself does change, because each snap may leave a probe in it, so it is captured by
// non-const reference.
NativeNavSnapFunction graphSnap(NativeNavGraph& graph) {
    return [&graph](const NativeNavPoint& point) {
        NativeNavPoint copy = point;
        return graph.snapPoint(copy);
    };
}

// Compares exact coordinates and ignores the object, so a snapped point equals a bare one at the
// same place.
bool samePlace(const NativeNavPoint& a, const NativeNavPoint& b) { return a.u == b.u && a.v == b.v; }

TEST(FirstObstacleOnSegment, SegmentAndPointQueries) {
    NativeNavGraph graph;
    graph.insert(1, NativeNavObstacle{10, 10, 20, 20});
    const NativeNavObstacle box{10, 10, 20, 20};
    struct Case {
        const char* name;
        NativeNavPoint from, to;
        bool point;
        bool hit;
    };
    // With a clearance of 5 on both axes, the segment at v = 20.5 still misses a box ending at 20,
    // so clearance does not widen segment queries. It does widen point queries: 5 + 5 reaches the
    // edge at u = 10, while 4.9 + 5 = 9.9 falls short. A segment has to meet an edge to be
    // blocked, which is why one wholly inside the box passes.
    const Case cases[] = {
        {"across", at(0, 15), at(30, 15), false, true},
        {"grazes the top edge", at(0, 20), at(30, 20), false, true},
        {"grazes a corner", at(0, 30), at(30, 0), false, true},
        {"passes above", at(0, 20.5f), at(30, 20.5f), false, false},
        {"stops short", at(0, 15), at(9.9f, 15), false, false},
        {"ends on the edge", at(0, 15), at(10, 15), false, true},
        {"constant u, across v edges", at(15, 0), at(15, 30), false, true},
        {"constant u, beside", at(21, 0), at(21, 30), false, false},
        {"backwards", at(30, 15), at(0, 15), false, true},
        {"wholly inside", at(12, 12), at(18, 18), false, false},
        {"zero length", at(15, 15), at(15, 15), false, false},
        {"point inside", at(12, 12), at(0, 0), true, true},
        {"point with clearance reaching the box", at(5, 15), at(0, 0), true, true},
        {"point with clearance short of the box", at(4.9f, 15), at(0, 0), true, false},
    };
    for (const Case& c : cases) {
        const auto found = firstObstacleOnSegment(graph, c.from, c.to, 5, 5, c.point, {}, false);
        ASSERT_EQ(found.has_value(), c.hit) << c.name;
        if (found) {
            EXPECT_EQ(found->uMin, box.uMin) << c.name;
            EXPECT_EQ(found->vMax, box.vMax) << c.name;
        }
    }
    // The owner filter and probes: a filtered-out owner never blocks; probes never do.
    EXPECT_FALSE(firstObstacleOnSegment(graph, at(0, 15), at(30, 15), 0, 0, false,
                                        [](uint64_t owner) { return owner != 1; }, false));
    NativeNavPoint probe = at(15, 2);
    graph.snapPoint(probe);
    // The segment runs at v = 2 straight through the probe at (15, 2) and well below the box,
    // which starts at v = 10, so a hit here could come from nothing but the probe.
    EXPECT_FALSE(firstObstacleOnSegment(graph, at(0, 2), at(30, 2), 0, 0, false, {}, false));
}

// A query from a snapped start must find the same first obstacle as one from the bare coordinates.
// Modular arithmetic scatters boxes and segments in a repeatable way, so a failing index can be
// replayed.
TEST(FirstObstacleOnSegment, ProbeStartsAgreeWithEndStarts) {
    NativeNavGraph graph;
    for (int i = 0; i < 30; ++i) {
        const float u = static_cast<float>((i * 37) % 200);
        const float v = static_cast<float>((i * 53) % 200);
        graph.insert(static_cast<uint64_t>(i + 1), NativeNavObstacle{u, v, u + 9, v + 13});
    }
    int hits = 0;
    for (int i = 0; i < 200; ++i) {
        const NativeNavPoint from = at(static_cast<float>((i * 71) % 220) - 10.5f, static_cast<float>((i * 29) % 220));
        const NativeNavPoint to = at(static_cast<float>((i * 13) % 220), static_cast<float>((i * 97) % 220) - 3.25f);
        NativeNavPoint snapped = from;
        graph.snapPoint(snapped);
        const auto plain = firstObstacleOnSegment(graph, from, to, 4, 4, false, {}, false);
        const auto viaProbe = firstObstacleOnSegment(graph, snapped, to, 4, 4, false, {}, false);
        // This has to be an ASSERT: the comparisons below dereference viaProbe after testing plain
        // alone.
        ASSERT_EQ(plain.has_value(), viaProbe.has_value()) << i;
        if (plain) {
            ++hits;
            EXPECT_EQ(plain->uMin, viaProbe->uMin) << i;
            EXPECT_EQ(plain->vMin, viaProbe->vMin) << i;
        }
        // Removing the probe returns the graph to its 30 boxes, so one segment's start cannot
        // influence the next.
        graph.remove(snapped.object);
    }
    // Guards against an empty success, since the two queries would also agree if no segment hit
    // anything.
    EXPECT_GT(hits, 50);
}

TEST(RouteDetourCorners, CornersFaceTheStart) {
    const NativeNavObstacle box{50, -10, 60, 10};
    // The growth of 10 is this clearance of 2 plus a margin of 8. The same 8 shows up alone in the
    // tests below that use zero clearance.
    const NativeNavPoint clearance = at(2, 2);
    // E = box grown by 10: (40, -20) .. (70, 20).
    const auto corners = routeDetourCorners(at(0, 0), at(100, 0), clearance, box);
    // The start is below E on u and level with the box on v, so it faces the low u side and both
    // ends of that side are offered, low v first.
    ASSERT_EQ(corners.count, 2u);
    EXPECT_TRUE(samePlace(corners.points[0], at(40, -20)));
    EXPECT_TRUE(samePlace(corners.points[1], at(40, 20)));
    EXPECT_EQ(corners.points[0].object, kNavNoObject);
    // Outside E on both axes, or in a corner band: the one corner between the start's two sides.
    const auto diagonal = routeDetourCorners(at(0, -50), at(100, 50), clearance, box);
    ASSERT_EQ(diagonal.count, 1u);
    EXPECT_TRUE(samePlace(diagonal.points[0], at(40, -20)));
    const auto band = routeDetourCorners(at(45, -15), at(100, 50), clearance, box);
    // (45, -15) lies inside E but is still below the box on both axes (45 < 50 and -15 < -10), so
    // it gets the same corner as a start outside E.
    ASSERT_EQ(band.count, 1u);
    EXPECT_TRUE(samePlace(band.points[0], at(40, -20)));
    // Inside E with only a v side, heading to the high u side: corner 2 (high u, low v).
    const auto inside = routeDetourCorners(at(55, -15), at(100, 0), clearance, box);
    // u = 55 is between the box's 50 and 60, so the start has no u side of its own and the goal's
    // side decides.
    ASSERT_EQ(inside.count, 1u);
    EXPECT_TRUE(samePlace(inside.points[0], at(70, -20)));
    // Both ends inside E: nothing.
    EXPECT_EQ(routeDetourCorners(at(55, -15), at(65, 15), clearance, box).count, 0u);
}

TEST(NativeRoute, StartEqualToGoalEndsTheRoute) {
    NativeRoute route = makeNativeRoute(at(5, 5), at(5, 5), at(1, 1), 0, {});
    const NativeNavObstacleQuery never = [](const NativeNavPoint&, const NativeNavPoint&, const NativeNavPoint&, bool) {
        return std::optional<NativeNavObstacle>();
    };
    // The pass that drops the last leg still reports -2; the next pass, finding no legs, reports
    // 0. Callers therefore have to loop on -2 and not read it as a usable route.
    EXPECT_EQ(validateRoute(route, never, {}), -2);
    EXPECT_TRUE(route.legs.empty());
    EXPECT_EQ(validateRoute(route, never, {}), 0);
    // The planner has no query of its own.
    NativeRoute open = makeNativeRoute(at(0, 0), at(5, 5), at(1, 1), 0, {});
    // Start and goal differ here, so the planner really has to call the query, and calling an
    // empty std::function throws.
    EXPECT_THROW(validateRoute(open, {}, {}), std::bad_function_call);
}

TEST(NativeRoute, CornerRangeIsInclusive) {
    // Start (0, 0) low on u: corners 1 and 4 of the grown box face it; corner 4 lies at (60, 80 + extra).
    for (const auto& [extra, kept] : {std::pair{0.0f, true}, std::pair{0.0125f, false}}) {
        NativeNavGraph graph;
        // The planner's margin of 8 puts corner 4 at (68 - 8, 72 + extra + 8). For extra = 0 its
        // distance from the start is sqrt(3600 + 6400) = 100, exactly the range. For 0.0125 it is
        // about 100.01 and the corner is dropped.
        graph.insert(1, NativeNavObstacle{68, -20, 100, 72 + extra});
        NativeRoute route = makeNativeRoute(at(0, 0), at(200, 0), at(0, 0), 100, graphSnap(graph));
        EXPECT_EQ(validateRoute(route, graphQuery(graph), graphSnap(graph)), -2);
        bool found = false;
        for (const NativeNavPoint& r : route.reservations) {
            found = found || (r.u == 60 && r.v == 80 + extra);
        }
        EXPECT_EQ(found, kept) << extra;
        // Each corner kept replaces the blocked leg with one of its own. Corner 1 at (60, -28) is
        // about 66 from the start, so it survives in both cases.
        ASSERT_EQ(route.legs.size(), kept ? 2u : 1u) << extra;
        // Corners are taken last to first: corner 4 makes the first new leg.
        EXPECT_EQ(route.legs[0].points[1].v, kept ? 80 + extra : -28.0f);
    }
}

TEST(NativeRoute, ReservedCornersAreNeverUsedAgain) {
    // A query that blocks every segment with one box; the goal sits on one of its corners.
    const NativeNavObstacle box{50, -10, 60, 10};
    // Point queries answer empty so that no corner is rejected as occupied, while segments stay
    // blocked however the route turns.
    const NativeNavObstacleQuery blocked = [&](const NativeNavPoint&, const NativeNavPoint&, const NativeNavPoint&,
                                               bool pointQuery) {
        return pointQuery ? std::optional<NativeNavObstacle>() : std::optional<NativeNavObstacle>(box);
    };
    // A range of 0 sets no limit: the corner at (42, -18) is about 46 away and is still used
    // below.
    NativeRoute route = makeNativeRoute(at(0, 0), at(42, 18), at(0, 0), 0, {});
    EXPECT_EQ(validateRoute(route, blocked, {}), -2);
    ASSERT_EQ(route.legs.size(), 1u);
    // The grown box offers (42, -18) and (42, 18). The second coincides with the goal, which is
    // already reserved, so a single leg of start, corner and goal results.
    ASSERT_EQ(route.legs[0].points.size(), 3u);
    EXPECT_TRUE(samePlace(route.legs[0].points[1], at(42, -18)));
    // Start, goal and the one new corner.
    ASSERT_EQ(route.reservations.size(), 3u);
    // The next pass finds both corners reserved: the leg has no way on.
    EXPECT_EQ(validateRoute(route, blocked, {}), -2);
    EXPECT_TRUE(route.legs.empty());
    EXPECT_EQ(route.reservations.size(), 3u);
    EXPECT_EQ(validateRoute(route, blocked, {}), 0);
}

TEST(NativeRoute, PlansAroundABoxAndSettlesOnAClearLeg) {
    NativeNavGraph graph;
    graph.insert(1, NativeNavObstacle{40, -30, 60, 30});
    graph.insert(2, NativeNavObstacle{100, 20, 130, 90});
    const NativeNavObstacleQuery query = graphQuery(graph);
    const NativeNavSnapFunction snap = graphSnap(graph);
    NativeRoute route = makeNativeRoute(at(0, 0), at(200, 40), at(3, 3), 0, snap);
    int result = 0;
    int passes = 0;
    // The cap on passes turns a planner that keeps answering -2 into a failed assertion instead of
    // a hang.
    do {
        result = validateRoute(route, query, snap);
        ++passes;
    } while (result == -2 && passes < 50);
    ASSERT_EQ(result, -1);
    const auto leg = settleRoute(route, query);
    ASSERT_TRUE(leg.has_value());
    ASSERT_EQ(route.legs.size(), 1u);
    EXPECT_EQ(route.legs[0].cursor, 0u);
    // The straight line is at v = 8 when it reaches u = 40, inside the first box's -30 to 30, so
    // even a tightened leg needs a point between its ends.
    ASSERT_GE(leg->points.size(), 3u);
    EXPECT_TRUE(samePlace(leg->points.front(), at(0, 0)));
    EXPECT_TRUE(samePlace(leg->points.back(), at(200, 40)));
    for (size_t i = 0; i + 1 < leg->points.size(); ++i) {
        EXPECT_FALSE(query(leg->points[i], leg->points[i + 1], route.clearance, false)) << i;
    }
    // Every reservation is a live probe of the graph at its point.
    for (const NativeNavPoint& r : route.reservations) {
        // The object is an index into graph.objects, so it is checked before it is used.
        ASSERT_LT(r.object, graph.objects.size());
        EXPECT_TRUE(graph.objects[r.object].probe);
        EXPECT_EQ(graph.objects[r.object].uMin, r.u);
    }
}

TEST(SettleRoute, PullsTightKeepsTheFirstOfEqualLegsAndEmptiesWithoutCompleteOnes) {
    const NativeNavObstacleQuery blocked = [](const NativeNavPoint&, const NativeNavPoint&, const NativeNavPoint&,
                                              bool) { return std::optional<NativeNavObstacle>(NativeNavObstacle{}); };
    const NativeNavObstacleQuery clear = [](const NativeNavPoint&, const NativeNavPoint&, const NativeNavPoint&,
                                            bool) { return std::optional<NativeNavObstacle>(); };
    NativeRoute route;
    // A leg is complete when its cursor is the index of its last point. The first two are, and
    // have equal length; the third is shorter but its cursor is still 0, so it must not win. With
    // everything blocked, no middle point can be cut out.
    route.legs = {{{at(0, 0), at(5, 5), at(10, 0)}, 2}, {{at(0, 0), at(5, -5), at(10, 0)}, 2},
                  {{at(0, 0), at(5, 0)}, 0}};
    auto leg = settleRoute(route, blocked);
    ASSERT_TRUE(leg.has_value());
    EXPECT_TRUE(samePlace(leg->points[1], at(5, 5)));
    EXPECT_EQ(route.legs.size(), 1u);

    // With nothing in the way, both middle points go and the start joins the goal directly.
    route.legs = {{{at(0, 0), at(5, 5), at(7, 7), at(10, 0)}, 3}};
    leg = settleRoute(route, clear);
    ASSERT_TRUE(leg.has_value());
    ASSERT_EQ(leg->points.size(), 2u);
    EXPECT_TRUE(samePlace(leg->points[1], at(10, 0)));

    // Neither leg counts as complete: one has its cursor at the start, the other has no points at
    // all. The legs are cleared as well as the result being empty.
    route.legs = {{{at(0, 0), at(5, 5), at(10, 0)}, 0}, {{}, 0}};
    EXPECT_FALSE(settleRoute(route, clear).has_value());
    EXPECT_TRUE(route.legs.empty());
}

} // namespace
} // namespace kavel
