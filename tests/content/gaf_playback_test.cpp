/*
 * Plays small hand-built sequences through the animation cursor functions and checks which steps
 * are shown, in what order, and what state the cursor ends in. makeSequence numbers the steps
 * through their image field, and a Recorder passed as the frame callback turns them back into a
 * list of step numbers. A cursor is started, restored or finished on a sequence, and that same
 * sequence goes into the later calls, because the cursor itself carries a step number, flags and
 * the time left but no steps. One unit of step duration lasts 14 ms, so an advance of 14.0 uses up
 * a one-unit step exactly.
 */
#include "content/gaf_playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kavel {
namespace {

// Step k (1-based) shows image k - 1, so a callback can report step numbers.
GafSequence makeSequence(uint32_t count, uint32_t flags, uint32_t loopTarget, uint32_t duration = 1) {
    GafSequence sequence;
    sequence.flags = flags;
    sequence.loopTarget = loopTarget;
    for (uint32_t i = 0; i < count; ++i) {
        GafSubframe step;
        step.image = i;
        step.duration = duration;
        sequence.steps.push_back(step);
    }
    return sequence;
}

// The callback captures this, so a Recorder has to outlive its callbacks and must not be moved in
// between. Numbers add up across calls, which lets one Recorder follow a start and its later
// advances.
struct Recorder {
    std::vector<uint32_t> numbers;
    GafFrameCallback callback() {
        return [this](const GafSubframe& step) { numbers.push_back(step.image + 1); };
    }
};

// The steps shown from the start and then over `advances` advances of 14 ms (one step each).
std::vector<uint32_t> playedSteps(const GafSequence& sequence, int advances, AnimationCursorState* last = nullptr) {
    Recorder recorder;
    AnimationCursorState cursor;
    // Starting already reports the first step, so six advances of a looping sequence give seven
    // numbers.
    startAnimationCursor(cursor, sequence, recorder.callback());
    for (int i = 0; i < advances; ++i) {
        advanceAnimationCursor(cursor, sequence, 14.0, false, recorder.callback());
    }
    if (last != nullptr) {
        *last = cursor;
    }
    return recorder.numbers;
}

using Steps = std::vector<uint32_t>;

// Loop targets count steps from 1, so 0 ends a forward sequence even with the loop flag set. With
// ping-pong the target is where the backward leg turns: at target 3 the cursor goes 1, 2, 3, back
// to 2, then to 3 instead of 1. Without the loop flag that backward leg simply ends after 2. A
// backwards loop wraps from step 1 to the last step, even with target 0.
TEST(GafPlayback, EndOfSequenceRules) {
    struct Case {
        const char* name;
        GafSequence sequence;
        Steps expected;
        bool finished;
    };
    const Case cases[] = {
        {"no loop", makeSequence(3, 0, 0), {1, 2, 3}, true},
        {"loop to step 2", makeSequence(3, kGafSequenceLoop, 2), {1, 2, 3, 2, 3, 2, 3}, false},
        {"loop to step 0 ends", makeSequence(3, kGafSequenceLoop, 0), {1, 2, 3}, true},
        {"ping-pong turning at 3",
         makeSequence(3, kGafSequenceLoop | kGafSequencePingPong, 3),
         {1, 2, 3, 2, 3, 2, 3},
         false},
        {"ping-pong without loop ends going back", makeSequence(3, kGafSequencePingPong, 3), {1, 2, 3, 2}, true},
        {"backwards", makeSequence(3, kGafSequenceBackwards, 0), {3, 2, 1}, true},
        {"backwards looping",
         makeSequence(3, kGafSequenceBackwards | kGafSequenceLoop, 0),
         {3, 2, 1, 3, 2, 1, 3},
         false},
        {"empty", makeSequence(0, kGafSequenceLoop, 0), {}, true},
        // Turning forwards at the largest loop target goes to the last step, not to step 0.
        {"ping-pong turning at the largest loop target",
         makeSequence(3, kGafSequenceBackwards | kGafSequenceLoop | kGafSequencePingPong, 0xFFFFFFFF),
         {3},
         true},
        {"finished flag stored in the sequence", makeSequence(3, kGafSequenceBackwards | kCursorFinished, 0), {}, true},
    };
    for (const Case& c : cases) {
        AnimationCursorState cursor;
        EXPECT_EQ(playedSteps(c.sequence, 6, &cursor), c.expected) << c.name;
        EXPECT_EQ((cursor.flags & kCursorFinished) != 0, c.finished) << c.name;
        if (c.finished) {
            EXPECT_EQ(cursor.number, 0u) << c.name;
            EXPECT_EQ(animationCursorSubframe(cursor, c.sequence), nullptr) << c.name;
        }
    }
}

// The stop argument overrides the loop flag: two advances reach steps 2 and 3, the third sets the
// finished flag there and the fourth changes nothing. The number stays at 3, so the last step can
// still be drawn, whereas a sequence that runs out without the argument ends on number 0.
TEST(GafPlayback, StopAtEndStaysOnTheLastStep) {
    const GafSequence sequence = makeSequence(3, kGafSequenceLoop, 1);
    Recorder recorder;
    AnimationCursorState cursor;
    startAnimationCursor(cursor, sequence, recorder.callback());
    EXPECT_FALSE(isAnimationCursorAtEnd(cursor, sequence));
    for (int i = 0; i < 4; ++i) {
        advanceAnimationCursor(cursor, sequence, 14.0, true, recorder.callback());
    }
    EXPECT_EQ(recorder.numbers, (Steps{1, 2, 3}));
    EXPECT_EQ(cursor.number, 3u);
    EXPECT_NE(cursor.flags & kCursorFinished, 0u);
    EXPECT_TRUE(isAnimationCursorAtEnd(cursor, sequence));
    EXPECT_EQ(animationCursorSubframe(cursor, sequence), &sequence.steps[2]);
}

TEST(GafPlayback, LongAdvanceShowsEveryStepInOneCall) {
    const GafSequence sequence = makeSequence(1000, 0, 0);
    Recorder recorder;
    AnimationCursorState cursor;
    // The empty callback keeps step 1 out of the record, so entry i holds step i + 2.
    startAnimationCursor(cursor, sequence, {});
    advanceAnimationCursor(cursor, sequence, 10000.0, false, recorder.callback());
    // 14 − 10000 + 14 k > 0 first holds for k = 714.
    ASSERT_EQ(recorder.numbers.size(), 714u);
    for (uint32_t i = 0; i < 714; ++i) {
        ASSERT_EQ(recorder.numbers[i], i + 2);
    }
    // Overshoot is carried on into the following steps: 14 − 10000 + 14 × 714 leaves 10 ms of step
    // 715.
    EXPECT_EQ(cursor.number, 715u);
    EXPECT_DOUBLE_EQ(cursor.timeLeft, 10.0);
}

TEST(GafPlayback, ZeroLengthStepsCannotSpin) {
    const GafSequence sequence = makeSequence(3, kGafSequenceLoop, 1, 0);
    Recorder recorder;
    AnimationCursorState cursor;
    // The start alone runs through 1, 2, 3, 1, 2, 3, 1, 2 without any advance; the eighth step is
    // the first beyond the limit of 7.
    startAnimationCursor(cursor, sequence, recorder.callback());
    // Finishes once more than 2 × 3 + 1 zero-length steps came in a row.
    EXPECT_EQ(recorder.numbers.size(), 8u);
    EXPECT_EQ(cursor, (AnimationCursorState{0, kGafSequenceLoop | kCursorFinished, 0.0}));
}

TEST(GafPlayback, ElapsedTimeTooLargeForTheStepsCannotSpin) {
    // At this magnitude adding a step's 14 ms leaves the time left unchanged: such steps count as
    // zero-length, so a looping sequence finishes instead of spinning forever.
    const GafSequence sequence = makeSequence(3, kGafSequenceLoop, 1);
    AnimationCursorState cursor;
    startAnimationCursor(cursor, sequence, {});
    // Neighbouring doubles near 1e18 are 128 apart, so adding 14, less than half that gap, rounds
    // back to the same value.
    advanceAnimationCursor(cursor, sequence, 1e18, false, {});
    EXPECT_EQ(cursor.number, 0u);
    EXPECT_NE(cursor.flags & kCursorFinished, 0u);
}

TEST(GafPlayback, BadElapsedTimesChangeNothing) {
    const GafSequence sequence = makeSequence(3, kGafSequenceLoop, 1);
    AnimationCursorState cursor;
    startAnimationCursor(cursor, sequence, {});
    const AnimationCursorState before = cursor;
    Recorder recorder;
    // NaN compares false with every number, so a test for negative time alone would let it
    // through.
    for (double t : {-1.0, -0.0001, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        advanceAnimationCursor(cursor, sequence, t, false, recorder.callback());
        EXPECT_EQ(cursor, before) << t;
    }
    EXPECT_TRUE(recorder.numbers.empty());
}

TEST(GafPlayback, StartFromSecondAndThird) {
    GafSequence three = makeSequence(3, 0, 0);
    // Two units make step 2 last 28 ms, which shows that the time left is taken from the step
    // started on, not from step 1.
    three.steps[1].duration = 2;
    const GafSequence two = makeSequence(2, 0, 0);
    const GafSequence one = makeSequence(1, kGafSequenceLoop, 0);

    AnimationCursorState cursor;
    startAnimationCursorFromSecond(cursor, three);
    EXPECT_EQ(cursor, (AnimationCursorState{2, 0, 28.0}));
    GafSequence threeBackwards = three;
    threeBackwards.flags = kGafSequenceBackwards;
    startAnimationCursorFromSecond(cursor, threeBackwards);
    EXPECT_EQ(cursor, (AnimationCursorState{2, kGafSequenceBackwards, 28.0}));
    startAnimationCursorFromSecond(cursor, one);
    EXPECT_EQ(cursor.number, 0u);
    EXPECT_EQ(cursor.flags, kGafSequenceLoop | kCursorFinished);

    Recorder recorder;
    startAnimationCursorFromThird(cursor, three, recorder.callback());
    EXPECT_EQ(cursor, (AnimationCursorState{3, 0, 14.0}));
    // Counting from the end would give step 1 here, so this shows that the third step is counted
    // from the front in either direction. The second-step check cannot tell, as step 2 is the
    // middle of three.
    startAnimationCursorFromThird(cursor, threeBackwards, recorder.callback());
    EXPECT_EQ(cursor.number, 3u);
    EXPECT_EQ(recorder.numbers, (Steps{3, 3}));
    // Too few steps finish the cursor on number 0 without calling back.
    startAnimationCursorFromThird(cursor, two, recorder.callback());
    EXPECT_EQ(cursor, (AnimationCursorState{0, kCursorFinished, 0.0}));
    EXPECT_EQ(recorder.numbers.size(), 2u);
}

TEST(GafPlayback, FinishAndSubframe) {
    const GafSequence sequence = makeSequence(3, kGafSequencePingPong | kGafSequenceLoop, 2);
    AnimationCursorState cursor;
    // Finishing jumps to the last step of the list and adds the finished flag to the sequence's
    // own flags. Looping does not revive the cursor: the 100 ms advance below leaves it on step 3.
    finishAnimationCursor(cursor, sequence);
    EXPECT_EQ(cursor, (AnimationCursorState{3, kGafSequencePingPong | kGafSequenceLoop | kCursorFinished, 0.0}));
    EXPECT_TRUE(isAnimationCursorAtEnd(cursor, sequence));
    EXPECT_EQ(animationCursorSubframe(cursor, sequence), &sequence.steps[2]);
    advanceAnimationCursor(cursor, sequence, 100.0, false, {});
    EXPECT_EQ(cursor.number, 3u);

    EXPECT_EQ(animationCursorSubframe(AnimationCursorState{4, 0, 1.0}, sequence), nullptr);
    EXPECT_EQ(animationCursorSubframe(AnimationCursorState{0, 0, 1.0}, sequence), nullptr);
    EXPECT_TRUE(isAnimationCursorAtEnd(AnimationCursorState{5, 0, 1.0}, GafSequence{}));
}

TEST(GafPlayback, RestoreAcceptsOnlyCursorsThatFit) {
    GafSequence sequence = makeSequence(3, kGafSequenceLoop, 1);
    sequence.steps[1].duration = 2;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        AnimationCursorState saved;
        bool ok;
    };
    // A saved cursor must carry the sequence's flags, except that the direction may differ and the
    // finished flag may be added. While running it needs an existing step and a time above 0 and
    // up to that step's length, 28 ms for step 2. Once finished, the sign of the time no longer
    // matters, so −3.0 passes, yet infinity is still refused.
    const Case cases[] = {
        {"empty finished cursor", {0, kCursorFinished, 0.0}, true},
        {"running on step 2", {2, kGafSequenceLoop, 10.0}, true},
        {"time left equal to the step's length", {2, kGafSequenceLoop, 28.0}, true},
        {"time left above the step's length", {2, kGafSequenceLoop, 28.01}, false},
        {"running with no time left", {2, kGafSequenceLoop, 0.0}, false},
        {"running with negative time left", {2, kGafSequenceLoop, -1.0}, false},
        {"playing backwards", {2, kGafSequenceLoop | kGafSequenceBackwards, 5.0}, true},
        {"loop flag missing", {2, 0, 5.0}, false},
        {"ping-pong flag added", {2, kGafSequenceLoop | kGafSequencePingPong, 5.0}, false},
        {"step past the end", {4, kGafSequenceLoop, 5.0}, false},
        {"not a number", {2, kGafSequenceLoop, nan}, false},
        {"infinite", {2, kGafSequenceLoop | kCursorFinished, inf}, false},
        {"running on no step", {0, kGafSequenceLoop, 5.0}, false},
        {"finished on the last step", {3, kGafSequenceLoop | kCursorFinished, 0.0}, true},
        {"finished with none and time left", {0, kGafSequenceLoop | kCursorFinished, -3.0}, true},
        {"empty cursor with other flags", {0, kCursorFinished | kGafSequencePingPong, 0.0}, false},
    };
    for (const Case& c : cases) {
        // Unusual starting values make a refused restore that wrote even one field differ from
        // before.
        AnimationCursorState out{1, 2, 3.0};
        const AnimationCursorState before = out;
        ASSERT_EQ(restoreAnimationCursor(out, sequence, c.saved), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(out.number, c.saved.number) << c.name;
            EXPECT_EQ(out.flags, c.saved.flags) << c.name;
            EXPECT_EQ(out.timeLeft, c.saved.timeLeft) << c.name;
        } else {
            EXPECT_EQ(out, before) << c.name;
        }
    }
    // The empty finished cursor fits any sequence, even one with other flags or no steps.
    AnimationCursorState out;
    EXPECT_TRUE(restoreAnimationCursor(out, GafSequence{{}, kGafSequencePingPong, 0}, {0, kCursorFinished, 0.0}));
}

} // namespace
} // namespace kavel
