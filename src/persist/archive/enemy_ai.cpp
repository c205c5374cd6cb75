// RouteTracker (one NativeEnemyRouteState without its saved copies): bool routeActive, bool
//   engaged, int32 scanTimer, int32 pollTimer, optional NativeRoute plannedRoute, vector of
//   NativeNavPoint points, vector of NativeNavPoint reservations, u64 cursor, NativeNavPoint
//   legStart, NativeNavPoint legEnd, float, float goal, int32 goalColumn, int32 goalRow, optional
//   u64 target, int32 legDirection (24 = none), uint32 arrival (its 32-bit pattern).
// NativeEnemyRouteState: a RouteTracker, then a vector of RouteTracker (the saved copies, whose own
//   saved lists are always empty).
// NativeEnemyAI (owned by an actor from version 31): pursuit, wander; bool patrol.initialised,
//   bool patrol.reverse, int32 patrol.index, optional (float, float) patrol.cachedPoint, int32
//   patrol.cachedColumn, int32 patrol.cachedRow, int32 randomRetries, uint32 status, uint32 unused
//   (written 0, skipped on reading), uint32 lastRouteType, int32 unused (written 0).

#include "persist/archive/record_shapes.h"

namespace kavel {

namespace {

void transferRouteTracker(SaveArchive& archive, NativeEnemyRouteState& state) {
    SaveDepth depth(archive);
    archive.transferBool(state.routeActive);
    archive.transferBool(state.engaged);
    archive.transferInt32(state.scanTimer);
    archive.transferInt32(state.pollTimer);
    transferOptional(archive, state.plannedRoute, transferNativeRoute);
    transferNavPoints(archive, state.points);
    transferNavPoints(archive, state.reservations);
    archive.transferU64(state.cursor);
    transferNavPoint(archive, state.legStart);
    transferNavPoint(archive, state.legEnd);
    transferPosition(archive, state.goal);
    archive.transferInt32(state.goalColumn);
    archive.transferInt32(state.goalRow);
    transferOptionalU64(archive, state.target);
    archive.transferInt32(state.legDirection);
    archive.transferUInt32Bits(state.arrival);
}

} // namespace

void transferEnemyRouteState(SaveArchive& archive, NativeEnemyRouteState& state) {
    SaveDepth depth(archive);
    transferRouteTracker(archive, state);
    transferVector(archive, state.saved, transferRouteTracker);
}

void transferNativeEnemyAI(SaveArchive& archive, NativeEnemyAI& ai) {
    SaveDepth depth(archive);
    transferEnemyRouteState(archive, ai.pursuit);
    transferEnemyRouteState(archive, ai.wander);
    archive.transferBool(ai.patrol.initialised);
    archive.transferBool(ai.patrol.reverse);
    archive.transferInt32(ai.patrol.index);
    transferOptionalPosition(archive, ai.patrol.cachedPoint);
    archive.transferInt32(ai.patrol.cachedColumn);
    archive.transferInt32(ai.patrol.cachedRow);
    archive.transferInt32(ai.randomRetries);
    archive.transferUInt32Bits(ai.status);
    uint32_t unusedWord = 0;
    archive.transferUInt32(unusedWord);
    archive.transferUInt32Bits(ai.lastRouteType);
    int32_t unusedInt = 0;
    archive.transferInt32(unusedInt);
}

} // namespace kavel
