// Files of older versions: what each version lacked takes its stated value, and the old layouts
// are converted. The old shapes are written with the archive's own primitives.

#include "archive_fixture.h"

#include "persist/checkpoint/checkpoint_fixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <tuple>

namespace kavel::archive_test {
namespace {

// Writes records in the layouts of older save versions, either by hand or through the transfer
// functions told to write at that version, and reads them back at the same version. Where a row is
// missing from a layout, the record written usually holds a value unlike the expected default, so
// that a default can be told from a stored value. The tests on EveryVersion share one captured
// world that the suite builds once; those that change it work on a copy. An empty string from
// readAt or decodeError means the read succeeded.
TEST(LegacyVersions, VersionOneMotionIsConvertedToGridVelocities) {
    // a and b are the two floats that follow the turn timer in the version 1 layout; vx, vy and
    // speed are what the reader must make of them.
    struct Case {
        float a;
        float b;
        float vx;
        float vy;
        float speed;
    };
    // The two inputs act along different diagonals of the grid: b = 100 gives equal velocities of
    // about 1.565, while a = 100 gives half that with y negated. The speed is the length of the
    // velocity, so 1.5652 times the square root of 2 is 2.2136, and 0.7826 gives 1.1068.
    for (const Case& c : {Case{0.0f, 100.0f, 1.5652476f, 1.5652476f, 2.2136f}, Case{100.0f, 0.0f, 0.7826f, -0.7826f, 1.1068f}}) {
        SaveArchive archive = openVersionedWriter(1);
        int32_t direction = 7;
        float turnTimer = 0.25f;
        float a = c.a;
        float b = c.b;
        // The order of these four calls is the layout itself: the archive holds no field names, so
        // swapping two of them would feed the reader the wrong numbers.
        archive.transferInt32(direction);
        archive.transferFloat(turnTimer);
        archive.transferFloat(a);
        archive.transferFloat(b);
        VehicleMotion motion;
        // A stale thrust that the read has to clear, as the version 1 row holds none; the last
        // check of the loop would fail if the reader left the field alone.
        motion.thrust = 3.0f;
        ASSERT_EQ(readAt(1, archive.output, motion, transferVehicleMotion), "");
        EXPECT_EQ(motion.direction, 7);
        EXPECT_EQ(motion.turnTimer, 0.25f);
        EXPECT_NEAR(motion.velocityX, c.vx, 1e-4f);
        EXPECT_NEAR(motion.velocityY, c.vy, 1e-4f);
        EXPECT_NEAR(motion.speed, c.speed, 1e-4f);
        EXPECT_EQ(motion.thrust, 0.0f);
    }
}

// A capture of a level in play, with AI routes, missiles and held state, written at every version
// and read back at the same version.
class EveryVersion : public ::testing::Test {
protected:
    // Runs once for the whole suite. A failed ASSERT here only returns from this function and
    // leaves the capture null, which is why the tests on this fixture check the pointer before
    // they use it.
    static void SetUpTestSuite() {
        ResourceStore store;
        ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string()));
        std::string error;
        replay::ReplayRun run = checkpoint_test::huntRun(store, "UNDERGROUND/T1U1.3DG", "Tank", 300, error);
        ASSERT_TRUE(error.empty()) << error;
        // Plays the whole script, one step for each entry, so that the capture is of a level that
        // has been running rather than of one just loaded.
        for (size_t t = 0; t < run.script.size(); ++t) {
            run.step();
        }
        // The run and its store are locals that end with this function, so the capture is moved to
        // the heap and belongs to the suite until TearDownTestSuite deletes it.
        capture = new WorldCheckpoint(run.world().captureCheckpoint());
    }
    static void TearDownTestSuite() {
        delete capture;
        capture = nullptr;
    }
    static WorldCheckpoint* capture;
};

WorldCheckpoint* EveryVersion::capture = nullptr;

