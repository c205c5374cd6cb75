#pragma once

// The whole simulation state of one level: actors, projectiles, feeds, clocks, the player's
// vehicle, the random streams and the state of combat, items and AI. The application keeps one,
// fills it with load and ticks it at a fixed step; the renderer, the HUD and the audio read its
// members directly and the checkpoints capture all of it. A freshly loaded world replaces the current
// one by a member-wise move. A copy is member-wise too and still points at the same content and
// level: whoever copies a world with its content points the copy's `content` at the new content.

#include "ai/navigation/navigation_graph.h"
#include "content/collision.h"
#include "content/content_model.h"
#include "content/gaf.h"
#include "world/infrastructure/active_set.h"
#include "world/infrastructure/actor_pool.h"
#include "world/records/actor_state.h"
#include "world/records/body_graphics_state.h"
#include "world/infrastructure/cell_grids.h"
#include "world/content_readings/class_name_index.h"
#include "world/content_readings/class_settings.h"
#include "world/content_readings/classification.h"
#include "world/records/contact_records.h"
#include "world/records/damage_records.h"
#include "world/content_readings/difficulty.h"
#include "world/records/held_item.h"
#include "world/records/level_transition.h"
#include "world/records/motion_records.h"
#include "world/records/native_random.h"
#include "world/content_readings/native_tiles.h"
#include "world/records/player_carry.h"
#include "world/records/projectile.h"
#include "world/records/saving_zone.h"
#include "world/records/surprise_state.h"
#include "world/records/weapon_records.h"
#include "world/records/world_ids.h"
#include "world/records/world_messages.h"
#include "world/records/world_view.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavel {

struct Level;
struct WorldCheckpoint;

inline constexpr uint32_t kWorldRandomSeed = 0x4B415645u;

// A kill found along a moving body's path.
struct PathKill {
    uint64_t victim = 0;
    uint64_t killer = 0;
    bool operator==(const PathKill&) const = default;
};

// The navigation point of an actor's object position, cached.
struct ActorNavPointCache {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    bool valid = false;
};

// How a world takes on the items its player holds: entering their level, or restoring a capture.
enum class HeldItemsArrival { LevelChange, Restore };

// Reads a resource's bytes by path; false when it cannot.
using WorldResourceReader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes)>;

// What a world holds beside the game's state, which the world's equality passes over: its links to
// the level it was loaded from, what a checkpoint restore resets or rebuilds by its own steps (the
// message feed, the lock warning, the last attacker, the automap, the caches of content), and the
// navigation graph, whose free slots a decoded save lays out anew; a test holding two worlds
// together compares the graph in one layout. Every member of GameWorld itself is compared, a
// member added later included.
struct GameWorldBeside {
    SceneContent* content = nullptr; // a tick does nothing while it is null
    Level* level = nullptr;
    // The level's content as its load fixed it, before play adds to it or edits it: the class
    // documents (the difficulty table among them), classes, placements, paths and names. Shared by
    // the world's copies and by the writer's judgement, which reads the level through it as a fresh
    // load does; never changed. Null in a world built by hand.
    std::shared_ptr<const SceneContent> loadedContent;
    // The placed objects' property lists as the level's files gave them (shared, so edits in play
    // copy first). A restore reads the level's ceilings here, never in a save's copy of the lists.
    std::vector<SharedTextNodes> loadedObjectProperties;
    std::optional<NativeTileSections> nativeTiles;
    WorldResourceReader resourceReader;
    uint64_t revision = 1; // raised by every tick and every change of what is drawn; skips 0
    MessageFeed messages;
    bool lockWarning = false;
    uint64_t lastAttacker = kNoIndex;
    uint32_t lastAttackerGeneration = 0;
    bool automapOpen = false;
    double automapCostMs = 0.0;
    ClassNameIndex classNames;
    ClassSettingsTable classSettings; // rebuilt by load and by a tick that finds other classes
    // Decoded body banks by normalised path, one entry per path ever asked, read or not.
    std::map<std::string, std::optional<GafAnimation>> bodyGraphicsBanks;
    // An entry without a value records a sequence that could not be loaded; it is not retried.
    std::map<GafSequenceRef, std::optional<GafSequence>> explosionAnimations;
    std::vector<ActorNavPointCache> actorNavPointCache;
    std::optional<NativeNavGraph> navGraph; // engaged once built
    // The current tick's flags of the player's fire and thrust, which the restore clears, and the step
    // in milliseconds, which every tick writes before it reads it.
    bool playerFireHeld = false;
    bool playerStepped = false; // cleared by the audio layer when it reads it
    bool playerThrustActive = false;
    bool playerThrustForward = false;
    float stepMsFloat = 14.0f;
    // The tick's indexes that the restore empties or rebuilds by its own steps: the reusable slots,
    // the saving-zone lists, the presence tracking, the actors to re-sync with the graph (all of
    // them after a restore) and the counter of sound identities (fresh ones for every body).
    std::map<int32_t, std::vector<uint64_t>> recyclableSlots; // class index to reusable dead slots
    SavingZoneLists savingZoneLists;
    float largestBodySize = 0.0f;
    uint64_t presenceCount = 0;
    std::vector<uint8_t> presence;
    std::vector<uint64_t> presentWithoutCell;
    // Actors to re-sync with the navigation graph.
    std::vector<uint64_t> dirtyActors;
    std::vector<uint64_t> dirtyScratch;
    std::vector<uint8_t> dirtyMark;
    uint64_t nextAudioIdentity = kFirstAudioIdentity;
    // Indexes of the actors that the restore builds again from them (a live one keeps its history:
    // a class whose retired slots were all taken again, the transient actors since the load, every
    // actor indexed since the load among those that may hold links, whose links it reads alone).
    std::map<int32_t, std::set<uint64_t>> retiredSlots;       // class index to retired pooled slots
    std::vector<uint64_t> transientActors;
    std::vector<uint64_t> linkedActors;
    BirthCandidateCells birthCandidates;
    std::vector<uint8_t> recycleMarks;       // scratch of collectRecyclableSlots
    std::vector<uint64_t> recycleCandidates; // likewise
    // Set once a path search starts in play; the restore derives it as "some actor searches". The
    // tick reads it only while a search runs.
    bool pathSearchRequested = false;

