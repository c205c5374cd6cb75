// A game loaded from a save file plays on as the saved game. The world restored from a decoded save
// (the save's preparation, the encoding and the decoding) equals the world restored from the
// capture itself, member by member with the records' own equality, which a member added later joins
// by default; then both tick on with the same input and are equal again. The capture held against
// the save is the prepared one: the preparation ends a running surprise on purpose. Captures fall where the
// game is in the middle of something: an enemy pursuing with a path search running, a gate or lift
// moving, a timed code counting down, shots of every kind the ammunition classes allow in flight,
// and held items, some of which go back onto the map after the load.

#include "mid_game_fixture.h"

#include <sstream>

namespace kavel::decoded_restore_test {
namespace {

using mid_game_test::loadEdited;
using mid_game_test::randomScript;
using replay::LoadedLevel;
using replay::ReplayRun;

constexpr int kFollowTicks = 40;
constexpr int kPursuitEvery = 45; // ticks between captures while an enemy pursues with a search

enum Moment : uint32_t {
    kPursuitSearch = 1u << 0, // an enemy pursues while its path search runs
    kGateMoving = 1u << 1,
    kLiftMoving = 1u << 2,
    kTimedCode = 1u << 3, // a held code counts down
    kItemHeld = 1u << 4,
    kItemReturned = 1u << 5, // after the load, a held item went back onto the map
    kPlainShot = 1u << 6,
    kGuidedShot = 1u << 7,
    kBouncingShot = 1u << 8,     // bobbing up and down
    kWallBouncingShot = 1u << 9, // bouncing off walls
    kBlinkingShot = 1u << 10,
    kCreatingShot = 1u << 11, // a CREATE list running
    kLaunchedShot = 1u << 12,
    kCarriedShot = 1u << 13, // drawn by a carrier body
    kBareShot = 1u << 14,    // without one
    kMomentCount = 15,
};
constexpr const char* kMomentNames[kMomentCount] = {
    "an enemy pursuing with a path search", "a gate moving",     "a lift moving",     "a timed code",
    "an item held",                         "an item returned",  "a plain shot",      "a guided shot",
    "a bobbing shot",                       "a wall-bouncing shot", "a blinking shot", "a creating shot",
    "a launched shot",                      "a carried shot",    "a bare shot"};

std::string describe(uint32_t moments) {
    std::string text;
    for (uint32_t m = 0; m < kMomentCount; ++m) {
        if ((moments & (1u << m)) != 0) {
            text += text.empty() ? "" : ", ";
            text += kMomentNames[m];
        }
    }
    return text.empty() ? "nothing" : text;
}

uint32_t momentsOf(const GameWorld& w) {
    uint32_t moments = 0;
    for (const ActorState& a : w.actors) {
        if (a.alive && a.search && a.avoidOthers) {
            moments |= kPursuitSearch;
        }
        if (a.gate && (a.gateState.flags & (kGateOpened | kGateClosing)) != 0) {
            moments |= kGateMoving;
        }
        if (a.lift && (a.liftState.flags & kLiftGoingUp) != 0) {
            moments |= kLiftMoving;
        }
    }
    if (w.player < w.actors.size()) {
        for (const HeldClassEntry& entry : w.actors[w.player].heldClasses) {
            if (entry.isCode && entry.source && entry.source->remainingTimeoutMs > 0.0f) {
                moments |= kTimedCode;
            }
        }
    }
    moments |= w.heldItems.empty() ? 0u : kItemHeld;
    for (const Projectile& p : w.projectiles) {
        if (!p.live) {
            continue;
        }
        const bool blinking = p.onMaxMs != 0.0f || p.offMaxMs != 0.0f || p.hiddenTimerMs != 0.0f;
        uint32_t kinds = (p.targetClass ? kGuidedShot : 0u) | (p.verticalBounce ? kBouncingShot : 0u) |
                         (p.objectHitsOnly ? kWallBouncingShot : 0u) | (blinking ? kBlinkingShot : 0u) |
                         (p.createEntries.empty() ? 0u : kCreatingShot) | (p.launched ? kLaunchedShot : 0u);
        moments |= kinds == 0 ? kPlainShot : kinds;
        moments |= p.carrier ? kCarriedShot : kBareShot;
    }
    return moments;
}

// The members of the records named, for the report of a difference; the equality itself is the
// records' own.
#define KAVEL_ACTOR_MEMBERS(X)                                                                                   \
    X(bodyGraphics) X(bodyHidden) X(bodyGraphicsActive) X(bodyGraphicsDisabled) X(alwaysAnimate) X(kind)          \
    X(inActiveSet) X(alwaysActive) X(firedThisStep) X(isAmmoBody) X(activeSlot) X(generation) X(ownerGeneration) \
    X(shotsInFlight) X(enemyAI) X(enemySettings) X(steering) X(steeringReady) X(vehicle) X(velocityX)            \
    X(velocityY) X(hasVelocity) X(thrust) X(currentSpeed) X(aiStepFlag) X(spiderAI) X(spiderTurnTimerMs)         \
    X(navAnchor) X(navBox) X(driveCommand) X(moved) X(lastContactClockMs) X(thrustRead) X(searchOnlyInView)      \
    X(aiDriveStart) X(aiDriveGoal) X(motion) X(weight) X(elasticity) X(grip) X(frictionFactor)                   \
    X(frictionThreshold) X(useInertia) X(movable) X(isItem) X(launchedPart) X(vehicleType) X(fxOnTimeMs)         \
    X(fxOffTimeMs) X(fxOnTimerMs) X(fxOffTimerMs) X(fxShown) X(playerDirectFireOnly) X(finalObject)              \
    X(recyclable) X(spawnFlag) X(poolHandle) X(isHeld) X(lifeSerial) X(generatorEntries) X(bornOf)               \
    X(generatorConfigured) X(alive) X(onlyForPlayer) X(visible) X(indestructible) X(hasBehaviour)                \
    X(behaviourFlag) X(aiTurnFlag) X(effectBody) X(isEnemy) X(baseOnly) X(killPending) X(killed) X(hitFlash)      \
    X(hitResolved) X(knockedBack) X(direction) X(hitTimerMs) X(shieldGlow) X(renderFlag) X(animMoved)            \
    X(animWalking) X(animFiring) X(carriedHidden) X(carriedInvisible) X(fadeLevel) X(fadeRemainderMs)            \
    X(fading) X(pathKillCandidate) X(altitude) X(altitudeSet) X(explosion) X(bodySize) X(speedMax)               \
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
    X(energyDepleted) X(killed) X(wasHit) X(navAnchor) X(navObstacleId) X(targetClass) X(targetActor) X(mode)     \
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
#define KAVEL_CHECKPOINT_MEMBERS(X)                                                                              \
    X(speedMode) X(bodyGraphicsStepMs) X(cellGrid) X(navGraph) X(contentFingerprint) X(difficultyLevel)          \
    X(objects) X(actors) X(heldItems) X(heldItemsRecorded) X(projectiles) X(playerIndex) X(pathSearchCursor)     \
    X(playerMotion) X(clockMs) X(killCount) X(shotsFired) X(pickupsCollected) X(actorsDestroyed) X(playerHits)   \
    X(playerMisses) X(pendingTransition) X(rejectedLifts) X(randomState) X(statusText) X(savingTerminal)         \
    X(savingHoldMs) X(savingTriggered) X(surprise) X(fastKillWindowMs) X(fastKillCount) X(enemiesRemaining)      \
    X(finalObject) X(levelEndCountdownMs) X(timedProtectionRecorded) X(nativeRandom) X(actorPool) X(activeSet)   \
    X(playerTurn) X(lastPlayerPosition) X(cellStateRecorded) X(bareAmmoCells) X(nextActorGeneration)             \
    X(nextCellStamp) X(nextProjectileId)
// What the restore derives in the world beside the records: the world's own lists and counters.
#define KAVEL_DERIVED_MEMBERS(X)                                                                                 \
    X(activeSet) X(carriedProjectiles) X(projectileIds) X(playerTurn) X(playerSpeedOverride)                    \
    X(playerPreviousPosition) X(playerSpeedMax) X(playerTurnTimeoutMs) X(pathKillCandidates) X(retiredSlots)     \
    X(transientActors) X(linkedActors) X(pickupActors) X(spawnCounter) X(cellStamp) X(nextProjectileId)          \
    X(nextAudioIdentity) X(stepMs) X(actorGraphObject) X(enemiesLeft) X(blinkingActors) X(pathSearchRequested)   \
    X(actorPool.sparse) X(actorPool.poolBodies) X(actorPool.carriedBodyHandles) X(actorPool.nextBodyId)         \
    X(actorPool.poolGenerationCopy) X(enemyAIEnabled) X(pendingTransition) X(failedExits)                      \
    X(nativeRandoms) X(random) X(levelEnd) X(savingZone.currentZone) X(savingZone.zoneHoldMs)                   \
    X(savingZone.zoneHandled) X(fastKillWindowMs) X(fastKillCount)

template <class T> std::string differingMembers(const T& a, const T& b) = delete;

template <> std::string differingMembers(const ActorState& a, const ActorState& b) {
    std::string names;
#define KAVEL_NAME_IF_DIFFERENT(m) names += a.m == b.m ? "" : " " #m;
    KAVEL_ACTOR_MEMBERS(KAVEL_NAME_IF_DIFFERENT)
    return names.empty() ? " (a member not named here)" : names;
}

template <> std::string differingMembers(const Projectile& a, const Projectile& b) {
    std::string names;
    KAVEL_PROJECTILE_MEMBERS(KAVEL_NAME_IF_DIFFERENT)
#undef KAVEL_NAME_IF_DIFFERENT
    return names.empty() ? " (a member not named here)" : names;
}

template <class T>
void reportRecords(std::ostringstream& out, const char* what, const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) {
        out << "\n  " << what << ": " << a.size() << " against " << b.size();
        return;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            if constexpr (std::is_same_v<T, HeldItem>) {
                out << "\n  " << what << " " << i << ":"
                    << (a[i].actor == b[i].actor ? " (not its actor)" : differingMembers(a[i].actor, b[i].actor));
            } else {
                out << "\n  " << what << " " << i << ":" << differingMembers(a[i], b[i]);
            }
        }
    }
}

