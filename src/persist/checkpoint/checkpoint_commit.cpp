// The commit of a checkpoint restore: the checked working copies replace the world's state, every
// structure the world derives from its actors, projectiles and content is rebuilt, and the actor
// pool is installed last, so that the next tick continues where the checkpoint was taken.

#include "content/property_readers.h"
#include "persist/checkpoint/restore_working.h"
#include "world/setup/actor_instantiation.h"
#include "world/content_readings/actor_class_rules.h"
#include "world/content_readings/classification.h"
#include "world/gameplay/code_items.h"
#include "world/game_world.h"
#include "world/interactions/projectile_blink.h"
#include "world/math/iso_geometry.h"
#include "world/motion/velocity_range.h"
#include "world/setup/weapon_ammo.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>
#include <utility>

namespace kavel {

namespace {

constexpr size_t kReservedRecords = 100000;

const TextNodeList& classProperties(const SceneContent& content, uint32_t classIndex) {
    return textNodesOrEmpty(classIndex < content.classes.size() ? content.classes[classIndex].properties : nullptr);
}

// The altitude a carrier takes when nothing set one: where its projectile was fired from.
float carrierAltitude(const GameWorld& world, const Projectile& p) {
    const SceneContent& content = *world.content;
    float altitude = readPropertyFloat(classProperties(content, p.classIndex), "Altitude", 0.0f);
    if (p.ownerActor < world.actors.size() && p.ownerActor < content.objects.size()) {
        const ActorState& owner = world.actors[p.ownerActor];
        altitude = owner.altitudeSet
                       ? owner.altitude
                       : readPropertyFloat(textNodesOrEmpty(content.objects[p.ownerActor].properties), "Altitude", 0.0f);
        for (const WeaponSlot& slot : owner.weapons) {
            const ContentClass* weapon = findClass(content, slot.weaponClass);
            const TextNode* block = weapon != nullptr ? findWeaponBlock(*weapon) : nullptr;
            if (block == nullptr || p.classIndex >= content.classes.size() ||
                !weaponFiresAmmo(content.classes[p.classIndex], *block)) {
                continue;
            }
            const float fireAltitude = readPropertyFloat(block->children, "Fire-altitude", 0.0f);
            if (fireAltitude != 0.0f) {
                altitude = fireAltitude;
            }
            break;
        }
    }
    if (p.classIndex < content.classes.size() && content.classes[p.classIndex].flags.inGround.value_or(false)) {
        altitude = 0.0f;
    }
    return altitude;
}

// Replaces the list's elements by the checked copies in the room the list already holds (a
// fresh reservation is an untouched mapping whose every page faults once more), keeping room for
// the largest world so that spawning during play never reallocates it.
template <typename T> void moveIntoReserved(std::vector<T>& list, std::vector<T>& checked) {
    list.clear();
    list.reserve(kReservedRecords);
    list.insert(list.end(), std::make_move_iterator(checked.begin()), std::make_move_iterator(checked.end()));
    checked.clear();
}

// What an actor keeps of the old world's last tick that nothing reads again, as a save leaves it:
// the clock of its last contact, which only ever matches the clock of the tick that wrote it (every
// tick moves the clock on before its contacts); the hit flag, which every tick clears before its
// contacts; and a finished explosion's numbers, which the next explosion sets afresh.
void clearOldWorldTransients(ActorState& actor) {
    actor.lastContactClockMs = -1.0;
    actor.hitResolved = false;
    if (!actor.explosion.exploding) {
        actor.explosion = ExplosionState{};
    }
    if (!actor.altitudeSet) {
        actor.altitude = 0.0f;
    }
}

// Fresh audio identities for the actor's body graphics, so that no sound of the old world is taken
// over; nothing sounds under them yet, as a save reads it.
void giveFreshSoundIdentities(GameWorld& w, ActorState& actor) {
    if (!actor.bodyGraphics) {
        return;
    }
    for (uint32_t d = 0; d < kBodyGraphicsDirections; ++d) {
        actor.bodyGraphics->directions[d].audioIdentity = w.nextAudioIdentity + d;
        actor.bodyGraphics->directions[d].sounding = false;
    }
    w.nextAudioIdentity += kBodyGraphicsDirections;
}

// A held body's settings and physics as its object and class give them, as a map actor's are
// derived: the save keeps none of them. Its sounds take fresh identities, as the map's bodies do.
void deriveHeldBody(GameWorld& w, HeldItem& item) {
    ContentObject object = item.object;
    if (const ContentClass* cls = findClass(*w.content, item.className)) {
        object.classIndex = cls->index;
    }
    ActorState& actor = item.actor;
    deriveFromContent(w, actor, object, false, ContentRoad::HeldBody);
    // Out of the active set while held: a body back on the map takes its slot's membership.
    actor.inActiveSet = false;
    actor.activeSlot = 0;
    giveFreshSoundIdentities(w, actor);
    clearOldWorldTransients(actor);
}

bool savingTerminalObject(const ContentObject& object) {
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    return readPropertyBool(properties, "Saving-zone", false) || readPropertyBool(properties, "Saving-plot", false);
}

} // namespace

bool commitCheckpointRestore(GameWorld& w, const WorldCheckpoint& c, RestoreWorking& working, std::string& error) {
    SceneContent& content = *w.content;

    // 1-2. Difficulty, objects, actors and projectiles.
    w.difficulty = working.difficulty;
    // Copied over the world's objects, whose strings and lists are reused where they fit.
    content.objects.reserve(kReservedRecords);
    content.objects = c.objects;
    for (const uint64_t i : working.droppedOwners) {
        content.objects[i].owner.reset();
    }
    moveIntoReserved(w.actors, working.actors);
    w.projectiles = std::move(working.projectiles);

    // 3. Body graphics: fresh audio identities, so that no sound of the old world is taken over.
    w.stepMs = static_cast<int32_t>(c.bodyGraphicsStepMs);
    w.bodyGraphicsEvents.clear();
    for (ActorState& actor : w.actors) {
        giveFreshSoundIdentities(w, actor);
    }

    // 4. Counters.
    if (c.cellStateRecorded) {
        w.actorPool.poolGenerationCopy = c.nextActorGeneration;
        w.cellStamp = c.nextCellStamp;
        w.nextProjectileId = c.nextProjectileId;
    } else {
        w.resetActorPool();
        w.cellStamp = 1;
        w.nextProjectileId = 1;
    }

    // 5. The enemy behaviours, with the checkpoint's graph in place for the blocks they release.
    w.navGraph = std::move(working.navGraph);
    w.actorGraphObject.clear();
    w.actorNavPointCache.clear();
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        w.configureEnemyBehaviour(w.actors[i], content.objects[i], true);
    }