    bool operator==(const GameWorldBeside&) const { return true; }
};

struct GameWorld : GameWorldBeside {
    uint64_t shotsFired = 0;
    uint64_t pickupsTaken = 0;
    uint64_t actorsDestroyed = 0;
    std::vector<uint64_t> activeSet; // entity ids stepped each tick
    std::optional<uint64_t> activeCursor;
    bool loading = false;
    std::unordered_map<uint64_t, uint64_t> carriedProjectiles; // carrier actor to projectile index
    bool deferFire = false;
    std::optional<DeferredFire> deferredFire;
    PlayerTurnState playerTurn;
    std::optional<PlayerSpeedOverride> playerSpeedOverride;
    ContentPosition playerPreviousPosition;
    std::optional<WorldView> view; // empty: every point counts as in view
    bool enemyAIEnabled = true;
    bool godMode = false;
    VehicleMotionParams playerMotionParams;
    float playerSpeedMax = 45.0f;
    int32_t playerTurnTimeoutMs = 18;
    DifficultySettings difficulty;
    std::vector<WorldEvent> events;
    int32_t createDepth = 0; // nesting of ordinary CREATE runs
    std::vector<PathKill> pathKills;
    std::vector<uint64_t> pathKillCandidates;
    SurpriseState surprise;
    std::string playerName = "Kavel";
    std::vector<uint64_t> killList;
    std::vector<uint64_t> pickupActors; // sorted
    uint64_t spawnCounter = 0;
    ActorCellGrid cells;
    BareAmmoCells ammoCells;
    std::unordered_map<uint64_t, uint64_t> projectileIds; // id to record index
    ActorPoolState actorPool;
    uint64_t cellStamp = 1;
    uint64_t nextProjectileId = 1;
    // Emitted body-graphics sounds in emission order; the application takes them once per frame.
    std::vector<BodyGraphicsEvent> bodyGraphicsEvents;
    int32_t stepMs = 0; // whole milliseconds of the current step
    bool ticking = false;
    std::vector<uint64_t> actorGraphObject; // per actor, kNoIndex none
    bool lastMoveSeparated = false;
    uint64_t player = 0;
    uint64_t pathSearchCursor = 0;
    VehicleMotion playerMotion;
    double clockMs = 0.0;
    uint64_t killCount = 0;
    uint64_t shotsWithHit = 0;    // player shots that reached an enemy or an item
    uint64_t shotsWithoutHit = 0; // the player's other shots
    double fastKillWindowMs = 0.0;
    uint64_t fastKillCount = 0;
    // Set when the last enemy left the map and its bonus was paid: once a level.
    bool lastEnemyBonusPaid = false;
    std::optional<uint64_t> levelEnd; // the final object, while the level end runs
    double levelEndCountdownMs = 0.0;
    std::vector<uint64_t> blinkingActors;
    std::vector<ActorState> actors;
    std::vector<Projectile> projectiles;
    std::vector<DamageEvent> damageQueue;
    std::vector<DamageEvent> stepDamage;
    bool applyingDamage = false;
    std::optional<LevelTransition> pendingTransition;
    std::set<uint64_t> failedExits;
    std::vector<std::string> diagnostics;
    std::string statusText;
    std::vector<HeldItem> heldItems; // in pick-up order
    std::mt19937 random{kWorldRandomSeed};
    std::array<NativeRandomState, 3> nativeRandoms{};
    uint64_t levelFingerprint = 0;
    // The bound of every velocity and thrust, from the level as loaded (levelVelocityBound); 0 in a
    // world built by hand, whose velocities are left as they are.
    float velocityBound = 0.0f;
    SavingZoneState savingZone;

