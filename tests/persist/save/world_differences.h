#pragma once

// Two worlds of one level held against each other member by member, with the records' and the
// world's own equality, which a member added later joins by default; a difference is reported by
// the names of the members that differ. What the equality passes over is named where it is declared
// (GameWorldBeside, the restore's own resets), and the navigation graph is compared in one layout of
// its free slots.

#include "mid_game_fixture.h"

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace kavel::world_differences {

// The members of the records named, for the report of a difference; the equality itself is the
// records' own.
#define KAVEL_ACTOR_MEMBERS(X)                                                                                   \
    X(bodyGraphics) X(bodyHidden) X(bodyGraphicsActive) X(bodyGraphicsDisabled) X(alwaysAnimate) X(kind)          \
    X(inActiveSet) X(alwaysActive) X(firedThisStep) X(isAmmoBody) X(activeSlot) X(generation) X(ownerGeneration) \
    X(shotsInFlight) X(enemyAI) X(enemySettings) X(steering) X(steeringReady) X(vehicle) X(velocityX)            \
    X(velocityY) X(hasVelocity) X(thrust) X(currentSpeed) X(aiStepFlag) X(spiderAI) X(spiderTurnTimerMs)         \
    X(navAnchor) X(navBox) X(driveCommand) X(moved) X(thrustRead) X(searchOnlyInView)      \
    X(aiDriveStart) X(aiDriveGoal) X(motion) X(weight) X(elasticity) X(grip) X(frictionFactor)                   \
    X(frictionThreshold) X(useInertia) X(movable) X(isItem) X(launchedPart) X(vehicleType) X(fxOnTimeMs)         \
    X(fxOffTimeMs) X(fxOnTimerMs) X(fxOffTimerMs) X(fxShown) X(playerDirectFireOnly) X(finalObject)              \
    X(recyclable) X(spawnFlag) X(poolHandle) X(isHeld) X(lifeSerial) X(generatorEntries) X(bornOf)               \
    X(generatorConfigured) X(alive) X(onlyForPlayer) X(visible) X(indestructible) X(hasBehaviour)                \
    X(behaviourFlag) X(aiTurnFlag) X(effectBody) X(isEnemy) X(baseOnly) X(killPending) X(killed) X(hitFlash)      \
    X(knockedBack) X(direction) X(hitTimerMs) X(shieldGlow) X(renderFlag) X(animMoved)            \
    X(animWalking) X(animFiring) X(fadeLevel) X(fadeRemainderMs)            \
    X(pathKillCandidate) X(altitude) X(altitudeSet) X(explosion) X(bodySize) X(speedMax)               \
    X(turnAccumulator) X(lifeTimeMs) X(energy) X(energyMin) X(energyMax) X(shield) X(shieldMin) X(shieldMax)     \
    X(shieldRegenStep) X(shieldRegenStepSet) X(visibleWhenFiring) X(shieldRegenOn) X(behaviour) X(settings)      \
    X(movementStep) X(avoidOthers) X(weapons) X(ammoStocks) X(currentWeapon) X(ageMs) X(pickupDelayMs)           \
    X(itemTimerMs) X(itemTimeoutMs) X(searchPath) X(searchPathCursor) X(search) X(searchGoal) X(wanderTarget)   \
    X(searchTimerMs) X(wanderTimerMs) X(lift) X(gate) X(animationSerial) X(animationFinished) X(missCount)       \
    X(hitCount) X(killCount) X(createEntries) X(createConfigured) X(createTrail) X(gunFireCount)                 \
    X(playerThrust) X(playerThrustHoldMs) X(launchVelocity) X(launchSet) X(bounceRestartCounter) X(money)        \
    X(moneyEarned) X(addEnergy) X(addShield) X(addMoney) X(heldClassIds) X(heldClasses) X(carriedItemId)         \
    X(carriedItemIdSet) X(liftState) X(gateState)
#define KAVEL_PROJECTILE_MEMBERS(X)                                                                              \
    X(generation) X(ownerGeneration) X(id) X(poolHandle) X(inActiveSet) X(activeSlot) X(energy) X(shield)        \
    X(energyDepleted) X(killed) X(navAnchor) X(navObstacleId) X(targetClass) X(targetActor) X(mode)     \
    X(scanTimer) X(planTimer) X(turnTimer) X(heading) X(sample) X(path) X(pathCursor) X(waypoint) X(search)      \
    X(guidance) X(x) X(y) X(worldVelocityX) X(worldVelocityY) X(speedMax) X(accelerationStep)                    \
    X(decelerationStep) X(weight) X(grip) X(frictionFactor) X(frictionThreshold) X(useInertia) X(launched)       \
    X(velocityX) X(velocityY) X(speed) X(thrust) X(createEntries) X(headingX) X(headingY) X(ownerActor)          \
    X(carrier) X(classIndex) X(size) X(damage) X(damageZoneRadius) X(distanceTravelled) X(range) X(ageMs)        \
    X(lifeTimeMs) X(activeAfterMs) X(damageAfterMs) X(ignoreOwner) X(live) X(slopeNegative) X(slope)            \
    X(altitude) X(baseAltitude) X(hiddenTimerMs) X(shownTimerMs) X(damageAfterLeftMs) X(blinkReady)              \
    X(blinkHidden) X(keepBoxCached) X(keepBoxWhenInvisible) X(onInitialMs) X(offInitialMs) X(onMinMs)            \
    X(onMaxMs) X(offMinMs) X(offMaxMs) X(verticalBounce) X(bouncePeriodMs) X(objectHitsOnly) X(elasticity)       \
    X(hitFx)
// What the world itself keeps beside its records, named for the report of a difference.
#define KAVEL_WORLD_MEMBERS(X)                                                                                   \
    X(shotsFired) X(pickupsTaken) X(actorsDestroyed) X(activeSet) X(activeCursor) X(loading)                    \
    X(carriedProjectiles) X(deferFire) X(deferredFire) X(playerTurn) X(playerSpeedOverride)                     \
    X(playerPreviousPosition) X(view) X(enemyAIEnabled) X(godMode) X(playerMotionParams) X(playerSpeedMax)       \
    X(playerTurnTimeoutMs) X(difficulty) X(events)     \
    X(createDepth) X(pathKills) X(pathKillCandidates) X(surprise) X(playerName)          \
    X(killList)                        \
    X(pickupActors) X(spawnCounter) X(cells) X(ammoCells) X(projectileIds) X(actorPool)      \
    X(cellStamp) X(nextProjectileId) X(bodyGraphicsEvents) X(stepMs)       \
    X(ticking)             \
    X(actorGraphObject) X(lastMoveSeparated) X(player)              \
    X(pathSearchCursor) X(playerMotion) X(clockMs) X(killCount) X(shotsWithHit) X(shotsWithoutHit)             \
    X(fastKillWindowMs) X(fastKillCount) X(lastEnemyBonusPaid) X(levelEnd) X(levelEndCountdownMs) X(blinkingActors)   \
    X(damageQueue) X(stepDamage) X(applyingDamage) X(pendingTransition) X(failedExits)  \
    X(diagnostics) X(statusText) X(random) X(nativeRandoms) X(levelFingerprint) X(velocityBound) X(savingZone) \
    X(reportedClassDiagnostics) X(damageWalk) X(bodyGraphicsEmittersHeard)

template <class T> std::string differingMembers(const T& a, const T& b) = delete;

template <> inline std::string differingMembers(const ActorState& a, const ActorState& b) {
    std::string names;
#define KAVEL_NAME_IF_DIFFERENT(m) names += a.m == b.m ? "" : " " #m;
    KAVEL_ACTOR_MEMBERS(KAVEL_NAME_IF_DIFFERENT)
    return names.empty() ? " (a member not named here)" : names;
}

template <> inline std::string differingMembers(const Projectile& a, const Projectile& b) {
    std::string names;
    KAVEL_PROJECTILE_MEMBERS(KAVEL_NAME_IF_DIFFERENT)
    return names.empty() ? " (a member not named here)" : names;
}

template <> inline std::string differingMembers(const HeldItem& a, const HeldItem& b) {
    return a.actor == b.actor ? " (not its actor)" : differingMembers(a.actor, b.actor);
}

template <> inline std::string differingMembers(const GameWorld& a, const GameWorld& b) {
    std::string names;
    KAVEL_WORLD_MEMBERS(KAVEL_NAME_IF_DIFFERENT)
#undef KAVEL_NAME_IF_DIFFERENT
    return names;
}

template <class T>
inline void reportRecords(std::ostringstream& out, const char* what, const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) {
        out << "\n  " << what << ": " << a.size() << " against " << b.size();
        return;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            out << "\n  " << what << " " << i << ":" << differingMembers(a[i], b[i]);
        }
    }
}

