/*
 * Checks the damage rules by passing hand-built input to free functions and comparing the results
 * with exact numbers. Shield is spent before energy on two paths: one returns a fresh outcome for
 * a subject, the other changes a Vitals in place and reports the blow that brings energy to 0. The
 * remaining cases cover falloff with distance, absorption looked up in a tree of text nodes,
 * bonuses with their caps, and truncation to 64 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world/math/damage_arithmetic.h"

namespace kavel {
namespace {

// The baseline target: responsive and with its three admitted flags set, so a blow lands unless a
// test changes a field. It is returned by value, which keeps those edits local to one test.
DamageSubject subject() {
    DamageSubject s;
    s.energy = 100.0f;
    s.shield = 30.0f;
    s.shieldReset = 5.0f;
    s.admitted1 = s.admitted2 = s.admitted3 = true;
    s.responsive = true;
    return s;
}

TEST(DamageOutcome, ShieldBeforeEnergy) {
    DamageOutcome o = computeDamageOutcome(subject(), 20.0f);
    EXPECT_TRUE(o.damaged && o.woke);
    EXPECT_FALSE(o.energyHit);
    EXPECT_EQ(o.shield, 10.0f);
    EXPECT_EQ(o.energy, 100.0f);

    // What the shield cannot take goes on to energy: 50 − 30 = 20, so energy drops from 100 to 80.
    // The broken shield ends at shieldReset, 5, and not at 0.
    o = computeDamageOutcome(subject(), 50.0f);
    EXPECT_TRUE(o.energyHit);
    EXPECT_EQ(o.shield, 5.0f);
    EXPECT_EQ(o.energy, 80.0f);
    EXPECT_FALSE(o.finalKill);

    DamageSubject final = subject();
    final.traits = kTraitFinalObject;
    // 130 − 30 = 100 uses up the energy exactly, and that is enough for a final kill. The same
    // blow on an unresponsive subject does not report one.
    EXPECT_TRUE(computeDamageOutcome(final, 130.0f).finalKill);
    final.responsive = false;
    EXPECT_FALSE(computeDamageOutcome(final, 130.0f).finalKill);
}

TEST(DamageOutcome, GuardsLeaveTheSubjectUnhurt) {
    DamageSubject s = subject();
    s.admitted2 = false;
    EXPECT_FALSE(computeDamageOutcome(s, 50.0f).damaged);

    s = subject();
    s.stateFlags = kStateHidden;
    s.routeCode = kRouteCodePlayer; // the player while hidden
    const DamageOutcome hidden = computeDamageOutcome(s, 50.0f);
    EXPECT_FALSE(hidden.damaged || hidden.woke);

    s = subject();
    s.stateFlags = kStateInvulnerable | kStateActive;
    const DamageOutcome invulnerable = computeDamageOutcome(s, 50.0f);
    EXPECT_FALSE(invulnerable.damaged || invulnerable.woke);
    s.stateFlags = kStateIndestructible;
    s.activityBits = kActivityAlwaysActive;
    const DamageOutcome indestructible = computeDamageOutcome(s, 50.0f);
    EXPECT_FALSE(indestructible.damaged || indestructible.woke);
    EXPECT_EQ(indestructible.energy, 100.0f);
}

TEST(DamageArithmetic, FalloffWithDistance) {
    // The third argument is the squared distance, so 25 means 5 pixels. The distance is cut to a
    // whole number first, which is why √0.5 counts as 0 and takes full damage.
    EXPECT_EQ(damageFalloff(100.0f, 10.0f, 25.0), 50.0f); // (10 − 5) / 10
    EXPECT_EQ(damageFalloff(100.0f, 10.0f, 0.5), 100.0f); // the centre
    EXPECT_EQ(damageFalloff(100.0f, 10.9f, 99.0), 10.0f); // whole pixels: R = 10, trunc(√99) = 9
    EXPECT_EQ(damageFalloff(100.0f, 10.0f, 100.0), 0.0f);
    // A radius of 0.5 is cut to 0 and yields no damage instead of a division by zero.
    EXPECT_EQ(damageFalloff(100.0f, 0.5f, 0.0), 0.0f);
    // 46341² is 2147488281, past the signed 32-bit maximum of 2147483647, and gives 0; 46340²
    // still fits.
    EXPECT_EQ(damageFalloff(100.0f, 46341.0f, 0.0), 0.0f);
    EXPECT_EQ(damageFalloff(100.0f, 46340.0f, 0.0), 100.0f);
    EXPECT_EQ(damageFalloff(100.0f, 10.0f, -1.0), 0.0f);
    EXPECT_EQ(damageFalloff(NAN, 10.0f, 1.0), 0.0f);
}

TextNode node(std::string name, std::vector<std::string> words, std::vector<std::string> values,
              std::vector<TextNode> children = {}) {
    TextNode n;
    n.name = std::move(name);
    n.words = std::move(words);
    n.values = std::move(values);
    n.children = std::move(children);
    return n;
}

TEST(DamageArithmetic, AbsorptionByAmmunitionClass) {
    const TextNodeList list{
        node("type", {"item"}, {}, {node("Class-name", {}, {"rocket-ammo"})}),
        node("TYPE", {"Absorption"}, {}, {node("Class-name", {}, {"gun-ammo"}), node("class-name", {}, {"Rocket-Ammo"}),
                                          node("Coeff", {}, {"0.25"})}),
        node("type", {"absorption"}, {}, {node("Class-name", {}, {"flame-ammo"})}),
    };
    // The "item" block is passed over although its class matches. The absorption block is found
    // whatever its letter case, and its Coeff is the share that gets through: 40 × 0.25 = 10.
    EXPECT_EQ(absorbedDamage(list, "rocket-ammo", 40.0f), 10.0f);
    EXPECT_EQ(absorbedDamage(list, "gun-ammo", 40.0f), 40.0f); // only the last Class-name counts
    EXPECT_EQ(absorbedDamage(list, "flame-ammo", 40.0f), 0.0f); // no Coeff absorbs everything
    EXPECT_EQ(absorbedDamage({}, "flame-ammo", 40.0f), 40.0f);
}

TEST(DamageArithmetic, TruncateToInt64) {
    EXPECT_EQ(truncateToInt64(-2.9), -2);
    EXPECT_EQ(truncateToInt64(NAN), 0);
    // 2^63 is one past the largest int64_t and gives 0, while −2^63 is exactly the smallest one
    // and is kept.
    EXPECT_EQ(truncateToInt64(9223372036854775808.0), 0);
    EXPECT_EQ(truncateToInt64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

TEST(Vitals, DamageEatsTheShieldFirst) {
    Vitals v{100.0f, 100.0f, 30.0f, 2.0f, 50.0f, 0, 0};
    // The result is true just for the blow that takes energy from above 0 down to 0, so a caller
    // can react to a death once.
    EXPECT_FALSE(applyDamageToVitals(v, 50.0f, false));
    EXPECT_EQ(v.energy, 80.0f);
    EXPECT_EQ(v.shield, 2.0f);
    EXPECT_FALSE(applyDamageToVitals(v, 50.0f, true));
    EXPECT_FALSE(applyDamageToVitals(v, -5.0f, false));
    EXPECT_EQ(v.energy, 80.0f);
    v.shield = 0.0f;
    EXPECT_TRUE(applyDamageToVitals(v, 80.0f, false)); // energy from above 0 to 0
    EXPECT_FALSE(applyDamageToVitals(v, 1.0f, false)); // already down
}

TEST(Vitals, BonusesRespectTheirLimits) {
    Vitals v{96.0f, 100.0f, 10.0f, 0.0f, 20.0f, std::numeric_limits<int64_t>::max() - 10, 0};
    EXPECT_FALSE(applyVitalsBonus(v, {10.0f, 0.0f, 0}));
    EXPECT_EQ(v.energy, 96.0f); // at or above 95 % of the maximum
    EXPECT_TRUE(applyVitalsBonus(v, {0.0f, 0.0f, 100}));
    // The balance stops at the maximum instead of wrapping, yet moneyEarned still counts the full
    // 100.
    EXPECT_EQ(v.money, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(v.moneyEarned, 100);
    EXPECT_TRUE(applyVitalsBonus(v, {0.0f, 50.0f, 0}));
    EXPECT_EQ(v.shield, 20.0f);
    v.energy = 50.0f;
    // The NaN shield part and the negative money part do not hold back the energy part, where 50 +
    // 80 is capped at 100.
    EXPECT_TRUE(applyVitalsBonus(v, {80.0f, NAN, -5}));
    EXPECT_EQ(v.energy, 100.0f);
}

} // namespace
} // namespace kavel
