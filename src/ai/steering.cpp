/*
 * Turns bodies and turrets by notches on a ring of positions counted from 1, with millisecond
 * timers deciding when a notch is due. NativeSteeringState carries everything between calls: a
 * ring target is set, stepTurnTowardTarget moves the ring toward it, and the direction and key
 * fields follow. The timers come in two styles: runBodyTimer carries overrun time on and may take
 * several notches per call, while steerBody takes at most one and drops the overrun. The along-leg
 * functions at the end apply this to an actor and write its facing.
 */
#include "ai/steering.h"

#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/records/state_ranges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavel {

namespace {

constexpr int32_t kKindSpider = 31;

// Draws from the world's first random stream, bounded to n.
int32_t drawBounded(GameWorld& world, uint32_t n) {
    // The product is formed in 64 bits and its high half kept, which scales a 32-bit draw to
    // 0..n-1 without a modulo: with n = 150, a draw of 2^31 gives 75.
    const uint64_t p = world.nativeRandoms[0].draw();
    return static_cast<int32_t>((p * n) >> 32);
}

// Timer sums are formed in 64 bits and saturated here, because a signed 32-bit overflow would be
// undefined behaviour.
int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Corrects by one lap only, so the position may lie at most one ring size outside 1..size. On a
// ring of 48, 0 becomes 48 and 49 becomes 1.
int32_t wrapRing(int32_t position, int32_t size) {
    if (position < 1) {
        return position + size;
    }
    if (position > size) {
        return position - size;
    }
    return position;
}

// The spider aims only at multiples of 6: the nearest one, halfway going up.
int32_t spiderQuarter(int32_t d) { return ((d + 3) / 6) * 6 % 24; }

// The body timer's loop, shared by the two kinds of body: a held key moves the direction by
// leftStep (203) or rightStep (205) and nextTarget gives the position of the new direction.
template <class NextTarget>
void runBodyTimer(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs, int32_t leftStep,
                  int32_t rightStep, NextTarget nextTarget) {
    // The timer counts down past zero and the loop pays the debt back one delay at a time. From 0
    // with 100 ms elapsed and a delay of 40 it runs -100, -60, -20, 20, with a notch after each
    // addition while the target is still away: three in one call.
    state.bodyTimerMs = clampToInt32(static_cast<int64_t>(state.bodyTimerMs) - elapsedMs);
    if (state.bodyTimerMs >= 1) {
        return;
    }
    do {
        state.bodyTimerMs = clampToInt32(static_cast<int64_t>(state.bodyTimerMs) + state.bodyTurnDelayMs);
        const bool held = state.keyCommand == kKeyLeft || state.keyCommand == kKeyRight;
        if (state.bodyRing != state.bodyRingTarget) {
            stepTurnTowardTarget(vehicleSpec, state, false, false);
            if ((state.bodyRing == state.bodyRingTarget && !held) || state.bodyTimerMs >= 0) {
                return;
            }
        }
        // A held key sets the next direction once the body has reached the last one.
        if (held && state.bodyRing == state.bodyRingTarget) {
            // Steps are added modulo 24, so a right turn is written as 24 minus the step: 23 for
            // one direction back, 18 for a quarter back. This keeps the sum from going negative,
            // where % would give a negative result.
            state.bodyDirection = (state.bodyDirection + (state.keyCommand == kKeyLeft ? leftStep : rightStep)) % 24;
            state.bodyRingTarget = nextTarget(state.bodyDirection);
            state.tableIndex = (state.bodyDirection + 3) % 24;
        }
        // Without a positive delay the timer never recovers: one notch per call is all it gets.
        if (state.bodyTurnDelayMs <= 0) {
            return;
        }
    } while (state.bodyTimerMs < 0);
}

// The common steps of steering the body toward a target position; `spider` selects the spider's
// rounding of directions.
void steerBody(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t target, int32_t elapsedMs,
               float speed, float maxSpeed, bool spider) {
    if (!vehicleSpec.canTurnOnPlace) {
        // Returns before the timer is touched, so a vehicle standing still does not save up
        // turning time.
        if (speed < 1.0f) {
            return;
        }
        if (vehicleSpec.turnTimeoutMs != 0 && std::isfinite(maxSpeed) && maxSpeed > 0.0f) {
            // The delay shrinks as speed nears the maximum: with a timeout of 200 and speed 3 of 4
            // it is 50 ms. With a zero timeout or an unusable maximum the stored delay stays in
            // force.
            const double delay = (1.0 - static_cast<double>(speed) / maxSpeed) * vehicleSpec.turnTimeoutMs;
            if (std::isfinite(delay)) {
                // Driven far past its top speed the delay goes negative; it stays within the limit.
                constexpr double kLimit = state_ranges::kVehicleTurnTimeoutMs;
                state.bodyTurnDelayMs = static_cast<int32_t>(std::clamp(std::trunc(delay), -kLimit, kLimit));
                // Cuts short a wait begun at a lower speed; otherwise a vehicle that has sped up
                // would first sit out the old, longer delay.
                state.bodyTimerMs = std::min(state.bodyTimerMs, state.bodyTurnDelayMs);
            }
        }
    }
    state.bodyTimerMs = clampToInt32(static_cast<int64_t>(state.bodyTimerMs) - elapsedMs);
    if (state.bodyTimerMs > 0) {
        return;
    }
    // The floor of 0 discards overrun, which limits this path to one notch per call: a timer of
    // -20 with a delay of 15 restarts at 0, not -5.
    state.bodyTimerMs = std::max(0, clampToInt32(static_cast<int64_t>(state.bodyTimerMs) + state.bodyTurnDelayMs));
    state.bodyRingTarget = target;
    stepTurnTowardTarget(vehicleSpec, state, false, true);
    // The direction follows the ring after the notch, not the target. A spider at position 9 still
    // reports quarter 6 and changes to 12 only at position 13.
    state.bodyDirection =
        spider ? ((state.bodyRing - 1) / 6) * 6 : ringDirection(vehicleSpec.kind, state.bodyRing);
    state.tableIndex = (state.bodyDirection + 3) % 24;
    state.keyCommand = turnKeyFor(vehicleSpec.kind, state.bodyRing, state.bodyRingTarget);
}

} // namespace