    GameWorld() = default;
    GameWorld(const GameWorld&) = default;
    GameWorld& operator=(const GameWorld&) = default;
    GameWorld(GameWorld&&) = default;
    GameWorld& operator=(GameWorld&&) = default;
    ~GameWorld() = default;
    // The game's state, member by member (GameWorldBeside says what is passed over).
    bool operator==(const GameWorld&) const = default;

    // Pure rules: the event feed and the animation notices of lifts and gates.
    // Appends a sound cue at the actor's live position; dropped when the feed is full or the actor is
    // not one of the content objects.
    void emitWorldEvent(int32_t kind, uint64_t actor, std::string text);
    // Asks for a voice at the player's position; dropped when the feed is full.
    void playVoice(std::string name, int32_t delayMs, int32_t spacingMs, int32_t timeoutMs);
    // The renderer finished animation `serial` of a lift or gate; a report for an older one is ignored.
    void noteAnimationFinished(uint64_t actor, uint64_t serial);

    // The actor at index `player`; throws std::out_of_range("invalid vector subscript") outside
    // the actors.
    ActorState& playerActor();
    const ActorState& playerActor() const;
    // The live position of the player's content object; (0, 0) without content or for a player
    // index outside its objects.
    ContentPosition playerPosition() const;

    // World infrastructure. Actor operations ignore an index outside `actors` (answering 0, false
    // or none where a result is due).

    // Active set. Entity ids: an actor index, or a projectile id with kProjectileEntityBit set.
    bool isEntityLive(uint64_t id) const;
    void setEntitySlot(uint64_t id, uint64_t slot);
    // Appends the actor unless it is in the set; returns its slot.
    uint64_t addToActiveSet(uint64_t actor);
    void wakeActor(uint64_t actor);
    void wakeProjectile(Projectile& projectile);
    void removeFromActiveSet(uint64_t actor);
    void removeProjectileFromActiveSet(Projectile& projectile);
    // For the entity being stepped: the slot under activeCursor becomes a hole.
    void removeCurrentFromActiveSet(uint64_t actor);
    ActorRestState actorRestState(uint64_t actor, float motionX, float motionY) const;
    ActiveSetSnapshot captureActiveSet() const;
    // Without a snapshot the set is rebuilt from the actors and the always-active projectiles.
    void restoreActiveSet(const std::optional<ActiveSetSnapshot>& snapshot);

    // Cell grids and actor indexes.
    void updateActorCell(uint64_t actor, bool markDirty);
    void rebuildActorCellGrid();
    void updateProjectileCell(const Projectile& projectile);
    void rebuildActorIndexes();
    void indexActor(uint64_t actor);
    void addLinkedActor(uint64_t actor);
    void allocateActorHandle(uint64_t actor);
    void trackActorExtent(uint64_t actor);
    void refreshPresentActors();
    void rebuildProjectileMaps();

    // Actor pool.
    void resetActorPool();
    void registerNativeTileBodies();
    void registerNativeTileBodiesIfNeeded();
    NativeActorPool captureActorPool() const;
    // Without a saved pool the pool is rebuilt from the records. On failure `error` is set and the
    // pool is left as it was.
    bool restoreActorPool(const std::optional<NativeActorPool>& saved, std::string& error);
    NativePoolReplacementContext nativePoolReplacementContext() const;
    // On failure `error` is set and nothing in the world has changed.
    bool reconstructNativePoolForReplacement(const NativePoolReplacementContext& context, std::string& error,
                                             bool ordered);
    void releaseHeldItemBody(HeldItem& item);

    // Ownership and removal.
    uint32_t actorStateFlags(uint64_t actor) const;
    uint32_t actorDestructionTraits(uint64_t actor) const;
    ActorKind actorKind(uint64_t actor) const;
    void setActorOwner(uint64_t actor, std::optional<uint64_t> owner);
    void initProjectile(Projectile& projectile);
    std::optional<uint64_t> liveProjectileOwner(const Projectile& projectile) const;
    // Clears the stale links it meets on the way.
    bool isPlayerOwned(Projectile& projectile);
    // Follows object owners from the attacker without any generation test.
    bool ownerChainReachesPlayer(std::optional<uint64_t> attacker) const;
    bool consumePlayerHitFlash(bool suppress, int32_t count);
    void removeActor(uint64_t actor);
    void releaseProjectile(Projectile& projectile);

