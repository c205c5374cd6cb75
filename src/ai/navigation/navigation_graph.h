#pragma once

// The broad-phase index of everything that can block a route or a move in one level: actors,
// projectiles, decor blocks and zero-size probes, each a box in navigation space whose minimum and
// maximum endpoints are kept in coordinate order on two linked axes. Copyable as a whole.
//
// Limits are raised as exceptions: std::length_error "Graph object index overflow" and
// "Graph endpoint pool overflow", std::logic_error "Nonadjacent native graph repair".
// Every other operation ignores unknown or dead indices.

#include "ai/navigation/nav_point.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

// Object indices and endpoint slots stay at or below this; all ones means none.
inline constexpr uint64_t kNavMaxIndex = 0xFFFFFFFEu;
// Walk anchors: one per this many endpoints, rebuilt after a walk longer than the rebuild steps in
// an axis of at least the minimum count.
inline constexpr uint32_t kAnchorSpacing = 16;
inline constexpr uint32_t kAnchorRebuildSteps = 64;
inline constexpr uint64_t kAnchorMinimumCount = 256;

struct NativeNavEndpoint {
    uint64_t key = 0; // object index in bits 0..31, side (0 minimum, 1 maximum) in bits 32..39
    uint32_t lower = kNavNoEndpoint;
    uint32_t upper = kNavNoEndpoint;
    float coordinate = 0.0f;
    bool operator==(const NativeNavEndpoint&) const = default;
};

struct NativeNavGraphObject {
    uint64_t owner = 0;
    float uMin = 0.0f;
    float vMin = 0.0f;
    float uMax = 0.0f;
    float vMax = 0.0f;
    bool live = false;
    bool probe = false; // a point: side 0 only, on each axis
    bool operator==(const NativeNavGraphObject&) const = default;
};

struct NativeNavGraphAxis {
    std::vector<NativeNavEndpoint> endpoints;
    std::vector<uint32_t> freeEndpoints;
    uint32_t lowest = kNavNoEndpoint;
    uint32_t highest = kNavNoEndpoint;
    uint64_t count = 0;
    bool medianTracking = true;
    uint32_t cursor = kNavNoEndpoint;
    int32_t balance = 0; // endpoints above the cursor minus endpoints below it
    uint32_t hint = kNavNoEndpoint;
    float hintCoordinate = 0.0f;
    std::vector<uint32_t> keyIndex; // object × 2 + side → endpoint slot
    bool keyIndexStale = false;
    bool coordinatesValid = true;

    // A cache of endpoints sampled along the list, so that insertion walks in a large axis start
    // near their place; it never changes where an endpoint goes. Not part of the saved state:
    // it is rebuilt when walks grow long.
    std::vector<uint32_t> walkAnchors;
    std::vector<float> walkAnchorCoordinates;
    bool rebuildAnchors = false;

    static uint64_t endpointKey(uint64_t object, uint32_t side) { return (object & 0xFFFFFFFFu) | (uint64_t{side & 0xFFu} << 32); }
    static uint64_t keyObject(uint64_t key) { return key & 0xFFFFFFFFu; }
    static uint32_t keySide(uint64_t key) { return static_cast<uint32_t>((key >> 32) & 0xFFu); }

    // kNavNoEndpoint when the object has no such endpoint; rebuilds a stale key index first.
    uint32_t endpointOf(uint64_t object, uint32_t side);
    // The same without rebuilding: a stale index is answered by a walk of the list.
    uint32_t findEndpoint(uint64_t object, uint32_t side) const;
    // Takes a slot and links it directly below `below` (at the highest end for kNavNoEndpoint).
    // Clears the hint and leaves the coordinates marked invalid; the cursor is not updated.
    uint32_t allocateEndpoint(uint32_t below, uint64_t key);
    void rebuildEndpointIndex();

    // vAxis selects which box values of the objects this axis orders.
    void refreshCoordinates(const std::vector<NativeNavGraphObject>& objects, bool vAxis);
    uint32_t insertEndpoint(const std::vector<NativeNavGraphObject>& objects, bool vAxis, uint64_t object,
                            uint32_t side);
    // Both endpoints of a new box, maximum first; one walk places both when the hint allows it.
    void insertObjectEndpoints(const std::vector<NativeNavGraphObject>& objects, bool vAxis, uint64_t object);
    void removeEndpoint(uint32_t endpoint);
    // Restores the order around one endpoint by adjacent swaps, downward first.
    void repairEndpoint(uint32_t endpoint);
    // Relinks the endpoint beside a neighbour's endpoint, then repairs it.
    void relinkBeside(uint32_t endpoint, uint32_t neighbour);
    bool outOfOrder(uint32_t endpoint) const;

    uint32_t walkStart(float coordinate) const;
    // A start nearer to the coordinate than `start`, taken from the walk anchors when one qualifies.
    uint32_t nearerStart(uint32_t start, float coordinate) const;
    // The first endpoint from start upward whose coordinate is not below the given one.
    uint32_t walkUp(uint32_t start, float coordinate, uint32_t* steps = nullptr) const;
    void buildWalkAnchors();
    void unlink(uint32_t endpoint);
    void linkBelow(uint32_t endpoint, uint32_t below);
    void swapWithLower(uint32_t endpoint);
    void cursorAfterInsert(uint32_t endpoint);
    void cursorBeforeRemove(uint32_t endpoint);
    void rebalance();
    bool operator==(const NativeNavGraphAxis&) const = default;
};

struct NativeNavGraph {
    std::vector<NativeNavGraphObject> objects;
    NativeNavGraphAxis axisU;
    NativeNavGraphAxis axisV;
    std::vector<uint64_t> freeObjects; // min-heap of indices that are not live
    uint64_t freeObjectsCount = ~uint64_t{0};

    uint64_t insert(uint64_t owner, const NativeNavObstacle& box);
    void remove(uint64_t index);
    // Registers a probe at the point, stores its index in point.object and returns the point.
    NativeNavPoint snapPoint(NativeNavPoint& point);
    void move(uint64_t index, const NativeNavObstacle& box);
    void moveNear(uint64_t index, const NativeNavObstacle& box, std::optional<uint64_t> neighbour);
    uint64_t allocateObject(const NativeNavGraphObject& object);

    struct RepairSides {
        uint32_t side[2] = {0, 0};
        uint32_t count = 0;
    };
    // Stores the box in the object and its endpoints, clearing hints; answers whether it is a probe.
    bool storeBox(uint64_t index, const NativeNavObstacle& box);
    RepairSides repairSides(NativeNavGraphAxis& axis, uint64_t index) const;
    // Repairs the object's endpoints until neither is out of order.
    void settleEndpoints(NativeNavGraphAxis& axis, uint64_t index);
    bool operator==(const NativeNavGraph&) const = default;
};

// Raise the graph's limits: "Graph object index overflow", "Graph endpoint pool overflow".
void checkNavObjectIndex(uint64_t index);
void checkNavEndpointPool(size_t poolSize);

} // namespace kavel