bool vehicleNeverTurns(int32_t kind) { return kind >= 17 && kind <= 20; }

int32_t ringSize(int32_t kind) {
    if (kind == 25 || (kind >= 27 && kind <= 32)) {
        return 24;
    }
    return 48;
}

int32_t positionsPerDirection(int32_t kind) { return ringSize(kind) == 24 ? 1 : 2; }

int32_t ringDirection(int32_t kind, int32_t position) {
    if (kind == kKindSpider) {
        return ((position - 1) / 6) * 6;
    }
    return (position - 1) / positionsPerDirection(kind);
}

// Gives the first position of a direction, which ringDirection maps back: on a ring of 48,
// direction 5 is position 11, and both 11 and 12 read as 5.
int32_t ringPosition(int32_t kind, int32_t d) { return d * positionsPerDirection(kind) + 1; }

int32_t turnKeyFor(int32_t kind, int32_t current, int32_t target) {
    if (vehicleNeverTurns(kind) || current == target) {
        return 0;
    }
    if (target != 0) {
        return current < target ? kKeyLeft : kKeyRight;
    }
    // Ring positions start at 1, so a target of 0 is off the ring and the key comes from a bound
    // chosen by kind: for kind 25, position 1 gives right and 2 gives left.
    int32_t base = 2;
    if (kind == kKindSpider) {
        base = 6;
    } else if (kind == 25 || (kind >= 27 && kind <= 30)) {
        base = 1;
    }
    return current > base ? kKeyLeft : kKeyRight;
}

