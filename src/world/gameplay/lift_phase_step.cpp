/*
 * Steps a lift between down, going up and up, and decides when it may be used. The state carries
 * flags, timer, key and passability from call to call, while the input tells whether an opener was
 * found, the lift is occupied and the animation has finished. A call moves the lift on by one
 * phase at most. What the caller must act on, such as a key to destroy or a level change, comes
 * back in the result.
 */
#include "world/records/lift_gate_state.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

// Runs in the up phase and while going up. Returns whether the requirement is met.
bool checkKey(LiftState& state, const LiftStepInput& input, LiftStepResult& result) {
    if (state.keyId != 0 && !input.openerFound) {
        return false;
    }
    state.passable = true;
    // Once met, the key is forgotten unless it is always needed, so later steps pass without an
    // opener. It is noted for destruction before it is cleared.
    if (state.keyId != 0) {
        result.keyToDestroy = (state.flags & kLiftDestroyKey) != 0 ? state.keyId : 0;
        if ((state.flags & kLiftKeyAlwaysNeeded) == 0) {
            state.keyId = 0;
        }
    }
    return true;
}

} // namespace

LiftStepResult liftPhaseStep(const LiftProperties& properties, LiftState& state, const LiftStepInput& input) {
    LiftStepResult result;
    const float elapsed = input.elapsedMs;
    if ((state.flags & kLiftActive) == 0 || !std::isfinite(elapsed) || elapsed < 0.0f) {
        return result;
    }
    // A phase's timer starts counting only once its animation has played.
    if (state.timerMs == properties.delay && !input.animationFinished) {
        return result;
    }

    if ((state.flags & kLiftPresent) != 0) {
        const bool keyMet = checkKey(state, input, result);
        if (state.timerMs > elapsed) {
            state.timerMs -= elapsed;
            return result;
        }
        if (input.usageCount < 1) {
            return result;
        }
        if (input.occupied) {
            result.levelChangeRequested = keyMet;
            return result;
        }
        if ((state.flags & kLiftStayUp) != 0) {
            return result;
        }
        state.passable = false;
        state.flags &= ~(kLiftPresent | kLiftGoingUp);
        state.timerMs = properties.delay;
        state.sequence = properties.sequence + 1;
        result.phaseChanged = true;
        return result;
    }

    if ((state.flags & kLiftGoingUp) != 0) {
        checkKey(state, input, result);
        state.flags |= kLiftPresent;
        state.timerMs = std::max(state.timerMs - elapsed, 0.0f);
        return result;
    }

    if ((state.flags & kLiftStayDown) != 0) {
        return result;
    }
    if (state.timerMs > elapsed) {
        state.timerMs -= elapsed;
        return result;
    }
    state.flags |= kLiftGoingUp;
    state.timerMs = properties.delay;
    state.sequence = properties.sequence;
    result.phaseChanged = true;
    return result;
}

} // namespace kavel
