/*
 * Drives liftPhaseStep, which takes fixed properties, a state it changes in place and one step's
 * input, and returns what the caller has to act on. A table checks single steps against a complete
 * expected state and result; two further tests carry one state over several steps to check key
 * reporting and the full cycle. Sequence 5 belongs to the lift going up or standing up, and 6 to
 * the lift being down. The expected values also show that a timer still equal to the delay marks a
 * phase whose animation has yet to finish.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "world/records/lift_gate_state.h"

namespace kavel {
namespace {

constexpr uint32_t kUp = kLiftActive | kLiftPresent;
constexpr uint32_t kDown = kLiftActive;
// Rising is a state of its own: active and going up, but not yet present. The next running step
// adds the present bit.
constexpr uint32_t kRising = kLiftActive | kLiftGoingUp;

// The delay of 100 is what phase changes put back on the timer. The id of 7 does not reach a state
// by itself: the step works from the key in the state, so rows that need a key pass 7 themselves.
LiftProperties liftProperties() {
    LiftProperties properties;
    properties.flags = kLiftActive;
    properties.delay = 100.0f;
    properties.id = 7;
    properties.sequence = 5;
    return properties;
}

// The defaults describe a lift on its up sequence that asks for no key and is not passable yet, so
// rows where it becomes passable must say so in the expected state.
LiftState state(uint32_t flags, float timerMs, int32_t keyId = 0, uint32_t sequence = 5, bool passable = false) {
    return LiftState{flags, timerMs, keyId, sequence, passable};
}

// The animation counts as finished unless a row says otherwise; otherwise a timer at the full
// delay would hold and the row would test nothing but the wait.
LiftStepInput input(float elapsedMs, bool animationFinished = true, bool openerFound = false, bool occupied = false,
                    int32_t usageCount = 0) {
    return LiftStepInput{elapsedMs, animationFinished, openerFound, occupied, usageCount};
}

struct LiftCase {
    std::string name;
    LiftState before;
    LiftStepInput in;
    LiftState after;
    LiftStepResult result;
};

TEST(LiftPhaseStep, PhasesTimersAndKeys) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // A timer that reaches exactly 0 has run out: 16 - 16 sends the lift down or up. Going down
    // also needs a usage count and an unoccupied lift; without the count the timer stays at 10
    // rather than falling. Elapsed times that are negative, NaN or infinite leave the state as it
    // was, even with an opener present.
    const std::vector<LiftCase> cases = {
        {"timer at the delay waits for the animation", state(kUp, 100), input(16, false), state(kUp, 100), {}},
        {"finished animation lets the timer run", state(kUp, 100), input(16), state(kUp, 84, 0, 5, true), {}},
        {"down phase waits for its animation too", state(kDown, 100, 0, 6), input(16, false), state(kDown, 100, 0, 6),
         {}},
        {"inactive lift does nothing", state(kLiftPresent, 0), input(16, true, true, true, 1),
         state(kLiftPresent, 0), {}},
        {"negative elapsed time", state(kDown, 0), input(-1), state(kDown, 0), {}},
        {"non-finite elapsed time", state(kDown, 0), input(nan), state(kDown, 0), {}},
        {"infinite elapsed time", state(kUp, 10, 3), input(inf, true, true), state(kUp, 10, 3), {}},
        {"up without a usage count stays up", state(kUp, 10), input(16), state(kUp, 10, 0, 5, true), {}},
        {"up goes down when its timer runs out", state(kUp, 10, 0, 5, true), input(16, true, false, false, 1),
         state(kDown, 100, 0, 6, false), {true, false, 0}},
        {"going-up bit is cleared on the way down", state(kUp | kLiftGoingUp, 16), input(16, true, false, false, 1),
         state(kDown, 100, 0, 6, false), {true, false, 0}},
        {"Stay-Up never goes down", state(kUp | kLiftStayUp, 0), input(16, true, false, false, 1),
         state(kUp | kLiftStayUp, 0, 0, 5, true), {}},
        {"Stay-Down never goes up", state(kDown | kLiftStayDown, 0, 0, 6), input(16),
         state(kDown | kLiftStayDown, 0, 0, 6), {}},
        {"down counts its timer", state(kDown, 50, 0, 6), input(16), state(kDown, 34, 0, 6), {}},
        {"down starts up when its timer runs out", state(kDown, 16, 0, 6), input(16), state(kRising, 100, 0, 5),
         {true, false, 0}},
        {"going up is up at once", state(kRising, 50), input(16), state(kRising | kLiftPresent, 34, 0, 5, true), {}},
        {"going up clamps its timer at 0", state(kRising, 10), input(16),
         state(kRising | kLiftPresent, 0, 0, 5, true), {}},
        {"occupied with usage asks for a level change and stays up", state(kUp, 0, 7), input(16, true, true, true, 2),
         state(kUp, 0, 0, 5, true), {false, true, 0}},
        {"occupied without the key stays up and asks nothing", state(kUp, 0, 7), input(16, true, false, true, 2),
         state(kUp, 0, 7), {}},
        {"a missing key keeps the lift closed while up", state(kUp, 50, 7), input(16), state(kUp, 34, 7), {}},
        {"Destroy-key reports the key and clears it", state(kUp | kLiftDestroyKey, 50, 7), input(16, true, true),
         state(kUp | kLiftDestroyKey, 34, 0, 5, true), {false, false, 7}},
        {"Key-always-needed keeps the requirement", state(kUp | kLiftDestroyKey | kLiftKeyAlwaysNeeded, 50, 7),
         input(16, true, true), state(kUp | kLiftDestroyKey | kLiftKeyAlwaysNeeded, 34, 7, 5, true), {false, false, 7}},
    };
    const LiftProperties properties = liftProperties();
    for (const LiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The step writes into its state argument, so it gets a copy and the row keeps its
        // starting values.
        LiftState s = c.before;
        const LiftStepResult r = liftPhaseStep(properties, s, c.in);
        EXPECT_EQ(s.flags, c.after.flags);
        EXPECT_EQ(s.timerMs, c.after.timerMs);
        EXPECT_EQ(s.keyId, c.after.keyId);
        EXPECT_EQ(s.sequence, c.after.sequence);
        EXPECT_EQ(s.passable, c.after.passable);
        EXPECT_EQ(r.phaseChanged, c.result.phaseChanged);
        EXPECT_EQ(r.levelChangeRequested, c.result.levelChangeRequested);
        EXPECT_EQ(r.keyToDestroy, c.result.keyToDestroy);
    }
}

TEST(LiftPhaseStep, DestroyKeyIsReportedOnce) {
    const LiftProperties properties = liftProperties();
    // 500 ms outlast the two steps of 16, so no phase change can interfere with the key.
    LiftState s = state(kUp | kLiftDestroyKey, 500, 7);
    EXPECT_EQ(liftPhaseStep(properties, s, input(16, true, true)).keyToDestroy, 7);
    // The first step cleared the key in the state, so the same opener is not charged twice, and
    // the lift stays passable without one.
    EXPECT_EQ(liftPhaseStep(properties, s, input(16, true, true)).keyToDestroy, 0);
    EXPECT_TRUE(s.passable);
}

// A full cycle: each phase change restarts the timer, which waits for that phase's animation.
TEST(LiftPhaseStep, CyclesThroughItsPhases) {
    const LiftProperties properties = liftProperties();
    // 30 ms differs from the delay of 100, so the timer runs at once although no animation has
    // been reported finished: 30, 10, then the lift starts up on the second step.
    LiftState s = state(kDown, 30, 0, 6);
    std::vector<uint32_t> sequences;
    bool animationDone = false;
    // After the first change, a phase takes one step of waiting and five of 20 ms to use up its
    // 100, so 40 steps leave ample room for three changes.
    for (int step = 0; step < 40; ++step) {
        // The usage count is passed as 1 throughout, since a lift without one would stay up and
        // the cycle would stop after the first change.
        const LiftStepResult r = liftPhaseStep(properties, s, input(20, animationDone, false, false, 1));
        if (r.phaseChanged) {
            sequences.push_back(s.sequence);
            animationDone = false;
        } else {
            animationDone = true; // the renderer reports the end one step later
        }
    }
    // Must be an ASSERT: the lines below index the vector and would read past its end if the lift
    // had stalled.
    ASSERT_GE(sequences.size(), 3u);
    EXPECT_EQ(sequences[0], 5u);
    EXPECT_EQ(sequences[1], 6u);
    EXPECT_EQ(sequences[2], 5u);
}

} // namespace
} // namespace kavel