// Every placed object a checkpoint holds, in one order: its property lists are compared by their
// statements, since a decoded object holds its own list where the capture shares the level's.
std::vector<ContentObject*> heldObjects(WorldCheckpoint& c) {
    std::vector<ContentObject*> objects;
    const auto fromActor = [&objects](ActorState& actor) {
        for (HeldClassEntry& entry : actor.heldClasses) {
            if (entry.source) {
                objects.push_back(&entry.source->object);
            }
        }
    };
    for (ContentObject& object : c.objects) {
        objects.push_back(&object);
    }
    for (ActorState& actor : c.actors) {
        fromActor(actor);
    }
    for (HeldItem& item : c.heldItems) {
        objects.push_back(&item.object);
        fromActor(item.actor);
    }
    return objects;
}

std::vector<uint8_t> storedGraph(std::optional<NativeNavGraph>& graph) {
    SaveArchive archive = SaveArchive::writer();
    transferOptional(archive, graph, transferNavGraph);
    return std::move(archive.output);
}

// The differences between two worlds of one level, empty when there are none: the whole of what a
// checkpoint keeps, by the records' equality, and what the world derives beside them.
std::string differences(const GameWorld& a, const GameWorld& b) {
    WorldCheckpoint ca = a.captureCheckpoint();
    WorldCheckpoint cb = b.captureCheckpoint();
    std::ostringstream out;
    const std::vector<ContentObject*> objectsA = heldObjects(ca);
    const std::vector<ContentObject*> objectsB = heldObjects(cb);
    for (size_t i = 0; i < std::min(objectsA.size(), objectsB.size()); ++i) {
        if (!(textNodesOrEmpty(objectsA[i]->properties) == textNodesOrEmpty(objectsB[i]->properties))) {
            out << "\n  the property statements of held object " << i;
        }
    }
    for (ContentObject* object : objectsA) {
        object->properties = nullptr;
    }
    for (ContentObject* object : objectsB) {
        object->properties = nullptr;
    }
    // The graph as it is stored: a decode lays its endpoint slots and its free list out anew, in
    // the same order.
    if (storedGraph(ca.navGraph) != storedGraph(cb.navGraph)) {
        out << "\n  navGraph";
    }
    ca.navGraph.reset();
    cb.navGraph.reset();
    if (!(ca == cb)) {
#define KAVEL_CHECKPOINT_MEMBER(m)                                                                               \
    if (!(ca.m == cb.m)) {                                                                                       \
        out << "\n  " #m;                                                                                        \
    }
        KAVEL_CHECKPOINT_MEMBERS(KAVEL_CHECKPOINT_MEMBER)
#undef KAVEL_CHECKPOINT_MEMBER
        reportRecords(out, "actor", ca.actors, cb.actors);
        reportRecords(out, "projectile", ca.projectiles, cb.projectiles);
        reportRecords(out, "held item", ca.heldItems, cb.heldItems);
    }
#define KAVEL_DERIVED_MEMBER(m)                                                                                  \
    if (!(a.m == b.m)) {                                                                                         \
        out << "\n  the world's " #m;                                                                            \
    }
    KAVEL_DERIVED_MEMBERS(KAVEL_DERIVED_MEMBER)
#undef KAVEL_DERIVED_MEMBER
    return out.str();
}