    // Navigation obstacles: the graph follows the actors and projectiles.
    void buildNavigationGraph(bool force);
    void markActorDirty(uint64_t actor);
    void flushDirtyActors();
    void markAllActorsDirty();
    void rebuildActorGraphIndex();
    void syncActorNavObstacle(uint64_t actor, std::optional<uint64_t> neighbour, bool refreshCell);
    void syncProjectileNavObstacle(Projectile& projectile, std::optional<uint64_t> neighbour);
    // The square an actor's graph object covers; refreshes the actor's cached navigation point.
    NativeNavObstacle actorObstacleBox(uint64_t actor, int32_t kind);
    // Route queries of the spider AI and of a missile: obstacles that block AI routes only.
    std::optional<NativeNavObstacle> spiderNavigationObstacle(uint64_t self, std::optional<uint64_t> ignored,
                                                              NativeNavPoint from, NativeNavPoint to,
                                                              NativeNavPoint clearance, bool pointQuery) const;
    std::optional<NativeNavObstacle> spiderNavigationObstacle(const Projectile& missile, NativeNavPoint from,
                                                              NativeNavPoint to, NativeNavPoint clearance,
                                                              bool pointQuery) const;

    // Projectile visibility: whether a projectile takes part in contacts now.
    bool isProjectileVisible(const Projectile& projectile) const;
    // One blink step of a live projectile; true when it is in a shown phase after the step.
    bool advanceProjectileBlink(Projectile& projectile, float dtMs);
    // Reads the blink timeouts and the box rule of the projectile's class into it, once.
    void cacheProjectileBlink(Projectile& projectile) const;

    // Actor construction and behaviour configuration.
    // Builds the actor of one content object from its properties, its class and the difficulty.
    ActorState& instantiateActor(ActorState& out, const ContentObject& object);
    // The settings of a class, from the table when it is current; classIndex must be in range.
    ClassSettings classSettingsOf(uint32_t classIndex) const;
    // The settings the tick reads, from the object's and its class's property lists.
    void readActorSettings(ActorState& actor, const ContentObject& object) const;
    // Body physics, motion parameters and type-word flags (the settings above among them); the
    // thrust only the first time.
    void readBodyPhysics(ActorState& actor, const ContentObject& object);
    // The vehicle kind and turning settings of an AI vehicle; its steering only the first time.
    void configureNativeVehicle(ActorState& actor, const ContentObject& object, bool turretFollowsBody);
    // playerMotionParams, playerSpeedMax and playerTurnTimeoutMs from the player's object and class.
    void readPlayerMotionParams();
    // What the world reads of the content as its load fixed it (loadedContent), read from
    // `readable`: the content pointer, the class table and the placements' own lists. The load and
    // the world that judges a capture away from the game thread both set them here, so that the
    // restore's checks read the level alike in both.
    void takeFixedContentReadings(SceneContent& readable);
    // Whether the actor's shield grows back; its step only the first time.
    void readShieldRegeneration(ActorState& actor, const ContentObject& object, const DifficultySettings& settings,
                                bool isPlayer, bool checkInheritedOnlyBase);
    // Binds the slot to the first stock its weapon class fires, preferring one with ammunition.
    void resolveWeaponAmmo(WeaponSlot& slot, ActorState& actor, const ContentObject& object,
                           const SceneContent& sceneContent);
    void readWeaponSlopes(ActorState& actor);
    const ContentClass* findClassByName(std::string_view name);
    // Gate properties and first gate state of every actor.
    void initGates();
    // Decides whether the ordinary enemy AI drives the actor and prepares its settings and AI block.
    void configureEnemyBehaviour(ActorState& actor, const ContentObject& object, bool restoring);
    // Frees the actor's graph reservations and its AI block; nothing for an index outside the actors.
    // Every body leaving the map calls it: destroyed, picked up, or held when its level starts.
    void releaseEnemyAI(uint64_t actor);
    // Builds the actor's ordinary CREATE list; with resume, entries already due are moved on by the
    // actor's age.
    void configureOrdinaryCreate(ActorState& actor, const ContentObject& object, bool resume);
    // Builds the projectile's CREATE list from its class; adopting takes over its carrier's timers.
    void configureProjectileCreate(Projectile& projectile, bool adoptCarrier);
    // Builds the actor's generator entries and sets its solid flag from them.
    void configureGenerator(ActorState& actor, const ContentObject& object);

