// SpiderRouteState: bool routeActive, bool engaged, float scanTimer, float pollTimer, optional
//   NativeRoute plannedRoute, vector of NativeNavPoint points, u64 cursor, NativeNavPoint legStart,
//   NativeNavPoint legEnd, float, float goal, optional u64 target, int32 arrival.
//
// SpiderAI (owned by an actor from version 24):
//   #  encoding                    member                                          since  when absent
//   1  bool, bool, int32           patrolInitialised, patrolReverse, patrolIndex   24
//   2  SpiderRouteState            seek.current                                    24
//   3  optional SpiderRouteState   seek.alternate                                  24
//   4  SpiderRouteState            patrol.current                                  24
//   5  optional SpiderRouteState   patrol.alternate                                24
//   6  u64, at most 255            status                                          24
//   7  optional SpiderAnchor       anchor (present = engaged)                      25     absent
//   8  optional steering           steering (present = steeringInitialised)        29     absent

#include "persist/archive/record_shapes.h"

namespace kavel {

void transferSpiderRouteState(SaveArchive& archive, SpiderRouteState& state) {
    SaveDepth depth(archive);
    archive.transferBool(state.routeActive);
    archive.transferBool(state.engaged);
    archive.transferFloat(state.scanTimer);
    archive.transferFloat(state.pollTimer);
    transferOptional(archive, state.plannedRoute, transferNativeRoute);
    transferNavPoints(archive, state.points);
    archive.transferU64(state.cursor);
    transferNavPoint(archive, state.legStart);
    transferNavPoint(archive, state.legEnd);
    transferPosition(archive, state.goal);
    transferOptionalU64(archive, state.target);
    archive.transferInt32(state.arrival);
}

void transferSpiderAI(SaveArchive& archive, SpiderAI& spider) {
    SaveDepth depth(archive);
    archive.transferBool(spider.patrolInitialised);
    archive.transferBool(spider.patrolReverse);
    archive.transferInt32(spider.patrolIndex);
    transferSpiderRouteState(archive, spider.seek.current);
    transferOptional(archive, spider.seek.alternate, transferSpiderRouteState);
    transferSpiderRouteState(archive, spider.patrol.current);
    transferOptional(archive, spider.patrol.alternate, transferSpiderRouteState);
    // A negative status reads as a huge word and fails like one above 255.
    uint64_t status = static_cast<uint64_t>(static_cast<int64_t>(spider.status));
    archive.transferU64(status);
    if (status > 255) {
        SaveArchive::fail("Saved integer out of range");
    }
    spider.status = static_cast<int32_t>(status);
    if (archive.since(25)) {
        transferOptional(archive, spider.anchor, transferNavAnchor);
    }
    if (archive.since(29)) {
        std::optional<NativeSteeringState> steering;
        if (spider.steeringInitialised) {
            steering = spider.steering;
        }
        transferOptional(archive, steering, transferSteeringState);
        if (archive.reading) {
            spider.steeringInitialised = steering.has_value();
            spider.steering = steering.value_or(NativeSteeringState{});
        }
    }
}

} // namespace kavel