    // 6. Cell grid and presence.
    if (c.cellGrid) {
        w.cells = *c.cellGrid;
    } else {
        w.rebuildActorCellGrid();
    }
    w.cells.nextInCell.reserve(kReservedRecords);
    w.cells.cellOf.reserve(kReservedRecords);
    w.cells.stampOf.reserve(kReservedRecords);
    w.presence.clear();
    w.presentWithoutCell.clear();
    w.presenceCount = 0;
    w.largestBodySize = 0.0f;

    // 7. Bare Ammo cells, or a legacy checkpoint's identities made afresh.
    if (c.cellStateRecorded) {
        w.ammoCells = c.bareAmmoCells;
    } else {
        w.cellStamp = std::max(w.cellStamp, w.cells.nextStamp);
        w.ammoCells = BareAmmoCells{};
        w.ammoCells.width = w.cells.width;
        w.ammoCells.height = w.cells.height;
        w.ammoCells.cellHeads.assign(w.cells.cellHeads.size(), kNoIndex);
        for (uint64_t i = 0; i < w.actors.size(); ++i) {
            w.allocateActorHandle(i);
            ActorState& actor = w.actors[i];
            if (!actor.alive && actor.itemTimerMs < 0.0f) {
                actor.generation = 0;
            }
        }
        for (uint64_t i = 0; i < w.actors.size(); ++i) {
            const std::optional<uint32_t> owner = content.objects[i].owner;
            w.setActorOwner(i, owner ? std::optional<uint64_t>(*owner) : std::nullopt);
        }
        if (w.player < w.actors.size()) {
            w.actors[w.player].killCount = static_cast<uint32_t>(std::min<uint64_t>(c.killCount, UINT32_MAX));
        }
        for (Projectile& p : w.projectiles) {
            w.initProjectile(p);
            if (p.live && !p.carrier) {
                if (const std::optional<uint64_t> owner = w.liveProjectileOwner(p)) {
                    ++w.actors[*owner].shotsInFlight;
                }
                w.updateProjectileCell(p);
            }
        }
    }

    // 8-9. Projectile maps and the navigation graph.
    w.rebuildProjectileMaps();
    if (w.navGraph) {
        w.rebuildActorGraphIndex();
    } else {
        w.buildNavigationGraph(false);
    }
    if (!c.cellStateRecorded) {
        for (Projectile& p : w.projectiles) {
            w.syncProjectileNavObstacle(p, std::nullopt);
        }
    }

