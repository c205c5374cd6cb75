/*
 * Exercises NativeNavGraph, which keeps the box sides of its objects as two sorted linked lists,
 * one per axis. checkGraph walks both lists and compares them with the object records, the
 * endpoint pool and the median cursor; sameGraph compares two graphs field by field. runStream
 * feeds one random sequence of inserts, probes, removals and moves to several graphs at once, so
 * differences between them come from their settings and not from the input. The remaining tests
 * build small graphs by hand for single rules such as index reuse, ties, ignored calls, damaged
 * links and stale lookups.
 */
#include "ai/navigation/navigation_graph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavel {
namespace {

float boxSide(const NativeNavGraphObject& o, bool vAxis, uint32_t side) {
    return vAxis ? (side == 0 ? o.vMin : o.vMax) : (side == 0 ? o.uMin : o.uMax);
}

// Keys of one axis from lowest to highest.
std::vector<uint64_t> axisKeys(const NativeNavGraphAxis& axis) {
    // The size test ends the walk on a looped list: it stops once one key more than the pool holds
    // has been taken.
    std::vector<uint64_t> keys;
    for (uint32_t e = axis.lowest; e != kNavNoEndpoint && keys.size() <= axis.endpoints.size();
         e = axis.endpoints[e].upper) {
        keys.push_back(axis.endpoints[e].key);
    }
    return keys;
}

// Every invariant of one axis; exactBalance also asks the balance to equal the cursor's position.
void checkAxis(const NativeNavGraph& graph, const NativeNavGraphAxis& axis, bool vAxis, bool exactBalance) {
    // Counts the endpoints already passed, so its value at the cursor is the number lying below
    // the cursor. The ASSERT macros return from this function alone; a caller that must stop has
    // to ask HasFatalFailure.
    uint64_t linked = 0;
    uint32_t previous = kNavNoEndpoint;
    uint64_t below = 0;
    bool cursorSeen = false;
    for (uint32_t e = axis.lowest; e != kNavNoEndpoint; e = axis.endpoints[e].upper) {
        ASSERT_LE(linked, axis.endpoints.size()) << "cycle";
        const NativeNavEndpoint& ep = axis.endpoints[e];
        ASSERT_EQ(ep.lower, previous);
        if (previous != kNavNoEndpoint) {
            ASSERT_LE(axis.endpoints[previous].coordinate, ep.coordinate);
        }
        const uint64_t object = NativeNavGraphAxis::keyObject(ep.key);
        const uint32_t side = NativeNavGraphAxis::keySide(ep.key);
        ASSERT_LT(object, graph.objects.size());
        const NativeNavGraphObject& o = graph.objects[object];
        ASSERT_TRUE(o.live);
        ASSERT_TRUE(side == 0 || !o.probe);
        if (axis.coordinatesValid) {
            ASSERT_EQ(ep.coordinate, boxSide(o, vAxis, side));
        }
        ASSERT_EQ(axis.findEndpoint(object, side), e);
        if (e == axis.cursor) {
            cursorSeen = true;
            below = linked;
        }
        previous = e;
        ++linked;
    }
    ASSERT_EQ(axis.highest, previous);
    ASSERT_EQ(axis.count, linked);
    // Each pool slot is either linked or on the free list; a slot lost by a removal upsets this
    // sum.
    ASSERT_EQ(linked + axis.freeEndpoints.size(), axis.endpoints.size());
    for (uint64_t i = 0; i < graph.objects.size(); ++i) {
        const NativeNavGraphObject& o = graph.objects[i];
        // A live box has both endpoints, a live probe only side 0 and a dead object neither.
        ASSERT_EQ(axis.findEndpoint(i, 0) != kNavNoEndpoint, o.live) << i;
        ASSERT_EQ(axis.findEndpoint(i, 1) != kNavNoEndpoint, o.live && !o.probe) << i;
    }
    // With tracking on, a non-empty axis has a linked cursor. The exact form wants the balance to
    // be the count above minus the count below: six endpoints with the cursor on the third give 3
    // - 2 = 1.
    if (axis.medianTracking) {
        ASSERT_EQ(cursorSeen, linked != 0);
        ASSERT_GE(axis.balance, -1);
        ASSERT_LE(axis.balance, 1);
        if (exactBalance && cursorSeen) {
            const int64_t above = static_cast<int64_t>(linked - below - 1);
            ASSERT_EQ(axis.balance, above - static_cast<int64_t>(below));
        }
    }
}

void checkGraph(const NativeNavGraph& graph, bool exactBalance = false) {
    checkAxis(graph, graph.axisU, false, exactBalance);
    checkAxis(graph, graph.axisV, true, exactBalance);
}

// Compares slot by slot, freed slots included, so equal order alone is not enough. The walk
// anchors are left out, which lets a graph with anchors match one without.
bool sameAxis(const NativeNavGraphAxis& a, const NativeNavGraphAxis& b) {
    if (a.endpoints.size() != b.endpoints.size()) {
        return false;
    }
    for (size_t i = 0; i < a.endpoints.size(); ++i) {
        const NativeNavEndpoint& x = a.endpoints[i];
        const NativeNavEndpoint& y = b.endpoints[i];
        if (x.key != y.key || x.lower != y.lower || x.upper != y.upper || x.coordinate != y.coordinate) {
            return false;
        }
    }
    return a.freeEndpoints == b.freeEndpoints && a.lowest == b.lowest && a.highest == b.highest &&
           a.count == b.count && a.medianTracking == b.medianTracking && a.cursor == b.cursor &&
           a.balance == b.balance && a.hint == b.hint && a.hintCoordinate == b.hintCoordinate &&
           a.keyIndex == b.keyIndex && a.keyIndexStale == b.keyIndexStale && a.coordinatesValid == b.coordinatesValid;
}

bool sameGraph(const NativeNavGraph& a, const NativeNavGraph& b) {
    if (a.objects.size() != b.objects.size()) {
        return false;
    }
    for (size_t i = 0; i < a.objects.size(); ++i) {
        const NativeNavGraphObject& x = a.objects[i];
        const NativeNavGraphObject& y = b.objects[i];
        if (x.owner != y.owner || x.uMin != y.uMin || x.vMin != y.vMin || x.uMax != y.uMax || x.vMax != y.vMax ||
            x.live != y.live || x.probe != y.probe) {
            return false;
        }
    }
    return sameAxis(a.axisU, b.axisU) && sameAxis(a.axisV, b.axisV) && a.freeObjects == b.freeObjects &&
           a.freeObjectsCount == b.freeObjectsCount;
}

NativeNavObstacle box(float u, float v, float size) { return NativeNavObstacle{u, v, u + size, v + size}; }

// Applies the same random stream of operations to graphs; the values come from a sequence that never
// repeats when `distinct` is set, else from a small grid so that equal coordinates are common.
struct Stream {
    std::mt19937 random;
    bool distinct;
    uint32_t counter = 0;

