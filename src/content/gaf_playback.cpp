/*
 * Moves a cursor through the steps of a GAF sequence as time passes, and turns, loops or finishes
 * it as its flags say. The start functions reset the cursor and, where the sequence has enough
 * steps, place it one step short of the wanted one, so that advanceAnimationCursor makes the first
 * move with zero elapsed time. The cursor holds the whole playback state; the sequence is only
 * read. restoreAnimationCursor accepts a saved cursor only if it agrees with the sequence.
 */
#include "content/gaf_playback.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// Number 0 means no step shows any more; the time left stays as it was. The stopAtEnd paths set
// only the flag instead, so there the last step remains shown.
void finish(AnimationCursorState& cursor) {
    cursor.number = 0;
    cursor.flags |= kCursorFinished;
}

double stepMs(const GafSubframe& step) {
    return static_cast<double>(step.duration) * kGafStepUnitMs;
}

uint32_t stepCount(const GafSequence& sequence) {
    return static_cast<uint32_t>(sequence.steps.size());
}

} // namespace

// Overshoot carries into the next step: with 10 ms left, 30 ms elapsed and a next step of 5 units,
// the time goes to -20 and then to -20 + 70 = 50 ms. A long elapsed time passes several steps in
// one call, and the callback runs for each of them.
void advanceAnimationCursor(AnimationCursorState& cursor, const GafSequence& sequence, double elapsedMs, bool stopAtEnd,
                            const GafFrameCallback& callback) {
    if ((cursor.flags & kCursorFinished) != 0 || !std::isfinite(elapsedMs) || elapsedMs < 0.0) {
        return;
    }
    const uint32_t count = stepCount(sequence);
    cursor.timeLeft -= elapsedMs;
    // A cursor already on the last step finishes here even if that step has time left.
    if (stopAtEnd && cursor.number == count) {
        cursor.flags |= kCursorFinished;
        return;
    }
    if (cursor.timeLeft > 0.0) {
        return;
    }
    // Steps of length 0 would otherwise let a sequence spin forever.
    uint64_t zeroLengthRun = 0;
    // Two passes over the steps plus one leave room for a run there and back. With 3 steps the
    // limit is 7, and the eighth step in a row that adds no time finishes the cursor.
    const uint64_t zeroLengthLimit = 2 * static_cast<uint64_t>(count) + 1;
    for (;;) {
        if ((cursor.flags & kCursorFinished) != 0) {
            return;
        }
        if ((cursor.flags & kCursorBackwards) == 0) {
            cursor.number += 1;
            if (cursor.number > count) {
                if ((cursor.flags & kCursorPingPong) != 0) {
                    cursor.flags |= kCursorBackwards;
                    cursor.number = sequence.loopTarget <= 1 ? 1 : sequence.loopTarget - 1;
                } else if ((cursor.flags & kCursorLoop) != 0) {
                    cursor.number = sequence.loopTarget;
                } else {
                    cursor.number = 0;
                }
            }
        } else {
            // The number is unsigned, so stepping back from 0 would wrap.
            if (cursor.number == 0) {
                finish(cursor);
                return;
            }
            cursor.number -= 1;
            // Going backwards, the loop target is itself the boundary and is not shown: with 4
            // steps and target 1, a plain loop shows 4, 3, 2 and then 4 again.
            if (cursor.number <= sequence.loopTarget) {
                if ((cursor.flags & kCursorLoop) == 0) {
                    finish(cursor);
                    return;
                }
                if ((cursor.flags & kCursorPingPong) != 0) {
                    cursor.flags &= ~kCursorBackwards;
                    // In 64 bits: a loop target of 0xFFFFFFFF must not wrap to step 0.
                    cursor.number = static_cast<uint32_t>(
                        std::min<uint64_t>(count, static_cast<uint64_t>(sequence.loopTarget) + 1));
                } else {
                    cursor.number = count;
                }
            }
        }
        // Catches an end without a loop, an empty sequence and a loop target of 0 or past the last
        // step, so the index below stays in range.
        if (cursor.number == 0 || cursor.number > count) {
            finish(cursor);
            return;
        }
        const GafSubframe& step = sequence.steps[cursor.number - 1];
        if (callback) {
            callback(step);
        }
        if (stopAtEnd && cursor.number == count) {
            cursor.flags |= kCursorFinished;
            return;
        }
        // A step counts as zero-length when it adds no time, also when a huge elapsed time has
        // made the time left too large in magnitude for the step's length to change it.
        const double before = cursor.timeLeft;
        cursor.timeLeft += stepMs(step);
        if (cursor.timeLeft > before) {
            zeroLengthRun = 0;
        } else if (++zeroLengthRun > zeroLengthLimit) {
            finish(cursor);
        }
        if (cursor.timeLeft > 0.0) {
            return;
        }
    }
}

