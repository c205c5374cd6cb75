// NativeNavGraph (optional in the checkpoint from version 24):
//   1  vector of objects: u64 owner, floats uMin, vMin, uMax, vMax, bool live, bool probe
//   2  the U axis
//   3  the V axis
// The free-object heap is not stored: the restore rebuilds it from the live flags.
//
// NativeNavGraphAxis:
//   #  encoding                                      member                               since  when absent
//   1  u64 count, count times (uint32, bool)         endpoints from the lowest, as object  24
//                                                    index and side; no coordinates
//   2  bool                                          medianTracking (the cursor is kept)   36     false
//   3  optional (uint32, bool)                       key of the cursor's endpoint          36     absent
//   4  int32                                         balance (the cursor's offset)         36     0
// Reading rebuilds the list with slots in coordinate order, coordinates 0 and marked invalid, and
// the key index marked stale.

#include "persist/archive/record_shapes.h"

namespace kavel {

namespace {

void transferGraphObject(SaveArchive& archive, NativeNavGraphObject& object) {
    SaveDepth depth(archive);
    archive.transferU64(object.owner);
    archive.transferFloat(object.uMin);
    archive.transferFloat(object.vMin);
    archive.transferFloat(object.uMax);
    archive.transferFloat(object.vMax);
    archive.transferBool(object.live);
    archive.transferBool(object.probe);
}

void transferEndpointKey(SaveArchive& archive, uint64_t& key) {
    SaveDepth depth(archive);
    auto object = static_cast<uint32_t>(NativeNavGraphAxis::keyObject(key));
    bool side = NativeNavGraphAxis::keySide(key) != 0;
    archive.transferUInt32(object);
    archive.transferBool(side);
    key = NativeNavGraphAxis::endpointKey(object, side ? 1 : 0);
}

// The endpoints reading builds for an axis of `count`, and the key index built from them when the
// graph is next used; charged alike by both directions.
void chargeAxis(SaveArchive& archive, uint64_t count) {
    archive.chargeAllocation(count, sizeof(NativeNavEndpoint));
    archive.chargeAllocation(count, sizeof(uint32_t));
}

[[noreturn]] void invalidInsertion() { SaveArchive::fail("Invalid graph insertion state"); }

void writeAxis(SaveArchive& archive, NativeNavGraphAxis& axis) {
    uint64_t count = 0;
    for (uint32_t e = axis.lowest; e != kNavNoEndpoint && e < axis.endpoints.size(); e = axis.endpoints[e].upper) {
        // A list longer than its slots has a cycle.
        if (++count > axis.endpoints.size()) {
            SaveArchive::fail("Save graph limit exceeded");
        }
    }
    archive.transferCount(count, "Save graph limit exceeded");
    chargeAxis(archive, count);
    uint32_t e = axis.lowest;
    for (uint64_t i = 0; i < count; ++i, e = axis.endpoints[e].upper) {
        uint64_t key = axis.endpoints[e].key;
        transferEndpointKey(archive, key);
    }
    if (!archive.since(36)) {
        return;
    }
    bool set = axis.medianTracking;
    archive.transferBool(set);
    std::optional<uint64_t> key;
    if (set && axis.cursor != kNavNoEndpoint && axis.cursor < axis.endpoints.size()) {
        key = axis.endpoints[axis.cursor].key;
    }
    transferOptional(archive, key, transferEndpointKey);
    int32_t offset = set ? axis.balance : 0;
    archive.transferInt32(offset);
}

void readAxis(SaveArchive& archive, NativeNavGraphAxis& axis) {
    const uint64_t count = archive.transferCount(0, "Save graph limit exceeded");
    chargeAxis(archive, count);
    axis = NativeNavGraphAxis{};
    axis.endpoints.resize(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        NativeNavEndpoint& endpoint = axis.endpoints[i];
        transferEndpointKey(archive, endpoint.key);
        endpoint.lower = i == 0 ? kNavNoEndpoint : static_cast<uint32_t>(i - 1);
        endpoint.upper = i + 1 == count ? kNavNoEndpoint : static_cast<uint32_t>(i + 1);
    }
    axis.count = count;
    if (count > 0) {
        axis.lowest = 0;
        axis.highest = static_cast<uint32_t>(count - 1);
    }
    axis.keyIndexStale = true;
    axis.coordinatesValid = false;
    axis.medianTracking = false;
    axis.cursor = kNavNoEndpoint;
    axis.balance = 0;
    if (!archive.since(36)) {
        return;
    }
    bool set = false;
    archive.transferBool(set);
    std::optional<uint64_t> key;
    transferOptional(archive, key, transferEndpointKey);
    int32_t offset = 0;
    archive.transferInt32(offset);
    if (!set) {
        if (key || offset != 0) {
            invalidInsertion();
        }
        return;
    }
    if (key.has_value() != (count > 0)) {
        invalidInsertion();
    }
    axis.medianTracking = true;
    if (!key) {
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        if (axis.endpoints[i].key == *key) {
            axis.cursor = static_cast<uint32_t>(i);
            axis.balance = offset;
            return;
        }
    }
    invalidInsertion();
}

} // namespace

void transferNavGraphAxis(SaveArchive& archive, NativeNavGraphAxis& axis) {
    SaveDepth depth(archive);
    if (archive.reading) {
        readAxis(archive, axis);
    } else {
        writeAxis(archive, axis);
    }
}

void transferNavGraph(SaveArchive& archive, NativeNavGraph& graph) {
    SaveDepth depth(archive);
    transferVector(archive, graph.objects, transferGraphObject);
    transferNavGraphAxis(archive, graph.axisU);
    transferNavGraphAxis(archive, graph.axisV);
    if (archive.reading) {
        // The coordinates are not stored; the contact and route walks read them straight from the
        // endpoints, so they are put back from the boxes before anything walks the axes.
        graph.axisU.refreshCoordinates(graph.objects, false);
        graph.axisV.refreshCoordinates(graph.objects, true);
    }
}

} // namespace kavel
