/*
 * Turns a facing of 0..23 into one of 48 frames and a lean, and carries both forward by elapsed
 * time. advance is the entry: from the last and the new c it chooses between turnToward, which
 * walks the frame toward the facing, and a direct move of the frame; both ways end in stepLean.
 * Direction -1 marks an unused state, which the first call snaps to its facing.
 */
#include "render/scene/player_heading.h"

#include <algorithm>
#include <cmath>

namespace kavel {
namespace {

int32_t reduce(int32_t d) {
    // C++ keeps the sign of the dividend in %, so -1 gives -1 here and 23 after the correction.
    const int32_t r = d % 24;
    return r < 0 ? r + 24 : r;
}

// Enough steps to settle any state: more would change nothing, and a huge time must not spin.
constexpr int64_t kSettlingSteps = 64;

int64_t takeSteps(double& clock, double step) {
    const double n = std::floor(clock / step);
    // All whole steps leave the clock, also those beyond the cap, so a stall is dropped rather
    // than made up later.
    clock -= n * step;
    return n >= static_cast<double>(kSettlingSteps) ? kSettlingSteps : static_cast<int64_t>(n);
}

} // namespace

void PlayerHeadingState::reset(int32_t d) {
    d = reduce(d);
    direction = d;
    frame = 2 * d;
    targetFrame = 2 * d;
    lean = 0;
    leanSign = 0;
    frameClock = 0.0;
    leanClock = 0.0;
    leanHold = 0.0;
    lastCircularFire = -1;
}

// A turn sets leanHold to 50 ms, enough for three steps of push; after that the lean returns to 0
// by one a step.
void PlayerHeadingState::stepLean(double ms) {
    leanClock += ms;
    const int64_t steps = takeSteps(leanClock, kHeadingLeanStepMs);
    for (int64_t i = 0; i < steps; ++i) {
        if (leanHold > 0.0) {
            lean = std::clamp(lean + leanSign, -kHeadingLeanLimit, kHeadingLeanLimit);
        } else if (lean != 0) {
            lean += lean > 0 ? -1 : 1;
        }
        leanHold = std::max(0.0, leanHold - kHeadingLeanStepMs);
    }
}

void PlayerHeadingState::turnToward(int32_t d, double ms) {
    d = reduce(d);
    // The shorter way round, -12..11: from 23 to 1 gives reduce(-10) - 12 = 14 - 12 = 2, small
    // enough to animate.
    const int32_t difference = direction < 0 ? 0 : reduce(d - direction + 12) - 12;
    if (direction < 0 || difference > 2 || difference < -2 || ms > 100.0) {
        reset(d);
    } else if (difference != 0) {
        direction = d;
        leanSign = difference > 0 ? -1 : 1;
        leanHold = 50.0;
    }
    frameClock += ms;
    const int64_t steps = takeSteps(frameClock, kHeadingFrameStepMs);
    for (int64_t i = 0; i < steps; ++i) {
        // A new facing becomes the target once the old one is reached, so a running turn ends
        // before the next starts.
        if (frame == targetFrame) {
            targetFrame = 2 * direction;
        }
        if (frame != targetFrame) {
            const int32_t way = (targetFrame - frame + kHeadingFrames) % kHeadingFrames < 24 ? 1 : -1;
            frame = (frame + way + kHeadingFrames) % kHeadingFrames;
        }
    }
    stepLean(ms);
}

void PlayerHeadingState::advance(int32_t d, double ms, int32_t c) {
    d = reduce(d);
    const int32_t p = lastCircularFire;
    if (direction < 0) {
        // Its last circular fire is already in p, and is set again below.
        reset(d);
    }
    const bool inRange = c >= 0 && c <= 24 && p >= 0 && p <= 24;
    if (!inRange) {
        turnToward(d, ms);
    } else if (p == 0 && c >= 1 && c <= 23) {
        // A circular fire starts: the vehicle turns through the whole circle from d + c.
        turnToward((d + c) % 24, ms);
        // From direction 3, d = 3 and c = 20 snap the frame to 46; 46 + 8 wraps to 6, the frame of
        // d itself.
        frame = (frame + 2 * (24 - c)) % kHeadingFrames;
        direction = d;
    } else if (p == 0) {
        turnToward(d, ms);
    } else {
        const int32_t k = p - c;
        const int32_t turned = reduce(d - direction);
        // The count fell by k and the facing moved on by k, so the frame follows at two per
        // direction: 20 to 18 adds 4.
        if (k >= 0 && k <= 23 && turned == k) {
            frame = (frame + 2 * k) % kHeadingFrames;
            direction = d;
        } else if (turned != 0) {
            reset(d);
        }
        stepLean(ms);
    }
    lastCircularFire = c;
}

} // namespace kavel
