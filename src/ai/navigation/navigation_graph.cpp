/*
 * Keeps boxes and points sorted by coordinate on two separate linked lists, one for each axis,
 * whose links are slot numbers into a pool of endpoints. An insertion walks up a list to the first
 * coordinate that is not below the new one and links the new endpoint under it. A median cursor or
 * the last insertion, helped by sampled anchors, shortens that walk. A change of box first writes
 * the new coordinates into the endpoints and then restores the order by swaps of neighbours, so
 * code that calls storeBox must repair both axes afterwards. The walks rely on sorted lists and
 * current coordinates, which is why insertion and removal refresh stale coordinates first.
 */
#include "ai/navigation/navigation_graph.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace kavel {

namespace {

// Side 0 reads the minimum and any other value the maximum. A probe holds the same value in both,
// so its single side 0 endpoint describes it fully.
float boxValue(const NativeNavGraphObject& object, bool vAxis, uint32_t side) {
    if (vAxis) {
        return side == 0 ? object.vMin : object.vMax;
    }
    return side == 0 ? object.uMin : object.uMax;
}

// Exact float comparison: a box containing NaN never equals anything, itself included, so it
// always counts as changed.
bool sameBox(const NativeNavGraphObject& object, const NativeNavObstacle& box) {
    return object.uMin == box.uMin && object.vMin == box.vMin && object.uMax == box.uMax && object.vMax == box.vMax;
}

} // namespace

// An endpoint key has 32 bits for the object index, and the limit sits one below all ones, so an
// accepted index fits the key without being cut.
void checkNavObjectIndex(uint64_t index) {
    if (index > kNavMaxIndex) {
        throw std::length_error("Graph object index overflow");
    }
}

// Called with the pool size before it grows. The next slot number equals that size, so the check
// keeps a new slot from ever taking the value that means none.
void checkNavEndpointPool(size_t poolSize) {
    if (poolSize > kNavMaxIndex) {
        throw std::length_error("Graph endpoint pool overflow");
    }
}

// ---- axis ----

uint32_t NativeNavGraphAxis::endpointOf(uint64_t object, uint32_t side) {
    if (keyIndexStale) {
        rebuildEndpointIndex();
    }
    return findEndpoint(object, side);
}

uint32_t NativeNavGraphAxis::findEndpoint(uint64_t object, uint32_t side) const {
    // A larger index would be cut to 32 bits by endpointKey and match another object. A side above
    // 1 would reach into the next object's entries: object 3 with side 2 gives entry 8, which
    // belongs to object 4, side 0.
    if (object > kNavMaxIndex || side > 1) {
        return kNavNoEndpoint;
    }
    if (!keyIndexStale) {
        // Two entries per object: object 5, side 1 is entry 11. An entry past the end means that
        // this endpoint has not been indexed.
        const uint64_t entry = object * 2 + side;
        return entry < keyIndex.size() ? keyIndex[entry] : kNavNoEndpoint;
    }
    const uint64_t key = endpointKey(object, side);
    uint32_t e = lowest;
    // Counting steps against the pool size ends the walk even if the links were to form a ring.
    for (size_t steps = 0; e != kNavNoEndpoint && steps < endpoints.size(); ++steps) {
        if (endpoints[e].key == key) {
            return e;
        }
        e = endpoints[e].upper;
    }
    return kNavNoEndpoint;
}