void stepTurnTowardTarget(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, bool turret, bool carryTurret) {
    if (vehicleNeverTurns(vehicleSpec.kind)) {
        return;
    }
    int32_t& current = turret ? state.turretRing : state.bodyRing;
    int32_t& previous = turret ? state.turretRingPrevious : state.bodyRingPrevious;
    const int32_t target = turret ? state.turretRingTarget : state.bodyRingTarget;
    if (current == target) {
        state.steeringFlag2 = false;
        return;
    }
    const int32_t size = ringSize(vehicleSpec.kind);
    const int32_t half = size / 2;
    const int32_t old = current;
    // A gap under half the ring is walked directly, a larger one across the seam between size and
    // 1. An exact half turn also crosses the seam: on a ring of 24, 1 to 13 starts with 24, and 13
    // to 1 starts with 14. The next notch keeps that course, so the turn cannot oscillate.
    if (current < target) {
        current = target - current < half ? current + 1 : (current == 1 ? size : current - 1);
    } else {
        current = current - target >= half ? (current == size ? 1 : current + 1) : current - 1;
    }
    previous = old;
    if (carryTurret && vehicleSpec.twoPieces) {
        // Across the seam the difference is nearly a whole ring, and wrapRing reduces it to one
        // notch: a body going from 48 to 1 gives -47, which takes a turret at 10 to -37 and then
        // to 11.
        const int32_t d = state.bodyRing - state.bodyRingPrevious;
        if (d != 0) {
            state.turretRing = wrapRing(state.turretRing + d, size);
            state.turretRingPrevious = wrapRing(state.turretRingPrevious + d, size);
        }
    }
}

void advanceBodyTurn(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs) {
    runBodyTimer(vehicleSpec, state, elapsedMs, 1, 23, [&](int32_t d) { return ringPosition(vehicleSpec.kind, d); });
}

void advanceSpiderBodyTurn(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs) {
    runBodyTimer(vehicleSpec, state, elapsedMs, 6, 18, [](int32_t d) { return d + 1; });
}

void steerToward(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t direction, bool turretMode,
                 int32_t elapsedMs, float speed, float maxSpeed) {
    if (vehicleSpec.twoPieces && turretMode) {
        return;
    }
    const int32_t d = reduceDirection(direction);
    const int32_t target = vehicleSpec.kind == kKindSpider ? spiderQuarter(d) + 1 : ringPosition(vehicleSpec.kind, d);
    steerBody(vehicleSpec, state, target, elapsedMs, speed, maxSpeed, false);
}

void steerSpiderToward(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t direction,
                       int32_t elapsedMs, float speed, float maxSpeed) {
    steerBody(vehicleSpec, state, spiderQuarter(reduceDirection(direction)) + 1, elapsedMs, speed, maxSpeed, true);
}

void lookAroundBody(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs, GameWorld& world) {
    // The second draw happens only after a hit, and the first only while the body rests on its
    // target. Reordering these tests would change how many numbers are taken from the shared
    // stream.
    if (state.bodyRingTarget == state.bodyRing && drawBounded(world, 150) == 74) {
        state.bodyRingTarget = drawBounded(world, 24) + 1;
    }
    if (state.bodyTimerMs < 0) {
        stepTurnTowardTarget(vehicleSpec, state, false, true);
    }
    // Must precede advanceBodyTurn, which reads keyCommand as the held key.
    state.keyCommand = turnKeyFor(vehicleSpec.kind, state.bodyRing, state.bodyRingTarget);
    advanceBodyTurn(vehicleSpec, state, elapsedMs);
}

void lookAroundTurret(const NativeVehicleSpec& vehicleSpec, NativeSteeringState& state, int32_t elapsedMs,
                      GameWorld& world) {
    if (state.turretRingTarget == state.turretRing) {
        if (drawBounded(world, 150) == 74) {
            state.turretRingTarget = drawBounded(world, 24) + 1;
        }
        stepTurnTowardTarget(vehicleSpec, state, true, true);
    }
    if (state.turretTimerMs < 0) {
        stepTurnTowardTarget(vehicleSpec, state, false, true);
    }
    const int32_t key = turnKeyFor(vehicleSpec.kind, state.bodyRing, state.bodyRingTarget);
    state.turretCommand = key;
    state.keyCommand = key;
    // A changed key clears the timer and so acts in this same call. With an unchanged key a
    // running timer only counts down, and even if it falls below zero the next notch waits for a
    // later call.
    if (key != state.lastCommand) {
        state.turretTimerMs = 0;
        state.lastCommand = key;
    } else if (state.turretTimerMs > 0) {
        state.turretTimerMs = clampToInt32(static_cast<int64_t>(state.turretTimerMs) - elapsedMs);
        return;
    }
    state.turretTimerMs = clampToInt32(static_cast<int64_t>(state.turretTimerMs) +
                                       (state.steeringFlag ? state.turretTurnDelayMs : state.bodyTurnDelayMs));
    // A pending turret target is worked off first; the key picks a new direction only once the
    // turret has arrived.
    if (state.turretRing != state.turretRingTarget) {
        stepTurnTowardTarget(vehicleSpec, state, true, false);
        return;
    }
    if (key != 0) {
        state.turretDirection = (state.turretDirection + (key == kKeyLeft ? 1 : 23)) % 24;
        state.turretRingTarget = state.turretDirection + 1;
    }
}

