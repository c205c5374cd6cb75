#include "world/records/motion_records.h"

namespace kavel {

namespace {

constexpr int32_t kRingSize = 48;

// One or two positions the short way round; the ring runs 1..ringSize.
int32_t stepRing(int32_t ring, int32_t target, bool doubleStep) {
    const int32_t distance = target - ring;
    const bool up = (distance > 0 && distance < kRingSize / 2) || (distance < 0 && -distance >= kRingSize / 2);
    const int32_t stride = doubleStep ? 2 : 1;
    int32_t next = up ? ring + stride : ring - stride;
    if (next > kRingSize) {
        next -= kRingSize;
    } else if (next < 1) {
        next += kRingSize;
    }
    // The double step lands on odd positions only: up from 47 gives 1, down from 1 gives 47.
    return next;
}

} // namespace

void PlayerTurnState::step(int32_t turnCommand, int32_t elapsedMs) {
    turnTimerMs -= elapsedMs;
    if (turnTimerMs > 0) {
        return;
    }
    // A time-out below 1 would never bring the timer back above 0.
    const int32_t timeout = turnTimeoutMs < 1 ? 1 : turnTimeoutMs;
    do {
        turnTimerMs += timeout;
        if (ringPosition != targetRing) {
            previousRing = ringPosition;
            ringPosition = stepRing(ringPosition, targetRing, doubleStep);
        }
        if (ringPosition != targetRing) {
            continue;
        }
        if (turnCommand == 0) {
            break;
        }
        // At the target a held key heads for the next direction at once, so the ring keeps turning.
        if (turnCommand == 203) {
            direction = (direction + 1) % 24;
        } else if (turnCommand == 205) {
            direction = (direction + 23) % 24;
        } else {
            break;
        }
        targetRing = 2 * direction + 1;
        tableIndex = (direction + 3) % 24;
    } while (turnTimerMs < 0);
}

} // namespace kavel
