#pragma once

// Steering of AI vehicles by emulated keys: the body and the turret turn one notch at a time on a
// ring of positions, paced by turn timers, and the AI presses 203 (left) or 205 (right) as a player
// would. Times are whole milliseconds.

#include "ai/navigation/nav_point.h"
#include "world/records/actor_state.h"
#include "world/math/vec2.h"
#include "world/records/vehicle_steering.h"

#include <cstdint>
#include <utility>

namespace kavel {

struct GameWorld;

inline constexpr int32_t kKeyForward = 200;
inline constexpr int32_t kKeyReverse = 208;
inline constexpr int32_t kKeyLeft = 203;
inline constexpr int32_t kKeyRight = 205;

// Ring geometry by vehicle kind: 24 positions (one per direction) for walker, jeep, roller, heli,
// turret, spider and tank, 48 (two per direction) for every other kind; fx, items, lifts and gates
// (17..20) have no ring and never turn.
bool vehicleNeverTurns(int32_t kind);
int32_t ringSize(int32_t kind);
int32_t positionsPerDirection(int32_t kind);
// The direction of a ring position; a spider only aims at multiples of 6.
int32_t ringDirection(int32_t kind, int32_t position);
// The position of direction d.
int32_t ringPosition(int32_t kind, int32_t d);

// The key that turns current toward target: 0, 203 or 205.
int32_t turnKeyFor(int32_t kind, int32_t current, int32_t target);
// One notch of the turret (turret set) or the body the short way round; with carryTurret a two-piece
// vehicle's turret follows the body's last notch.
void stepTurnTowardTarget(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, bool turret, bool carryTurret);
// Runs the body timer: notches toward the target, and a held key keeps the body turning.
void advanceBodyTurn(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs);
// The spider's variant: a held key turns by a quarter (6 directions).
void advanceSpiderBodyTurn(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs);
// Turns the body toward direction d (0..23); a vehicle that cannot turn on the spot turns only
// while moving, the faster the quicker.
void steerToward(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t direction, bool turretMode,
                 int32_t elapsedMs, float speed, float maxSpeed);
void steerSpiderToward(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t direction,
                       int32_t elapsedMs, float speed, float maxSpeed);
// Idle turning toward occasional random targets drawn from the world's first random stream.
void lookAroundBody(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs, GameWorld& world);
void lookAroundTurret(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs,
                      GameWorld& world);

// The lateral correction from the point toward the line start–end (grid axes), divided by 100, or by
// 10000 when fine; (0, 0) for non-finite input or a line of zero length.
std::pair<double, double> navSpaceOffsetToLine(Vec2 point, Vec2 lineStart, Vec2 lineEnd, bool fine);

// Steers an initialised enemy along a route leg of direction 0..23 (24 none) and sets its facing.
void steerEnemyAlongLeg(ActorState& actor, int32_t legDirection, bool turret, int32_t elapsedMs);
// Steers a spider with an initialised steering block along the leg start–end and sets its facing.
void steerSpiderAlongLeg(ActorState& actor, const NativeNavPoint& legStart, const NativeNavPoint& legEnd,
                         int32_t elapsedMs);

} // namespace kavel
