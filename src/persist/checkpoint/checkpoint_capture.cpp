#include "persist/checkpoint/random_state.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "world/game_world.h"

#include <algorithm>
#include <utility>

namespace kavel {

WorldCheckpoint GameWorld::captureCheckpoint() const {
    WorldCheckpoint c;
    // The step is kept as the body graphics use it: whole milliseconds of a step of at most 0.1 s.
    c.bodyGraphicsStepMs = static_cast<uint32_t>(std::clamp(stepMs, int32_t{0}, int32_t{101}));
    c.cellGrid = cells;
    c.navGraph = navGraph;
    c.contentFingerprint = levelFingerprint;
    c.difficultyLevel = difficulty.level;
    if (content != nullptr) {
        c.objects = content->objects;
    }
    c.actors = actors;
    c.projectiles = projectiles;
    c.speedMode = playerSpeedOverride;
    c.playerIndex = player;
    c.pathSearchCursor = pathSearchCursor;
    c.playerMotion = playerMotion;
    c.clockMs = clockMs;
    c.killCount = killCount;
    c.playerHits = shotsWithHit;
    c.playerMisses = shotsWithoutHit;
    c.shotsFired = shotsFired;
    c.pickupsCollected = pickupsTaken;
    c.actorsDestroyed = actorsDestroyed;
    c.pendingTransition = pendingTransition;
    c.rejectedLifts = failedExits;
    // A line of the screen, made of a content name and a few words: only its first bytes, as many
    // as a save stores of one string, can be shown.
    c.statusText = statusText.substr(0, kTextMaxStringBytes);
    c.randomState = writeRandomState(random);
    c.savingTerminal = savingZone.currentZone;
    c.savingHoldMs = savingZone.zoneHoldMs;
    c.savingTriggered = savingZone.zoneHandled;
    c.surprise = surprise;
    c.heldItems = heldItems;
    c.fastKillWindowMs = fastKillWindowMs;
    c.fastKillCount = fastKillCount;
    c.enemiesRemaining = enemiesToKillForSave();
    c.actorPool = captureActorPool();
    c.activeSet = captureActiveSet();
    c.playerTurn = playerTurn;
    c.lastPlayerPosition = playerPreviousPosition;
    c.nativeRandom = nativeRandoms;
    c.finalObject = levelEnd;
    c.levelEndCountdownMs = levelEndCountdownMs;
    c.cellStateRecorded = true;
    c.bareAmmoCells = ammoCells;
    c.nextActorGeneration = actorPool.poolGenerationCopy;
    c.nextCellStamp = cellStamp;
    c.nextProjectileId = nextProjectileId;
    return c;
}

} // namespace kavel