// The most recently freed slot is reused before the pool grows. The new endpoint has coordinate 0
// until the caller writes the real one, so the caller must do that before it marks the coordinates
// valid again.
uint32_t NativeNavGraphAxis::allocateEndpoint(uint32_t below, uint64_t key) {
    uint32_t slot;
    if (!freeEndpoints.empty()) {
        slot = freeEndpoints.back();
        freeEndpoints.pop_back();
    } else {
        checkNavEndpointPool(endpoints.size());
        slot = static_cast<uint32_t>(endpoints.size());
        endpoints.emplace_back();
    }
    // Taken only after the pool has grown, because emplace_back may relocate the elements and
    // invalidate references.
    NativeNavEndpoint& endpoint = endpoints[slot];
    endpoint.key = key;
    endpoint.coordinate = 0.0f;
    if (below != kNavNoEndpoint) {
        const uint32_t lower = endpoints[below].lower;
        endpoint.lower = lower;
        endpoint.upper = below;
        endpoints[below].lower = slot;
        if (lower != kNavNoEndpoint) {
            endpoints[lower].upper = slot;
        } else {
            lowest = slot;
        }
    } else {
        endpoint.lower = highest;
        endpoint.upper = kNavNoEndpoint;
        if (highest != kNavNoEndpoint) {
            endpoints[highest].upper = slot;
        } else {
            lowest = slot;
        }
        highest = slot;
    }
    ++count;
    const uint64_t entry = keyObject(key) * 2 + keySide(key);
    if (keyIndex.size() <= entry) {
        keyIndex.resize(entry + 1, kNavNoEndpoint);
    }
    keyIndex[entry] = slot;
    hint = kNavNoEndpoint;
    coordinatesValid = false;
    return slot;
}

// Follows the links instead of scanning the pool, because a freed slot keeps its old key and would
// otherwise appear in the index as if it were in use.
void NativeNavGraphAxis::rebuildEndpointIndex() {
    keyIndex.clear();
    uint32_t e = lowest;
    for (size_t steps = 0; e != kNavNoEndpoint && steps < endpoints.size(); ++steps) {
        const uint64_t key = endpoints[e].key;
        const uint64_t entry = keyObject(key) * 2 + keySide(key);
        if (keyIndex.size() <= entry) {
            keyIndex.resize(entry + 1, kNavNoEndpoint);
        }
        keyIndex[entry] = e;
        e = endpoints[e].upper;
    }
    keyIndexStale = false;
}

// Copies values from the boxes without reordering anything. An endpoint whose object index lies
// outside the vector keeps the coordinate it had.
void NativeNavGraphAxis::refreshCoordinates(const std::vector<NativeNavGraphObject>& objects, bool vAxis) {
    uint32_t e = lowest;
    for (size_t steps = 0; e != kNavNoEndpoint && steps < endpoints.size(); ++steps) {
        NativeNavEndpoint& endpoint = endpoints[e];
        const uint64_t object = keyObject(endpoint.key);
        if (object < objects.size()) {
            endpoint.coordinate = boxValue(objects[object], vAxis, keySide(endpoint.key));
        }
        e = endpoint.upper;
    }
    coordinatesValid = true;
}

// Brings the balance back to −1, 0 or 1. One step of the cursor takes an endpoint from one side
// and adds one to the other, hence the change by 2: with five endpoints and the cursor on the
// second there are 3 above and 1 below, balance 2, and a step up to the third gives 0.
void NativeNavGraphAxis::rebalance() {
    while (balance < -1) {
        const uint32_t lower = endpoints[cursor].lower;
        if (lower == kNavNoEndpoint) {
            // No endpoint is left to step to, so the excess is dropped. The remainder keeps its
            // sign: −3 becomes −1 and −2 becomes 0.
            balance %= 2;
            return;
        }
        cursor = lower;
        balance += 2;
    }
    while (balance >= 2) {
        const uint32_t upper = endpoints[cursor].upper;
        if (upper == kNavNoEndpoint) {
            balance %= 2;
            return;
        }
        cursor = upper;
        balance -= 2;
    }
}

// Needs the endpoint's coordinate to be set already. The first endpoint of an empty axis becomes
// the cursor itself.
void NativeNavGraphAxis::cursorAfterInsert(uint32_t endpoint) {
    if (cursor == kNavNoEndpoint) {
        cursor = endpoint;
        balance = 0;
        return;
    }
    // A tie counts as below, which agrees with walkUp placing a new endpoint under those of equal
    // coordinate.
    balance += endpoints[endpoint].coordinate > endpoints[cursor].coordinate ? 1 : -1;
    rebalance();
}

