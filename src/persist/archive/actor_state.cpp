// ActorState. Rows 1 to 36 are stored by every version.
//   #      encoding                                 member                                   since  when absent
//   1-9    nine bools                               alive, onlyForPlayer, visible,           1
//                                                   indestructible, hasBehaviour,
//                                                   behaviourFlag, aiTurnFlag, effectBody,
//                                                   isEnemy
//   10     int32                                    direction                                1
//   11     u64                                      gunFireCount                             1
//   12-15  four floats                              bodySize, speedMax, turnAccumulator,     1
//                                                   lifeTimeMs
//   16     six floats, two u64                      energy, energyMin, energyMax, shield,    1
//                                                   shieldMin, shieldMax; money, moneyEarned
//   17     float, float, u64                        addEnergy, addShield, addMoney           1
//   18     BehaviourConfig                          behaviour                                1
//   19     float, bool, bool, bool, int32           movementStep                             1
//   20     vector of WeaponSlot                     weapons                                  1
//   21     ammunition list (weapon_slot.cpp)        ammoStocks                               1
//   22     u64                                      currentWeapon                            1
//   23     set of int32                             heldClassIds                             1
//   24     vector of HeldClassEntry                 heldClasses                              1
//   25     double                                   ageMs                                    1
//   26     float                                    pickupDelayMs                            1
//   27     vector of (float, float)                 searchPath                               1
//   28     u64                                      searchPathCursor                         1
//   29     optional NavigationSearch                search                                   1
//   30     optional (float, float)                  searchGoal                               1
//   31     optional (float, float)                  wanderTarget                             1
//   32     float, float                             searchTimerMs, wanderTimerMs             1
//   33     optional (uint32, float, int32, uint32)  gate                                     1
//   34     uint32, float, int32, uint32             gateState                                1
//   35     u64                                      animationSerial                          1
//   36     bool                                     animationFinished                        1
//   37     optional float                           itemTimeoutMs                            9      absent
//   38     float                                    itemTimerMs                              5      -1
//   39     optional effect record                   explosion (present = exploding)          6      absent
//   40     optional float                           altitude (present = altitudeSet)         6      absent
//   41     optional three floats                    createTrail (x, y, step)                 7      absent
//   42     bool, u64                                recyclable, lifeSerial                   11     false, 0
//   43     vector of GeneratorEntry, optional u64,  generatorEntries, bornOf,                10     empty, absent, false
//          bool                                     generatorConfigured
//   44     vector of CreateEntry, bool              createEntries, createConfigured          13     empty, false
//   45     optional (uint32, float, int32, uint32)  lift, and when present liftState         14     absent, zero
//          + uint32, float, int32, uint32, bool
//   46     float, float, bool                       fxOnTimerMs, fxOffTimerMs, fxShown       15     0, 0, false
//   47     optional SpiderAnchor                    navAnchor                                26     absent
//   48     optional square bounds                   navBox                                   35     absent
//   49     owned SpiderAI                           spiderAI                                 24     none
//   50     bool                                     aiStepFlag                               23     false
//   (22)   four floats, version 22 only             none kept (below)
//   51     int32, bool                              driveCommand, moved                      21     0, false
//   52     float, float, bool, optional (float,     velocityX, velocityY, hasVelocity,       20     0, 0, false,
//          float), optional (float, float)          aiDriveStart, aiDriveGoal                       absent, absent
//   53     float, float, bool                       thrust, currentSpeed, thrustRead         17     0, 0, false
//   54     optional NativeSteeringState             steering (present = steeringReady)       28     absent
//   55     optional float                           shieldRegenStep (present = ...Set)       30     absent
//   56     bool, bool                               killPending, killed                      31     false, false
//   57     owned NativeEnemyAI                      enemyAI                                  31     none
//   58     bool, u64, bool                          hitFlash, poolHandle, isHeld             34     false, all ones, false
//   59     six uint32                               generation, ownerGeneration, missCount,  32     zero
//                                                   hitCount, killCount, shotsInFlight
//   60     owned BodyGraphicsState, bool, bool      bodyGraphics, bodyGraphicsDisabled,      37     none, true, false
//                                                   bodyGraphicsActive
//   61     u64 of bits, then the numbers it names   the step state (below)                   40     false but avoidOthers
//                                                                                                   (below), zero
// Row 61, the state an actor's last step leaves for the next one, mostly false or zero: bits 0 to 6
// are firedThisStep, avoidOthers, animMoved, animWalking, animFiring, bodyHidden and spawnFlag, and
// from version 41 bit 7 is baseOnly; bits 8 to 13 say that fadeLevel, fadeRemainderMs,
// spiderTurnTimerMs, playerThrust, playerThrustHoldMs and hitTimerMs follow as floats, and bit 14
// that bounceRestartCounter follows as an int32, in that order; a number not named is zero. Any
// other bit, and a named number stored as zero (the writer leaves such a number out), fail with
// "Invalid actor step state".
// baseOnly is stored since version 41: an authored Only-base tank and a two-piece vehicle that lost
// its top before the save read alike in content. An older save leaves it to the restore, which
// derives it from content as those versions' restores did (WorldCheckpoint::baseOnlyRecorded).
// The world's pending-Ammo-movement list (knockedBack) is stored by the checkpoint.
// Before version 40 avoidOthers is taken from the AI state as the AI sets it: a spider's or an
// ordinary enemy's pursuit status, else the movement step's tracking.
// Version 22 stores four floats after row 50; when the first is above 0 the motion it describes
// was dropped: rows 53, the two floats of 52 and the int32 of 51 are cleared.

