/*
 * Works out the slope of a weapon and the shots of one tick, keeping its memory between ticks in
 * WeaponFireState. The ramp is advanced before any check of ammunition or delay, so it moves on
 * ticks without a shot too.
 */
#include "world/gameplay/weapon_fire.h"

#include <cmath>

namespace kavel {

float advanceWeaponRamp(const WeaponFireParams& params, WeaponFireState& state, bool trigger) {
    if (params.initialSlope == 0.0f) {
        return 0.0f;
    }
    if (!trigger) {
        state.slopeRunning = false;
        state.currentSlope = params.initialSlope;
    } else if (!state.slopeRunning) {
        state.slopeRunning = true;
        state.currentSlope = params.initialSlope;
    } else if (state.currentSlope != 0.0f) {
        const float sum = state.currentSlope + params.slopeStep;
        // From -0.5 with a step of 0.2 the slope goes -0.3, -0.1 and then 0, where it stays until
        // the trigger is released.
        state.currentSlope = sum < 0.0f ? sum : 0.0f;
    }
    return state.currentSlope;
}

void weaponTriggerShots(std::vector<float>& offsets, const WeaponFireParams& params, WeaponFireState& state,
                        bool trigger, uint64_t nowMs, int32_t& ammunition, std::optional<bool> slopeTrigger,
                        OneByOneExemption exemption, int32_t slopeFrozen) {
    if (slopeFrozen == 0) {
        advanceWeaponRamp(params, state, slopeTrigger.value_or(trigger));
    }
    offsets.clear();
    if (!trigger || ammunition == 0 || !std::isfinite(params.gap) || params.gap < 0.0f) {
        return;
    }
    const bool exempt = params.oneByOne && exemption.allowed && exemption.shotsInFlight == 0;
    if (!exempt && state.lastFireMs) {
        // A clock that went back blocks the weapon too.
        if (nowMs < *state.lastFireMs || nowMs - *state.lastFireMs < params.delayMs) {
            return;
        }
    }
    // An exempt shot restarts the delay as well.
    state.lastFireMs = nowMs;
    if (params.alternatedFire) {
        // Flipped before the guns are chosen: true fires the left one, false the right one.
        state.alternateToggle = !state.alternateToggle;
    }
    if (params.gap == 0.0f) {
        if (ammunition > 0) {
            offsets.push_back(0.0f);
            --ammunition;
        }
        return;
    }
    // A gap of 10 gives offsets 5 and -5. With one round left and both guns firing, the left gun
    // takes it.
    const float half = params.gap * 0.5f;
    if (params.leftSide && (!params.alternatedFire || state.alternateToggle) && ammunition > 0) {
        offsets.push_back(half);
        --ammunition;
    }
    if (params.rightSide && (!params.alternatedFire || !state.alternateToggle) && ammunition > 0) {
        offsets.push_back(-half);
        --ammunition;
    }
}

} // namespace kavel
