/*
 * Works out what the player takes out of a level, settles or abandons a pending level change, and
 * takes finished effect bodies out of play. The carry is a set of copies, so capturing it leaves
 * the world as it was, while marking the carried bodies releases every held body that is not on
 * the given list. A committed change charges the player and clears the pending state; a failed one
 * clears it without charging and reports the error.
 */
#include "world/game_world.h"
#include "world/gameplay/lifts_gates.h"

#include <algorithm>

namespace kavel {

namespace {

// The handle alone does not identify a body, because the pool keeps a generation beside it; the
// object index and level path must agree as well.
bool sameBody(const HeldItem& a, const HeldItem& b) {
    return a.actor.poolHandle == b.actor.poolHandle && a.actor.generation == b.actor.generation &&
           a.object.index == b.object.index && sameLevelPath(a.levelPath, b.levelPath);
}

} // namespace

PlayerCarry GameWorld::capturePlayerCarry() const {
    const ActorState& hero = playerActor();
    PlayerCarry carry;
    carry.ammoStocks = hero.ammoStocks;
    // While every weapon is lent out, the counts of before the surprise are the player's own.
    if (surprise.isActive(17)) {
        // A working copy, because matched entries are erased from it. Each name is therefore used
        // once: with saved entries A 5 and A 8, the first stock named A gets 8, since the last
        // match wins, and a second stock named A keeps its present count.
        std::vector<AmmoStock> saved = surprise.savedAmmo;
        for (AmmoStock& stock : carry.ammoStocks) {
            bool found = false;
            int32_t count = 0;
            for (const AmmoStock& entry : saved) {
                if (entry.name == stock.name) {
                    found = true;
                    count = entry.count;
                }
            }
            if (found) {
                stock.count = count;
                std::erase_if(saved, [&stock](const AmmoStock& entry) { return entry.name == stock.name; });
            }
        }
    }
    for (const HeldItem& item : heldItems) {
        if (item.holder == player) {
            carry.heldItems.push_back(item);
        }
    }
    carry.speedOverride = playerSpeedOverride;
    // Undone on the copy alone: the carried speed is the unscaled one, and the flag is cleared to
    // match it.
    if (carry.speedOverride && carry.speedOverride->surpriseScaled) {
        carry.speedOverride->speed = carry.speedOverride->unscaledSpeed;
        carry.speedOverride->surpriseScaled = false;
    }
    carry.energy = hero.energy;
    carry.energyMin = hero.energyMin;
    carry.energyMax = hero.energyMax;
    carry.shield = hero.shield;
    carry.shieldMin = hero.shieldMin;
    carry.shieldMax = hero.shieldMax;
    carry.money = hero.money;
    carry.moneyEarned = hero.moneyEarned;
    carry.heldClassIds = hero.heldClassIds;
    carry.heldClasses = hero.heldClasses;
    // With an index outside the weapon list, the weapon name and ammo stay as PlayerCarry was
    // constructed.
    if (hero.currentWeapon < hero.weapons.size()) {
        const WeaponSlot& weapon = hero.weapons[hero.currentWeapon];
        carry.currentWeaponName = weapon.weaponClass;
        if (weapon.ammoIndex) {
            carry.currentWeaponAmmo = static_cast<uint64_t>(*weapon.ammoIndex);
        }
    }
    carry.kills = killCount;
    carry.clockMs = clockMs;
    carry.shotsWithHit = shotsWithHit;
    carry.shotsWithoutHit = shotsWithoutHit;
    return carry;
}

// Starts from an empty handle table, so marks of an earlier call do not linger.
void GameWorld::markCarriedBodies(const std::vector<HeldItem>& carried) {
    actorPool.carriedBodyHandles.clear();
    for (HeldItem& item : heldItems) {
        const bool kept = std::any_of(carried.begin(), carried.end(),
                                      [&item](const HeldItem& other) { return sameBody(item, other); });
        if (!kept) {
            releaseHeldItemBody(item);
            continue;
        }
        const uint64_t handle = item.actor.poolHandle;
        // The live test comes first, so generations is read only for a live handle. A differing
        // generation means the handle now belongs to another body, which must not be marked.
        if (actorPool.isLive(handle) && actorPool.generations[handle] == item.actor.generation) {
            actorPool.carriedBodyHandles.emplace(handle, item.actor.generation);
        }
    }
}

void GameWorld::commitLevelTransition() {
    // Only a target starting with '*' is settled here; with any other target the pending
    // transition stays in place untouched.
    if (!pendingTransition || pendingTransition->target.empty() || pendingTransition->target.front() != '*') {
        return;
    }
    // Runs before the reset below, which destroys the source index. A source outside the content
    // objects uses up no lift.
    if (content != nullptr && pendingTransition->sourceActor < content->objects.size()) {
        consumeLiftUse(content->objects[pendingTransition->sourceActor]);
    }
    ActorState& hero = playerActor();
    // The price is owed even when it takes the money below zero.
    hero.money -= pendingTransition->price;
    pendingTransition.reset();
    levelEnd.reset();
    levelEndCountdownMs = 0.0;
}

void GameWorld::failLevelChange(const std::string& error) {
    // Copied out before the reset; without a pending transition kNoIndex is passed on and no exit
    // is recorded.
    const uint64_t source = pendingTransition ? pendingTransition->sourceActor : kNoIndex;
    pendingTransition.reset();
    failLevelChange(source, error);
}

void GameWorld::failLevelChange(uint64_t source, const std::string& error) {
    // Only an actor with a lift is remembered as a failed exit, but the error is reported for any
    // source.
    if (source < actors.size() && actors[source].lift) {
        failedExits.insert(source);
    }
    statusText = "Cannot change level: " + error;
    addDiagnostic(statusText);
}

void GameWorld::retireActor(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    ActorState& state = actors[actor];
    // An effect that is still exploding is left alone, so a later call has to retire it.
    if (!state.effectBody || state.explosion.exploding) {
        return;
    }
    state.alive = false;
    state.visible = false;
    takeOffMap(actor);
    removeActor(actor);
    updateActorCell(actor, true);
    // The slot is filed under its content class index, so a slot without a content object cannot
    // be filed.
    if (state.recyclable && content != nullptr && actor < content->objects.size()) {
        retiredSlots[static_cast<int32_t>(content->objects[actor].classIndex)].insert(actor);
    }
}

} // namespace kavel