    // World load, spawning, body graphics, pooled effects, CREATE runs and generators.
    // Builds the live state of a level from its content; the world keeps pointers to both. False
    // with the reason in `error`; the checks before anything is built leave the world untouched.
    bool load(SceneContent& content, const Level& level, std::string& error, uint32_t difficulty);
    // 64-bit FNV-1a of everything of the content that a checkpoint depends on.
    uint64_t levelContentFingerprint() const;
    // A new object of the class, reusing a dead slot of the class first; kNoIndex when refused.
    size_t spawnObject(uint32_t classIndex, ContentPosition position);
    void setEnemyAIEnabled(bool on);
    // Returns the new first ring position 2d + 1.
    int32_t setPlayerDirection(int32_t direction);
    void placePlayer(float x, float y);
    // False, money unchanged, when another million would pass the largest signed 64-bit value.
    bool addMillionMoney();
    BodyGraphicsSink bodyGraphicsSink(uint64_t actor);
    // The decoded bank of a body path, or null; throws std::runtime_error for a bank that fails
    // to decode (once: the failure is remembered).
    const GafAnimation* bodyGraphicsBank(const std::string& path);
    void bindActorBodyGraphics(uint64_t actor);
    bool advanceActorBodyGraphics(uint64_t actor, int32_t milliseconds);
    void advanceSimulatedBodyGraphics(uint64_t actor, int32_t milliseconds);
    void advanceVisibleBodyGraphics(const BodyGraphicsView& shown, bool all);
    void stopBodyGraphicsAudio(uint64_t actor);
    bool validateBodyGraphics(uint64_t actor, const ContentObject& object, std::string& error);
    bool isPoolableClass(uint32_t classIndex) const;
    // An actor index, or a value not below the actor count when nothing was spawned.
    size_t spawnPooledObject(uint32_t classIndex, ContentPosition position);
    void spawnBounceFx(Projectile& projectile, ContentPosition position, float u, float v);
    // Whether the hit goes on.
    bool spawnImpactFx(Projectile& projectile, bool namedEffect);
    void spawnWeaponSmoke(uint32_t weaponClass, ContentPosition position, float altitude);
    // True when the actor is a launched explosion part, whose motion this handled.
    bool advanceDebris(size_t actor, float dtSeconds);
    bool isPointInView(float x, float y) const;
    void showSavingZoneOffer(size_t object);
    void runCreateCommands(size_t actor, ContentPosition position, bool initial);
    void runProjectileCreates(Projectile& projectile, ContentPosition position);
    void advanceGenerator(size_t actor, float dtMs);
    bool isBirthPlaceBlocked(size_t actor);
    // Keeps the actor's entry in birthCandidates in step with its cell and its solid flag.
    void updateBirthCandidate(uint64_t actor);
    void rebuildBirthCandidates();
    ObstacleShape& actorObstacleShape(ObstacleShape& out, size_t actor);
    // diagnostics stops growing at this many lines, so a repeating fault cannot fill memory.
    static constexpr size_t kDiagnosticsLimit = 4096;
    // (class, message) pairs of the diagnostics said once per class.
    std::set<std::pair<uint32_t, std::string>> reportedClassDiagnostics;
    // Appends to diagnostics below the limit.
    void addDiagnostic(std::string line);
    // Appends the line once per class and message, for faults met again at every birth or shot.
    void noteDiagnosticOnce(uint32_t classIndex, std::string line);

    // Items, surprises, held items and saving zones; the weapon panel and the prompts.
    // The speed override is playerSpeedOverride; the nominal speed and turn timeout are
    // playerSpeedMax and playerTurnTimeoutMs.

    // Surprises. activateSurprise refuses type 0 and any activation while a surprise is set, also
    // during its start delay.
    bool activateSurprise(int32_t type);
    // The player's surprise step, once per tick right after advanceItemTimers.
    void advanceSurprise(float dtMs);
    void startSurprise();
    // Ends the surprise and resets the record, shake included.
    void endSurprise();
    // The debug command: ends any running surprise, then activates the type (0 only ends).
    bool forceSurprise(int32_t type);
    // After the entity loop, before the saving zones.
    void updateSurpriseOrbit();
    void prepareSurpriseFx();
    void spawnOrbitFx(bool initial);
    // "Destroy Around !!!": marks for destruction what lies within six cells of the player.
    void destroyAround();

    // Surprise motion and speed mode. applySurpriseToMotion moves the player's vehicle in place of
    // VehicleMotion::advance and returns the displacement in pixels.
    ContentPosition applySurpriseToMotion(const WorldInput& input, float dtSeconds);
    bool isLowSpeedMode() const;
    // False, with no change and no voice, when refused.
    bool toggleSpeedMode();

    // Saving zones: once per tick after the surprise orbit; the save poll reports back through
    // finishZoneSave.
    void advanceSavingZones(float dtMs);
    void finishZoneSave(bool ok, const std::string& error);
    // The player's money less the price a pending save request reserves; 0 without a player.
    int64_t availableMoney() const;

    // Code items and carried items.
    CarriedItem makeCarriedItem(size_t actor);
    // After the player's carry is applied and on checkpoint restore, before restoreHeldItems.
    void recoverLegacyHeldCodes();

    // Item timers: the player's step, once per tick right before advanceSurprise.
    void advanceItemTimers(float dtMs);
    // A code's parts leave the player's inventory; with reactivation its objects return to the map.
    void expireCode(int32_t id, bool reactivate, bool randomPlace);
    // A new object and actor copied from a carried code's source; none when its class is missing
    // here or the object table is full.
    std::optional<size_t> appendCodeObject(const CarriedItem& source);
    void placeReturnedCode(size_t slot, const CarriedItem& source, bool randomPlace);

