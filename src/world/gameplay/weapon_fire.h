#pragma once

// The slope ramp of a weapon and the shots of one trigger pull: reload delay, alternation and the
// left and right guns.

#include "world/records/weapon_records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

// Updates the slope ramp and returns the stored slope: "Initial-slope" when the trigger is first
// held or released, then moved by "Slope-step" per call until it reaches 0. 0 without a ramp.
float advanceWeaponRamp(const WeaponFireParams& params, WeaponFireState& state, bool trigger);

// Lets a "One-by-one" weapon skip its delay while none of the actor's projectiles is in flight.
struct OneByOneExemption {
    int32_t shotsInFlight = 0;
    bool allowed = false;
};

// Fills `offsets` (emptied first) with the lateral offsets of this tick's shots and lowers
// `ammunition` by one per shot. The ramp moves only when `slopeFrozen` is 0, following
// `slopeTrigger` when it is given.
void weaponTriggerShots(std::vector<float>& offsets, const WeaponFireParams& params, WeaponFireState& state,
                        bool trigger, uint64_t nowMs, int32_t& ammunition, std::optional<bool> slopeTrigger,
                        OneByOneExemption exemption, int32_t slopeFrozen);

} // namespace kavel