    // 10. Carriers show their projectile.
    for (Projectile& p : w.projectiles) {
        p.wasHit = false;
        if (!p.carrier || *p.carrier >= w.actors.size()) {
            continue;
        }
        const uint64_t carrierIndex = *p.carrier;
        ActorState& carrier = w.actors[carrierIndex];
        if (p.targetClass) {
            carrier.direction = (p.heading - 1) / 2;
        }
        static_cast<ActorCarrierLook&>(carrier) = carrierLookOf(w, p);
        if (!carrier.altitudeSet) {
            carrier.altitude = carrierAltitude(w, p);
            carrier.altitudeSet = true;
        }
        if (carrierIndex < content.objects.size()) {
            if (p.ownerActor < w.actors.size()) {
                content.objects[carrierIndex].owner = static_cast<uint32_t>(p.ownerActor);
            } else {
                content.objects[carrierIndex].owner.reset();
            }
        }
    }

    // 11. Projectile CREATE lists and the bounce settings of their classes.
    for (Projectile& p : w.projectiles) {
        if (p.createEntries.empty()) {
            w.configureProjectileCreate(p, false);
        }
        const TextNodeList& properties = classProperties(content, p.classIndex);
        p.verticalBounce = readPropertyBool(properties, "Vertical-Bounce", false);
        p.bouncePeriodMs = readPropertyFloat(properties, "Bounce-period", 0.0f);
        const TextNode* ammo = findTypeNode(properties, "ammo");
        p.objectHitsOnly = ammo != nullptr && readPropertyBool(ammo->children, "on-object-hit", false) &&
                           !readPropertyBool(ammo->children, "on-hit", false);
        p.elasticity = readPropertyFloat(properties, "Elasticity", 0.0f);
        // The blink's timeouts, once the projectile read them, as its class gives them.
        if (p.keepBoxCached) {
            w.cacheProjectileBlink(p);
        }
        if (p.carrier && *p.carrier < w.actors.size() && p.verticalBounce && p.ageMs > 0.0f) {
            w.actors[*p.carrier].altitude = oscillationAltitude(p.speed, p.ageMs, p.bouncePeriodMs);
            w.actors[*p.carrier].altitudeSet = true;
        }
    }

    // 12. Slot maps and index lists; the spawn counter goes on from the latest recorded spawn.
    w.retiredSlots.clear();
    w.recyclableSlots.clear();
    w.savingZoneLists = SavingZoneLists{};
    w.rebuildActorIndexes();
    uint64_t spawned = content.objects.size();
    for (const ActorState& actor : w.actors) {
        spawned = std::max(spawned, actor.lifeSerial >> 32);
    }
    w.spawnCounter = spawned;