    // Held items.
    void addHeldItem(size_t actor, bool temporary);
    // The slot the item returned to; none when its class is missing here or the object table is full.
    std::optional<size_t> returnHeldItemToMap(const HeldItem& item, ContentPosition position);
    // Every item the actor holds returns to the map on the spiral, which the caller may have started.
    void dropHeldItems(size_t actor, DropSpiral& spiral);
    // The held items of this level on arrival: a key source of this level held without its item
    // gets one, and each item's placement here is taken off the map (on a restore, only a body of
    // this level, which is dead already).
    void restoreHeldItems(HeldItemsArrival arrival);
    void refreshHeldFlags();

    // Weapon panel, hurt voice and lift prompts.
    void announceCurrentWeapon();
    void maybePlayHurtVoice(float damage);
    // What a lift or gate needs, shown when the player's vehicle runs into it.
    void showLiftRequirement(uint64_t actor);
    void refreshPlayerWeapon();

    // Damage, explosions and destruction.
    // Shield first, then energy; credits kills along the source's owner chain. With `direct` off the
    // admission of a "Player-direct-fire-only" target is recomputed from the source and the hit
    // flag, shake and hurt voice are skipped.
    void applyDamage(uint64_t target, float amount, Projectile& source, bool direct, bool playerOwned, bool announce);
    void applyProjectileDamage(uint64_t id, float amount, Projectile& source, bool playerOwned, bool announce);
    // The source's damage over every actor and projectile within its radius of the centre.
    void applyDamageZone(Projectile& source, NativeNavPoint centre, float stepMs);
    // The damage queued during an entity's step; sets killPending instead of destroying.
    void applyQueuedDamage(uint64_t actor, float amount);
    void noteProjectileHit(Projectile& projectile, std::optional<uint64_t> target, bool hit);
    void projectileHitActor(Projectile& projectile, std::optional<uint64_t> target, bool impactFlag);
    // The player's accuracy: a shot on an enemy or a destructible item, or off target.
    void countPlayerShot(std::optional<uint64_t> shooter, std::optional<uint64_t> target);
    // The push of a hit, for a movable body without births.
    void pushActor(uint64_t actor, int32_t direction);
    void applyExplosionDamage(size_t actor, float damage, float radius);
    // The cached sequence, loaded on first use; null when unavailable (reported once).
    const GafSequence* explosionAnimation(const GafSequenceRef& ref);
    // The explosions of a destroyed object's "type" "explosion" blocks; `lowered` for a turret top.
    void spawnExplosionFx(const ContentObject& object, std::optional<size_t> owner, float altitude, bool lowered,
                          std::optional<uint32_t> ownerGeneration);
    void advanceExplosion(size_t actor, float dtMs);
    void destroyActor(size_t actor, std::optional<size_t> killer);
    // Queues the hit; applies the queue unless an application is already running further up.
    void dealDamage(size_t target, float amount, std::optional<size_t> attacker, bool direct, bool announce);
    // Starts the level end once and destroys every other destructible actor.
    void startLevelEnd(size_t finalObject);
    // The enemies on the map: the panel's count, and the one the last-enemy bonus waits on.
    size_t countLiveEnemies() const;
    // Pays the last-enemy bonus when the enemy `leaving` (destroyed or carried away) was the last
    // one on the map and the level has not paid it yet.
    void payLastEnemyBonusWhenClear(size_t leaving);
    // The enemies still to kill as a save keeps them: 0 once the bonus is paid, else the enemies on
    // the map and at least 1, since one carried away may come back.
    int64_t enemiesToKillForSave() const;
    // True when the ammunition or thing was destroyed because its body animation ended.
    bool destroyActorAtBodyGraphicsEnd(uint64_t actor);
    // Takes the key out of the actor's held classes and returns its held items to the map, where
    // they are destroyed; true when anything was released.
    bool releaseHeldClass(size_t actor, int32_t keyId);
    // Frees a spider's route probes and its AI block; nothing for an index outside the actors.
    void releaseSpiderAI(uint64_t actor);

    // The roads off the map and back; nothing for an index outside the actors.
    // What a body leaving is to do next: be gone (destroyed, carried, out of the level), or wait in
    // its slot, in the active set, for its step to count its timer down and bring it back.
    enum class MapExit { Gone, Waiting };
    // Every body that stops being on the map comes here, whatever its record says next (dead,
    // held or waiting): its enemy AI and reservations, its spider AI and probes (the spider's
    // shape back to its content's), its obstacle in the graph and, when gone, its place in the
    // active set. Its cell is the caller's, once the record says what the body is now.
    void takeOffMap(uint64_t actor, MapExit exit = MapExit::Gone);
    // A body spawned as an effect drives nothing: no behaviour, no AI and no AI settings, as a
    // restore derives them from the cleared flag.
    void switchBehaviourOff(uint64_t actor);
    // A spawn that faces the body it set up some way (a CREATE's direction, a shot's carrier)
    // turns it here: its direction, reduced to 0..23, and the steering started from it.
    void turnSpawnedBody(uint64_t actor, int32_t direction);
    // Every body coming back comes here once its record is in the slot: alive, not held, set up
    // from its content as a load sets it up (derived members, a fresh enemy AI block, motion and
    // vitals held to this level), indexed, in its cell, and in the active set as a load puts it
    // there (an always-active body; any other joins when something wakes it).
    void putBackOnMap(uint64_t slot);
    // The enemy AI and spider AI alone, for the roads above.
    void releaseMapAI(uint64_t actor);
    // Entity ids of the cells being damaged, snapshotted before a cell is hit; nested walks append
    // after the entries of the walk above them.
    std::vector<uint64_t> damageWalk;