// Must run while the endpoint is still linked, since a removed cursor is replaced by one of its
// neighbours. The balance may leave its range here, so callers rebalance after unlinking.
void NativeNavGraphAxis::cursorBeforeRemove(uint32_t endpoint) {
    if (cursor == kNavNoEndpoint) {
        return;
    }
    if (endpoint != cursor) {
        balance += endpoints[endpoint].coordinate > endpoints[cursor].coordinate ? -1 : 1;
        return;
    }
    const uint32_t upper = endpoints[cursor].upper;
    const uint32_t lower = endpoints[cursor].lower;
    // The cursor moves to the fuller side, upward on a tie, and takes the other direction when
    // that side is empty. With 2 above and 2 below it moves up, leaving 1 above and 2 below, so
    // the balance becomes −1.
    const bool goUp = balance >= 0 ? upper != kNavNoEndpoint : lower == kNavNoEndpoint;
    if (goUp) {
        cursor = upper;
        balance -= 1;
    } else {
        cursor = lower;
        balance += 1;
    }
    if (cursor == kNavNoEndpoint) {
        balance = 0;
    }
}

// Changes links and list ends only; the slot, its key, the count and the cursor remain for the
// caller to handle.
void NativeNavGraphAxis::unlink(uint32_t endpoint) {
    NativeNavEndpoint& e = endpoints[endpoint];
    if (e.lower != kNavNoEndpoint) {
        endpoints[e.lower].upper = e.upper;
    } else {
        lowest = e.upper;
    }
    if (e.upper != kNavNoEndpoint) {
        endpoints[e.upper].lower = e.lower;
    } else {
        highest = e.lower;
    }
    e.lower = kNavNoEndpoint;
    e.upper = kNavNoEndpoint;
}

// Links an existing slot that unlink has taken out, so the count stays as it is. With no endpoint
// given as `below`, it becomes the new highest.
void NativeNavGraphAxis::linkBelow(uint32_t endpoint, uint32_t below) {
    NativeNavEndpoint& e = endpoints[endpoint];
    if (below != kNavNoEndpoint) {
        e.lower = endpoints[below].lower;
        e.upper = below;
        endpoints[below].lower = endpoint;
    } else {
        // The old top has to be read before highest is overwritten.
        e.lower = highest;
        e.upper = kNavNoEndpoint;
        highest = endpoint;
    }
    if (e.lower != kNavNoEndpoint) {
        endpoints[e.lower].upper = endpoint;
    } else {
        lowest = endpoint;
    }
}

// Picks a start that cannot lie beyond the place of g. Returning none with median tracking means
// that g is above the whole list, so the walk ends at once and the endpoint is appended.
uint32_t NativeNavGraphAxis::walkStart(float g) const {
    if (medianTracking) {
        if (count == 0 || highest == kNavNoEndpoint || g > endpoints[highest].coordinate) {
            return kNavNoEndpoint;
        }
        if (cursor != kNavNoEndpoint && g > endpoints[cursor].coordinate) {
            return cursor;
        }
        return lowest;
    }
    // The hint is usable when g equals its coordinate too: it was linked under its equals, so a
    // walk from the lowest endpoint would stop there as well.
    if (hint != kNavNoEndpoint && !(g < hintCoordinate)) {
        return hint;
    }
    return lowest;
}

// Stops at the first equal coordinate, so a new endpoint goes under its equals. In 2, 5, 5, 9 a
// walk from the lowest for g = 5 stops at the first 5 after one step, and for g = 10 it returns
// none after four.
uint32_t NativeNavGraphAxis::walkUp(uint32_t start, float g, uint32_t* steps) const {
    uint32_t e = start;
    uint32_t walked = 0;
    while (e != kNavNoEndpoint && g > endpoints[e].coordinate) {
        e = endpoints[e].upper;
        ++walked;
    }
    if (steps != nullptr) {
        *steps = walked;
    }
    return e;
}

