// World load: one level's content becomes the live state of that level.

#include "content/level.h"
#include "content/property_readers.h"
#include "world/content_readings/property_lookups.h"
#include "world/content_readings/velocity_bound.h"
#include "world/game_world.h"
#include "world/motion/vehicle_motion.h"
#include "world/motion/velocity_range.h"
#include "world/setup/actor_instantiation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>

namespace kavel {
namespace {

// The world reserves room for this many actors and objects so that none moves during play.
constexpr size_t kWorldReservedRecords = 100000;

// The content as the load fixed it, without the object and path files' own text and statements:
// only the content loader reads those, and at the token limit they are most of the content. They
// stay with the loaded content whatever happens.
std::shared_ptr<const SceneContent> fixedCopyOf(SceneContent& content) {
    struct Documents {
        SceneContent& owner;
        ContentDocument objects;
        ContentDocument paths;
        explicit Documents(SceneContent& c)
            : owner(c), objects(std::move(c.objectDocument)), paths(std::move(c.pathDocument)) {}
        Documents(const Documents&) = delete;
        Documents& operator=(const Documents&) = delete;
        ~Documents() {
            owner.objectDocument = std::move(objects);
            owner.pathDocument = std::move(paths);
        }
    } aside(content);
    return std::make_shared<const SceneContent>(content);
}

} // namespace

void GameWorld::takeFixedContentReadings(SceneContent& readable) {
    content = &readable;
    classSettings.build(readable.classes);
    classNames = ClassNameIndex{};
    loadedObjectProperties.clear();
    if (loadedContent != nullptr) {
        loadedObjectProperties.reserve(loadedContent->objects.size());
        for (const ContentObject& object : loadedContent->objects) {
            loadedObjectProperties.push_back(object.properties);
        }
    }
}

bool GameWorld::load(SceneContent& sceneContent, const Level& sceneLevel, std::string& error, uint32_t difficultyRow) {
    DifficultySettings settings;
    if (!parseDifficultyTable(sceneContent, difficultyRow, settings, error)) {
        return false;
    }
    if (!sceneContent.playerObject.has_value() || *sceneContent.playerObject >= sceneContent.objects.size()) {
        error = "gameplay requires an authored player";
        return false;
    }
    for (const ContentObject& object : sceneContent.objects) {
        if (object.classIndex >= sceneContent.classes.size()) {
            error = "invalid runtime class reference";
            return false;
        }
    }
    // Beyond the reservation the records would move while actors point into them.
    if (sceneContent.objects.size() > kWorldReservedRecords) {
        error = "level content holds more than 100000 objects";
        return false;
    }

    // Back to the values of a fresh world.
    shotsFired = 0;
    pickupsTaken = 0;
    actorsDestroyed = 0;
    killCount = 0;
    shotsWithoutHit = 0;
    shotsWithHit = 0;
    createDepth = 0;
    stepMs = 0;
    fastKillWindowMs = 0.0;
    fastKillCount = 0;
    levelEndCountdownMs = 0.0;
    automapCostMs = 0.0;
    clockMs = 0.0;
    deferFire = false;
    lockWarning = false;
    playerStepped = false;
    playerThrustActive = false;
    playerThrustForward = false;
    applyingDamage = false;
    automapOpen = false;
    ticking = false;
    activeCursor.reset();
    deferredFire.reset();
    levelEnd.reset();
    pendingTransition.reset();
    lastAttacker = kNoIndex;
    lastAttackerGeneration = 0;
    playerMotion = VehicleMotion{};
    surprise = SurpriseState{};
    // No bound while the level's actors are set up: the old level's would hold them to its own.
    velocityBound = 0.0f;
    statusText.clear();
    largestBodySize = 0.0f;
    presenceCount = 0;
    activeSet.clear();
    carriedProjectiles.clear();
    projectileIds.clear();
    messages.entries.clear();
    messages.savePrompts.clear();
    events.clear();
    pathKills.clear();
    pathKillCandidates.clear();
    killList.clear();
    transientActors.clear();
    linkedActors.clear();
    pickupActors.clear();
    savingZoneLists = SavingZoneLists{};
    classNames = ClassNameIndex{};
    explosionAnimations.clear();
    presence.clear();
    presentWithoutCell.clear();
    actorGraphObject.clear();
    actorNavPointCache.clear();
    blinkingActors.clear();
    actors.clear();
    projectiles.clear();
    damageQueue.clear();
    stepDamage.clear();
    failedExits.clear();
    diagnostics.clear();
    heldItems.clear();
    bodyGraphicsEvents.clear();
    reportedClassDiagnostics.clear();
    savingZone = SavingZoneState{};
    actorPool = ActorPoolState{};
    cellStamp = 1;
    nextProjectileId = 1;
    navGraph.reset();

    difficulty = settings;
    enemyAIEnabled = true;
    godMode = false;
    content = &sceneContent;
    // The world never changes the terrain; the pointer is non-const only for the record's sake.
    level = const_cast<Level*>(&sceneLevel);
    player = *sceneContent.playerObject;
    levelFingerprint = levelContentFingerprint();
    // The fingerprint is the files' own; the world holds what it places within its range.
    keepPlacementsInRange(sceneContent);
    // Before the initial CREATE runs add to the placements.
    loadedContent = fixedCopyOf(sceneContent);
    takeFixedContentReadings(sceneContent);
    spawnCounter = sceneContent.objects.size();

    actors.reserve(kWorldReservedRecords);
    sceneContent.objects.reserve(kWorldReservedRecords);
    actors.resize(sceneContent.objects.size());

    const int32_t columns = std::max(sceneLevel.width, 0);
    const int32_t rows = std::max(sceneLevel.height, 0);
    const size_t cellCount = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    cells = ActorCellGrid{};
    cells.width = columns;
    cells.height = rows;
    cells.cellHeads.assign(cellCount, kNoIndex);
    cells.nextInCell.reserve(kWorldReservedRecords);
    cells.cellOf.reserve(kWorldReservedRecords);
    cells.stampOf.reserve(kWorldReservedRecords);
    ammoCells = BareAmmoCells{};
    ammoCells.width = columns;
    ammoCells.height = rows;
    ammoCells.cellHeads.assign(cellCount, kNoIndex);

    random.seed(kWorldRandomSeed);
    nativeRandoms.fill(NativeRandomState{});

    loading = true;
    // Objects spawned by the initial CREATE runs are built by the spawn itself.
    const size_t authored = sceneContent.objects.size();
    try {
        for (size_t j = 0; j < authored; ++j) {
            ActorState built;
            instantiateActor(built, sceneContent.objects[j]);
            actors[j] = std::move(built);
            allocateActorHandle(j);
            bindActorBodyGraphics(j);
            showSavingZoneOffer(j);
            if (actors[j].pathKillCandidate) {
                pathKillCandidates.push_back(j);
            }
            runCreateCommands(j, sceneContent.objects[j].position, true);
            updateActorCell(j, true);
        }
    } catch (const std::runtime_error& failure) {
        loading = false;
        error = failure.what();
        return false;
    }
    loading = false;

    for (size_t k = 0; k < actors.size(); ++k) {
        const std::optional<uint32_t> owner =
            k < sceneContent.objects.size() ? sceneContent.objects[k].owner : std::nullopt;
        setActorOwner(k, owner.has_value() ? std::optional<uint64_t>(*owner) : std::nullopt);
    }

    const ContentObject& playerObject = sceneContent.objects[player];
    playerMotion.thrust =
        readPropertyFloat(findBlockChildren(textNodesOrEmpty(playerObject.properties), "Thrust"), "Initial", 0.0f);
    readPlayerMotionParams();
    playerSpeedOverride.reset();
    playerTurn.reset(playerMotion.direction, playerTurnDelayMs(playerMotionParams));
    playerPreviousPosition = playerObject.position;

    initGates();
    pathSearchCursor = 0;
    retiredSlots.clear();
    recyclableSlots.clear();
    fastKillWindowMs = 0.0;
    fastKillCount = 0;
    levelEndCountdownMs = 0.0;
    levelEnd.reset();

    lastEnemyBonusPaid = false;

    std::set<std::string> wanderers;
    for (size_t a = 0; a < actors.size(); ++a) {
        const ActorState& actor = actors[a];
        if (actor.hasBehaviour && actor.behaviour.mode == kMovementRandom && !actor.enemySettings.enabled) {
            wanderers.insert(sceneContent.classes[sceneContent.objects[a].classIndex].name);
        }
    }
    for (const std::string& name : wanderers) {
        addDiagnostic("random wandering uses port route/occupancy approximation: " + name);
    }

    // After the initial CREATE runs, whose bodies stand within the reach too. They ran before the
    // world had its bound, so their velocities and speeds are held here once; from now on every
    // write holds its own.
    velocityBound = levelVelocityBound(*this);
    for (ActorState& actor : actors) {
        holdMotionInRange(actor, velocityBound);
    }
    holdVelocityInRange(playerMotion, velocityBound);

    registerNativeTileBodiesIfNeeded();
    buildNavigationGraph(false);
    rebuildActorIndexes();
    markAllActorsDirty();
    return true;
}

} // namespace kavel