// Reading at an old version fills the absent rows with defaults, and writing at that version
// leaves them out again, so the second write must match the first byte for byte. A default that
// leaked into a stored row, or a conversion that did not reverse exactly, would show here.
TEST_F(EveryVersion, EachVersionReadsWhatItWroteAndWritesItAgain) {
    ASSERT_NE(capture, nullptr);
    for (uint32_t version = 1; version <= kSaveFormatVersion; ++version) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = writeAt(version, *capture, transferWorldCheckpoint);
        WorldCheckpoint back;
        ASSERT_EQ(decodeError(bytes, version, back), "");
        EXPECT_EQ(writeAt(version, back, transferWorldCheckpoint), bytes);
        // Each number is the first version that stores the row: at 11 the held items count as not
        // recorded, at 12 as recorded. The flag is needed because an empty list alone could not
        // tell the two apart.
        EXPECT_EQ(back.heldItemsRecorded, version >= 12);
        EXPECT_EQ(back.timedProtectionRecorded, version >= 15);
        EXPECT_EQ(back.baseOnlyRecorded, version >= 41);
        EXPECT_EQ(back.navGraph.has_value(), version >= 24);
        EXPECT_EQ(back.actorPool.has_value(), version >= 34);
        EXPECT_EQ(back.actors.size(), capture->actors.size());
    }
}

TEST_F(EveryVersion, VersionTwoTakesTheWorldDefaults) {
    ASSERT_NE(capture, nullptr);
    WorldCheckpoint c = *capture;
    // Differs from the default of 1, so the check below can tell a default from a value that was
    // stored after all.
    c.difficultyLevel = 3;
    WorldCheckpoint back;
    ASSERT_EQ(decodeError(writeAt(2, c, transferWorldCheckpoint), 2, back), "");
    EXPECT_EQ(back.difficultyLevel, 1);
    EXPECT_TRUE(back.heldItems.empty());
    EXPECT_FALSE(back.heldItemsRecorded);
    EXPECT_FALSE(back.navGraph);
    EXPECT_FALSE(back.cellGrid);
    EXPECT_FALSE(back.speedMode);
    EXPECT_FALSE(back.activeSet);
    EXPECT_FALSE(back.playerTurn);
    // The generators of an old file start from this fixed pair of words, not from zero. The
    // counter is compared as unsigned because the top bit of the pattern is set.
    for (const NativeRandomState& random : back.nativeRandom) {
        EXPECT_EQ(random.value, 0xFEABCEFEu);
        EXPECT_EQ(static_cast<uint32_t>(random.counter), 0xABCDEFDAu);
    }
    EXPECT_FALSE(back.cellStateRecorded);
    // These three counters resume at 1 rather than 0.
    EXPECT_EQ(back.nextActorGeneration, 1u);
    EXPECT_EQ(back.nextCellStamp, 1u);
    EXPECT_EQ(back.nextProjectileId, 1u);
    EXPECT_EQ(back.bodyGraphicsStepMs, 0u);
    // The one check in this test of a value that comes from the file instead of a default.
    EXPECT_EQ(back.playerMotion.velocityX, c.playerMotion.velocityX);
    for (const ActorState& actor : back.actors) {
        EXPECT_FALSE(actor.knockedBack);
        EXPECT_FALSE(actor.enemyAI);
        EXPECT_TRUE(actor.bodyGraphicsDisabled);
    }
}

