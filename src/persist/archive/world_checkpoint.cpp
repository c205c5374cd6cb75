// WorldCheckpoint:
//   #   encoding                              member                        since  when absent
//   1   optional SpeedModeOverride            speedMode                     38     absent
//   2   int32, as unsigned at most 101        bodyGraphicsStepMs            37     0
//   3   optional ActorCellGrid                cellGrid                      31     absent
//   4   optional NativeNavGraph               navGraph                      24     absent (rebuilt)
//   5   u64                                   contentFingerprint            1
//   6   vector of ContentObject               objects                       1
//   7   vector of ActorState                  actors                        1
//   8   vector of Projectile                  projectiles                   1
//   9   u64                                   playerIndex                   1
//   10  u64                                   pathSearchCursor              1
//   11  VehicleMotion                         playerMotion                  2      version 1 converted
//   12  double                                clockMs                       1
//   13  u64                                   killCount                     1
//   14  u64                                   shotsFired                    1
//   15  u64                                   pickupsCollected              1
//   16  u64                                   actorsDestroyed               1
//   17  optional LevelTransition              pendingTransition             1
//   18  set of u64                            rejectedLifts                 1
//   19  string                                randomState                   1
//   20  string                                statusText                    1
//   21  optional u64                          savingTerminal                1
//   22  double                                savingHoldMs                  1
//   23  bool                                  savingTriggered               1
//   24  int32                                 difficultyLevel               3      1
//   25  vector of HeldItem                    heldItems                     12     empty
//   26  optional u64                          finalObject                   15     absent
//   27  double                                levelEndCountdownMs           15     0
//   28  u64, u64                              playerHits, playerMisses      16     0, 0
//   29  NativeRandomState                     nativeRandom[0]               29     the seed state
//   30  NativeRandomState                     nativeRandom[1]               31     the seed state
//   31  bool                                  cellStateRecorded             32     false
//   32  BareAmmoCells                         bareAmmoCells                 32     empty
//   33  uint32                                nextActorGeneration           32     1
//   34  u64                                   nextCellStamp                 32     1
//   35  u64                                   nextProjectileId              32     1
//   36  vector of u64                         actors flagged knockedBack    33     none flagged
//   37  optional ActiveSetSnapshot            activeSet                     34     absent
//   38  optional PlayerTurnState              playerTurn                    34     absent
//   39  float, float                          lastPlayerPosition            34     0, 0
//   40  NativeRandomState                     nativeRandom[2]               34     the seed state
//   41  optional ActorPoolSnapshot            actorPool                     34     absent
//   42  double                                fastKillWindowMs              39     0
//   43  u64                                   fastKillCount                 39     0
//   44  optional int64 (as u64 bits)          enemiesRemaining              39     absent (recounted)
// heldItemsRecorded (from 12), timedProtectionRecorded (from 15) and baseOnlyRecorded (from 41,
// the actors' row 61) follow the version. Not
// stored: surprise (a saved world holds none). Before version 39 the fast-kill window was lost
// and the enemies still to kill were counted again on restore, which differs from the running
// count once enemies made by CREATE have died.

#include "persist/archive/record_shapes.h"