void startAnimationCursor(AnimationCursorState& cursor, const GafSequence& sequence, const GafFrameCallback& callback) {
    cursor = {0, sequence.flags, 0.0};
    // A backwards cursor on no step would finish at once; one past the end makes the advance come
    // to the last step, as for a forward start it comes to the first.
    if ((cursor.flags & (kCursorBackwards | kCursorFinished)) == kCursorBackwards) {
        cursor.number = stepCount(sequence) + 1;
    }
    advanceAnimationCursor(cursor, sequence, 0.0, false, callback);
}

void startAnimationCursorFromSecond(AnimationCursorState& cursor, const GafSequence& sequence) {
    cursor = {0, sequence.flags, 0.0};
    if (stepCount(sequence) >= 2) {
        // The advance moves before it shows, so step 2 is reached from 1 forwards or from 3
        // backwards, even when 3 is past the end.
        cursor.number = (cursor.flags & kCursorBackwards) != 0 ? 3 : 1;
        advanceAnimationCursor(cursor, sequence, 0.0, false, {});
        return;
    }
    advanceAnimationCursor(cursor, sequence, 0.0, false, {});
    finish(cursor);
}

void startAnimationCursorFromThird(AnimationCursorState& cursor, const GafSequence& sequence,
                                   const GafFrameCallback& callback) {
    cursor = {0, sequence.flags, 0.0};
    if (stepCount(sequence) >= 3) {
        cursor.number = (cursor.flags & kCursorBackwards) != 0 ? 4 : 2;
        advanceAnimationCursor(cursor, sequence, 0.0, false, callback);
        return;
    }
    finish(cursor);
}

void finishAnimationCursor(AnimationCursorState& cursor, const GafSequence& sequence) {
    cursor = {stepCount(sequence), sequence.flags | kCursorFinished, 0.0};
}

// Looks at the number and not at the finished flag, so a backwards cursor is also at the end while
// it shows its first step.
bool isAnimationCursorAtEnd(const AnimationCursorState& cursor, const GafSequence& sequence) {
    return sequence.steps.empty() || cursor.number == stepCount(sequence);
}

const GafSubframe* animationCursorSubframe(const AnimationCursorState& cursor, const GafSequence& sequence) {
    if (cursor.number == 0 || cursor.number > sequence.steps.size()) {
        return nullptr;
    }
    return &sequence.steps[cursor.number - 1];
}

bool restoreAnimationCursor(AnimationCursorState& out, const GafSequence& sequence, const AnimationCursorState& saved) {
    // A default cursor fits whatever sequence it is restored with, so its flags are not compared.
    if (saved.number == 0 && saved.flags == kCursorFinished && saved.timeLeft == 0.0) {
        out = saved;
        return true;
    }
    if (saved.number > stepCount(sequence) || !std::isfinite(saved.timeLeft)) {
        return false;
    }
    // Playback changes only the finished and backwards bits; the others must still equal the
    // sequence's.
    if (((saved.flags ^ sequence.flags) & ~(kCursorFinished | kCursorBackwards)) != 0) {
        return false;
    }
    const bool finished = (saved.flags & kCursorFinished) != 0;
    if (!finished) {
        if (saved.number == 0) {
            return false;
        }
        // A running cursor has more than 0 ms left and at most its step's length, up to 70 ms for
        // 5 units, since the length is added to a time that is not positive.
        if (saved.timeLeft <= 0.0 || saved.timeLeft > stepMs(sequence.steps[saved.number - 1])) {
            return false;
        }
    }
    out = saved;
    return true;
}

} // namespace kavel
