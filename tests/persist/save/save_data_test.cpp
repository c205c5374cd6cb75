/*
 * Tests what is done to a world checkpoint before it is stored, and how render channels pass
 * through the save archive. The first group builds worlds with a surprise in progress, waiting or
 * just over, runs prepareCheckpointForSave on them in place, and checks that the player's own
 * state comes back and the surprise is gone. checkpointNeedsPreparing is asked beforehand, since
 * it reports on the world as it then stands. The second group writes a snapshot with one archive
 * and reads the bytes back with another at the same version, then checks the exact byte count and
 * the refusal of flags that are not 0 or 1.
 */
#include "persist/save/save_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kavel {
namespace {

// One player (actor and object 0) and one other actor, during a running surprise of the type.
WorldCheckpoint duringSurprise(int32_t type) {
    // Actors and objects are sized alike because an actor and its object share an index. The
    // player index keeps its default, so tests that need another player must set it themselves.
    WorldCheckpoint w;
    w.actors.resize(2);
    w.objects.resize(2);
    w.actors[0].alive = true;
    w.surprise.type = type;
    w.surprise.started = true;
    w.surprise.remainingMs = 3000.0f;
    return w;
}

// The bonus is 10 and the result stops at zero: 25 gives 15, 10 gives 0, and 7.5 gives 0 rather
// than -2.5. The value stays marked as set even when it falls to zero.
TEST(PrepareForSave, AutoShieldTakesItsBonusBack) {
    for (const auto& [value, expected] : {std::pair{7.5f, 0.0f}, {25.0f, 15.0f}, {10.0f, 0.0f}}) {
        WorldCheckpoint w = duringSurprise(kSurpriseAutoShield);
        w.actors[0].shieldRegenStep = value;
        w.actors[0].shieldRegenStepSet = true;
        prepareCheckpointForSave(w);
        EXPECT_EQ(w.actors[0].shieldRegenStep, expected) << value;
        EXPECT_TRUE(w.actors[0].shieldRegenStepSet);
        EXPECT_FALSE(w.surprise.started);
    }
    // With no regeneration step set there is nothing to take the bonus from, and the preparation
    // must not turn the absent value into a set one.
    WorldCheckpoint unset = duringSurprise(kSurpriseAutoShield);
    prepareCheckpointForSave(unset);
    EXPECT_FALSE(unset.actors[0].shieldRegenStepSet);
}

TEST(PrepareForSave, AllWeaponsRestoresTheStocksOfItsStart) {
    WorldCheckpoint w = duringSurprise(kSurpriseAllWeapons);
    w.actors[0].ammoStocks = {AmmoStock{"Laser", 99, 99}, AmmoStock{"Rocket", 50, 50}, AmmoStock{"Mine", 30, 30}};
    // The saved list is in another order than the actor's stocks and names Rocket twice, so
    // matching by position would fail. By name, Laser goes from 99 back to 7 and Rocket from 50 to
    // 5, while Mine has no saved entry and keeps its 30.
    w.surprise.savedAmmo = {AmmoStock{"Rocket", 4, 50}, AmmoStock{"Laser", 7, 99}, AmmoStock{"Rocket", 5, 50}};
    prepareCheckpointForSave(w);
    const std::vector<AmmoStock>& stocks = w.actors[0].ammoStocks;
    ASSERT_EQ(stocks.size(), 3u);
    EXPECT_EQ(stocks[0].count, 7);
    EXPECT_EQ(stocks[1].count, 5); // the last of repeated names
    EXPECT_EQ(stocks[2].count, 30); // gained during the surprise
}

TEST(PrepareForSave, InvisibleDroneReturnsToItsStart) {
    WorldCheckpoint w = duringSurprise(kSurpriseInvisibleDrone);
    w.surprise.droneStart = ContentPosition{128.0f, 96.0f};
    w.surprise.savedHidden = false;
    w.surprise.savedSolid = true;
    w.objects[0].position = ContentPosition{640.0f, 320.0f};
    w.objects[0].flags.invisible = true;
    w.actors[0].visible = false;
    // An anchor has to be present beforehand: the test reads it through the optional afterwards,
    // and its blank values show that the point was computed anew from the start position.
    w.actors[0].navAnchor = NavAnchor{};
    w.playerMotion = VehicleMotion{5, 0.25f, 3.0f, -2.0f, 4.0f, 1.0f};
    ActorCellGrid grid;
    grid.width = 20;
    grid.height = 20;
    grid.cellHeads.assign(400, kNoIndex);
    grid.moveActor(0, cellIndexAt(grid, 640.0f, 320.0f), 3);
    // The other actor already stands in the cell the player will return to, so the move has to
    // link into an occupied cell, not an empty one.
    grid.moveActor(1, cellIndexAt(grid, 128.0f, 96.0f), 4);
    w.cellGrid = grid;
    w.cellStateRecorded = true;
    // The next stamp lies above the 3 and 4 already given out. The move back uses up 9 and leaves
    // 10 for the next one.
    w.nextCellStamp = 9;

    prepareCheckpointForSave(w);
    EXPECT_EQ(w.objects[0].position.x, 128.0f);
    EXPECT_EQ(w.objects[0].position.y, 96.0f);
    const NavAnchor& anchor = *w.actors[0].navAnchor;
    const float root5 = 16.0f * std::sqrt(5.0f);
    // For the start (128, 96) the terms are 96 / 32 = 3 and 128 / 64 = 2, so u is 5 and v is 1
    // times 16 * sqrt(5), about 178.885 and 35.777.
    EXPECT_NEAR(anchor.point.u, (96.0f / 32 + 128.0f / 64) * root5, 1e-3);
    EXPECT_NEAR(anchor.point.v, (96.0f / 32 - 128.0f / 64) * root5, 1e-3);
    EXPECT_EQ(anchor.worldX, 128.0f);
    EXPECT_EQ(anchor.worldY, 96.0f);
    // The comparison is with a filled optional, so a flag that was merely cleared to empty would
    // fail here.
    EXPECT_EQ(w.objects[0].flags.invisible, std::optional<bool>(false));
    EXPECT_TRUE(w.actors[0].visible);
    // Only the movement is stopped: direction and turn timer keep their values, while velocity,
    // speed and thrust go to zero.
    EXPECT_EQ(w.playerMotion.direction, 5);
    EXPECT_EQ(w.playerMotion.turnTimer, 0.25f);
    EXPECT_EQ(w.playerMotion.velocityX, 0.0f);
    EXPECT_EQ(w.playerMotion.velocityY, 0.0f);
    EXPECT_EQ(w.playerMotion.speed, 0.0f);
    EXPECT_EQ(w.playerMotion.thrust, 0.0f);
    const uint64_t cell = cellIndexAt(*w.cellGrid, 128.0f, 96.0f);
    EXPECT_EQ(w.cellGrid->cellOf[0], cell);
    // The player becomes the head of the cell, in front of the actor that was there before.
    EXPECT_EQ(w.cellGrid->cellHeads[cell], 0u);
    EXPECT_EQ(w.cellGrid->stampOf[0], 9u);
    EXPECT_EQ(w.nextCellStamp, 10u);
}

TEST(PrepareForSave, SpeedTemporaryItemsAndTheSurpriseEnd) {
    WorldCheckpoint w = duringSurprise(kSurpriseXtc);
    w.speedMode = SpeedModeOverride{90.0f, 100, 45.0f, true};
    w.heldItems.resize(3);
    w.heldItems[0].temporary = true;
    w.heldItems[1].className = "keep";
    w.heldItems[2].temporary = true;
    // The holder is another actor than the player: temporary items go whoever carries them.
    w.heldItems[2].holder = 1;
    prepareCheckpointForSave(w);
    EXPECT_EQ(w.speedMode->speed, 45.0f);
    EXPECT_FALSE(w.speedMode->surpriseScaled);
    ASSERT_EQ(w.heldItems.size(), 1u);
    EXPECT_EQ(w.heldItems[0].className, "keep");
    EXPECT_EQ(w.surprise.type, 0);
    // The reset state is not all zeros; the orbit spawn timer starts at 100.
    EXPECT_EQ(w.surprise.nextOrbitSpawnMs, 100.0f);

    // A player index out of range: only the speed, the items and the surprise change.
    WorldCheckpoint outside = duringSurprise(kSurpriseAllWeapons);
    // Two actors have indices 0 and 1, so 2 is the first one past the end. Actor 1 carries a stock
    // of the same name as the saved one, so a restore that landed on the wrong actor would show as
    // 1 instead of 99.
    outside.playerIndex = 2;
    outside.actors[1].ammoStocks = {AmmoStock{"Laser", 99, 99}};
    outside.surprise.savedAmmo = {AmmoStock{"Laser", 1, 99}};
    outside.speedMode = SpeedModeOverride{90.0f, 100, 45.0f, true};
    outside.heldItems.resize(1);
    outside.heldItems[0].temporary = true;
    prepareCheckpointForSave(outside);
    EXPECT_EQ(outside.actors[1].ammoStocks[0].count, 99);
    EXPECT_EQ(outside.speedMode->speed, 45.0f);
    EXPECT_TRUE(outside.heldItems.empty());
    EXPECT_FALSE(outside.surprise.started);
}

// A surprise taken but not started yet, and what a surprise leaves behind, are not stored: the
// preparation ends them, and says so, so that the save is held as the prepared world. Every type
// waits before it starts, and one that has not started has nothing of the player's to take back.
TEST(PrepareForSave, ASurpriseNotStartedOrItsAftermathEndsAndIsReported) {
    for (int32_t type = 2; type <= kSurpriseCount; ++type) {
        SCOPED_TRACE(type);
        WorldCheckpoint w = duringSurprise(type);
        w.surprise.started = false;
        w.surprise.startDelayMs = 300.0f;
        // These values would give away an undo that ran too early: taking back the shield bonus
        // would turn 5 into 0, and the drone's return would zero the speed of 12.
        w.actors[0].shieldRegenStep = 5.0f;
        w.actors[0].shieldRegenStepSet = true;
        w.actors[0].ammoStocks = {AmmoStock{"Laser", 7, 99}};
        w.objects[0].position = ContentPosition{40.0f, 50.0f};
        w.playerMotion.speed = 12.0f;
        const WorldCheckpoint before = w;
        EXPECT_TRUE(checkpointNeedsPreparing(w));
        prepareCheckpointForSave(w);
        EXPECT_EQ(w.surprise, SurpriseState{});
        EXPECT_TRUE(w.actors == before.actors);
        EXPECT_TRUE(w.objects == before.objects);
        EXPECT_EQ(w.playerMotion.speed, 12.0f);
    }
    // Asks about a world that is at its defaults except for what the callback sets, so each answer
    // below hangs on a single field. The untouched world comes first, to show that the check does
    // not simply report everything.
    const auto reported = [](auto&& set) {
        WorldCheckpoint w;
        w.actors.resize(1);
        w.objects.resize(1);
        set(w.surprise);
        return checkpointNeedsPreparing(w);
    };
    EXPECT_FALSE(reported([](SurpriseState&) {}));
    EXPECT_TRUE(reported([](SurpriseState& s) { s.shakeLevel = 20.0f; }));
    EXPECT_TRUE(reported([](SurpriseState& s) { s.tripleFireLevel = 100.0f; }));
    EXPECT_TRUE(reported([](SurpriseState& s) { s.circularShots = 3; }));
}

} // namespace
} // namespace kavel

