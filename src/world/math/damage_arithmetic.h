#pragma once

// The arithmetic every kind of damage shares: the shield before the energy, the fall-off of an
// explosion with distance, the absorption of an ammunition class, and the vitals of an actor under
// damage and bonuses.

#include "content/property_readers.h"

#include <cstdint>
#include <string_view>

namespace kavel {

// State bits of an actor that decide whether it can be hurt.
inline constexpr uint32_t kStateHidden = 0x8;
inline constexpr uint32_t kStateIndestructible = 0x200000;
inline constexpr uint32_t kStateInvulnerable = 0x800000;
inline constexpr uint32_t kStateActive = 0x8000000;
inline constexpr uint32_t kActivityAlwaysActive = 16;
inline constexpr uint32_t kTraitFinalObject = 32;
inline constexpr uint32_t kRouteCodePlayer = 3;

struct DamageSubject {
    float energy = 0.0f;
    float shield = 0.0f;
    float shieldReset = 0.0f;
    uint32_t stateFlags = 0;
    uint32_t routeCode = 0;
    uint32_t activityBits = 0;
    uint32_t traits = 0;
    bool admitted1 = false; // all three must hold for any effect
    bool admitted2 = false;
    bool admitted3 = false;
    bool responsive = false; // allows the wake-up and the final-object kill
};

struct DamageOutcome {
    float energy = 0.0f;
    float shield = 0.0f;
    bool woke = false;
    bool damaged = false;
    bool energyHit = false;
    bool finalKill = false;
};

DamageOutcome computeDamageOutcome(const DamageSubject& subject, float amount);

// Damage d at squared distance q from the centre of a zone of the radius: d at the centre, falling
// linearly with the whole-pixel distance to 0 at the radius. 0 for invalid input, a radius outside
// 1..46340 (its square must fit 32 bits) or q at or beyond the radius squared.
float damageFalloff(float d, float radius, double q);

// d times the "Coeff" of the first "absorption" type block of the list naming the ammunition class
// (ignoring ASCII case), 0 when that block has no "Coeff"; d when no block names it.
float absorbedDamage(const TextNodeList& list, std::string_view className, float d);

// v truncated toward zero; 0 when it is not finite or outside [−2^63, 2^63).
int64_t truncateToInt64(double v);

// The vitals of an actor as damage and bonuses see them.
struct Vitals {
    float energy = 0.0f;
    float energyMax = 0.0f;
    float shield = 0.0f;
    float shieldReset = 0.0f;
    float shieldMax = 0.0f;
    int64_t money = 0;
    int64_t moneyEarned = 0;
};

struct VitalsGain {
    float energy = 0.0f;
    float shield = 0.0f;
    int64_t money = 0;
};

// The shield absorbs first, the rest comes off the energy. Nothing when immune or the damage is not
// positive and finite. True when the hit took the energy from above 0 to 0 or below.
bool applyDamageToVitals(Vitals& vitals, float damage, bool immune);
// Energy only below 95 % of its maximum, shield only below its maximum, each capped by it; money
// added to money and money earned, each stopping at 2^63 − 1. True when anything applied.
bool applyVitalsBonus(Vitals& vitals, const VitalsGain& gain);

} // namespace kavel
