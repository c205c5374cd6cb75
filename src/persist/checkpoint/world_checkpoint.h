#pragma once

// The complete restorable state of one level's world as a plain value: what a save, the retry
// session, a level change and the benchmark keep of a running level. Content the level files
// define and the world never changes (classes, paths, terrain) is not part of it; the placed
// objects are, and `contentFingerprint` ties the checkpoint to its level.

#include "ai/navigation/navigation_graph.h"
#include "content/content_model.h"
#include "world/infrastructure/active_set.h"
#include "world/infrastructure/actor_pool.h"
#include "world/records/actor_state.h"
#include "world/infrastructure/cell_grids.h"
#include "world/records/held_item.h"
#include "world/records/level_transition.h"
#include "world/records/motion_records.h"
#include "world/records/native_random.h"
#include "world/records/projectile.h"
#include "world/records/surprise_state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kavel {

// The player's speed mode as the world keeps it: `speed` is the maximum thrust, `turnDelayMs` the
// turn timeout, `unscaledSpeed` the thrust before a speed surprise scaled it (meaningful while
// `surpriseScaled`).
using SpeedModeOverride = PlayerSpeedOverride;
// The stored form of the actor pool; its sparse index is rebuilt on restore.
using ActorPoolSnapshot = NativeActorPool;

struct WorldCheckpoint {
    std::optional<SpeedModeOverride> speedMode;
    uint32_t bodyGraphicsStepMs = 0; // whole milliseconds of the last step, 0..101
    std::optional<ActorCellGrid> cellGrid;
    std::optional<NativeNavGraph> navGraph; // empty while the world has built none
    uint64_t contentFingerprint = 0;
    int32_t difficultyLevel = 1; // 0..3; the settings are derived again on restore
    std::vector<ContentObject> objects;
    std::vector<ActorState> actors; // one per object, same index
    std::vector<HeldItem> heldItems;
    bool heldItemsRecorded = true; // only older saves lack carried objects
    std::vector<Projectile> projectiles;
    uint64_t playerIndex = 0;
    uint64_t pathSearchCursor = 0;
    VehicleMotion playerMotion;
    double clockMs = 0.0;
    uint64_t killCount = 0;
    uint64_t shotsFired = 0;
    uint64_t pickupsCollected = 0;
    uint64_t actorsDestroyed = 0;
    uint64_t playerHits = 0;
    uint64_t playerMisses = 0;
    std::optional<LevelTransition> pendingTransition;
    std::set<uint64_t> rejectedLifts;
    std::string randomState; // the 624 latest state words of the world's engine
    std::string statusText;
    std::optional<uint64_t> savingTerminal;
    double savingHoldMs = 0.0; // 0..5500
    bool savingTriggered = false;
    SurpriseState surprise;
    double fastKillWindowMs = 0.0; // 0..500
    uint64_t fastKillCount = 0;
    std::optional<int64_t> enemiesRemaining;
    std::optional<uint64_t> finalObject;
    double levelEndCountdownMs = 0.0; // 0..4500
    bool timedProtectionRecorded = true; // only older saves lack the protection timers
    bool baseOnlyRecorded = true;        // the actors' baseOnly; only older saves lack it
    std::array<NativeRandomState, 3> nativeRandom{};
    std::optional<ActorPoolSnapshot> actorPool;
    std::optional<ActiveSetSnapshot> activeSet;
    std::optional<PlayerTurnState> playerTurn;
    ContentPosition lastPlayerPosition;
    bool cellStateRecorded = false; // the four members below are recorded
    BareAmmoCells bareAmmoCells;
    uint32_t nextActorGeneration = 1;
    uint64_t nextCellStamp = 1;
    uint64_t nextProjectileId = 1;
    bool operator==(const WorldCheckpoint&) const = default;
};

} // namespace kavel
