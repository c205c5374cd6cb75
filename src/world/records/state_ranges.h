#pragma once

// The ranges of the world's timers, counters and collections. Content values that feed them are
// clamped where they enter the world, the tick keeps them there, and a checkpoint's validation
// accepts exactly these ranges: whatever a running world holds can be saved and restored, and a
// stored value outside them comes from an edited or damaged file.

#include <cstdint>
#include <limits>

namespace kavel::state_ranges {

// Every countdown timer of an actor, a route or a missile, in ms, either sign.
inline constexpr int64_t kTimerMs = 100'000'000;
// A delay that refills such a timer (scan, poll and patrol delays), in ms. Half the timer range:
// a timer holds at most one delay plus what a step takes beyond it, and stays in range.
inline constexpr int32_t kRefillDelayMs = 50'000'000;
// A vehicle's turn timeout (a turn step every so many ms), either sign where content allows it.
inline constexpr int32_t kVehicleTurnTimeoutMs = 100'000'000;
// A guided shot's turn timeout (its class's "Turn-timeout", scaled down by its speed) and the turn
// timer it refills, in ms, either sign. A refill leaves the timer at most one timeout, and the
// speed's scaling lowers it at most to the timeout, so the timer stays within the timeout's range.
inline constexpr int32_t kMissileTurnTimeoutMs = 100'000'000;
// A turn timeout from content or from its scaling, truncated toward zero as the timer counts,
// within +-kMissileTurnTimeoutMs; a value that is not finite gives 0.
constexpr int32_t clampMissileTurnTimeout(float ms) {
    constexpr float kLimit = static_cast<float>(kMissileTurnTimeoutMs);
    if (!(ms - ms == 0.0f)) {
        return 0;
    }
    if (ms <= -kLimit) {
        return -kMissileTurnTimeoutMs;
    }
    return ms < kLimit ? static_cast<int32_t>(ms) : kMissileTurnTimeoutMs;
}
constexpr bool missileTurnTimerInRange(int64_t ms) {
    return ms >= -kMissileTurnTimeoutMs && ms <= kMissileTurnTimeoutMs;
}
// The player's turn timeout, plain or in speed mode: 1 up to this.
inline constexpr int32_t kPlayerTurnTimeoutMs = 1'000'000;
// The fast-kill bonus window and the kills counted in it.
inline constexpr double kFastKillWindowMs = 500.0;
inline constexpr uint64_t kFastKillCount = 1'000'000;
// The count of enemies still to kill: generator births raise it and every enemy's death lowers it,
// CREATE'd enemies included, so it goes below 0; it saturates at this either way.
inline constexpr int64_t kEnemiesRemaining = 1'000'000;
// The actors a world holds: its object and actor lists reserve this many.
inline constexpr uint64_t kActors = 100'000;
// Cells of the actor grid and the projectile cell buckets (the largest map has 1,024 x 2,048).
inline constexpr uint64_t kCells = 10'000'000;

// A delay read from content, truncated toward zero as the timers count, within 0..kRefillDelayMs.
// A timer compares with 0 or 1 only, so a negative delay acts as 0 does; kept, it would push its
// timer further below 0 at every refill.
constexpr int32_t clampRefillDelay(double ms) {
    if (!(ms > 0.0)) {
        return 0;
    }
    return ms >= static_cast<double>(kRefillDelayMs) ? kRefillDelayMs : static_cast<int32_t>(ms);
}

// Amounts from content that act only above 0 (a damage zone, a top speed, a delay, a step): below 0
// each acts as 0 does, so it enters the world as 0 and a stored one below 0 comes from an edited
// file. Not-a-number gives 0 as well.
constexpr float clampAmount(float value) { return value > 0.0f ? value : 0.0f; }
constexpr bool amountInRange(float value) {
    return value >= 0.0f && value <= std::numeric_limits<float>::max();
}

// An explosion's "Damage-zone": a zone below 1 hurts nothing.
constexpr float clampDamageZone(float value) { return clampAmount(value); }
constexpr bool damageZoneInRange(float value) { return amountInRange(value); }
// An explosion's damage delay: so long after its spawn, counted down, then the fired mark.
inline constexpr float kExplosionDamageDelayMs = 500.0f;
inline constexpr float kExplosionDamageFiredMs = -1.0f;
constexpr bool explosionDamageDelayInRange(float value) {
    return value >= kExplosionDamageFiredMs && value <= kExplosionDamageDelayMs;
}

// An actor's top speed ("Speed-max", or a CREATE launch's "Speed"): the steering reads it only
// above 0.
constexpr float clampTopSpeed(float value) { return clampAmount(value); }
constexpr bool topSpeedInRange(float value) { return amountInRange(value); }

// A shot's CREATE entry: its repeat and its trail step act only above 0.
constexpr float clampCreateRepeat(float value) { return clampAmount(value); }
constexpr float clampTrailStep(float value) { return clampAmount(value); }
constexpr bool createRepeatInRange(float value) { return amountInRange(value); }
constexpr bool trailStepInRange(float value) { return amountInRange(value); }

// A lift's or gate's "Delay" and the timer it refills.
constexpr float clampLiftDelay(float value) { return clampAmount(value); }
constexpr bool liftDelayInRange(float value) { return amountInRange(value); }

// A shot's blink phases. The shown timer counts down only above 0: below it the shot is shown
// for good, as at 0. The hidden timer counts down above 0, shows the shot at 0 and below 0 hides it
// for good, whatever its value: the world's own mark of that is kHiddenForGoodMs.
inline constexpr float kHiddenForGoodMs = -1.0f;
constexpr float clampShownTimer(float value) { return clampAmount(value); }
constexpr bool shownTimerInRange(float value) { return amountInRange(value); }
constexpr float clampHiddenTimer(float value) {
    if (value < 0.0f) {
        return kHiddenForGoodMs;
    }
    return value == value ? value : 0.0f;
}
constexpr bool hiddenTimerInRange(float value) {
    return value >= kHiddenForGoodMs && value <= std::numeric_limits<float>::max();
}

// One more kill in the fast-kill window. While the player is dead the window is never closed and
// kills go on counting; the count stops at its limit, far above any bonus it pays.
constexpr uint64_t countFastKill(uint64_t count) { return count < kFastKillCount ? count + 1 : kFastKillCount; }

// Where bodies are and how large they are.
//
// A coordinate of a position, in pixels, either sign: of an object, a projectile, a path point, a
// spawn, the player's placement. A map spans at most 65,536 pixels a side, so every real world lies well inside;
// beyond it bodies are all equally far off (whole_numbers.h treats them so). Within it the
// navigation transform (about 1.7 x), the difference of two positions and a squared distance
// (below 1e26) stay finite in float, which nothing but the range keeps when content writes 3e38.
inline constexpr float kPosition = 1099511627776.0f; // 2^40
// A body size (a body's bounding box), 0 up to the largest float whose truncation fits an int, as
// the navigation square of a lift or gate is built from that truncation.
inline constexpr float kBodySize = 2147483520.0f;

// A coordinate held within +-kPosition; not-a-number gives the low end, as whole_numbers.h does.
constexpr float clampPosition(float value) {
    if (!(value > -kPosition)) {
        return -kPosition;
    }
    return value < kPosition ? value : kPosition;
}

constexpr bool positionInRange(float value) { return value >= -kPosition && value <= kPosition; }

// Body sizes and speeds as the tick writes them and a restore reads them.
//
// Every body's size, an actor's, a held item's or a shot's, lies within 0..kBodySize: content
// enters the world clamped to it, so a size beyond it comes from an edited file.
constexpr bool bodySizeInRange(float value) { return value >= 0.0f && value <= kBodySize; }

// A speed, the length of a velocity (an actor's currentSpeed, a shot's speed): within twice the
// level's velocity bound (levelVelocityBound, below), above the length of any velocity whose
// components keep within the bound. The tick holds it there where it writes it, since it is
// measured before the components are held.
constexpr float speedLimit(float velocityBound) {
    const double limit = 2.0 * static_cast<double>(velocityBound);
    return limit < static_cast<double>(std::numeric_limits<float>::max()) ? static_cast<float>(limit)
                                                                           : std::numeric_limits<float>::max();
}
constexpr bool speedInRange(float value, float velocityBound) {
    return value >= 0.0f && value <= speedLimit(velocityBound);
}
// A speed held within 0..speedLimit; not-a-number gives 0.
constexpr float clampSpeed(float value, float velocityBound) {
    if (!(value > 0.0f)) {
        return 0.0f;
    }
    const float limit = speedLimit(velocityBound);
    return value < limit ? value : limit;
}
// A speed as the tick writes it: held within that range once the world has its bound.
constexpr float heldSpeed(float value, float velocityBound) {
    return velocityBound > 0.0f ? clampSpeed(value, velocityBound) : value;
}
// A shot's world velocity, in pixels per second: a step's velocity through the view projection
// (at most twice a component) over the 14 ms of a step.
constexpr float worldVelocityLimit(float velocityBound) {
    const double limit = static_cast<double>(velocityBound) * (2.0 / 0.014);
    return limit < static_cast<double>(std::numeric_limits<float>::max()) ? static_cast<float>(limit)
                                                                           : std::numeric_limits<float>::max();
}

// A body size within 0..kBodySize; not-a-number gives 0.
constexpr float clampBodySize(float value) {
    if (!(value > 0.0f)) {
        return 0.0f;
    }
    return value < kBodySize ? value : kBodySize;
}

// Velocities and thrusts, in pixels per 14 ms step, per axis, either sign: of every actor and of
// the player's motion. The bound is the level's own (levelVelocityBound: a wide margin over the
// fastest speed its classes and placed objects allow, plus twice its reach), set when the world
// loads and never grown in play. Sound content stays far inside it, but some grows a velocity
// without end (friction times grip of 1 or more, a hit setting a move's displacement, a route's pull
// scaling with distance): every write of a component holds it within the bound (motion/
// velocity_range.h), so whatever a world captures its restore accepts, and a stored value beyond
// it comes from an edited file.
constexpr bool velocityInRange(float value, float bound) { return value >= -bound && value <= bound; }

// A component held within +-bound; not-a-number gives 0.
constexpr float clampVelocity(float value, float bound) {
    if (value > bound) {
        return bound;
    }
    if (value < -bound) {
        return -bound;
    }
    return value == value ? value : 0.0f;
}

} // namespace kavel::state_ranges