// Any linked endpoint whose coordinate lies below g is a valid walk start: the list is sorted, so
// everything before it lies below g too and the walk ends at the same place. The anchors sampled
// along the list give such a start near g; they may have moved or been freed since, so each is
// checked before use and the rule's own start is kept when none qualifies.
uint32_t NativeNavGraphAxis::nearerStart(uint32_t start, float g) const {
    if (start == kNavNoEndpoint || walkAnchors.empty() || keyIndexStale || !coordinatesValid) {
        return start;
    }
    // Finds the first sampled coordinate not below g, so the entry just before it is the closest
    // sample below g. Up to four samples are tried downward from there.
    size_t i = static_cast<size_t>(std::lower_bound(walkAnchorCoordinates.begin(), walkAnchorCoordinates.end(), g) -
                                   walkAnchorCoordinates.begin());
    for (uint32_t tries = 0; i > 0 && tries < 4; ++tries) {
        const uint32_t anchor = walkAnchors[--i];
        if (anchor >= endpoints.size()) {
            continue;
        }
        const NativeNavEndpoint& e = endpoints[anchor];
        const uint64_t entry = keyObject(e.key) * 2 + keySide(e.key);
        // Removal clears the index entry of a freed slot, so a slot that its own key still leads
        // to is linked. The stored sample may be old, hence the second test on the current
        // coordinate.
        if (entry < keyIndex.size() && keyIndex[entry] == anchor && e.coordinate < g) {
            // The anchor wins only when it lies further along than the given start; otherwise that
            // start already saves as many steps.
            if (start == lowest || !(endpoints[start].coordinate >= e.coordinate)) {
                return anchor;
            }
            return start;
        }
    }
    return start;
}

// Samples the first endpoint and then one in every kAnchorSpacing: 40 endpoints give anchors at
// positions 0, 16 and 32. The list is sorted, so the sampled coordinates ascend as the binary
// search requires.
void NativeNavGraphAxis::buildWalkAnchors() {
    rebuildAnchors = false;
    walkAnchors.clear();
    walkAnchorCoordinates.clear();
    uint32_t e = lowest;
    for (size_t steps = 0; e != kNavNoEndpoint && steps < endpoints.size(); ++steps) {
        if (steps % kAnchorSpacing == 0) {
            walkAnchors.push_back(e);
            walkAnchorCoordinates.push_back(endpoints[e].coordinate);
        }
        e = endpoints[e].upper;
    }
}

uint32_t NativeNavGraphAxis::insertEndpoint(const std::vector<NativeNavGraphObject>& objects, bool vAxis,
                                            uint64_t object, uint32_t side) {
    // The walk compares stored coordinates, so stale ones would put the endpoint in the wrong
    // place.
    if (!coordinatesValid) {
        refreshCoordinates(objects, vAxis);
    }
    const float g = boxValue(objects[object], vAxis, side);
    uint32_t steps = 0;
    const uint32_t below = walkUp(nearerStart(walkStart(g), g), g, &steps);
    // A walk of 65 steps in an axis of 256 endpoints is enough to ask for new anchors. The rebuild
    // waits until the new endpoint is linked, so that it is sampled too.
    if (steps > kAnchorRebuildSteps && count >= kAnchorMinimumCount) {
        rebuildAnchors = true;
    }
    const uint32_t slot = allocateEndpoint(below, endpointKey(object, side));
    endpoints[slot].coordinate = g;
    // allocateEndpoint cleared this flag only because the new slot had no value yet; with that
    // value written, the whole axis is current again.
    coordinatesValid = true;
    if (medianTracking) {
        cursorAfterInsert(slot);
    } else {
        hint = slot;
        hintCoordinate = g;
    }
    if (rebuildAnchors) {
        buildWalkAnchors();
    }
    return slot;
}