// Version 40 stores what an actor's step leaves for the next one and whether a shot's blink has
// started. An older file takes the pursuit flag from the AI state as the AI sets it, leaves the rest
// zero, and takes a shot's blink as started once the shot has aged.
TEST_F(EveryVersion, VersionFortyKeepsTheStepState) {
    ASSERT_NE(capture, nullptr);
    WorldCheckpoint c = *capture;
    // Without a pursuing actor in the capture, the flag derived for version 39 below would be
    // compared only where it is false.
    ASSERT_TRUE(std::any_of(c.actors.begin(), c.actors.end(), [](const ActorState& a) { return a.avoidOthers; }));
    // A reference into the copy, so these edits are part of what both versions write. The actors
    // must not be resized while it is in use.
    ActorState& me = c.actors[c.playerIndex];
    me.firedThisStep = true;
    me.animWalking = true;
    me.bodyHidden = true;
    me.spawnFlag = true;
    me.fadeLevel = 12.0f;
    me.fadeRemainderMs = 3.5f;
    me.spiderTurnTimerMs = 7.0f;
    me.playerThrust = -4.5f;
    me.playerThrustHoldMs = 1000.0f;
    me.hitTimerMs = 250.0f;
    me.bounceRestartCounter = 3;
    // Gathers the step state into one tuple, so a single comparison covers every field of it and a
    // new field has to be added in one place only.
    const auto stepState = [](const ActorState& a) {
        return std::tuple(a.firedThisStep, a.avoidOthers, a.animMoved, a.animWalking, a.animFiring, a.bodyHidden,
                          a.spawnFlag, a.fadeLevel, a.fadeRemainderMs, a.spiderTurnTimerMs, a.playerThrust,
                          a.playerThrustHoldMs, a.hitTimerMs, a.bounceRestartCounter);
    };
    WorldCheckpoint v40;
    ASSERT_EQ(decodeError(writeAt(40, c, transferWorldCheckpoint), 40, v40), "");
    WorldCheckpoint v39;
    ASSERT_EQ(decodeError(writeAt(39, c, transferWorldCheckpoint), 39, v39), "");
    for (size_t i = 0; i < c.actors.size(); ++i) {
        const ActorState& a = c.actors[i];
        EXPECT_EQ(stepState(v40.actors[i]), stepState(a)) << "actor " << i;
        // The spider AI is asked first, then the enemy AI; -1 stands for an actor with neither.
        const int32_t status = a.spiderAI ? a.spiderAI->status : a.enemyAI ? a.enemyAI->status : -1;
        ActorState older;
        // The low two bits of the status decide: 5 & 3 is 1 and means pursuit, 6 & 3 is 2 and does
        // not. An actor without an AI falls back on its tracking flag. The other fields of this
        // expected state keep their defaults.
        older.avoidOthers = status >= 0 ? (status & 3) == 1 : a.movementStep.tracking;
        EXPECT_EQ(stepState(v39.actors[i]), stepState(older)) << "actor " << i;
    }
    for (size_t i = 0; i < c.projectiles.size(); ++i) {
        EXPECT_EQ(v40.projectiles[i].blinkReady, c.projectiles[i].blinkReady);
        EXPECT_EQ(v40.projectiles[i].keepBoxCached, c.projectiles[i].keepBoxCached);
        // A shot captured at age 0 reads back as not yet blinking, and one of any greater age as
        // started.
        EXPECT_EQ(v39.projectiles[i].blinkReady, c.projectiles[i].ageMs > 0.0f);
        EXPECT_FALSE(v39.projectiles[i].keepBoxCached);
    }

    // A bit the row does not define is refused: found as the one byte two writes differ in.
    ActorState plain = c.actors[c.playerIndex];
    // From here on, plain differs from me in this one flag, so the first byte in which their two
    // writes differ is the byte that packs the flags.
    plain.spawnFlag = false;
    const std::vector<uint8_t> with = writeAt(40, me, transferActorState);
    std::vector<uint8_t> odd = writeAt(40, plain, transferActorState);
    // std::mismatch reads as far into the second range as the first one goes, so equal lengths are
    // needed before it is called.
    ASSERT_EQ(odd.size(), with.size());
    const auto at = std::mismatch(odd.begin(), odd.end(), with.begin()).first;
    ASSERT_NE(at, odd.end());
    *at |= 0x80;
    ActorState back;
    // The top bit was set in the flags byte just above, and version 40 gives that bit no meaning.
    EXPECT_EQ(readAt(40, odd, back, transferActorState), "Invalid actor step state");
    // From version 41 that bit is the base flag.
    EXPECT_EQ(readAt(41, odd, back, transferActorState), "");
    EXPECT_TRUE(back.baseOnly);
    EXPECT_EQ(writeAt(41, back, transferActorState), odd);

    // A number the row names but stores as zero: the writer never names a zero.
    for (const uint32_t version : {40u, 41u}) {
        // The same search by difference: 3 and 4 are both stored, so the two writes have equal
        // lengths and part at the low byte of the counter. That byte must read 3 before it is
        // overwritten with 0.
        ActorState counted = plain;
        counted.bounceRestartCounter = 3;
        std::vector<uint8_t> bytes = writeAt(version, counted, transferActorState);
        counted.bounceRestartCounter = 4;
        const std::vector<uint8_t> other = writeAt(version, counted, transferActorState);
        ASSERT_EQ(bytes.size(), other.size());
        const auto number = std::mismatch(bytes.begin(), bytes.end(), other.begin()).first;
        ASSERT_NE(number, bytes.end());
        ASSERT_EQ(*number, 3);
        *number = 0;
        EXPECT_EQ(readAt(version, bytes, back, transferActorState), "Invalid actor step state") << version;
    }
}

