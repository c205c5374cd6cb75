/*
 * Applies the state a player brings from one level to the world of the next. Counters, speed and
 * vitals come first, then the held items are filtered, held to this level's limits and tied to
 * pool handles, and the weapons come last because their ammunition refers to the restored stocks.
 * The surprise running in this world affects two steps: whether the carried speed is scaled again
 * and whether temporary items are kept.
 */
#include "content/property_readers.h"
#include "world/content_readings/vital_ceilings.h"
#include "world/game_world.h"
#include "world/motion/vehicle_motion.h"
#include "world/motion/velocity_range.h"

#include <algorithm>

namespace kavel {

void GameWorld::applyPlayerCarry(const PlayerCarry& carry) {
    ++revision;
    // Revision 0 is skipped when the counter wraps.
    if (revision == 0) {
        revision = 1;
    }
    playerStepped = false;
    playerThrustActive = false;
    playerThrustForward = false;

    killCount = carry.kills;
    shotsWithoutHit = carry.shotsWithoutHit;
    shotsWithHit = carry.shotsWithHit;
    clockMs = carry.clockMs;

    // Noted before the override is replaced, because the turn delay needs resetting only when an
    // override was there and the carry brings none.
    const bool overrideBefore = playerSpeedOverride.has_value();
    playerSpeedOverride = carry.speedOverride;
    if (playerSpeedOverride) {
        PlayerSpeedOverride& speed = *playerSpeedOverride;
        // The carry holds the unscaled speed; a speed surprise running here scales it again.
        if (surprise.isActive(6) || surprise.isActive(7)) {
            // The plain speed is stored before scaling, so it stays known. A carried speed of 8
            // becomes 16 under surprise 6 or 2 under surprise 7, with 8 kept beside it.
            speed.unscaledSpeed = speed.speed;
            speed.surpriseScaled = true;
            speed.speed *= surprise.isActive(6) ? 2.0f : 0.25f;
        }
        playerTurn.turnTimeoutMs = std::max(speed.turnDelayMs, 1);
    } else if (overrideBefore) {
        // Back to the vehicle's own delay, as the level set it up.
        playerTurn.turnTimeoutMs = playerTurnDelayMs(playerMotionParams);
    }

    {
        ActorState& hero = playerActor();
        hero.energy = carry.energy;
        hero.energyMin = carry.energyMin;
        hero.energyMax = carry.energyMax;
        hero.shield = carry.shield;
        hero.shieldMin = carry.shieldMin;
        hero.shieldMax = carry.shieldMax;
        hero.money = carry.money;
        hero.moneyEarned = carry.moneyEarned;
        hero.ammoStocks = carry.ammoStocks;
        hero.heldClassIds = carry.heldClassIds;
        hero.heldClasses = carry.heldClasses;
        // A placement of the level left behind may have started it above this level's ceilings.
        if (content != nullptr && player < content->objects.size()) {
            holdVitalsWithin(hero, slotVitalCeilings(*this, content->objects[player], player, true));
        }
    }

    // The carry is read-only, so the list is copied before items are removed from it.
    std::vector<HeldItem> carried = carry.heldItems;
    if (!(surprise.started && surprise.type != 0)) {
        // What a surprise granted ends with it.
        std::erase_if(carried, [](const HeldItem& item) { return item.temporary; });
    }
    markCarriedBodies(carried);
    heldItems = std::move(carried);
    for (HeldItem& item : heldItems) {
        item.holder = player;
        // Carried from a level whose bound may be wider: held to this one's, as every body here.
        holdMotionInRange(item.actor, velocityBound);
        holdVitalsWithin(item.actor, carriedVitalCeilings(*this, item));
    }
    recoverLegacyHeldCodes();
    restoreHeldItems(HeldItemsArrival::LevelChange);
    rebindCarriedHeldItems();

    if (content == nullptr || player >= content->objects.size()) {
        return;
    }
    // Looked up again, as the steps above worked on the held items and may have touched the
    // actors.
    ActorState& hero = playerActor();
    // The stocks were replaced above, so the index each weapon holds into them has to be worked
    // out anew.
    for (WeaponSlot& weapon : hero.weapons) {
        resolveWeaponAmmo(weapon, hero, content->objects[player], *content);
    }
    // The loop runs to the end, so among several slots of the same class the last is selected.
    // Without a match the current weapon stays.
    for (size_t i = 0; i < hero.weapons.size(); ++i) {
        if (namesEqualIgnoringCase(hero.weapons[i].weaponClass, carry.currentWeaponName)) {
            hero.currentWeapon = i;
        }
    }
    // The carried choice of ammunition counts only if the index is in range and the stock there
    // bears the name the weapon uses; otherwise the result of resolveWeaponAmmo stands.
    if (!hero.weapons.empty() && carry.currentWeaponAmmo && *carry.currentWeaponAmmo < hero.ammoStocks.size() &&
        hero.currentWeapon < hero.weapons.size()) {
        WeaponSlot& weapon = hero.weapons[hero.currentWeapon];
        if (hero.ammoStocks[*carry.currentWeaponAmmo].name == weapon.ammoName) {
            weapon.ammoIndex = static_cast<size_t>(*carry.currentWeaponAmmo);
        }
    }
}

// Gives the held bodies handles that are valid in this world's pool. A live handle marked as
// carried is kept, a body from another level gets a fresh one, and a body of this level ends up
// sharing one handle with its placed actor. The marks are cleared at the end, so heldItems must be
// filled before this runs.
void GameWorld::rebindCarriedHeldItems() {
    const std::string levelPath = content != nullptr ? content->levelPath : std::string();
    for (HeldItem& item : heldItems) {
        ActorState& body = item.actor;
        const uint64_t source = item.object.index;
        const bool ofThisLevel =
            content != nullptr && isHeldBodyOfLevel(item.levelPath, source, item.className, levelPath, content->objects,
                                                    actors, content->classes);
        if (!ofThisLevel) {
            // These values described a place in the level left behind, where no actor of this
            // level stands for the item.
            body.inActiveSet = false;
            body.activeSlot = 0;
            body.isHeld = false;
        }
        const uint64_t handle = body.poolHandle;
        // The generation is compared along with the index, since an index alone could by now
        // belong to another body. The liveness test comes first because the lookup needs a valid
        // handle.
        if (actorPool.isLive(handle) && actorPool.generations[handle] == body.generation &&
            actorPool.carriedBodyHandles.count({handle, body.generation}) != 0) {
            continue;
        }
        if (!ofThisLevel) {
            const PoolHandle fresh = actorPool.allocateHandle();
            body.poolHandle = fresh.index;
            body.generation = fresh.generation;
            continue;
        }
        ActorState& placed = actors[source];
        if (placed.poolHandle == body.poolHandle && placed.generation == body.generation) {
            continue;
        }
        // The placed object and the carried item are one body again.
        if (placed.generation != 0) {
            // Generation 0 means the placed actor holds no handle, so there would be nothing to
            // release.
            actorPool.releaseHandle(placed.poolHandle);
        }
        const PoolHandle fresh = actorPool.allocateHandle();
        placed.poolHandle = fresh.index;
        placed.generation = fresh.generation;
        body.poolHandle = fresh.index;
        body.generation = fresh.generation;
    }
    actorPool.carriedBodyHandles.clear();
    refreshHeldFlags();
}

} // namespace kavel
