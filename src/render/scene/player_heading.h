#pragma once

// The turning animation of the player's vehicle: 48 frames, two per direction, stepped toward the
// facing every 18 ms, with a lean that follows each turn.

#include <cstdint>

namespace kavel {

inline constexpr double kHeadingFrameStepMs = 18.0;
inline constexpr double kHeadingLeanStepMs = 16.666666666666668;
inline constexpr int32_t kHeadingFrames = 48;
inline constexpr int32_t kHeadingLeanLimit = 15;

struct PlayerHeadingState {
    int32_t direction = -1; // 0..23; -1 before the first use
    int32_t frame = 0;      // 0..47
    int32_t targetFrame = 0;
    int32_t lean = 0; // -15..15
    int32_t leanSign = 0;
    double frameClock = 0.0;
    double leanClock = 0.0;
    double leanHold = 0.0;
    int32_t lastCircularFire = -1;

    // c is the surprise's circular-fire count, -1 when there is none.
    void advance(int32_t direction, double ms, int32_t c);
    void turnToward(int32_t direction, double ms);
    void stepLean(double ms);
    void reset(int32_t direction);
};

} // namespace kavel