// Version 39 stores the fast-kill window and the count of enemies still to kill, at or below 0 once
// the last-enemy bonus was paid. An older file leaves them out: its restore starts with no window
// and the bonus still to pay.
TEST_F(EveryVersion, VersionThirtyNineKeepsTheCombatBonusState) {
    ASSERT_NE(capture, nullptr);
    WorldCheckpoint c = *capture;
    c.fastKillWindowMs = 312.5;
    c.fastKillCount = 3;
    // Below zero on purpose: a count at or under 0 records that the bonus was paid, so the sign
    // has to survive the trip.
    c.enemiesRemaining = -72;
    WorldCheckpoint v39;
    ASSERT_EQ(decodeError(writeAt(39, c, transferWorldCheckpoint), 39, v39), "");
    EXPECT_EQ(v39.fastKillWindowMs, 312.5);
    EXPECT_EQ(v39.fastKillCount, 3u);
    EXPECT_EQ(v39.enemiesRemaining, std::optional<int64_t>(-72));
    WorldCheckpoint v38;
    ASSERT_EQ(decodeError(writeAt(38, c, transferWorldCheckpoint), 38, v38), "");
    EXPECT_EQ(v38.fastKillWindowMs, 0.0);
    EXPECT_EQ(v38.fastKillCount, 0u);
    // Absent, not 0, since a 0 would tell the restore that the bonus had already been paid.
    EXPECT_FALSE(v38.enemiesRemaining.has_value());

    ResourceStore store;
    ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string()));
    replay::LoadedLevel level;
    std::string error;
    ASSERT_TRUE(replay::loadLevel(store, "UNDERGROUND/T1U1.3DG", level, error)) << error;
    // The restore turns the stored count into a flag: -72 in version 39 gives a paid bonus, and
    // the missing count in version 38 gives one still to pay.
    for (const auto& [version, stored, paid, window] :
         {std::tuple{39u, &v39, true, 312.5}, std::tuple{38u, &v38, false, 0.0}}) {
        SCOPED_TRACE(version);
        // Each version restores into a level of its own, so the state set by the first restore
        // cannot pass for the result of the second.
        replay::LoadedLevel fresh(level);
        ASSERT_TRUE(fresh.world->restoreCheckpoint(*stored, error)) << error;
        EXPECT_EQ(fresh.world->lastEnemyBonusPaid, paid);
        EXPECT_EQ(fresh.world->fastKillWindowMs, window);
    }
}

// One actor is written at versions on either side of the rows' introduction. Its fields hold the
// opposite of what a missing row yields, so each check shows whether the row was stored.
TEST(LegacyVersions, ActorRowsAddedLaterTakeTheirValuesWhenAbsent) {
    ActorState actor;
    actor.itemTimerMs = 250.0f;
    actor.poolHandle = 4;
    actor.hitFlash = true;
    actor.bodyGraphics.emplace();
    actor.bodyGraphicsDisabled = false;
    actor.bodyGraphicsActive = true;
    actor.generation = 9;

    ActorState v4;
    ASSERT_EQ(readAt(4, writeAt(4, actor, transferActorState), v4, transferActorState), "");
    // The absent timer reads as -1, not as 0.
    EXPECT_EQ(v4.itemTimerMs, -1.0f);

    ActorState v33;
    ASSERT_EQ(readAt(33, writeAt(33, actor, transferActorState), v33, transferActorState), "");
    EXPECT_EQ(v33.poolHandle, kNoIndex);
    EXPECT_FALSE(v33.hitFlash);
    // The generation is already stored at 33, although the pool handle beside it is not.
    EXPECT_EQ(v33.generation, 9u);

    // Version 36 is the last without body graphics and 37 the first with them. Without the row,
    // the graphics are absent, disabled and inactive together.
    ActorState v36;
    ASSERT_EQ(readAt(36, writeAt(36, actor, transferActorState), v36, transferActorState), "");
    EXPECT_FALSE(v36.bodyGraphics);
    EXPECT_TRUE(v36.bodyGraphicsDisabled);
    EXPECT_FALSE(v36.bodyGraphicsActive);
    EXPECT_EQ(v36.itemTimerMs, 250.0f);

    ActorState v37;
    ASSERT_EQ(readAt(37, writeAt(37, actor, transferActorState), v37, transferActorState), "");
    EXPECT_TRUE(v37.bodyGraphics);
    EXPECT_FALSE(v37.bodyGraphicsDisabled);
}