// One row of the table: a level at a difficulty, its content as the row edits it, and a script.
struct Case {
    std::string name;
    std::string level;
    uint32_t difficulty = 0;
    std::function<void(SceneContent&)> edit;
    std::function<std::vector<WorldInput>(const LoadedLevel&)> script;
    // The script once a lift has brought the player to another level.
    std::function<std::vector<WorldInput>(const LoadedLevel&)> arrival;
    uint32_t expected = 0; // moments the row must capture in
};

void noEdit(SceneContent&) {}

// Every class of that name: a level's files may define one more than once.
std::vector<ContentClass*> classesNamed(SceneContent& content, std::string_view name) {
    std::vector<ContentClass*> found;
    for (ContentClass& cls : content.classes) {
        if (cls.name == name) {
            found.push_back(&cls);
        }
    }
    return found;
}

void addStatements(ContentClass& cls, std::initializer_list<TextNode> statements) {
    TextNodeList properties = textNodesOrEmpty(cls.properties);
    for (const TextNode& statement : statements) {
        properties.eraseIf([&](const TextNode& node) { return namesEqualIgnoringCase(node.name, statement.name); });
        properties.push_back(statement);
    }
    cls.properties = std::make_shared<TextNodeList>(std::move(properties));
}

// The sample world's shots are plain: here the ammunition classes take the behaviours a class may
// give a shot. The player's shells and laser bolts are guided; the shell leaves a trail; the bolt
// blinks, flies without a body and bounces off walls, as the flame does; the tank shell bobs in
// an arc. The code parts count down and go back onto the map when their time is up.
void everyShotKind(SceneContent& content) {
    // A shot's CREATE makes only bodies that stand still.
    for (ContentClass* effect : classesNamed(content, "Small-Explosion")) {
        effect->behaviours.push_back("fixed");
    }
    for (ContentClass* shell : classesNamed(content, "Shell")) {
        shell->behaviours.push_back("tracker");
        addStatements(*shell, {textBlock("create", {}, {textAssign("Name", {"Small-Explosion"}), textAssign("Delay", {"0"}),
                                                        textAssign("Repeat-timeout", {"90"})})});
    }
    for (ContentClass* bolt : classesNamed(content, "Laser-Bolt")) {
        TextNodeList properties = textNodesOrEmpty(bolt->properties);
        properties.eraseIf([](const TextNode& node) { return namesEqualIgnoringCase(node.name, "type") &&
                                                             !node.words.empty() &&
                                                             namesEqualIgnoringCase(node.words.front(), "explosion"); });
        bolt->properties = std::make_shared<TextNodeList>(std::move(properties));
        bolt->flags.invisible = true;
        addStatements(*bolt, {textBlock("Random-on-timeout", {}, {textAssign("Initial", {"120"}), textAssign("Min", {"60"}),
                                                                   textAssign("Max", {"200"})}),
                              textBlock("Random-off-timeout", {}, {textAssign("Initial", {"80"}), textAssign("Min", {"40"}),
                                                                    textAssign("Max", {"150"})}),
                              textAssign("Keep-bb-when-invisible", {"yes"})});
    }
    for (ContentClass* shell : classesNamed(content, "Tank-Shell")) {
        addStatements(*shell, {textAssign("Vertical-Bounce", {"yes"}), textAssign("Bounce-period", {"300"}),
                               textAssign("Launched", {"yes"})});
    }
    std::vector<ContentClass*> bouncing = classesNamed(content, "Flame");
    for (ContentClass* bolt : classesNamed(content, "Laser-Bolt")) {
        bolt->behaviours.push_back("tracker");
        bouncing.push_back(bolt);
    }
    for (ContentClass* flame : bouncing) {
        TextNodeList properties = textNodesOrEmpty(flame->properties);
        for (TextNode& node : properties) {
            if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() && namesEqualIgnoringCase(node.words.front(), "ammo")) {
                node.children.push_back(textAssign("on-object-hit", {"yes"}));
                node.children.push_back(textAssign("on-hit", {"no"}));
            }
        }
        flame->properties = std::make_shared<TextNodeList>(std::move(properties));
        addStatements(*flame, {textAssign("Elasticity", {"0.8"})});
    }
    const auto timed = [](SharedTextNodes& list) {
        TextNodeList properties = textNodesOrEmpty(list);
        for (TextNode& node : properties) {
            if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() && namesEqualIgnoringCase(node.words.front(), "item")) {
                node.children.push_back(textAssign("Has-timeout", {"yes"}));
                node.children.push_back(textAssign("Timeout", {"600"}));
                node.children.push_back(textAssign("Reactivate-after", {"500"}));
            }
        }
        list = std::make_shared<TextNodeList>(std::move(properties));
    };
    for (ContentClass& cls : content.classes) {
        if (cls.name == "Code-Part-1" || cls.name == "Code-Part-2") {
            timed(cls.properties);
        }
    }
    for (ContentObject& object : content.objects) {
        const std::string& name = content.classes.at(object.classIndex).name;
        if (name == "Code-Part-1" || name == "Code-Part-2") {
            timed(object.properties);
        }
    }
}