// Every property list a world holds: its placed objects' and its held objects'. A decoded object
// holds its own list where the live one shares the level's, so lists compare by their statements.
inline std::vector<SharedTextNodes*> propertyLists(GameWorld& w) {
    std::vector<SharedTextNodes*> lists;
    const auto fromActor = [&lists](ActorState& actor) {
        for (HeldClassEntry& entry : actor.heldClasses) {
            if (entry.source) {
                lists.push_back(&entry.source->object.properties);
            }
        }
    };
    for (ContentObject& object : w.content->objects) {
        lists.push_back(&object.properties);
    }
    for (ActorState& actor : w.actors) {
        fromActor(actor);
    }
    for (HeldItem& item : w.heldItems) {
        lists.push_back(&item.object.properties);
        fromActor(item.actor);
    }
    return lists;
}

// The graph in one layout: endpoints in slots in their order along each axis, the key index and the
// coordinates built afresh, and the free lists and the walk caches empty. A decoded save lays its
// slots out so; the live graph keeps the slots its history left.
inline NativeNavGraph oneLayout(NativeNavGraph graph) {
    for (const bool vAxis : {false, true}) {
        NativeNavGraphAxis& axis = vAxis ? graph.axisV : graph.axisU;
        std::vector<uint32_t> slotOf(axis.endpoints.size(), kNavNoEndpoint);
        std::vector<NativeNavEndpoint> ordered;
        for (uint32_t e = axis.lowest; e < axis.endpoints.size() && ordered.size() < axis.endpoints.size();
             e = axis.endpoints[e].upper) {
            slotOf[e] = static_cast<uint32_t>(ordered.size());
            ordered.push_back(axis.endpoints[e]);
        }
        for (size_t i = 0; i < ordered.size(); ++i) {
            ordered[i].lower = i == 0 ? kNavNoEndpoint : static_cast<uint32_t>(i - 1);
            ordered[i].upper = i + 1 == ordered.size() ? kNavNoEndpoint : static_cast<uint32_t>(i + 1);
        }
        const auto moved = [&slotOf](uint32_t e) { return e < slotOf.size() ? slotOf[e] : kNavNoEndpoint; };
        axis.cursor = moved(axis.cursor);
        axis.lowest = ordered.empty() ? kNavNoEndpoint : 0;
        axis.highest = ordered.empty() ? kNavNoEndpoint : static_cast<uint32_t>(ordered.size() - 1);
        axis.endpoints = std::move(ordered);
        axis.freeEndpoints.clear();
        axis.hint = kNavNoEndpoint;
        axis.hintCoordinate = 0.0f;
        axis.walkAnchors.clear();
        axis.walkAnchorCoordinates.clear();
        axis.rebuildAnchors = false;
        axis.rebuildEndpointIndex();
        axis.refreshCoordinates(graph.objects, vAxis);
    }
    graph.freeObjects.clear();
    graph.freeObjectsCount = ~uint64_t{0};
    return graph;
}