void NativeNavGraphAxis::insertObjectEndpoints(const std::vector<NativeNavGraphObject>& objects, bool vAxis,
                                               uint64_t object) {
    const NativeNavGraphObject& box = objects[object];
    const float gMin = boxValue(box, vAxis, 0);
    const float gMax = boxValue(box, vAxis, 1);
    if (!coordinatesValid) {
        refreshCoordinates(objects, vAxis);
    }
    const uint32_t start = walkStart(gMin);
    // Median tracking has to update the cursor after each endpoint, and a shared walk needs
    // finite, ascending bounds. The two starts differ when the hint lies between the bounds: for a
    // hint at 5 and a box from 3 to 8, the minimum starts at the lowest endpoint and the maximum
    // at the hint.
    if (medianTracking || !std::isfinite(gMin) || !std::isfinite(gMax) || !(gMin < gMax) || start != walkStart(gMax)) {
        insertEndpoint(objects, vAxis, object, 1);
        insertEndpoint(objects, vAxis, object, 0);
        return;
    }
    // One walk places both: the same places as two insertions, maximum first.
    const uint32_t placeMin = walkUp(start, gMin);
    // Everything below placeMin is also below gMax, so the walk for the maximum can continue from
    // there.
    const uint32_t placeMax = walkUp(placeMin, gMax);
    const uint32_t maxSlot = allocateEndpoint(placeMax, endpointKey(object, 1));
    endpoints[maxSlot].coordinate = gMax;
    // Equal places mean that nothing lies between the two bounds, so the minimum goes directly
    // under the new maximum. Adding 3 to 6 to the list 1, 9 finds 9 for both, links 6 under 9 and
    // then 3 under 6.
    const uint32_t minSlot = allocateEndpoint(placeMin == placeMax ? maxSlot : placeMin, endpointKey(object, 0));
    endpoints[minSlot].coordinate = gMin;
    coordinatesValid = true;
    // The lower of the two new endpoints is kept, so the next insertion can start here for any
    // coordinate from gMin upward.
    hint = minSlot;
    hintCoordinate = gMin;
}

// Expects a linked slot, since only the range is checked. The cursor is adjusted while the links
// still exist, and rebalancing waits until the endpoint is out, because it follows those links.
void NativeNavGraphAxis::removeEndpoint(uint32_t endpoint) {
    if (endpoint >= endpoints.size()) {
        return;
    }
    if (keyIndexStale) {
        rebuildEndpointIndex();
    }
    hint = kNavNoEndpoint;
    cursorBeforeRemove(endpoint);
    const uint64_t key = endpoints[endpoint].key;
    const uint64_t entry = keyObject(key) * 2 + keySide(key);
    if (entry < keyIndex.size()) {
        keyIndex[entry] = kNavNoEndpoint;
    }
    unlink(endpoint);
    freeEndpoints.push_back(endpoint);
    --count;
    if (cursor != kNavNoEndpoint) {
        rebalance();
    }
}

// The endpoint must have a lower neighbour; the repair loops test this before calling.
void NativeNavGraphAxis::swapWithLower(uint32_t endpoint) {
    const uint32_t partner = endpoints[endpoint].lower;
    if (medianTracking && endpoints[partner].upper != endpoint) {
        throw std::logic_error("Nonadjacent native graph repair");
    }
    // ... a, partner, endpoint, b ...  →  ... a, endpoint, partner, b ...
    const uint32_t a = endpoints[partner].lower;
    const uint32_t b = endpoints[endpoint].upper;
    endpoints[endpoint].lower = a;
    endpoints[endpoint].upper = partner;
    endpoints[partner].lower = endpoint;
    endpoints[partner].upper = b;
    if (a != kNavNoEndpoint) {
        endpoints[a].upper = endpoint;
    } else {
        lowest = endpoint;
    }
    if (b != kNavNoEndpoint) {
        endpoints[b].lower = partner;
    } else {
        highest = partner;
    }
    // The cursor keeps its place in the list, so it takes the identity of whoever lands there.
    if (cursor == endpoint) {
        cursor = partner;
    } else if (cursor == partner) {
        cursor = endpoint;
    }
}

