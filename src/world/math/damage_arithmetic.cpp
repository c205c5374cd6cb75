/*
 * Settles what damage and bonuses do to energy, shield and money. computeDamageOutcome reports the
 * result and leaves its subject alone, while the two vitals functions change the Vitals passed in.
 * In both damage paths the shield is spent first and only the excess reaches the energy. The
 * fall-off and absorption functions scale an amount of damage and touch no vitals.
 */
#include "world/math/damage_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavel {

DamageOutcome computeDamageOutcome(const DamageSubject& subject, float amount) {
    DamageOutcome outcome;
    outcome.energy = subject.energy;
    outcome.shield = subject.shield;
    if (!subject.admitted1 || !subject.admitted2 || !subject.admitted3) {
        return outcome;
    }
    if ((subject.stateFlags & kStateHidden) != 0 && (subject.routeCode & 3u) == kRouteCodePlayer) {
        return outcome;
    }
    // Decided before the invulnerability test, so a subject that cannot be hurt can still wake.
    outcome.woke = subject.responsive && (subject.activityBits & kActivityAlwaysActive) == 0 &&
                   (subject.stateFlags & kStateActive) == 0;
    if ((subject.stateFlags & (kStateInvulnerable | kStateIndestructible)) != 0) {
        return outcome;
    }
    outcome.damaged = true;
    double rest = amount;
    if (subject.shield > 0.0f) {
        const double shield = static_cast<double>(subject.shield) - static_cast<double>(amount);
        // A shield brought exactly to 0 stays there; shieldReset is used only when damage breaks
        // through. Shield 30, energy 100 and amount 50 leave 20 over, so the energy drops to 80.
        if (shield >= 0.0) {
            outcome.shield = static_cast<float>(shield);
            return outcome;
        }
        outcome.shield = subject.shieldReset;
        rest = -shield;
    }
    outcome.energyHit = true;
    outcome.energy = static_cast<float>(static_cast<double>(subject.energy) - rest);
    // The energy before the hit is not consulted, so a further hit on a subject already at 0
    // reports the kill again.
    outcome.finalKill =
        !(outcome.energy > 0.0f) && subject.responsive && (subject.traits & kTraitFinalObject) != 0;
    return outcome;
}

float damageFalloff(float d, float radius, double q) {
    if (!std::isfinite(d) || !std::isfinite(radius) || radius < 1.0f || radius > 46340.0f || !std::isfinite(q) ||
        q < 0.0 || d == 0.0f) {
        return 0.0f;
    }
    // The fraction of the radius is dropped, so 10.7 acts as 10 and the reach ends at q = 100.
    const auto whole = static_cast<int32_t>(radius);
    if (q >= static_cast<double>(whole) * whole) {
        return 0.0f;
    }
    const auto n = static_cast<int32_t>(q);
    if (n == 0) {
        return d;
    }
    // For d = 50, radius 10 and q = 20 the distance is 4, giving 6 / 10 × 50 = 30.
    const double distance = std::trunc(std::sqrt(static_cast<double>(n)));
    return static_cast<float>((whole - distance) / whole * static_cast<double>(d));
}

float absorbedDamage(const TextNodeList& list, std::string_view className, float d) {
    for (const TextNode& node : list) {
        // The empty test must precede front(), which is undefined on an empty container.
        if (!namesEqualIgnoringCase(node.name, "type") || node.words.empty() ||
            !namesEqualIgnoringCase(node.words.front(), "absorption")) {
            continue;
        }
        const TextNode* named = findLastNode(node.children, "Class-name");
        if (named == nullptr || named->values.empty() || !namesEqualIgnoringCase(named->values.front(), className)) {
            continue;
        }
        return d * readPropertyFloat(node.children, "Coeff", 0.0f);
    }
    return d;
}

int64_t truncateToInt64(double v) {
    constexpr double kTwo63 = 9223372036854775808.0;
    // Converting a double outside the range of int64_t is undefined, so it is refused before the
    // cast.
    if (!std::isfinite(v) || v < -kTwo63 || v >= kTwo63) {
        return 0;
    }
    return static_cast<int64_t>(v);
}

bool applyDamageToVitals(Vitals& vitals, float damage, bool immune) {
    if (immune || !(damage > 0.0f) || !std::isfinite(damage)) {
        return false;
    }
    const bool wasAlive = vitals.energy > 0.0f;
    if (vitals.shield > 0.0f) {
        const float left = vitals.shield - damage;
        if (left >= 0.0f) {
            vitals.shield = left;
        } else {
            // left is negative here, so adding it takes the excess off the energy.
            vitals.energy = vitals.energy + left;
            vitals.shield = vitals.shieldReset;
        }
    } else {
        vitals.energy -= damage;
    }
    // wasAlive makes a later hit on a dead actor return false, so a death is reported only by the
    // hit that caused it.
    return wasAlive && vitals.energy <= 0.0f;
}

namespace {

int64_t saturatingAdd(int64_t value, int64_t gain) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Comparing with kMax - gain avoids the overflow that value + gain could cause. gain must not
    // be negative, which the caller's money test ensures.
    return value > kMax - gain ? kMax : value + gain;
}

} // namespace

bool applyVitalsBonus(Vitals& vitals, const VitalsGain& gain) {
    bool changed = false;
    // With a maximum of 100, energy 94 and a gain of 20 end at 100, while energy 96 takes nothing.
    if (gain.energy > 0.0f && std::isfinite(gain.energy) && vitals.energy < vitals.energyMax * 0.95f) {
        vitals.energy = std::min(vitals.energy + gain.energy, vitals.energyMax);
        changed = true;
    }
    if (gain.money > 0) {
        vitals.money = saturatingAdd(vitals.money, gain.money);
        vitals.moneyEarned = saturatingAdd(vitals.moneyEarned, gain.money);
        changed = true;
    }
    if (gain.shield > 0.0f && std::isfinite(gain.shield) && vitals.shield < vitals.shieldMax) {
        vitals.shield = std::min(vitals.shield + gain.shield, vitals.shieldMax);
        changed = true;
    }
    return changed;
}

} // namespace kavel
