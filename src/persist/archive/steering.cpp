// NativeSteeringState (optional in an actor from version 28 and in a SpiderAI from version 29):
//   #      encoding      member                                               since  when absent
//   1-3    three int32   bodyRing, bodyRingTarget, bodyRingPrevious           28
//   4-6    three int32   turretRing, turretRingTarget, turretRingPrevious     28
//   7-8    two int32     bodyTurnDelayMs, turretTurnDelayMs                   28
//   9-10   two int32     bodyTimerMs, turretTimerMs                           28
//   11     int32         bodyDirection                                        28
//   12     int32         tableIndex                                           28
//   13     int32         keyCommand                                           28
//   14     int32         spareCommand (the lean)                              28
//   15     bool          steeringFlag2                                        28
//   16     int32         turretDirection                                      30     0
//   17     int32         turretCommand                                        30     0
//   18     int32         lastCommand                                          30     0
//   19     bool, bool    steeringFlag, turretDirectionSet                     30     false, false
// Checked after the transfer, both ways.

#include "persist/archive/record_shapes.h"
#include "world/records/state_ranges.h"

namespace kavel {

namespace {

// A turn step's delay and the timers counting toward it, as the tick keeps them.
constexpr int32_t kTurnDelayLimit = state_ranges::kVehicleTurnTimeoutMs;
constexpr int32_t kSteeringTimeLimit = state_ranges::kTimerMs;

bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

bool isTurnCommand(int32_t command) { return command == 0 || command == 203 || command == 205; }

void checkSteering(const NativeSteeringState& s) {
    for (int32_t ring : {s.bodyRing, s.bodyRingTarget, s.bodyRingPrevious, s.turretRing, s.turretRingTarget,
                         s.turretRingPrevious}) {
        if (!within(ring, 1, 48)) {
            SaveArchive::fail("Invalid enemy turn pose");
        }
    }
    if (!within(s.bodyDirection, 0, 23) || !within(s.tableIndex, 0, 23) || !within(s.turretDirection, 0, 23)) {
        SaveArchive::fail("Invalid enemy turn heading");
    }
    if (!isTurnCommand(s.keyCommand)) {
        SaveArchive::fail("Invalid enemy turn command");
    }
    if (!isTurnCommand(s.turretCommand) || !isTurnCommand(s.lastCommand)) {
        SaveArchive::fail("Invalid enemy gun command");
    }
    if (!within(s.spareCommand, -15, 15)) {
        SaveArchive::fail("Invalid enemy turn lean");
    }
    if (!within(s.bodyTurnDelayMs, -kTurnDelayLimit, kTurnDelayLimit) ||
        !within(s.turretTurnDelayMs, -kTurnDelayLimit, kTurnDelayLimit)) {
        SaveArchive::fail("Invalid enemy turn period");
    }
    if (!within(s.bodyTimerMs, 0, kSteeringTimeLimit) ||
        !within(s.turretTimerMs, -kSteeringTimeLimit, kSteeringTimeLimit)) {
        SaveArchive::fail("Invalid enemy turn timer");
    }
}

} // namespace

void transferSteeringState(SaveArchive& archive, NativeSteeringState& s) {
    SaveDepth depth(archive);
    archive.transferInt32(s.bodyRing);
    archive.transferInt32(s.bodyRingTarget);
    archive.transferInt32(s.bodyRingPrevious);
    archive.transferInt32(s.turretRing);
    archive.transferInt32(s.turretRingTarget);
    archive.transferInt32(s.turretRingPrevious);
    archive.transferInt32(s.bodyTurnDelayMs);
    archive.transferInt32(s.turretTurnDelayMs);
    archive.transferInt32(s.bodyTimerMs);
    archive.transferInt32(s.turretTimerMs);
    archive.transferInt32(s.bodyDirection);
    archive.transferInt32(s.tableIndex);
    archive.transferInt32(s.keyCommand);
    archive.transferInt32(s.spareCommand);
    archive.transferBool(s.steeringFlag2);
    if (archive.since(30)) {
        archive.transferInt32(s.turretDirection);
        archive.transferInt32(s.turretCommand);
        archive.transferInt32(s.lastCommand);
        archive.transferBool(s.steeringFlag);
        archive.transferBool(s.turretDirectionSet);
    } else if (archive.reading) {
        s.turretDirection = 0;
        s.turretCommand = 0;
        s.lastCommand = 0;
        s.steeringFlag = false;
        s.turretDirectionSet = false;
    }
    checkSteering(s);
}

} // namespace kavel