// Both comparisons are strict, so equal coordinates are never swapped and keep their order. If the
// 5 in 2, 5, 7 becomes 9, the downward loop does nothing and the upward loop swaps it once with 7.
void NativeNavGraphAxis::repairEndpoint(uint32_t endpoint) {
    hint = kNavNoEndpoint;
    while (true) {
        const uint32_t lower = endpoints[endpoint].lower;
        if (lower == kNavNoEndpoint || !(endpoints[lower].coordinate > endpoints[endpoint].coordinate)) {
            break;
        }
        swapWithLower(endpoint);
    }
    while (true) {
        const uint32_t upper = endpoints[endpoint].upper;
        if (upper == kNavNoEndpoint || !(endpoints[upper].coordinate < endpoints[endpoint].coordinate)) {
            break;
        }
        if (medianTracking && endpoints[upper].lower != endpoint) {
            throw std::logic_error("Nonadjacent native graph repair");
        }
        // Lowering the upper neighbour by one place lifts this endpoint by one.
        swapWithLower(upper);
    }
}

// Answering false for a missing endpoint lets settleEndpoints handle probes, which have no maximum
// side.
bool NativeNavGraphAxis::outOfOrder(uint32_t endpoint) const {
    if (endpoint == kNavNoEndpoint) {
        return false;
    }
    const NativeNavEndpoint& e = endpoints[endpoint];
    return (e.lower != kNavNoEndpoint && e.coordinate < endpoints[e.lower].coordinate) ||
           (e.upper != kNavNoEndpoint && e.coordinate > endpoints[e.upper].coordinate);
}

void NativeNavGraphAxis::relinkBeside(uint32_t endpoint, uint32_t neighbour) {
    uint32_t below = neighbour;
    if (endpoints[endpoint].coordinate > endpoints[neighbour].coordinate) {
        below = endpoints[neighbour].upper;
    }
    // When `below` is the endpoint itself, it already sits directly above the neighbour, and
    // linking it under itself would break the list.
    if (below != endpoint) {
        cursorBeforeRemove(endpoint);
        unlink(endpoint);
        if (cursor != kNavNoEndpoint) {
            rebalance();
        }
        linkBelow(endpoint, below);
        cursorAfterInsert(endpoint);
    }
    // The neighbour is only a guess at the right place; swaps cover the remaining distance.
    repairEndpoint(endpoint);
}

// ---- graph ----

uint64_t NativeNavGraph::allocateObject(const NativeNavGraphObject& object) {
    // Hands out the lowest free index, so with 2 and 5 dead, 2 is reused first. The heap counts as
    // current only while freeObjectsCount equals the number of objects; the initial all-ones value
    // makes the first call build it.
    const auto smallestOnTop = std::greater<uint64_t>();
    if (freeObjectsCount != objects.size()) {
        freeObjects.clear();
        for (uint64_t i = 0; i < objects.size(); ++i) {
            if (!objects[i].live) {
                freeObjects.push_back(i);
            }
        }
        std::make_heap(freeObjects.begin(), freeObjects.end(), smallestOnTop);
        freeObjectsCount = objects.size();
    }
    if (freeObjects.empty()) {
        objects.push_back(object);
        freeObjectsCount = objects.size();
        return objects.size() - 1;
    }
    std::pop_heap(freeObjects.begin(), freeObjects.end(), smallestOnTop);
    const uint64_t index = freeObjects.back();
    freeObjects.pop_back();
    objects[index] = object;
    return index;
}