    float value() {
        if (distinct) {
            // Both numbers are prime, so the products give no repeat until the counter has run
            // through 100003 values. The 13th draw is 102947 % 100003 = 2944.
            return static_cast<float>((++counter * 7919u) % 100003u);
        }
        return static_cast<float>(random() % 40);
    }
    NativeNavObstacle nextBox() {
        const float u = value();
        const float v = value();
        const float u2 = value();
        const float v2 = value();
        return NativeNavObstacle{std::min(u, u2), std::min(v, v2), std::max(u, u2), std::max(v, v2)};
    }
};

// A graph whose walk anchors are dropped after every operation, so that every insertion walks
// from the rule's own start.
void dropAnchors(NativeNavGraph& graph) {
    for (NativeNavGraphAxis* axis : {&graph.axisU, &graph.axisV}) {
        axis->walkAnchors.clear();
        axis->walkAnchorCoordinates.clear();
        axis->rebuildAnchors = false;
    }
}

// Each step makes one draw from 0 to 9: below 3 inserts, 3 and 4 remove, the rest move, with 8 and
// 9 moving beside a neighbour when withMoveNear is set. Arguments are drawn once and then given to
// every graph. withoutAnchors must also be in graphs, since it only marks the one whose anchors
// are dropped before each step.
void runStream(std::vector<NativeNavGraph*> graphs, uint32_t seed, int steps, bool distinct, bool withMoveNear,
               bool exactBalance, NativeNavGraph* withoutAnchors = nullptr) {
    Stream stream{std::mt19937(seed), distinct};
    // One list serves all graphs, which relies on every graph handing out the same index for the
    // same operation.
    std::vector<uint64_t> live;
    for (int step = 0; step < steps; ++step) {
        if (withoutAnchors != nullptr) {
            dropAnchors(*withoutAnchors);
        }
        const unsigned pick = stream.random() % 10;
        // Inserting whenever nothing is alive keeps the removals and moves from taking a remainder
        // by zero.
        if (live.empty() || pick < 3) {
            const bool probe = stream.random() % 4 == 0;
            const NativeNavObstacle b = stream.nextBox();
            uint64_t index = 0;
            for (NativeNavGraph* g : graphs) {
                if (probe) {
                    NativeNavPoint p{b.uMin, b.vMin, kNavNoObject};
                    g->snapPoint(p);
                    index = p.object;
                } else {
                    index = g->insert(static_cast<uint64_t>(step), b);
                }
            }
            live.push_back(index);
        } else if (pick < 5) {
            const size_t at = stream.random() % live.size();
            for (NativeNavGraph* g : graphs) {
                g->remove(live[at]);
            }
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const uint64_t index = live[stream.random() % live.size()];
            NativeNavObstacle b = stream.nextBox();
            // A probe has no upper side, so its new box is folded to a point. Asking the first
            // graph is enough, as object kinds match in all of them.
            if (graphs[0]->objects[index].probe) {
                b.uMax = b.uMin;
                b.vMax = b.vMin;
            }
            const bool near = withMoveNear && pick >= 8;
            // Drawn even for a plain move, so the random sequence does not depend on withMoveNear.
            // It may name the moved object itself.
            const uint64_t neighbour = live[stream.random() % live.size()];
            for (NativeNavGraph* g : graphs) {
                if (near) {
                    g->moveNear(index, b, neighbour);
                } else {
                    g->move(index, b);
                }
            }
        }
        // Full checks run on steps 0, 37, 74 and so on and on the last one, so the operation at
        // fault may lie up to 36 steps before the reported one.
        if (step % 37 == 0 || step == steps - 1) {
            for (NativeNavGraph* g : graphs) {
                checkGraph(*g, exactBalance);
                if (::testing::Test::HasFatalFailure()) {
                    FAIL() << "step " << step << " pick " << pick;
                }
            }
        }
    }
}

TEST(NavigationGraph, RandomStreamsKeepEveryInvariant) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        NativeNavGraph tracked;
        // A graph restored from older data: no median cursor, insertion hints in use. The order of
        // the lists must come out the same.
        NativeNavGraph hinted;
        hinted.axisU.medianTracking = false;
        hinted.axisV.medianTracking = false;
        NativeNavGraph plain;
        // plain is both a graph of the stream and the one without anchors; tracked differs from it
        // only by keeping them.
        runStream({&tracked, &hinted, &plain}, seed, 3000, false, true, false, &plain);
        ASSERT_FALSE(HasFatalFailure()) << "seed " << seed;
        // Without anchors in tracked, the comparison with plain would show nothing about them.
        EXPECT_FALSE(tracked.axisU.walkAnchors.empty());
        EXPECT_EQ(axisKeys(tracked.axisU), axisKeys(hinted.axisU));
        EXPECT_EQ(axisKeys(tracked.axisV), axisKeys(hinted.axisV));
        EXPECT_TRUE(sameGraph(tracked, plain)) << seed;
    }
}