// The milestone's road with the enemies awake: the pick-ups, the key's gate, then the lift.
std::vector<WorldInput> pickUpsGateAndLift(const LoadedLevel& level) {
    const auto position = [&level](const char* name) {
        return level.content->objects.at(checkpoint_test::objectOfClass(level, name)).position;
    };
    std::vector<WorldInput> script = randomScript(level, 97, 200);
    // Firing at the tank from where it is in sight, for guided shells.
    const ContentPosition tank = position("Tank");
    if (const auto spot = replay::milestone::firingSpot(level, tank)) {
        WorldInput shoot = replay::milestone::placed(spot->first, spot->second);
        shoot.fire = true;
        script.insert(script.end(), 90, shoot);
    }
    for (const char* item : {"Red-Key", "Code-Part-1", "Code-Part-2", "Energy-Pack"}) {
        script.insert(script.end(), 12, checkpoint_test::placed(position(item)));
    }
    const ContentPosition gate = position("Red-Gate");
    script.insert(script.end(), 150, checkpoint_test::placed({gate.x - 100.0f, gate.y}));
    script.insert(script.end(), 500, checkpoint_test::placed(position("Lift")));
    return script;
}

// The money for the ride's fare, then the lift.
std::vector<WorldInput> toTheLift(const LoadedLevel& level) {
    const auto position = [&level](const char* name) {
        return level.content->objects.at(checkpoint_test::objectOfClass(level, name)).position;
    };
    std::vector<WorldInput> script(30);
    script.insert(script.end(), 12, checkpoint_test::placed(position("Money-Bag")));
    script.insert(script.end(), 700, checkpoint_test::placed(position("Lift")));
    return script;
}