TEST(LegacyVersions, VersionSevenAmmunitionMapBecomesAnOrderedList) {
    SaveArchive archive = openVersionedWriter(7);
    archive.transferUInt(2, 8);
    // B is written before A to show that the reader sorts by name instead of keeping the order of
    // the file.
    for (const auto& [name, count, max] : {std::tuple{"B", 5u, 50u}, std::tuple{"A", 0xFFFFFFFFu, 9u}}) {
        std::string n = name;
        uint32_t c = count;
        uint32_t m = max;
        archive.transferString(n);
        archive.transferUInt32(c);
        archive.transferUInt32(m);
    }
    // The list starts with an entry of its own, which the read must replace rather than add to.
    std::vector<AmmoStock> stocks{AmmoStock{"old", 1, 1}};
    ASSERT_EQ(readAt(7, archive.output, stocks, transferAmmoStocks), "");
    ASSERT_EQ(stocks.size(), 2u);
    EXPECT_EQ(stocks[0].name, "A");
    EXPECT_EQ(stocks[0].count, -1); // the 32-bit pattern of a signed word
    EXPECT_EQ(stocks[1].name, "B");
    EXPECT_EQ(stocks[1].count, 5);
    EXPECT_EQ(stocks[1].max, 50);
}

TEST(LegacyVersions, VersionEightHeldEntryHasNoCarriedItem) {
    HeldClassEntry entry;
    entry.id = 12;
    entry.codeString = "ab";
    entry.source.emplace();
    entry.source->levelPath = "CAVE/T1C1.3DG";
    HeldClassEntry back;
    // The same entry is written at 8 and then at 9, into the same target: the carried source is
    // left out of the first and comes back with the second.
    ASSERT_EQ(readAt(8, writeAt(8, entry, transferHeldClassEntry), back, transferHeldClassEntry), "");
    EXPECT_EQ(back.id, 12);
    EXPECT_EQ(back.codeString, "ab");
    EXPECT_FALSE(back.source);
    ASSERT_EQ(readAt(9, writeAt(9, entry, transferHeldClassEntry), back, transferHeldClassEntry), "");
    ASSERT_TRUE(back.source);
    EXPECT_EQ(back.source->levelPath, "CAVE/T1C1.3DG");
}

TEST(LegacyVersions, VersionTwentyTwoDropsTheMotionItsFirstLegacyFloatMarks) {
    ActorState actor;
    actor.driveCommand = 200;
    actor.moved = true;
    actor.velocityX = 1.5f;
    actor.velocityY = -2.0f;
    actor.hasVelocity = true;
    actor.thrust = 4.0f;
    actor.currentSpeed = 3.0f;
    actor.thrustRead = true;
    // After the four legacy floats come rows 51 to 53: int32 and bool (9 bytes), two floats, a
    // bool and two absent points (19 bytes), two floats and a bool (17 bytes).
    constexpr size_t kTail = 9 + 19 + 17;
    // A first float above 0 makes the reader drop the motion that follows; the pass with 0 shows
    // that the same bytes otherwise keep it.
    for (const float first : {1.0f, 0.0f}) {
        SCOPED_TRACE(first);
        std::vector<uint8_t> bytes = writeAt(22, actor, transferActorState);
        // Counted back from the end: 45 bytes of tail and four floats of 8 bytes each put the
        // first legacy float 77 bytes before the end. A row added after these at version 22 would
        // shift the offset.
        const size_t at = bytes.size() - kTail - 4 * 8;
        const uint32_t bits = std::bit_cast<uint32_t>(first);
        // Only the low four bytes of the 8-byte slot carry the float, lowest byte first: 1.0f is
        // 0x3F800000 and goes in as 00 00 80 3F.
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
        }
        ActorState back;
        ASSERT_EQ(readAt(22, bytes, back, transferActorState), "");
        const bool dropped = first > 0.0f;
        EXPECT_EQ(back.driveCommand, dropped ? 0 : 200);
        // The moved flag and hasVelocity survive even when the velocities themselves are zeroed.
        EXPECT_TRUE(back.moved);
        EXPECT_EQ(back.velocityX, dropped ? 0.0f : 1.5f);
        EXPECT_EQ(back.velocityY, dropped ? 0.0f : -2.0f);
        EXPECT_TRUE(back.hasVelocity);
        EXPECT_EQ(back.thrust, dropped ? 0.0f : 4.0f);
        EXPECT_EQ(back.currentSpeed, dropped ? 0.0f : 3.0f);
        EXPECT_EQ(back.thrustRead, !dropped);
    }
}

