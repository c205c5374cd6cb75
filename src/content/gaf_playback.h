#pragma once

// Playback of a GAF sequence through a small cursor: which step shows, for how long, and what
// happens at the end (stop, loop, ping-pong, backwards).

#include "content/gaf.h"

#include <cstdint>
#include <functional>

namespace kavel {

// Cursor state flags; the loop, ping-pong and backwards bits are copied from the sequence.
inline constexpr uint32_t kCursorLoop = kGafSequenceLoop;
inline constexpr uint32_t kCursorFinished = 0x08;
inline constexpr uint32_t kCursorPingPong = kGafSequencePingPong;
inline constexpr uint32_t kCursorBackwards = kGafSequenceBackwards;
inline constexpr double kGafStepUnitMs = 14.0;

struct AnimationCursorState {
    uint32_t number = 0; // the step shown, 1-based; 0 for none
    uint32_t flags = kCursorFinished;
    double timeLeft = 0.0; // ms the current step still shows

    bool operator==(const AnimationCursorState&) const = default;
};

// Called for each step the cursor comes to; may be empty.
using GafFrameCallback = std::function<void(const GafSubframe&)>;

// Every function takes the cursor's sequence; the caller always passes the same one.
// A finished cursor, or a negative or non-finite elapsed time, is left unchanged.
void advanceAnimationCursor(AnimationCursorState& cursor, const GafSequence& sequence, double elapsedMs, bool stopAtEnd,
                            const GafFrameCallback& callback);
void startAnimationCursor(AnimationCursorState& cursor, const GafSequence& sequence, const GafFrameCallback& callback);
// Starts showing the second step, without a callback; finished with none below two steps.
void startAnimationCursorFromSecond(AnimationCursorState& cursor, const GafSequence& sequence);
// Starts showing the third step; finished with none (no callback) below three steps.
void startAnimationCursorFromThird(AnimationCursorState& cursor, const GafSequence& sequence,
                                   const GafFrameCallback& callback);
// On the last step, finished.
void finishAnimationCursor(AnimationCursorState& cursor, const GafSequence& sequence);
bool isAnimationCursorAtEnd(const AnimationCursorState& cursor, const GafSequence& sequence);
// The step shown, or null when the number is 0 or past the end.
const GafSubframe* animationCursorSubframe(const AnimationCursorState& cursor, const GafSequence& sequence);
// True, with `out` set, when the saved cursor fits the sequence; `out` is untouched otherwise.
bool restoreAnimationCursor(AnimationCursorState& out, const GafSequence& sequence, const AnimationCursorState& saved);

} // namespace kavel