class DecodedRestore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())); }

    // The run as it stands, on a fresh load of its level into which `c` was restored.
    bool restoredRun(const ReplayRun& run, const WorldCheckpoint& c, ReplayRun& out, std::string& error) {
        LoadedLevel level;
        if (!loadEdited(store, run.current.content->levelPath, edit, level, error, run.difficulty) ||
            !level.world->restoreCheckpoint(c, error)) {
            return false;
        }
        // Session switches, not game state.
        level.world->setEnemyAIEnabled(run.current.world->enemyAIEnabled);
        level.world->godMode = run.current.world->godMode;
        out.store = run.store;
        out.script = run.script;
        out.tickIndex = run.tickIndex;
        out.animations = run.animations;
        out.difficulty = run.difficulty;
        out.current = std::move(level);
        return true;
    }

    // Restores the capture and its decoded save side by side, compares them, ticks both on and
    // compares them again. Returns the moments the followers reached.
    uint32_t compareAt(const ReplayRun& run) {
        const std::string at = run.current.content->levelPath + " tick " + std::to_string(run.tickIndex);
        WorldCheckpoint prepared = run.current.world->captureCheckpoint();
        prepareCheckpointForSave(prepared);
        std::vector<uint8_t> bytes;
        WorldCheckpoint decoded;
        std::string error;
        if (!encodeWorldCheckpoint(prepared, bytes, error) ||
            !decodeWorldCheckpoint(bytes, kSaveFormatVersion, decoded, error)) {
            ADD_FAILURE() << at << ": the capture does not save: " << error;
            return 0;
        }
        ReplayRun raw, loaded;
        if (!restoredRun(run, prepared, raw, error) || !restoredRun(run, decoded, loaded, error)) {
            ADD_FAILURE() << at << ": the restore refuses a capture: " << error;
            return 0;
        }
        std::string differ = differences(raw.world(), loaded.world());
        EXPECT_EQ(differ, "") << at << ": the decoded save differs from the capture once restored in";
        if (!differ.empty()) {
            return 0;
        }
        const size_t held = raw.world().heldItems.size();
        uint32_t reached = 0;
        for (int t = 0; t < kFollowTicks; ++t) {
            raw.step();
            loaded.step();
            if (raw.current.world->content == nullptr || raw.current.content->levelPath != run.current.content->levelPath) {
                break;
            }
            reached |= raw.world().heldItems.size() < held ? kItemReturned : 0u;
        }
        differ = differences(raw.world(), loaded.world());
        EXPECT_EQ(differ, "") << at << ": the decoded save ticks on otherwise, " << kFollowTicks << " ticks later";
        return reached;
    }

    // Plays the row, capturing wherever the game reaches a moment this row has not captured in.
    uint32_t play(const Case& row) {
        edit = row.edit;
        ReplayRun run;
        run.store = &store;
        run.difficulty = row.difficulty;
        std::string error;
        if (!loadEdited(store, row.level, edit, run.current, error, row.difficulty)) {
            ADD_FAILURE() << row.level << ": " << error;
            return 0;
        }
        run.script = row.script(run.current);
        const auto wake = [](GameWorld& w) {
            w.setEnemyAIEnabled(true);
            w.godMode = true;
        };
        wake(run.world());
        uint32_t captured = 0;
        int captures = 0;
        int lastCapture = 0;
        const SceneContent* content = run.current.content.get();
        while (run.tickIndex < static_cast<int>(run.script.size()) && !HasFatalFailure()) {
            run.step();
            if (run.current.world->content == nullptr) {
                break;
            }
            if (run.current.content.get() != content) {
                // A lift brought the player to another level: its restores load that level.
                content = run.current.content.get();
                wake(run.world());
                if (row.arrival) {
                    run.script.resize(static_cast<size_t>(run.tickIndex));
                    const std::vector<WorldInput> more = row.arrival(run.current);
                    run.script.insert(run.script.end(), more.begin(), more.end());
                }
                continue;
            }
            const uint32_t moments = momentsOf(run.world());
            const bool pursuit = (moments & kPursuitSearch) != 0 && run.tickIndex - lastCapture >= kPursuitEvery;
            if ((moments & ~captured) != 0 || pursuit) {
                captured |= moments;
                captured |= compareAt(run);
                ++captures;
                lastCapture = run.tickIndex;
            }
        }
        std::printf("%s: %d ticks to %s, %d captures, in %s\n", row.name.c_str(), run.tickIndex,
                    run.current.content->levelPath.c_str(), captures, describe(captured).c_str());
        return captured;
    }

    ResourceStore store;
    std::function<void(SceneContent&)> edit;
};

