// The small records a world checkpoint holds by value.
//
// SpeedModeOverride: float maxThrust (speed), int32 turnTimeoutMs (turnDelayMs), optional float
//   thrustBeforeBoost (unscaledSpeed, present = surpriseScaled). A fresh one reads from 45, 18, none.
// PlayerTurnState: int32 ringPosition, targetRing, previousRing, direction, tableIndex,
//   turnTimerMs, turnTimeoutMs, then bool doubleStep. A fresh one is 1, 1, 1, 0, 3, 0, 18, false.
// LevelTransition: u64 sourceActor, string target, u64 price (its two's complement).
// VehicleMotion (from version 2): int32 direction, floats turnTimer, velocityX, velocityY, speed,
//   thrust. Version 1 stores int32 direction, float turnTimer and two floats A, B, converted below.
// NativeRandomState: uint32 value, uint32 counter (its 32-bit pattern).

#include "persist/archive/record_shapes.h"

#include <cmath>

namespace kavel {

void transferSpeedMode(SaveArchive& archive, SpeedModeOverride& speed) {
    SaveDepth depth(archive);
    archive.transferFloat(speed.speed);
    archive.transferInt32(speed.turnDelayMs);
    transferFlaggedFloat(archive, speed.unscaledSpeed, speed.surpriseScaled);
}

void transferPlayerTurn(SaveArchive& archive, PlayerTurnState& turn) {
    SaveDepth depth(archive);
    archive.transferInt32(turn.ringPosition);
    archive.transferInt32(turn.targetRing);
    archive.transferInt32(turn.previousRing);
    archive.transferInt32(turn.direction);
    archive.transferInt32(turn.tableIndex);
    archive.transferInt32(turn.turnTimerMs);
    archive.transferInt32(turn.turnTimeoutMs);
    archive.transferBool(turn.doubleStep);
}

void transferLevelTransition(SaveArchive& archive, LevelTransition& transition) {
    SaveDepth depth(archive);
    archive.transferU64(transition.sourceActor);
    archive.transferString(transition.target);
    archive.transferInt64Bits(transition.price);
}

void transferVehicleMotion(SaveArchive& archive, VehicleMotion& motion) {
    SaveDepth depth(archive);
    archive.transferInt32(motion.direction);
    archive.transferFloat(motion.turnTimer);
    if (archive.since(2)) {
        archive.transferFloat(motion.velocityX);
        archive.transferFloat(motion.velocityY);
        archive.transferFloat(motion.speed);
        archive.transferFloat(motion.thrust);
        return;
    }
    float a = 0.0f;
    float b = 0.0f;
    archive.transferFloat(a);
    archive.transferFloat(b);
    if (!archive.reading) {
        return;
    }
    // The first layout kept the motion along the two screen axes.
    const float p = b * 1.118034f;
    const float q = a * 0.559017f;
    motion.velocityX = (p + q) * 0.014f;
    motion.velocityY = (p - q) * 0.014f;
    motion.speed = std::hypot(motion.velocityX, motion.velocityY);
    motion.thrust = 0.0f;
    if (!std::isfinite(motion.speed)) {
        SaveArchive::fail("Invalid migrated player motion");
    }
}

void transferNativeRandom(SaveArchive& archive, NativeRandomState& random) {
    SaveDepth depth(archive);
    archive.transferUInt32(random.value);
    archive.transferUInt32Bits(random.counter);
}

} // namespace kavel