namespace kavel {

namespace {

void transferPendingAmmoMovement(SaveArchive& archive, std::vector<ActorState>& actors) {
    std::vector<uint64_t> flagged;
    if (!archive.reading) {
        for (size_t i = 0; i < actors.size(); ++i) {
            if (actors[i].knockedBack) {
                flagged.push_back(i);
            }
        }
    }
    transferU64Vector(archive, flagged);
    if (!archive.reading) {
        return;
    }
    for (ActorState& actor : actors) {
        actor.knockedBack = false;
    }
    for (uint64_t index : flagged) {
        if (index >= actors.size() || actors[index].knockedBack) {
            SaveArchive::fail("Invalid pending Ammo movement identity");
        }
        actors[index].knockedBack = true;
    }
}

} // namespace

void transferWorldCheckpoint(SaveArchive& archive, WorldCheckpoint& c) {
    SaveDepth depth(archive);
    if (archive.since(38)) {
        SpeedModeOverride fresh;
        fresh.speed = 45.0f;
        fresh.turnDelayMs = 18;
        transferOptionalFrom(archive, c.speedMode, fresh, transferSpeedMode);
    }
    if (archive.since(37)) {
        auto step = static_cast<int32_t>(c.bodyGraphicsStepMs);
        archive.transferInt32(step);
        c.bodyGraphicsStepMs = static_cast<uint32_t>(step);
        if (c.bodyGraphicsStepMs > 101) {
            SaveArchive::fail("Invalid body graphics elapsed step");
        }
    }
    if (archive.since(31)) {
        transferOptional(archive, c.cellGrid, transferActorCellGrid);
    }
    if (archive.since(24)) {
        transferOptional(archive, c.navGraph, transferNavGraph);
    }
    archive.transferU64(c.contentFingerprint);
    transferVector(archive, c.objects, transferContentObject);
    transferVector(archive, c.actors, transferActorState);
    transferVector(archive, c.projectiles, transferProjectile);
    archive.transferU64(c.playerIndex);
    archive.transferU64(c.pathSearchCursor);
    transferVehicleMotion(archive, c.playerMotion);
    archive.transferDouble(c.clockMs);
    archive.transferU64(c.killCount);
    archive.transferU64(c.shotsFired);
    archive.transferU64(c.pickupsCollected);
    archive.transferU64(c.actorsDestroyed);
    transferOptional(archive, c.pendingTransition, transferLevelTransition);
    transferSet(archive, c.rejectedLifts, [](SaveArchive& a, uint64_t& v) { a.transferU64(v); });
    archive.transferString(c.randomState);
    archive.transferString(c.statusText);
    transferOptionalU64(archive, c.savingTerminal);
    archive.transferDouble(c.savingHoldMs);
    archive.transferBool(c.savingTriggered);
    if (archive.since(3)) {
        archive.transferInt32(c.difficultyLevel);
    }
    if (archive.since(12)) {
        transferVector(archive, c.heldItems, transferHeldItem);
    }
    if (archive.since(15)) {
        transferOptionalU64(archive, c.finalObject);
        archive.transferDouble(c.levelEndCountdownMs);
    }
    if (archive.since(16)) {
        archive.transferU64(c.playerHits);
        archive.transferU64(c.playerMisses);
    }
    if (archive.since(29)) {
        transferNativeRandom(archive, c.nativeRandom[0]);
    }
    if (archive.since(31)) {
        transferNativeRandom(archive, c.nativeRandom[1]);
    }
    if (archive.since(32)) {
        archive.transferBool(c.cellStateRecorded);
        transferBareAmmoCells(archive, c.bareAmmoCells);
        archive.transferUInt32(c.nextActorGeneration);
        archive.transferU64(c.nextCellStamp);
        archive.transferU64(c.nextProjectileId);
    }
    if (archive.since(33)) {
        transferPendingAmmoMovement(archive, c.actors);
    }
    if (archive.since(34)) {
        transferOptional(archive, c.activeSet, transferActiveSet);
        transferOptional(archive, c.playerTurn, transferPlayerTurn);
        transferPosition(archive, c.lastPlayerPosition);
        transferNativeRandom(archive, c.nativeRandom[2]);
        transferOptional(archive, c.actorPool, transferActorPool);
    }
    if (archive.since(39)) {
        archive.transferDouble(c.fastKillWindowMs);
        archive.transferU64(c.fastKillCount);
        transferOptional(archive, c.enemiesRemaining, [](SaveArchive& a, int64_t& v) { a.transferInt64Bits(v); });
    }
    if (archive.reading) {
        c.heldItemsRecorded = archive.since(12);
        c.timedProtectionRecorded = archive.since(15);
        c.baseOnlyRecorded = archive.since(41);
    }
    if (static_cast<uint32_t>(c.difficultyLevel) > 3) {
        SaveArchive::fail("Invalid saved difficulty");
    }
}

bool encodeWorldCheckpoint(const WorldCheckpoint& checkpoint, std::vector<uint8_t>& payload, std::string& error) {
    try {
        SaveArchive archive = SaveArchive::writer();
        // The caller's buffer is reused: a save repeated in a session grows it only once.
        archive.output = std::move(payload);
        archive.output.clear();
        // Writing only reads the checkpoint; the one transfer takes it by reference.
        transferWorldCheckpoint(archive, const_cast<WorldCheckpoint&>(checkpoint));
        payload = std::move(archive.output);
        error.clear();
        return true;
    } catch (const Failure& failure) {
        error = failure.what();
        return false;
    }
}

bool decodeWorldCheckpoint(std::span<const uint8_t> payload, uint32_t version, WorldCheckpoint& out,
                           std::string& error) {
    if (version < kOldestSaveFormatVersion || version > kSaveFormatVersion) {
        error = "Unsupported save version";
        return false;
    }
    try {
        SaveArchive archive = SaveArchive::reader(payload, version);
        auto fresh = std::make_unique<WorldCheckpoint>();
        transferWorldCheckpoint(archive, *fresh);
        if (archive.position != archive.inputSize) {
            error = "Trailing save data";
            return false;
        }
        out = std::move(*fresh);
        error.clear();
        return true;
    } catch (const Failure& failure) {
        error = failure.what();
        return false;
    }
}

} // namespace kavel
