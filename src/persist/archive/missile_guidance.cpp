// MissileGuidanceState: MissileRoute route, then optional PendingMissileRoute pending.
// MissileRoute: optional NativeRoute planned, vector of NativeNavPoint legPoints, vector of
//   NativeNavPoint reservations.
// PendingMissileRoute: MissileRoute route; MissileSearchTarget (mode, scanTimer, planTimer,
//   turnTimer, heading, sample); optional u64 targetActor; vector of (float, float) path;
//   u64 pathCursor; float, float waypoint. A fresh one has heading 1.

#include "persist/archive/record_shapes.h"

namespace kavel {

void transferMissileRoute(SaveArchive& archive, MissileRoute& route) {
    SaveDepth depth(archive);
    transferOptional(archive, route.planned, transferNativeRoute);
    transferNavPoints(archive, route.legPoints);
    transferNavPoints(archive, route.reservations);
}

void transferPendingMissileRoute(SaveArchive& archive, PendingMissileRoute& pending) {
    SaveDepth depth(archive);
    transferMissileRoute(archive, pending.route);
    transferMissileSearchTarget(archive, pending.mode, pending.scanTimer, pending.planTimer, pending.turnTimer,
                                pending.heading, pending.sample);
    transferOptionalU64(archive, pending.targetActor);
    transferPositions(archive, pending.path);
    archive.transferU64(pending.pathCursor);
    transferPosition(archive, pending.waypoint);
}

void transferMissileGuidanceState(SaveArchive& archive, MissileGuidanceState& guidance) {
    SaveDepth depth(archive);
    transferMissileRoute(archive, guidance.route);
    transferOptional(archive, guidance.pending, transferPendingMissileRoute);
}

} // namespace kavel