TEST(NavigationGraph, BalanceFollowsTheCursorPositionWithDistinctValues) {
    NativeNavGraph graph;
    runStream({&graph}, 9, 4000, true, false, true);
}

TEST(NavigationGraph, EqualCoordinatesLandBelowTheEarlierOnes) {
    NativeNavGraph graph;
    const uint64_t a = graph.insert(1, box(5, 5, 2));
    const uint64_t b = graph.insert(2, box(5, 5, 2));
    const uint64_t c = graph.insert(3, box(5, 5, 2));
    const auto key = NativeNavGraphAxis::endpointKey;
    // Lower sides lie at 5 and upper sides at 7, so the two groups do not mix; inside each the
    // latest insert comes first.
    const std::vector<uint64_t> expected = {key(c, 0), key(b, 0), key(a, 0), key(c, 1), key(b, 1), key(a, 1)};
    EXPECT_EQ(axisKeys(graph.axisU), expected);
    EXPECT_EQ(axisKeys(graph.axisV), expected);
    checkGraph(graph, true);
}

TEST(NavigationGraph, FreedIndicesAreReusedSmallestFirst) {
    for (bool stale : {false, true}) {
        NativeNavGraph graph;
        for (int i = 0; i < 5; ++i) {
            graph.insert(static_cast<uint64_t>(i), box(static_cast<float>(i), 0, 1));
        }
        if (stale) {
            // Overwrites the free count with the no-object value; the indices handed out must be
            // the same as with the count kept.
            graph.freeObjectsCount = kNavNoObject;
        }
        graph.remove(3);
        graph.remove(1);
        // Freed in the order 3, 1 but reused as 1, 3. With both gaps filled, the next index is 5,
        // the end of the array.
        EXPECT_EQ(graph.insert(7, box(0, 0, 1)), 1u) << stale;
        EXPECT_EQ(graph.insert(8, box(0, 0, 1)), 3u) << stale;
        EXPECT_EQ(graph.insert(9, box(0, 0, 1)), 5u) << stale;
        EXPECT_EQ(graph.objects[3].owner, 8u);
        checkGraph(graph);
    }
}