    // Contacts and movement: the contact sweep, ammunition steps, path kills and body movement.
    // The kill queue of path kills is `pathKills` (victims at most once, in queue order).

    // The actor as the contact engine sees it: identity, kind, owner, age and shape class, with
    // position, shape, size and hidden left 0. The defaults for an index outside the actors.
    ContactBody describeActorContact(uint64_t actor) const;
    // The body behind a graph owner tag (decor entry, projectile or actor) with its place in
    // navigation space; none for a tag that names nothing live and sized.
    std::optional<ContactBody> describeGraphContact(uint64_t tag) const;
    // The one contact met by the mover's graph object moving from `from` to `to` in navigation
    // space; small movers (points) are swept only with `smallMovers`.
    GraphSweepContact sweepGraphContact(NativeNavGraph& graph, uint64_t moverObject, const ContactBody& mover,
                                        Vec2 from, Vec2 to, float radius, bool smallMovers) const;
    // Moving things meet through the navigation graph unless the level has collision edges but no
    // decor entries; then the callers use the level's edge tests.
    bool usesGraphContacts() const;
    // One step of a projectile toward `target` (pixels) by `displacement` (navigation space). May end
    // the projectile (live false) and moves it (x, y) when the result has a position. Not handled:
    // the caller moves it against the level's collision edges.
    AmmoStepResult moveAmmoStep(Projectile& projectile, ContentPosition target, Vec2 displacement,
                                float stepSeconds);
    // The step of a bouncing grenade carried by an actor; not handled for any other projectile.
    AmmoStepResult moveGrenadeStep(Projectile& projectile, Vec2 displacement, float stepSeconds);
    // The first body an actor's move from `from` to `to` (navigation space) meets, with the filters
    // that let actors pass through bodies.
    MoveContact findMoveContact(uint64_t actor, Vec2 from, Vec2 to, float radius);
    // An ammunition body met by a moving actor explodes on it: true when it did (the caller stops the
    // mover). `from`, `to` and `motion` are navigation space; `motionScale` is 14 / step ms or 1.
    bool resolveAmmoHit(uint64_t actor, const MoveContact& contact, float stepMs, Vec2 from, Vec2 to, Vec2 motion,
                        float motionScale);
    // Queues every harmless ammunition actor that the actor's move from `from` to `to` (pixels)
    // passed over.
    void queuePathKills(uint64_t actor, ContentPosition from, ContentPosition to);
    // Destroys the queued victims still alive; kills queued meanwhile wait for the next call.
    void processQueuedKills();

    // Actors whose body may meet a move from `from` to `to` (pixels) of the radius, ascending and
    // without duplicates; every actor while the cell grid is not built.
    std::vector<uint64_t> collectBodyCandidates(ContentPosition from, ContentPosition to, float radius,
                                                bool widen) const;
    // Whether a body other than the actor blocks the segment (pixels); squareTest tests the bodies'
    // squares in navigation space instead of their circles.
    bool bodyBlocksSegment(uint64_t actor, ContentPosition from, ContentPosition to, float radius,
                           bool excludePlayer, bool squareTest) const;

    // Moves the actor by the world displacement and settles what the move touches; navStep, when not
    // null, gives the displacement in navigation space. Collide false is the scripted walk.
    MoveResult moveBody(size_t actor, float dx, float dy, bool collide, const float* navStep);
    // The velocity the collision responses use: the player's vehicle velocity (or its thrust along
    // its direction while it stands still), a driving AI vehicle's thrust along its facing, else the
    // actor's own velocity.
    Vec2 actorVelocity(uint64_t actor) const;
    void setActorVelocity(uint64_t actor, Vec2 velocity);

    // Weapons, projectile flight and missile guidance.
    // One trigger of one actor's current weapon: new projectiles, their carriers and the stock counts.
    void fireWeapon(size_t actor, bool trigger, bool forced, std::optional<ContentPosition> motionReference,
                    std::optional<bool> slopeTrigger, int32_t slopeFrozen);
    // False when the index is outside the player's weapons.
    bool selectWeapon(uint32_t index);
    // Gives an empty current weapon of the player's way to the next loaded one.
    void ensureLoadedWeapon();
    // Fills the player's stocks (and the saved stocks of "All Weapons Available") to their maxima.
    void fillAllAmmo();
    // One step of a live projectile: age, fall, blink, guidance, motion, contacts, bounces and hits.
    void advanceProjectile(size_t projectile, float dt, bool syncObstacles);
    // Picks a launch target for a projectile of a "tracker" class; other projectiles stay unguided.
    void initProjectileGuidance(Projectile& projectile, size_t shooter);
    // One guidance step of a guided projectile, dtMs in milliseconds.
    void updateProjectileGuidance(Projectile& projectile, float dtMs);
    // Frees the graph probes of the projectile's routes and resets its guidance.
    void clearProjectileGuidance(Projectile& projectile);

