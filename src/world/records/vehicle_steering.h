#pragma once

// The vehicle of an AI actor: its kind and turning settings, and the state of its body and turret
// on the turning ring.

#include <cstdint>

namespace kavel {

struct NativeVehicleSpec {
    int32_t kind = 0; // an ActorKind: 22, 25 to 30 or 32; 0 for no vehicle
    bool twoPieces = false;
    bool canTurnOnPlace = true;
    int32_t turnTimeoutMs = 0;
    int32_t turretTurnTimeoutMs = 0;
    bool operator==(const NativeVehicleSpec&) const = default;
};

// The steering step reads and writes it; its first values come from the facing when the vehicle is
// configured. The defaults are those of direction 0 on either ring. The steering step's own names
// map thus: bodyCurrent/Target/Previous = bodyRing/bodyRingTarget/bodyRingPrevious (turret alike),
// bodyDelay = bodyTurnDelayMs, bodyTimer = bodyTimerMs, directionIndex = tableIndex,
// lastTurretCommand = lastCommand, firing = steeringFlag, turretReady = turretDirectionSet,
// doubleStep = steeringFlag2.
struct NativeSteeringState {
    int32_t bodyRing = 1;
    int32_t bodyRingTarget = 1;
    int32_t bodyRingPrevious = 1;
    int32_t turretRing = 1;
    int32_t turretRingTarget = 1;
    int32_t turretRingPrevious = 1;
    int32_t bodyTurnDelayMs = 0;
    int32_t turretTurnDelayMs = 0;
    int32_t bodyTimerMs = 0;
    int32_t turretTimerMs = 0;
    int32_t bodyDirection = 0;
    int32_t tableIndex = 3; // (bodyDirection + 3) mod 24
    int32_t keyCommand = 0; // 0, 203 (left) or 205 (right)
    int32_t spareCommand = 0;
    int32_t turretDirection = 0;
    int32_t turretCommand = 0;
    int32_t lastCommand = 0;
    bool steeringFlag = false;
    bool turretDirectionSet = true;
    bool steeringFlag2 = false;
    bool operator==(const NativeSteeringState&) const = default;
};

} // namespace kavel