TEST(LegacyVersions, ProjectilesOfVersions23And33) {
    Projectile p;
    p.navObstacleId = 5;
    p.guidance.emplace();
    p.poolHandle = 7;
    p.generation = 3;
    p.id = 11;
    p.navAnchor.emplace();
    p.navAnchor->point.object = 2;
    p.energy = 8.0f;
    p.wasHit = true;

    // Version 23 holds none of the rows set above that are checked here, so each takes its empty
    // value.
    Projectile v23;
    ASSERT_EQ(readAt(23, writeAt(23, p, transferProjectile), v23, transferProjectile), "");
    EXPECT_EQ(v23.navObstacleId, kNoIndex);
    EXPECT_FALSE(v23.guidance);
    EXPECT_EQ(v23.poolHandle, kNoIndex);
    EXPECT_EQ(v23.generation, 0u);
    EXPECT_EQ(v23.id, 0u);
    EXPECT_FALSE(v23.navAnchor);

    // By version 33 the anchor, the energy and the id are stored, while the hit flag is still
    // missing.
    Projectile v33;
    ASSERT_EQ(readAt(33, writeAt(33, p, transferProjectile), v33, transferProjectile), "");
    ASSERT_TRUE(v33.navAnchor);
    EXPECT_EQ(v33.navAnchor->point.object, 2u);
    EXPECT_EQ(v33.energy, 8.0f);
    EXPECT_FALSE(v33.wasHit);
    EXPECT_EQ(v33.id, 11u);
}

// Version 31 lists without stamps: every list is stamped from its tail to its head.
TEST(LegacyVersions, VersionThirtyOneCellListsGetStamps) {
    ActorCellGrid grid;
    grid.width = 1;
    grid.height = 2;
    // Cell 0 is empty and cell 1 holds the list 5, 3, 9, linked through nextInCell, with 5 as its
    // head.
    grid.cellHeads = {kNoIndex, 5};
    grid.nextInCell.assign(10, kNoIndex);
    grid.cellOf.assign(10, kNoIndex);
    grid.nextInCell[5] = 3;
    grid.nextInCell[3] = 9;
    for (uint64_t a : {5u, 3u, 9u}) {
        grid.cellOf[a] = 1;
    }
    ActorCellGrid back;
    ASSERT_EQ(readAt(31, writeAt(31, grid, transferActorCellGrid), back, transferActorCellGrid), "");
    // The tail gets the lowest stamp: 9 takes 1, 3 takes 2 and the head 5 takes 3, which leaves 4
    // as the next to give out. Actors in no list stay at 0.
    EXPECT_EQ(back.stampOf[9], 1u);
    EXPECT_EQ(back.stampOf[3], 2u);
    EXPECT_EQ(back.stampOf[5], 3u);
    EXPECT_EQ(back.stampOf[0], 0u);
    EXPECT_EQ(back.nextStamp, 4u);

    grid.cellHeads = {9, 5}; // 9 is also in the other cell's list
    EXPECT_EQ(readAt(31, writeAt(31, grid, transferActorCellGrid), back, transferActorCellGrid),
              "Invalid legacy actor cell list");
    // The lists cover actors 0 to 9, so a head of 12 has no link to follow and must be refused.
    grid.cellHeads = {12, kNoIndex}; // beyond the per-actor lists
    EXPECT_EQ(readAt(31, writeAt(31, grid, transferActorCellGrid), back, transferActorCellGrid),
              "Invalid legacy actor cell list");
}

TEST(LegacyVersions, VersionThirtyFiveAxisHasNoInsertionCursor) {
    NativeNavGraph graph;
    // Each obstacle puts two endpoints on the axis, which gives the count of 4 checked below.
    graph.insert(1, NativeNavObstacle{0.0f, 0.0f, 4.0f, 4.0f});
    graph.insert(2, NativeNavObstacle{2.0f, 1.0f, 6.0f, 3.0f});
    // The graph must really have a cursor, or the checks for version 36 would prove nothing.
    ASSERT_TRUE(graph.axisU.medianTracking);
    ASSERT_NE(graph.axisU.cursor, kNavNoEndpoint);
    for (const uint32_t version : {35u, 36u}) {
        NativeNavGraph back;
        ASSERT_EQ(readAt(version, writeAt(version, graph, transferNavGraph), back, transferNavGraph), "");
        EXPECT_EQ(back.axisU.medianTracking, version == 36);
        EXPECT_EQ(back.axisU.cursor != kNavNoEndpoint, version == 36);
        EXPECT_EQ(back.axisU.count, 4u);
        if (version == 36) {
            // Compared by the key of the endpoint it points at, as the file names the cursor by
            // key and not by its index.
            EXPECT_EQ(back.axisU.endpoints[back.axisU.cursor].key, graph.axisU.endpoints[graph.axisU.cursor].key);
            EXPECT_EQ(back.axisU.balance, graph.axisU.balance);
        } else {
            EXPECT_EQ(back.axisU.balance, 0);
        }
    }
}

} // namespace
} // namespace kavel::archive_test