    // The tick: pickups, lifts and gates, the player's carry, the actor step and the HUD readings.
    // Advances the world by dt seconds. A step that is not in (0, 0.1], or a world without content,
    // changes nothing, not even the revision.
    void tick(float dt, const WorldInput& input);
    // Rebuilds recyclableSlots (only in worlds of 1024 actors or more); returns false.
    bool collectRecyclableSlots();
    // Opens the automap when the player can pay for it, or closes it.
    void toggleAutomap();
    // One entity's step, then its queued damage and kills, then the player's pickups.
    void stepEntity(const EntityStepContext& context, uint64_t id);
    void advanceActor(uint64_t actor, float dt, const WorldInput& input, bool& lockWarningOut);
    // The player's part of its step: weapon cycling, placement, turning, motion and the fire request.
    void advancePlayer(const WorldInput& input, float dt, int32_t elapsedMs);
    // The drift and friction of a movable body; true when it moved.
    bool advancePassiveBody(uint64_t actor, float dt);
    void regenerateShield(uint64_t actor);
    // False for an actor that searches only in view while its position is out of view.
    bool isActorActive(uint64_t actor) const;
    void resolveCurrentWeaponAmmo(uint64_t actor);
    void resyncPlacedActor(uint64_t actor);
    // The drive of an actor with a behaviour; true when it locks on the player. Reached only while
    // enemyAIEnabled.
    bool advanceActorAI(uint64_t actor, float dt);
    // The player's pickups by touch, after each of its steps.
    void collectPickups();
    void advanceGate(size_t actor, float stepMs);
    // Steps the lift and may leave a pending level change.
    void advanceLift(size_t actor, float stepMs);
    // Throws std::out_of_range for a player index outside the actors.
    PlayerCarry capturePlayerCarry() const;
    // On a freshly loaded world, before the pool replacement.
    void applyPlayerCarry(const PlayerCarry& carry);
    void markCarriedBodies(const std::vector<HeldItem>& carried);
    void rebindCarriedHeldItems();
    // Carries out a pending end-of-level transition (target "*..."); nothing for any other.
    void commitLevelTransition();
    // The pending change, or the change the lift `source` asked for, cannot be made: the lift is
    // not tried again and the player reads "Cannot change level: " and the reason.
    void failLevelChange(const std::string& error);
    void failLevelChange(uint64_t source, const std::string& error);
    // Takes a finished, non-exploding effect body out of play.
    void retireActor(uint64_t actor);
    // The scripted walk of the player, without collisions against walls.
    void walkPlayer(float dx, float dy);

    // Enemy AI and the behaviour drive.
    // One tick of an ordinary enemy (spiders excepted) with its patrol path; true when its pursuit
    // drove toward the player.
    bool advanceOrdinaryEnemyAI(uint64_t actor, float dt, std::span<const ContentPosition> path);
    // One tick of a spider with its patrol path; true when its seek route drove toward the player.
    bool advanceSpiderAI(uint64_t actor, float dt, std::span<const ContentPosition> path);
    // The points of the last content path whose id is the actor's "Path-ID"; empty when none.
    std::span<const ContentPosition> actorPatrolPath(uint64_t actor) const;

    // Checkpoints (defined with the checkpoint library, above the simulation).
    // The whole restorable state of the level; never fails and changes nothing.
    WorldCheckpoint captureCheckpoint() const;

    // Checkpoint restore (defined with the checkpoint library).
    // Puts a checkpoint of this same level back into a loaded world. Every check runs on working
    // copies first: a rejected checkpoint leaves the world as it was (only the explosion cache may
    // grow). Only the final installation of the actor pool can fail after the world has taken the
    // checkpoint over; the world's content pointer is then cleared, so that it ticks no more, and
    // the caller discards it.
    bool restoreCheckpoint(const WorldCheckpoint& checkpoint, std::string& error);
    // The restore's own checks alone, as a fresh load of this level would run them: false, with
    // the restore's message, when such a load would refuse the checkpoint. Nothing is committed
    // and the world is left as it was (only caches of content may grow). The writer judges a
    // capture by it before a save is reported written.
    bool judgeCheckpoint(const WorldCheckpoint& checkpoint, std::string& error);
    // The body-graphics check of an actor record that is not (yet) one of the world's actors.
    bool validateBodyGraphics(const ActorState& actor, const ContentObject& object, std::string& error);

    // Frame sounds.
    // Owners of the body-graphics sounds the application took in this frame; it empties the set
    // after handing the frame's sounds on.
    std::set<uint64_t> bodyGraphicsEmittersHeard;
};

} // namespace kavel