    // 13. Retired pooled slots, static Ammo and saving terminals.
    w.pathKillCandidates.clear();
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        ActorState& actor = w.actors[i];
        const ContentObject& object = content.objects[i];
        const TextNodeList& properties = textNodesOrEmpty(object.properties);
        if (actor.recyclable && !actor.alive) {
            w.retiredSlots[static_cast<int32_t>(object.classIndex)].insert(i);
        }
        if (actor.pathKillCandidate) {
            w.pathKillCandidates.push_back(i);
        }
        if (savingTerminalObject(object) && readPropertyBool(properties, "Saving-plot", false) &&
            !readPropertyBool(properties, "Saving-zone", false)) {
            actor.visible = actor.alive && actor.bodySize > 0.0f &&
                            (!object.flags.invisible.value_or(false) ||
                             readPropertyBool(properties, "Keep-bb-when-invisible", false));
        }
    }

    // 14. The player and the score counters.
    w.player = c.playerIndex;
    w.pathSearchCursor = c.pathSearchCursor;
    w.playerMotion = c.playerMotion;
    w.clockMs = c.clockMs;
    w.killCount = c.killCount;
    w.shotsWithHit = c.playerHits;
    w.shotsWithoutHit = c.playerMisses;
    w.readPlayerMotionParams();
    w.enemyAIEnabled = true;
    w.stepDamage.clear();
    w.shotsFired = c.shotsFired;
    w.pickupsTaken = c.pickupsCollected;
    w.actorsDestroyed = c.actorsDestroyed;

    // 15-16. Level requests, random streams and the active set.
    w.pendingTransition = std::move(working.pendingTransition);
    w.failedExits = std::move(working.rejectedLifts);
    w.statusText = std::move(working.statusText);
    w.random = working.random;
    w.nativeRandoms = c.nativeRandom;
    w.restoreActiveSet(c.activeSet);

    // 17-18. The player's turning and speed mode.
    if (c.playerTurn) {
        w.playerTurn = *c.playerTurn;
    } else {
        w.playerTurn.reset(c.playerMotion.direction, 18);
    }
    w.playerSpeedOverride = c.speedMode;
    if (c.speedMode) {
        w.playerTurn.turnTimeoutMs = c.speedMode->turnDelayMs;
    }
    w.playerPreviousPosition = c.playerTurn ? c.lastPlayerPosition : content.objects[c.playerIndex].position;

    // 19-21. Saving zone, surprise and the level's end.
    w.savingZone.currentZone = c.savingTerminal;
    w.savingZone.zoneHoldMs = c.savingHoldMs;
    w.savingZone.zoneHandled = c.savingTriggered;
    w.savingZone.saveRequest.reset();
    w.surprise = std::move(working.surprise);
    if (w.surprise.started && !w.surprise.fxPrepared) {
        w.prepareSurpriseFx();
    }
    w.fastKillWindowMs = c.fastKillWindowMs;
    w.fastKillCount = c.fastKillCount;
    w.levelEnd = c.finalObject;
    w.levelEndCountdownMs = c.levelEndCountdownMs;

    // 22. Timed protection and the blinking list, from the timeouts the checks derived.
    w.blinkingActors.clear();
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        ActorState& actor = w.actors[i];
        const float on = actor.fxOnTimeMs;
        const float off = actor.fxOffTimeMs;
        if (on > 0.0f && off > 0.0f) {
            w.blinkingActors.push_back(i);
        }
        clearOldWorldTransients(actor);
        if (!c.timedProtectionRecorded) {
            actor.fxOnTimerMs = on;
            actor.fxOffTimerMs = off;
            actor.fxShown = false;
        }
    }

    // 23-24. The last-enemy bonus and the auto-shield glow.
    // The count a save keeps reached 0 when the bonus was paid, and fell below it only after; a
    // save without it was written before it was kept, and pays when the last enemy leaves.
    w.lastEnemyBonusPaid = c.enemiesRemaining && *c.enemiesRemaining <= 0;
    if (w.player < w.actors.size()) {
        float glow = 0.0f;
        if (w.surprise.isActive(kSurpriseAutoShield)) {
            const double s = std::fmod(std::max(w.clockMs, 0.0), 4294967296.0);
            const auto t = static_cast<double>(static_cast<uint32_t>(s));
            glow = static_cast<float>(
                std::fabs(std::trunc(std::sin(t * 6.2831854820251465 * 0.0010000000474974513) * 50.0)) / 255.0);
        }
        w.actors[w.player].shieldGlow = glow;
    }

    // 25. Held items.
    w.heldItems = c.heldItems;
    // An earlier build carried bodies across levels unheld, so a legal save may hold one moving
    // beyond this level's bound: held here as on any entry, not refused.
    for (HeldItem& item : w.heldItems) {
        holdMotionInRange(item.actor, w.velocityBound);
        deriveHeldBody(w, item);
    }
    w.recoverLegacyHeldCodes();
    w.restoreHeldItems(HeldItemsArrival::Restore);
    if (!c.heldItemsRecorded) {
        w.addDiagnostic("Legacy checkpoint: generic carried objects were not recorded; retained key sources "
                        "recovered where available");
    }

    // 26-27. Queues and feeds of the old world; the saving zones offer their price again.
    w.damageQueue.clear();
    w.pathKills.clear();
    w.killList.clear();
    w.damageWalk.clear();
    w.events.clear();
    w.playerFireHeld = false;
    w.playerThrustActive = false;
    w.playerThrustForward = false;
    w.messages.entries.clear();
    w.messages.savePrompts.clear();
    w.lockWarning = false;
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        w.showSavingZoneOffer(i);
    }

    // 28. The actor pool, last: its failure leaves a world that must be discarded.
    if (!w.restoreActorPool(c.actorPool, error)) {
        w.content = nullptr;
        return false;
    }

    // 29. Caches and flags of the old world.
    w.refreshHeldFlags();
    w.lastAttacker = kNoIndex;
    w.lastAttackerGeneration = 0;
    w.classNames = ClassNameIndex{};
    w.godMode = false;
    w.markAllActorsDirty();
    w.applyingDamage = false;
    w.automapOpen = false;
    w.automapCostMs = 0.0;
    w.createDepth = 0;
    error.clear();
    return true;
}

} // namespace kavel