TEST(NavigationGraph, ProbesHaveOneEndpointPerAxis) {
    NativeNavGraph graph;
    graph.insert(1, box(0, 0, 10));
    NativeNavPoint point{4.0f, 6.0f, kNavNoObject};
    const NativeNavPoint snapped = graph.snapPoint(point);
    EXPECT_EQ(point.object, 1u);
    EXPECT_EQ(snapped.object, 1u);
    EXPECT_TRUE(graph.objects[1].probe);
    EXPECT_EQ(graph.objects[1].owner, 0u);
    EXPECT_NE(graph.axisU.endpointOf(1, 0), kNavNoEndpoint);
    EXPECT_EQ(graph.axisU.endpointOf(1, 1), kNavNoEndpoint);
    EXPECT_EQ(graph.axisV.endpointOf(1, 1), kNavNoEndpoint);
    EXPECT_EQ(graph.axisU.endpointOf(99, 0), kNavNoEndpoint);
    EXPECT_EQ(graph.axisU.count, 3u);
    checkGraph(graph, true);
}

TEST(NavigationGraph, IgnoredOperationsChangeNothing) {
    for (bool tracking : {true, false}) {
        NativeNavGraph graph;
        graph.axisU.medianTracking = tracking;
        graph.axisV.medianTracking = tracking;
        graph.insert(1, box(0, 0, 10));
        graph.insert(2, box(20, 5, 10));
        const uint64_t gone = graph.insert(3, box(3, 3, 3));
        graph.remove(gone);
        graph.insert(4, box(1, 1, 1)); // leaves a hint when tracking is off
        const NativeNavGraph before = graph;
        graph.move(0, box(0, 0, 10));   // identical box
        graph.moveNear(0, box(0, 0, 10), 1);
        graph.remove(7);                // past the end
        graph.move(7, box(1, 1, 1));
        graph.moveNear(7, box(1, 1, 1), 0);
        EXPECT_TRUE(sameGraph(graph, before)) << tracking;
        graph.remove(1);
        const NativeNavGraph once = graph;
        // A second removal and a move of the dead object must neither free anything twice nor
        // bring it back.
        graph.remove(1);
        graph.move(1, box(5, 5, 5));
        EXPECT_TRUE(sameGraph(graph, once)) << tracking;
    }
}