TEST_F(DecodedRestore, PlaysOnAsTheCaptureItself) {
    const auto driving = [](uint32_t seed, int ticks) {
        return [seed, ticks](const LoadedLevel& level) { return randomScript(level, seed, ticks); };
    };
    const Case cases[] = {
        {"T1U1 driving about, difficulty 3", "UNDERGROUND/T1U1.3DG", 3, noEdit, driving(121, 360), nullptr,
         kPursuitSearch | kPlainShot},
        {"T1U1 driving about, difficulty 0", "UNDERGROUND/T1U1.3DG", 0, noEdit, driving(122, 360), nullptr,
         kPlainShot},
        {"T1C1 driving about, difficulty 3", "CAVE/T1C1.3DG", 3, noEdit, driving(125, 300), nullptr, kPlainShot},
        {"T3P2 driving about, difficulty 0", "CPU/T3P2.3DG", 0, noEdit, driving(126, 300), nullptr, kPlainShot},
        {"T1U1 pick-ups, gate and lift, every shot kind, difficulty 3", "UNDERGROUND/T1U1.3DG", 3, everyShotKind,
         pickUpsGateAndLift, nullptr,
         kGateMoving | kLiftMoving | kTimedCode | kItemHeld | kItemReturned | kGuidedShot | kBouncingShot |
             kWallBouncingShot | kBlinkingShot | kCreatingShot | kLaunchedShot | kCarriedShot | kBareShot},
        {"T1U1 pick-ups, gate and lift, every shot kind, difficulty 0", "UNDERGROUND/T1U1.3DG", 0, everyShotKind,
         pickUpsGateAndLift, nullptr, kGateMoving | kLiftMoving | kItemHeld},
        {"T1H2 by the lift from T1H1, difficulty 3", "HITEK/T1H1.3DG", 3, noEdit, toTheLift, driving(123, 300),
         kLiftMoving | kPursuitSearch},
        {"T1H2 by the lift from T1H1, difficulty 0", "HITEK/T1H1.3DG", 0, noEdit, toTheLift, driving(124, 240),
         kPlainShot},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const uint32_t captured = play(row);
        EXPECT_EQ(captured & row.expected, row.expected) << "missing: " << describe(row.expected & ~captured);
    }
}

} // namespace
} // namespace kavel::decoded_restore_test