#include "persist/archive/record_shapes.h"

namespace kavel {

namespace {

void transferMovementStep(SaveArchive& archive, MovementStepState& step) {
    SaveDepth depth(archive);
    archive.transferFloat(step.scanTimer);
    archive.transferBool(step.tracking);
    archive.transferBool(step.pathInitialised);
    archive.transferBool(step.pathReverse);
    archive.transferInt32(step.pathIndex);
}

void transferGate(SaveArchive& archive, GateProperties& gate) {
    SaveDepth depth(archive);
    archive.transferUInt32(gate.flags);
    archive.transferFloat(gate.delay);
    archive.transferInt32(gate.id);
    archive.transferUInt32(gate.sequence);
}

void transferGateState(SaveArchive& archive, GateState& state) {
    SaveDepth depth(archive);
    archive.transferUInt32(state.flags);
    archive.transferFloat(state.timerMs);
    archive.transferInt32(state.keyId);
    archive.transferUInt32(state.sequence);
}

void transferLift(SaveArchive& archive, LiftProperties& lift) {
    SaveDepth depth(archive);
    archive.transferUInt32(lift.flags);
    archive.transferFloat(lift.delay);
    archive.transferInt32(lift.id);
    archive.transferUInt32(lift.sequence);
}

void transferLiftState(SaveArchive& archive, LiftState& state) {
    SaveDepth depth(archive);
    archive.transferUInt32(state.flags);
    archive.transferFloat(state.timerMs);
    archive.transferInt32(state.keyId);
    archive.transferUInt32(state.sequence);
    archive.transferBool(state.passable);
}

void transferCreateTrail(SaveArchive& archive, CreateTrail& trail) {
    SaveDepth depth(archive);
    archive.transferFloat(trail.x);
    archive.transferFloat(trail.y);
    archive.transferFloat(trail.step);
}

void transferVitals(SaveArchive& archive, ActorState& actor) {
    SaveDepth depth(archive);
    archive.transferFloat(actor.energy);
    archive.transferFloat(actor.energyMin);
    archive.transferFloat(actor.energyMax);
    archive.transferFloat(actor.shield);
    archive.transferFloat(actor.shieldMin);
    archive.transferFloat(actor.shieldMax);
    archive.transferInt64Bits(actor.money);
    archive.transferInt64Bits(actor.moneyEarned);
}

void transferExplosion(SaveArchive& archive, ActorState& actor) {
    std::optional<ExplosionState> stored;
    if (actor.explosion.exploding) {
        stored = actor.explosion;
    }
    ExplosionState fresh;
    fresh.damageDelayMs = 500.0f;
    fresh.cursor.flags = kCursorFinished;
    transferOptionalFrom(archive, stored, fresh, transferExplosionState);
    if (archive.reading) {
        actor.explosion = stored.value_or(ExplosionState{});
        actor.explosion.exploding = stored.has_value();
    }
}

void transferLiftRow(SaveArchive& archive, ActorState& actor) {
    SaveDepth depth(archive);
    bool present = actor.lift.has_value();
    archive.transferBool(present);
    if (archive.reading) {
        actor.lift.reset();
        actor.liftState = LiftState{};
        if (!present) {
            return;
        }
        actor.lift.emplace();
    } else if (!present) {
        return;
    }
    transferLift(archive, *actor.lift);
    transferLiftState(archive, actor.liftState);
}

void transferSteeringRow(SaveArchive& archive, ActorState& actor) {
    std::optional<NativeSteeringState> stored;
    if (actor.steeringReady) {
        stored = actor.steering;
    }
    transferOptional(archive, stored, transferSteeringState);
    if (archive.reading) {
        actor.steeringReady = stored.has_value();
        actor.steering = stored.value_or(NativeSteeringState{});
    }
}

constexpr uint64_t kStepNumbersShift = 8;
constexpr uint64_t kStepCounterBit = uint64_t{1} << 14;
constexpr uint64_t kStepBaseOnlyBit = uint64_t{1} << 7;
constexpr uint64_t kStepBits = (uint64_t{1} << 15) - 1 - kStepBaseOnlyBit;

void transferStepState(SaveArchive& archive, ActorState& actor) {
    SaveDepth depth(archive);
    bool* const flags[] = {&actor.firedThisStep, &actor.avoidOthers, &actor.animMoved, &actor.animWalking,
                           &actor.animFiring,    &actor.bodyHidden,  &actor.spawnFlag, &actor.baseOnly};
    const size_t flagCount = archive.since(41) ? std::size(flags) : std::size(flags) - 1;
    float* const numbers[] = {&actor.fadeLevel,    &actor.fadeRemainderMs,    &actor.spiderTurnTimerMs,
                              &actor.playerThrust, &actor.playerThrustHoldMs, &actor.hitTimerMs};
    uint64_t bits = 0;
    if (!archive.reading) {
        for (size_t i = 0; i < flagCount; ++i) {
            bits |= *flags[i] ? uint64_t{1} << i : 0;
        }
        for (size_t i = 0; i < std::size(numbers); ++i) {
            bits |= std::bit_cast<uint32_t>(*numbers[i]) != 0 ? uint64_t{1} << (kStepNumbersShift + i) : 0;
        }
        bits |= actor.bounceRestartCounter != 0 ? kStepCounterBit : 0;
    }
    archive.transferU64(bits);
    const uint64_t known = archive.since(41) ? kStepBits | kStepBaseOnlyBit : kStepBits;
    if ((bits & ~known) != 0) {
        SaveArchive::fail("Invalid actor step state");
    }
    if (archive.reading) {
        for (size_t i = 0; i < flagCount; ++i) {
            *flags[i] = (bits & (uint64_t{1} << i)) != 0;
        }
        for (float* number : numbers) {
            *number = 0.0f;
        }
        actor.bounceRestartCounter = 0;
    }
    // A number is named exactly when it is not zero, so that each step state has one stored form.
    for (size_t i = 0; i < std::size(numbers); ++i) {
        if ((bits & (uint64_t{1} << (kStepNumbersShift + i))) != 0) {
            archive.transferFloat(*numbers[i]);
            if (std::bit_cast<uint32_t>(*numbers[i]) == 0) {
                SaveArchive::fail("Invalid actor step state");
            }
        }
    }
    if ((bits & kStepCounterBit) != 0) {
        archive.transferInt32(actor.bounceRestartCounter);
        if (actor.bounceRestartCounter == 0) {
            SaveArchive::fail("Invalid actor step state");
        }
    }
}

// The pursuit flag as the actor's AI last set it, from the state that AI keeps.
bool pursuitFromAIState(const ActorState& actor) {
    if (actor.spiderAI) {
        return (actor.spiderAI->status & 3) == 1;
    }
    if (actor.enemyAI) {
        return (actor.enemyAI->status & 3) == 1;
    }
    return actor.movementStep.tracking;
}

void transferIdentity(SaveArchive& archive, ActorState& actor) {
    SaveDepth depth(archive);
    archive.transferUInt32(actor.generation);
    archive.transferUInt32(actor.ownerGeneration);
    archive.transferUInt32(actor.missCount);
    archive.transferUInt32(actor.hitCount);
    archive.transferUInt32(actor.killCount);
    archive.transferUInt32Bits(actor.shotsInFlight);
}

} // namespace

void transferActorState(SaveArchive& archive, ActorState& actor) {
    SaveDepth depth(archive);
    archive.transferBool(actor.alive);
    archive.transferBool(actor.onlyForPlayer);
    archive.transferBool(actor.visible);
    archive.transferBool(actor.indestructible);
    archive.transferBool(actor.hasBehaviour);
    archive.transferBool(actor.behaviourFlag);
    archive.transferBool(actor.aiTurnFlag);
    archive.transferBool(actor.effectBody);
    archive.transferBool(actor.isEnemy);
    archive.transferInt32(actor.direction);
    archive.transferU64(actor.gunFireCount);
    archive.transferFloat(actor.bodySize);
    archive.transferFloat(actor.speedMax);
    archive.transferFloat(actor.turnAccumulator);
    archive.transferFloat(actor.lifeTimeMs);
    transferVitals(archive, actor);
    archive.transferFloat(actor.addEnergy);
    archive.transferFloat(actor.addShield);
    archive.transferInt64Bits(actor.addMoney);
    transferBehaviourConfig(archive, actor.behaviour);
    transferMovementStep(archive, actor.movementStep);
    transferVector(archive, actor.weapons, transferWeaponSlot);
    transferAmmoStocks(archive, actor.ammoStocks);
    archive.transferU64(actor.currentWeapon);
    transferSet(archive, actor.heldClassIds, [](SaveArchive& a, int32_t& id) { a.transferInt32(id); });
    transferVector(archive, actor.heldClasses, transferHeldClassEntry);
    archive.transferDouble(actor.ageMs);
    archive.transferFloat(actor.pickupDelayMs);
    transferPositions(archive, actor.searchPath);
    archive.transferU64(actor.searchPathCursor);
    transferOptionalNavigationSearch(archive, actor.search);
    transferOptionalPosition(archive, actor.searchGoal);
    transferOptionalPosition(archive, actor.wanderTarget);
    archive.transferFloat(actor.searchTimerMs);
    archive.transferFloat(actor.wanderTimerMs);
    transferOptional(archive, actor.gate, transferGate);
    transferGateState(archive, actor.gateState);
    archive.transferU64(actor.animationSerial);
    archive.transferBool(actor.animationFinished);

    if (archive.since(9)) {
        transferOptionalFloat(archive, actor.itemTimeoutMs);
    }
    if (archive.since(5)) {
        archive.transferFloat(actor.itemTimerMs);
    } else if (archive.reading) {
        actor.itemTimerMs = -1.0f;
    }
    if (archive.since(6)) {
        transferExplosion(archive, actor);
        transferFlaggedFloat(archive, actor.altitude, actor.altitudeSet);
    }
    if (archive.since(7)) {
        transferOptional(archive, actor.createTrail, transferCreateTrail);
    }
    if (archive.since(11)) {
        archive.transferBool(actor.recyclable);
        archive.transferU64(actor.lifeSerial);
    }
    if (archive.since(10)) {
        transferVector(archive, actor.generatorEntries, transferGeneratorEntry);
        transferOptionalU64(archive, actor.bornOf);
        archive.transferBool(actor.generatorConfigured);
    }
    if (archive.since(13)) {
        transferVector(archive, actor.createEntries, transferCreateEntry);
        archive.transferBool(actor.createConfigured);
    }
    if (archive.since(14)) {
        transferLiftRow(archive, actor);
    }
    if (archive.since(15)) {
        archive.transferFloat(actor.fxOnTimerMs);
        archive.transferFloat(actor.fxOffTimerMs);
        archive.transferBool(actor.fxShown);
    }
    if (archive.since(26)) {
        transferOptional(archive, actor.navAnchor, transferNavAnchor);
    }
    if (archive.since(35)) {
        transferOptional(archive, actor.navBox, transferSquareBounds);
    }
    if (archive.since(24)) {
        transferOwned(archive, actor.spiderAI, transferSpiderAI);
    }
    if (archive.since(23)) {
        archive.transferBool(actor.aiStepFlag);
    }
    bool motionDropped = false;
    if (archive.version == 22) {
        float legacy[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (float& value : legacy) {
            archive.transferFloat(value);
        }
        motionDropped = legacy[0] > 0.0f;
    }
    if (archive.since(21)) {
        archive.transferInt32(actor.driveCommand);
        archive.transferBool(actor.moved);
    }
    if (archive.since(20)) {
        archive.transferFloat(actor.velocityX);
        archive.transferFloat(actor.velocityY);
        archive.transferBool(actor.hasVelocity);
        transferOptionalPosition(archive, actor.aiDriveStart);
        transferOptionalPosition(archive, actor.aiDriveGoal);
    }
    if (archive.since(17)) {
        archive.transferFloat(actor.thrust);
        archive.transferFloat(actor.currentSpeed);
        archive.transferBool(actor.thrustRead);
    }
    if (motionDropped && archive.reading) {
        actor.thrust = 0.0f;
        actor.currentSpeed = 0.0f;
        actor.thrustRead = false;
        actor.velocityX = 0.0f;
        actor.velocityY = 0.0f;
        actor.driveCommand = 0;
    }
    if (archive.since(28)) {
        transferSteeringRow(archive, actor);
    }
    if (archive.since(30)) {
        transferFlaggedFloat(archive, actor.shieldRegenStep, actor.shieldRegenStepSet);
    }
    if (archive.since(31)) {
        archive.transferBool(actor.killPending);
        archive.transferBool(actor.killed);
        transferOwned(archive, actor.enemyAI, transferNativeEnemyAI);
    }
    if (archive.since(34)) {
        archive.transferBool(actor.hitFlash);
        archive.transferU64(actor.poolHandle);
        archive.transferBool(actor.isHeld);
    }
    if (archive.since(32)) {
        transferIdentity(archive, actor);
    }
    if (archive.since(37)) {
        transferOwned(archive, actor.bodyGraphics, transferBodyGraphicsState);
        archive.transferBool(actor.bodyGraphicsDisabled);
        archive.transferBool(actor.bodyGraphicsActive);
    } else if (archive.reading) {
        // An actor saved before body graphics were kept gets none.
        actor.bodyGraphicsDisabled = true;
    }
    if (archive.since(40)) {
        transferStepState(archive, actor);
    } else if (archive.reading) {
        actor.avoidOthers = pursuitFromAIState(actor);
    }
}

} // namespace kavel
