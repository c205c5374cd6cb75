// NativeRoute: vector of legs (each a vector of NativeNavPoint, then u64 cursor); vector of
//   NativeNavPoint reservations; NativeNavPoint clearance; float cornerRange.
// Square bounds (an actor's navBox from version 35): six floats, centre u, v, then uMin, vMin,
//   uMax, vMax; all finite, uMax at least uMin and vMax at least vMin, both ways.

#include "persist/archive/record_shapes.h"

#include <cmath>

namespace kavel {

namespace {

void transferRouteLeg(SaveArchive& archive, NativeRouteLeg& leg) {
    SaveDepth depth(archive);
    transferNavPoints(archive, leg.points);
    archive.transferU64(leg.cursor);
}

} // namespace

void transferNativeRoute(SaveArchive& archive, NativeRoute& route) {
    SaveDepth depth(archive);
    transferVector(archive, route.legs, transferRouteLeg);
    transferNavPoints(archive, route.reservations);
    transferNavPoint(archive, route.clearance);
    archive.transferFloat(route.cornerRange);
}

void transferSquareBounds(SaveArchive& archive, NavBox& bounds) {
    SaveDepth depth(archive);
    bool finite = true;
    for (float& value : bounds) {
        // Checked here rather than by the float transfer so that the record gives its own message.
        if (!archive.reading && !std::isfinite(value)) {
            finite = false;
            continue;
        }
        archive.transferFloat(value);
    }
    if (!finite || bounds[4] < bounds[2] || bounds[5] < bounds[3]) {
        SaveArchive::fail("Invalid native square bounds");
    }
}

} // namespace kavel