uint64_t NativeNavGraph::insert(uint64_t owner, const NativeNavObstacle& box) {
    NativeNavGraphObject object;
    object.owner = owner;
    object.uMin = box.uMin;
    object.vMin = box.vMin;
    object.uMax = box.uMax;
    object.vMax = box.vMax;
    object.live = true;
    const uint64_t index = allocateObject(object);
    checkNavObjectIndex(index);
    // Both branches insert the maximum before the minimum on each axis. That matters for a box of
    // zero width: with both bounds at 4, the minimum stops at its own maximum and is linked under
    // it.
    if (axisU.medianTracking && axisV.medianTracking) {
        axisU.insertEndpoint(objects, false, index, 1);
        axisV.insertEndpoint(objects, true, index, 1);
        axisU.insertEndpoint(objects, false, index, 0);
        axisV.insertEndpoint(objects, true, index, 0);
    } else {
        axisU.insertObjectEndpoints(objects, false, index);
        axisV.insertObjectEndpoints(objects, true, index);
    }
    return index;
}

// Stores the point as a box without extent, with one endpoint on each axis. The probe stays live
// until remove is called with the index written to point.object.
NativeNavPoint NativeNavGraph::snapPoint(NativeNavPoint& point) {
    NativeNavGraphObject object;
    object.uMin = point.u;
    object.vMin = point.v;
    object.uMax = point.u;
    object.vMax = point.v;
    object.live = true;
    object.probe = true;
    const uint64_t index = allocateObject(object);
    point.object = index;
    checkNavObjectIndex(index);
    axisU.insertEndpoint(objects, false, index, 0);
    axisV.insertEndpoint(objects, true, index, 0);
    return point;
}

void NativeNavGraph::remove(uint64_t index) {
    if (index >= objects.size() || !objects[index].live) {
        return;
    }
    // The cursor update compares coordinates to tell on which side of the cursor the removed
    // endpoint lay, so they must be current.
    if (!axisU.coordinatesValid) {
        axisU.refreshCoordinates(objects, false);
    }
    if (!axisV.coordinatesValid) {
        axisV.refreshCoordinates(objects, true);
    }
    objects[index].live = false;
    for (NativeNavGraphAxis* axis : {&axisU, &axisV}) {
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t endpoint = axis->endpointOf(index, side);
            // A probe has no endpoint for side 1, so that lookup finds none and is passed over.
            if (endpoint != kNavNoEndpoint) {
                axis->removeEndpoint(endpoint);
            }
        }
    }
    // A heap that is not current is left alone: the next allocateObject rebuilds it and finds this
    // object by its cleared live flag.
    if (freeObjectsCount == objects.size()) {
        freeObjects.push_back(index);
        std::push_heap(freeObjects.begin(), freeObjects.end(), std::greater<uint64_t>());
    }
}

// Leaves the lists possibly out of order on purpose; move and moveNear repair them afterwards. The
// hints go first, because a remembered hint coordinate may no longer match its endpoint.
bool NativeNavGraph::storeBox(uint64_t index, const NativeNavObstacle& box) {
    axisU.hint = kNavNoEndpoint;
    axisV.hint = kNavNoEndpoint;
    if (!axisU.coordinatesValid) {
        axisU.refreshCoordinates(objects, false);
    }
    if (!axisV.coordinatesValid) {
        axisV.refreshCoordinates(objects, true);
    }
    NativeNavGraphObject& object = objects[index];
    object.uMin = box.uMin;
    object.vMin = box.vMin;
    object.uMax = box.uMax;
    object.vMax = box.vMax;
    bool vAxis = false;
    for (NativeNavGraphAxis* axis : {&axisU, &axisV}) {
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t endpoint = axis->endpointOf(index, side);
            if (endpoint != kNavNoEndpoint) {
                axis->endpoints[endpoint].coordinate = boxValue(object, vAxis, side);
            }
        }
        vAxis = true;
    }
    return object.probe;
}