TEST(NavigationGraph, MovesRepairTheOrderLocally) {
    NativeNavGraph graph;
    const uint64_t low = graph.insert(1, box(0, 0, 1));
    graph.insert(2, box(5, 5, 1));
    graph.insert(3, box(10, 10, 1));
    // The lowest endpoint of the axis passes its upper neighbours.
    graph.move(low, box(20, -5, 3));
    checkGraph(graph, true);
    // On U the object now spans 20 to 23 and its upper side is the topmost endpoint; on V it spans
    // -5 to -2 and its lower side is the bottommost.
    EXPECT_EQ(axisKeys(graph.axisU).back(), NativeNavGraphAxis::endpointKey(low, 1));
    EXPECT_EQ(axisKeys(graph.axisV).front(), NativeNavGraphAxis::endpointKey(low, 0));
    // Beside a neighbour: the object ends up next to the neighbour's endpoints, in order.
    graph.moveNear(low, box(5, 5, 1), 1);
    checkGraph(graph);
    EXPECT_EQ(graph.objects[low].uMin, 5.0f);
}

TEST(NavigationGraph, LimitsAndCorruptionRaiseTheirExceptions) {
    EXPECT_NO_THROW(checkNavObjectIndex(kNavMaxIndex));
    EXPECT_NO_THROW(checkNavEndpointPool(kNavMaxIndex));
    try {
        checkNavObjectIndex(kNavMaxIndex + 1);
        ADD_FAILURE() << "no exception";
    } catch (const std::length_error& error) {
        EXPECT_EQ(std::string(error.what()), "Graph object index overflow");
    }
    try {
        checkNavEndpointPool(kNavMaxIndex + 1);
        ADD_FAILURE() << "no exception";
    } catch (const std::length_error& error) {
        EXPECT_EQ(std::string(error.what()), "Graph endpoint pool overflow");
    }

    NativeNavGraph graph;
    graph.insert(1, box(0, 0, 1));
    const uint64_t moving = graph.insert(2, box(10, 10, 1));
    // Corrupt the lower neighbour's upward link: the repair meets a partner that is not adjacent.
    const uint32_t minU = graph.axisU.endpointOf(moving, 0);
    const uint32_t lower = graph.axisU.endpoints[minU].lower;
    // U holds 0, 1, 10, 11. The endpoint at 1 led up to 10 but now skips to 11, while the one at
    // 10 still points down to it.
    graph.axisU.endpoints[lower].upper = graph.axisU.highest;
    try {
        // V stays at 10 to 11, so only the U axis needs repair, where the lower side must pass the
        // damaged neighbour on its way to -5.
        graph.move(moving, box(-5, 10, 1));
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "Nonadjacent native graph repair");
    }
}

TEST(NavigationGraph, StaleIndexAndCoordinatesAreRebuiltOnUse) {
    NativeNavGraph graph;
    for (int i = 0; i < 6; ++i) {
        // U falls from 10 to 5 while V rises from 0 to 5, so the two axes hold the objects in
        // opposite order.
        graph.insert(static_cast<uint64_t>(i), box(static_cast<float>(10 - i), static_cast<float>(i), 2));
    }
    // As a reader of older data leaves an axis: index and coordinates stale.
    for (NativeNavGraphAxis* axis : {&graph.axisU, &graph.axisV}) {
        axis->keyIndex.clear();
        axis->keyIndexStale = true;
        axis->coordinatesValid = false;
        for (NativeNavEndpoint& e : axis->endpoints) {
            // A value far below the real ones, so a step that trusted an old coordinate would sort
            // wrongly.
            e.coordinate = -1000.0f;
        }
    }
    EXPECT_EQ(graph.axisU.findEndpoint(2, 1), graph.axisU.endpointOf(2, 1));
    graph.remove(2);
    graph.move(3, box(50, 50, 1));
    graph.insert(9, box(4, 4, 1));
    checkGraph(graph);
}

} // namespace
} // namespace kavel