namespace kavel {
namespace {

// The three flags must stay 0 or 1 here, because the archive throws on other values. The length of
// the bank name counts in the byte total checked below.
RenderChannelState channel(uint64_t owner) {
    RenderChannelState c;
    c.owner = owner;
    c.shadow = 1;
    c.bankName = "cave/bank.gaf";
    c.sequence = 3;
    c.cursor.number = 2;
    c.cursor.flags = 5;
    c.cursor.timeLeft = 12.5;
    c.finalToken = 77;
    c.extra = 0;
    c.actorValue = 9;
    c.lift = 1;
    c.attachment = 4;
    return c;
}

// One transfer function serves both directions, chosen by the archive, so writer and reader must
// be given the same version or they would disagree on which fields are present.
SceneRenderSnapshot roundTrip(SceneRenderSnapshot snapshot, uint32_t version) {
    SaveArchive writer = SaveArchive::writer();
    writer.version = version;
    transferSceneRenderSnapshot(writer, snapshot);
    SceneRenderSnapshot back;
    // The target starts with a detail of its own, so the read has to clear it; otherwise a detail
    // left untouched would go unnoticed.
    back.detail.emplace();
    SaveArchive reader = SaveArchive::reader(writer.output, version);
    transferSceneRenderSnapshot(reader, back);
    // Nothing may be left over: unread bytes would mean that the two directions differ in layout.
    EXPECT_EQ(reader.unread(), 0u);
    return back;
}

TEST(RenderPart, ChannelsKeepEveryFieldAndLoseTheDetail) {
    SceneRenderSnapshot snapshot;
    snapshot.objectCount = 12;
    snapshot.channels = {channel(1), channel(2)};
    snapshot.detail.emplace();
    SceneRenderSnapshot expected = snapshot;
    expected.detail.reset();
    EXPECT_EQ(roundTrip(snapshot, 38), expected);

    // Before version 11 the binding value was not stored.
    SceneRenderSnapshot older = roundTrip(snapshot, 10);
    for (RenderChannelState& c : expected.channels) {
        c.attachment = 0;
    }
    EXPECT_EQ(older, expected);

    // Ten fields: 8 + 1 + (8 + 13) + 8 + (8 + 8 + 8) + 8 + 1 + 8 + 1 + 8 bytes each.
    SaveArchive writer = SaveArchive::writer();
    // The running total is 9 after the shadow flag, 30 after the name (an 8-byte length and 13
    // characters), 38, 62 after the cursor, 70, 71, 79, 80 and 88. The last 8 are the attachment,
    // so a fresh writer must default to a version that stores it.
    transferRenderChannelState(writer, snapshot.channels[0]);
    EXPECT_EQ(writer.output.size(), 88u);
}

TEST(RenderPart, FlagsOtherThanZeroOrOneCannotBeSaved) {
    // The flags are integers in memory, so they can hold a 2. Each round spoils one of them and
    // leaves the other two valid, which pins the refusal to that field.
    for (int field = 0; field < 3; ++field) {
        RenderChannelState c = channel(1);
        (field == 0 ? c.shadow : field == 1 ? c.extra : c.lift) = 2;
        SaveArchive writer = SaveArchive::writer();
        try {
            transferRenderChannelState(writer, c);
            ADD_FAILURE() << field;
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "Invalid save boolean");
        }
    }
}

} // namespace
} // namespace kavel