std::pair<double, double> navSpaceOffsetToLine(Vec2 point, Vec2 lineStart, Vec2 lineEnd, bool fine) {
    const double px = point.x;
    const double py = point.y;
    const double sx = lineStart.x;
    const double sy = lineStart.y;
    const double ex = lineEnd.x - sx;
    const double ey = lineEnd.y - sy;
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(sx) || !std::isfinite(sy) ||
        !std::isfinite(static_cast<double>(lineEnd.x)) || !std::isfinite(static_cast<double>(lineEnd.y))) {
        return {0.0, 0.0};
    }
    // This is the squared length, which makes t a fraction of the line. For a line from (0, 0) to
    // (1000, 0) and the point (500, 200), t is 0.5 and the result (0, -2), or (0, -0.02) when
    // fine.
    const double length = ex * ex + ey * ey;
    // Written as a negation so that NaN is rejected along with zero.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return {0.0, 0.0};
    }
    const double t = std::fabs((px - sx) * ex + (py - sy) * ey) / length;
    double ox = (sx + t * ex - px) / 100.0;
    double oy = (sy + t * ey - py) / 100.0;
    if (fine) {
        ox /= 100.0;
        oy /= 100.0;
    }
    if (!std::isfinite(ox) || !std::isfinite(oy)) {
        return {0.0, 0.0};
    }
    return {ox, oy};
}

void steerEnemyAlongLeg(ActorState& actor, int32_t legDirection, bool turret, int32_t elapsedMs) {
    if (!actor.steeringReady || legDirection < 0 || legDirection > 23) {
        return;
    }
    const NativeVehicleSpec& vehicleSpec = actor.vehicle;
    NativeSteeringState& state = actor.steering;
    steerToward(vehicleSpec, state, legDirection, turret, elapsedMs, actor.currentSpeed, actor.speedMax);
    if (vehicleSpec.twoPieces && turret) {
        state.turretTimerMs = clampToInt32(static_cast<int64_t>(state.turretTimerMs) - elapsedMs);
        if (state.turretTimerMs < 1) {
            state.turretTimerMs =
                std::max(0, clampToInt32(static_cast<int64_t>(state.turretTimerMs) + state.turretTurnDelayMs));
            state.turretRingTarget = ringPosition(vehicleSpec.kind, legDirection);
            stepTurnTowardTarget(vehicleSpec, state, true, false);
        }
    }
    // Refreshed even when the turret was not steered, since a body notch may have carried it
    // along.
    if (vehicleSpec.twoPieces) {
        state.turretDirection = (state.turretRing - 1) / positionsPerDirection(vehicleSpec.kind);
    }
    actor.direction = state.bodyDirection;
}

void steerSpiderAlongLeg(ActorState& actor, const NativeNavPoint& legStart, const NativeNavPoint& legEnd,
                         int32_t elapsedMs) {
    if (!actor.spiderAI || !actor.spiderAI->steeringInitialised) {
        return;
    }
    const int32_t d = vectorDirection({legEnd.u - legStart.u, legEnd.v - legStart.v});
    if (d > 23) {
        return;
    }
    NativeSteeringState& state = actor.spiderAI->steering;
    steerSpiderToward(actor.vehicle, state, spiderQuarter(d), elapsedMs, actor.currentSpeed, actor.speedMax);
    // Taken from the ring rather than bodyDirection, so the facing moves with each notch: position
    // 9 gives 8, while bodyDirection stays at 6.
    actor.direction = state.bodyRing - 1;
}

} // namespace kavel
