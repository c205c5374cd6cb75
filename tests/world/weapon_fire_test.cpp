/*
 * Checks when a held trigger fires, from which side, and how the slope of the shots climbs.
 * weaponTriggerShots replaces the contents of shots with one sideways offset per shot, takes the
 * shots from the ammunition count and moves the slope ramp that advanceWeaponRamp handles alone.
 * WeaponFireState carries the last firing time, the next side and the slope from call to call, so
 * the order and clock values of the calls matter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/gameplay/weapon_fire.h"

namespace kavel {
namespace {

TEST(WeaponRamp, SlopeRisesToZeroWhileHeldAndRestartsAfterARelease) {
    WeaponFireParams params;
    params.initialSlope = -10.0f;
    params.slopeStep = 4.0f;
    WeaponFireState state;
    std::vector<float> slopes;
    // The first held call returns the initial slope without a step. Then come -6 and -2, and the
    // next step would reach +2 but is held at 0.
    for (int i = 0; i < 5; ++i) {
        slopes.push_back(advanceWeaponRamp(params, state, true));
    }
    EXPECT_EQ(slopes, (std::vector<float>{-10.0f, -6.0f, -2.0f, 0.0f, 0.0f}));
    // A release returns the initial slope and makes the next held call start from it again.
    EXPECT_EQ(advanceWeaponRamp(params, state, false), -10.0f);
    EXPECT_EQ(advanceWeaponRamp(params, state, true), -10.0f);

    params.initialSlope = 0.0f; // no ramp
    // With an initial slope of 0 the state is not even written, which the odd value of -3 makes
    // visible.
    state.currentSlope = -3.0f;
    EXPECT_EQ(advanceWeaponRamp(params, state, true), 0.0f);
    EXPECT_EQ(state.currentSlope, -3.0f);
}

WeaponFireParams twinGuns() {
    WeaponFireParams params;
    // The two guns sit half the gap to either side, so the shots start at +4 and -4.
    params.gap = 8.0f;
    params.leftSide = true;
    params.rightSide = true;
    params.delayMs = 100;
    return params;
}

TEST(WeaponTrigger, TwinGunsFireLeftThenRightWhileAmmunitionLasts) {
    const WeaponFireParams params = twinGuns();
    WeaponFireState state;
    std::vector<float> shots;
    int32_t ammunition = 5;
    weaponTriggerShots(shots, params, state, true, 1000, ammunition, std::nullopt, {}, 0);
    EXPECT_EQ(shots, (std::vector<float>{4.0f, -4.0f}));
    EXPECT_EQ(ammunition, 3);

    int32_t last = 1;
    // A fresh state is needed: the first one has just fired at 1000, and the 100 ms delay would
    // block it.
    WeaponFireState fresh;
    weaponTriggerShots(shots, params, fresh, true, 1000, last, std::nullopt, {}, 0);
    EXPECT_EQ(shots, (std::vector<float>{4.0f})); // only the left shot
    EXPECT_EQ(last, 0);
}

TEST(WeaponTrigger, DelayClockAndOneByOne) {
    WeaponFireParams params = twinGuns();
    WeaponFireState state;
    std::vector<float> shots;
    int32_t ammunition = 100;
    weaponTriggerShots(shots, params, state, true, 1000, ammunition, std::nullopt, {}, 0);
    // 1099 is 99 ms after the first shots and too early; 1100 below is exactly the delay and
    // fires.
    weaponTriggerShots(shots, params, state, true, 1099, ammunition, std::nullopt, {}, 0);
    EXPECT_TRUE(shots.empty());
    // A clock earlier than the last shot neither fires nor moves the stored time, so 1100 still
    // fires.
    weaponTriggerShots(shots, params, state, true, 900, ammunition, std::nullopt, {}, 0); // clock went back
    EXPECT_TRUE(shots.empty());
    weaponTriggerShots(shots, params, state, true, 1100, ammunition, std::nullopt, {}, 0);
    EXPECT_EQ(shots.size(), 2u);

    params.oneByOne = true;
    weaponTriggerShots(shots, params, state, true, 1101, ammunition, std::nullopt, {1, true}, 0);
    EXPECT_TRUE(shots.empty()); // a projectile is still in flight
    // Only 1 ms has passed since the shots at 1100. In this mode the number of projectiles in
    // flight decides, and the delay does not hold the weapon back.
    weaponTriggerShots(shots, params, state, true, 1101, ammunition, std::nullopt, {0, true}, 0);
    EXPECT_EQ(shots.size(), 2u);

    weaponTriggerShots(shots, params, state, false, 5000, ammunition, std::nullopt, {}, 0);
    EXPECT_TRUE(shots.empty());
    // A negative gap fires nothing, although the trigger is held and the delay is long over.
    params.gap = -1.0f;
    weaponTriggerShots(shots, params, state, true, 5000, ammunition, std::nullopt, {}, 0);
    EXPECT_TRUE(shots.empty());
}

TEST(WeaponTrigger, AlternationAndASingleGun) {
    WeaponFireParams params = twinGuns();
    params.delayMs = 0;
    // Alternation gives one shot per call, and the state remembers which side comes next.
    params.alternatedFire = true;
    WeaponFireState state;
    std::vector<float> shots;
    int32_t ammunition = 10;
    weaponTriggerShots(shots, params, state, true, 10, ammunition, std::nullopt, {}, 0);
    EXPECT_EQ(shots, (std::vector<float>{4.0f}));
    weaponTriggerShots(shots, params, state, true, 20, ammunition, std::nullopt, {}, 0);
    EXPECT_EQ(shots, (std::vector<float>{-4.0f}));

    // Without a gap there is one central shot even though both sides are enabled, so three calls
    // have used 3 of 10 rounds.
    params.gap = 0.0f;
    weaponTriggerShots(shots, params, state, true, 30, ammunition, std::nullopt, {}, 0);
    EXPECT_EQ(shots, (std::vector<float>{0.0f}));
    EXPECT_EQ(ammunition, 7);
}

TEST(WeaponTrigger, RampFollowsTheOverrideUnlessFrozen) {
    WeaponFireParams params = twinGuns();
    params.initialSlope = -10.0f;
    params.slopeStep = 4.0f;
    WeaponFireState state;
    std::vector<float> shots;
    int32_t ammunition = 0;
    // The trigger is up and there is no ammunition, yet the override of true runs the ramp: -10 on
    // this call, -6 on the next.
    weaponTriggerShots(shots, params, state, false, 10, ammunition, true, {}, 0);
    EXPECT_TRUE(state.slopeRunning);
    weaponTriggerShots(shots, params, state, false, 20, ammunition, true, {}, 0);
    EXPECT_EQ(state.currentSlope, -6.0f);
    // A nonzero last argument freezes the slope, so it stays at -6.
    weaponTriggerShots(shots, params, state, false, 30, ammunition, true, {}, 1);
    EXPECT_EQ(state.currentSlope, -6.0f);
    // Without an override the ramp follows the trigger, which is up, and so it stops.
    weaponTriggerShots(shots, params, state, false, 40, ammunition, std::nullopt, {}, 0);
    EXPECT_FALSE(state.slopeRunning);
}

} // namespace
} // namespace kavel
