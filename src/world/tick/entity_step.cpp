/*
 * Steps one entity, projectile or actor as a bit in its id tells, then settles the damage and
 * kills it caused. Both lists are swapped into locals before being walked, so entries queued
 * meanwhile cannot upset the loops. Damage goes first, then queued kills, then killList; the
 * player collects pickups last.
 */
#include "world/game_world.h"

#include <utility>

namespace kavel {

void GameWorld::stepEntity(const EntityStepContext& context, uint64_t id) {
    const float dt = *context.dt;
    const bool isProjectile = (id & kProjectileEntityBit) != 0;
    const uint64_t projectileId = id & ~kProjectileEntityBit;
    if (isProjectile) {
        const auto found = projectileIds.find(projectileId);
        if (found != projectileIds.end()) {
            advanceProjectile(found->second, dt, true);
        }
    } else {
        advanceActor(id, dt, *context.input, *context.lockWarning);
    }

    // Damage and kills of this step land before the next entity moves.
    std::vector<DamageEvent> damage;
    damage.swap(stepDamage);
    for (const DamageEvent& hit : damage) {
        applyQueuedDamage(hit.target, hit.amount);
    }
    if (stepDamage.empty()) {
        // Give the buffer back so that the next step does not allocate.
        damage.clear();
        stepDamage.swap(damage);
    }
    processQueuedKills();
    std::vector<uint64_t> victims;
    victims.swap(killList);
    for (uint64_t victim : victims) {
        destroyActor(victim, player);
    }
    if (killList.empty()) {
        victims.clear();
        killList.swap(victims);
    }

    if (isProjectile) {
        // Looked up again because the step, damage and kills may have changed the projectile index
        // found earlier. A dead projectile is released here but stays in the vector until the tick
        // erases it.
        const auto found = projectileIds.find(projectileId);
        if (found != projectileIds.end() && found->second < projectiles.size() && !projectiles[found->second].live) {
            Projectile& projectile = projectiles[found->second];
            clearProjectileGuidance(projectile);
            releaseProjectile(projectile);
        }
    }
    if (id == player) {
        collectPickups();
    }
}

} // namespace kavel