// The differences between two worlds of one level, empty when there are none: the world's own
// equality, its placed objects, and its graph in one layout.
inline std::string differences(GameWorld& a, GameWorld& b) {
    std::ostringstream out;
    std::vector<SharedTextNodes*> listsA = propertyLists(a);
    std::vector<SharedTextNodes*> listsB = propertyLists(b);
    if (listsA.size() != listsB.size()) {
        out << "\n  " << listsA.size() << " property lists against " << listsB.size();
    }
    for (size_t i = 0; i < std::min(listsA.size(), listsB.size()); ++i) {
        if (!(textNodesOrEmpty(*listsA[i]) == textNodesOrEmpty(*listsB[i]))) {
            out << "\n  property list " << i;
        }
    }
    // Set aside while the records compare, and put back.
    std::vector<SharedTextNodes> keptA, keptB;
    for (SharedTextNodes* list : listsA) {
        keptA.push_back(std::exchange(*list, nullptr));
    }
    for (SharedTextNodes* list : listsB) {
        keptB.push_back(std::exchange(*list, nullptr));
    }
    if (!(a.content->objects == b.content->objects)) {
        out << "\n  placed objects";
    }
    if (a.navGraph.has_value() != b.navGraph.has_value() ||
        (a.navGraph && !(oneLayout(*a.navGraph) == oneLayout(*b.navGraph)))) {
        out << "\n  navGraph";
    }
    // The engines in the save's text form: a restored engine stands at the end of its state, where
    // the live one may stand inside it, and both draw alike.
    for (GameWorld* w : {&a, &b}) {
        EXPECT_TRUE(readRandomState(writeRandomState(w->random), w->random));
    }
    // The id the next tile body would take is not saved, and the played game numbers on from every
    // registration it made, a level change's included; it is read only when a level registers its
    // bodies afresh.
    const uint64_t nextBodyA = std::exchange(a.actorPool.nextBodyId, 0);
    const uint64_t nextBodyB = std::exchange(b.actorPool.nextBodyId, 0);
    if (!(a == b)) {
        out << differingMembers(a, b);
        reportRecords(out, "actor", a.actors, b.actors);
        reportRecords(out, "projectile", a.projectiles, b.projectiles);
        reportRecords(out, "held item", a.heldItems, b.heldItems);
        if (out.tellp() == 0) {
            out << "\n  a member of the world not named here";
        }
    }
    // A carrier's look, which the equality passes over, wherever a live shot names the carrier: both
    // worlds then have the same shots, or the records above differ.
    for (const Projectile& p : a.projectiles) {
        const uint64_t carrier = p.carrier.value_or(kNoIndex);
        if (!p.live || carrier >= a.actors.size() || carrier >= b.actors.size()) {
            continue;
        }
        const auto lookA = a.actors[carrier].lookMembers();
        const auto lookB = b.actors[carrier].lookMembers();
        if (lookA != lookB) {
            out << "\n  carrier " << carrier << " (hidden, invisible, fading): " << std::get<0>(lookA)
                << std::get<1>(lookA) << std::get<2>(lookA) << " against " << std::get<0>(lookB)
                << std::get<1>(lookB) << std::get<2>(lookB);
        }
    }
    a.actorPool.nextBodyId = nextBodyA;
    b.actorPool.nextBodyId = nextBodyB;
    for (size_t i = 0; i < listsA.size(); ++i) {
        *listsA[i] = std::move(keptA[i]);
    }
    for (size_t i = 0; i < listsB.size(); ++i) {
        *listsB[i] = std::move(keptB[i]);
    }
    return out.str();
}

} // namespace kavel::world_differences