// The sides of an axis to repair after a move, in repair order; count 0 when none is out of order.
NativeNavGraph::RepairSides NativeNavGraph::repairSides(NativeNavGraphAxis& axis, uint64_t index) const {
    RepairSides sides;
    // A probe gets side 0 without an order check; repairing an endpoint that is already in place
    // makes no swap.
    if (objects[index].probe) {
        sides.side[0] = 0;
        sides.count = 1;
        return sides;
    }
    const uint32_t minEndpoint = axis.endpointOf(index, 0);
    const uint32_t maxEndpoint = axis.endpointOf(index, 1);
    const bool minOut = axis.outOfOrder(minEndpoint);
    if (!minOut && !axis.outOfOrder(maxEndpoint)) {
        return sides;
    }
    // The edge that leads the movement goes first, so that it clears the way for the other. Moving
    // a box from 2–4 to 6–8 past an endpoint at 5 gives 6, 8, 5: the maximum passes 5 first, then
    // the minimum, leaving 5, 6, 8.
    sides.side[0] = minOut ? 0 : 1;
    sides.side[1] = minOut ? 1 : 0;
    sides.count = 2;
    return sides;
}

// An endpoint bubbling toward its place stops at its own object's other endpoint when that one is
// still out of place, so a second repair may be needed; each swap removes one inversion, so this ends.
void NativeNavGraph::settleEndpoints(NativeNavGraphAxis& axis, uint64_t index) {
    // Looked up once, because swaps change links and never the slot of an endpoint.
    const uint32_t minEndpoint = axis.endpointOf(index, 0);
    const uint32_t maxEndpoint = axis.endpointOf(index, 1);
    while (true) {
        if (axis.outOfOrder(minEndpoint)) {
            axis.repairEndpoint(minEndpoint);
        } else if (axis.outOfOrder(maxEndpoint)) {
            axis.repairEndpoint(maxEndpoint);
        } else {
            return;
        }
    }
}

// Walks from the old place by swaps of neighbours, so the cost grows with the number of endpoints
// passed. An unchanged box returns before any hint is cleared.
void NativeNavGraph::move(uint64_t index, const NativeNavObstacle& box) {
    if (index >= objects.size() || !objects[index].live || sameBox(objects[index], box)) {
        return;
    }
    storeBox(index, box);
    for (NativeNavGraphAxis* axis : {&axisU, &axisV}) {
        const RepairSides sides = repairSides(*axis, index);
        for (uint32_t i = 0; i < sides.count; ++i) {
            const uint32_t endpoint = axis->endpointOf(index, sides.side[i]);
            if (endpoint != kNavNoEndpoint) {
                axis->repairEndpoint(endpoint);
            }
        }
        settleEndpoints(*axis, index);
    }
}

void NativeNavGraph::moveNear(uint64_t index, const NativeNavObstacle& box, std::optional<uint64_t> neighbour) {
    if (index >= objects.size() || !objects[index].live) {
        return;
    }
    // Without a usable neighbour this is a plain move. Both objects must be probes or both boxes,
    // so that the neighbour has an endpoint for the same sides.
    if (!neighbour || *neighbour >= objects.size() || *neighbour == index || !objects[*neighbour].live ||
        objects[*neighbour].probe != objects[index].probe) {
        move(index, box);
        return;
    }
    // Only boxes stop here. An unchanged probe is still relinked beside its neighbour, which can
    // change its place among equal coordinates.
    if (!objects[index].probe && sameBox(objects[index], box)) {
        return;
    }
    storeBox(index, box);
    for (NativeNavGraphAxis* axis : {&axisU, &axisV}) {
        const RepairSides sides = repairSides(*axis, index);
        for (uint32_t i = 0; i < sides.count; ++i) {
            const uint32_t endpoint = axis->endpointOf(index, sides.side[i]);
            // Each edge is placed by the same edge of the neighbour, minimum by minimum and
            // maximum by maximum.
            const uint32_t near = axis->endpointOf(*neighbour, sides.side[i]);
            if (endpoint == kNavNoEndpoint) {
                continue;
            }
            if (near == kNavNoEndpoint) {
                axis->repairEndpoint(endpoint);
            } else {
                axis->relinkBeside(endpoint, near);
            }
        }
        settleEndpoints(*axis, index);
    }
}

} // namespace kavel
