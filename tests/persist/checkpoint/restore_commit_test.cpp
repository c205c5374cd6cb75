// The commit of the restore: what it takes over, what it rebuilds for checkpoints of older saves,
// and the one failure that leaves the world unusable.

#include "restore_fixture.h"

#include "content/property_readers.h"
#include "writers/content_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kavel::checkpoint_test {
namespace {

constexpr const char* kLevel = "UNDERGROUND/T1U1.3DG";

// GoogleTest builds a new fixture object for each test, so every test opens its own store and no
// world or checkpoint carries over from one test to the next.
class RestoreCommit : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may take the store as
    // open.
    void SetUp() override { ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())); }

    // The tick count is a lower bound: after the fixed steps the run plays on until
    // playUntilShotsFly is satisfied. The checks are EXPECT because a fatal assertion cannot be
    // used in a function that returns a value; a failure is recorded, but the caller still gets
    // the run and goes on.
    ReplayRun hunt(int ticks) {
        std::string error;
        ReplayRun run = huntRun(store, kLevel, "Tank", 1800, error);
        EXPECT_TRUE(error.empty()) << error;
        for (int t = 0; t < ticks; ++t) {
            run.step();
        }
        EXPECT_TRUE(playUntilShotsFly(run));
        return run;
    }

    ResourceStore store;
};

TEST_F(RestoreCommit, ACaptureRightAfterARestoreGivesBackTheRestoredCheckpoint) {
    LoadedLevel level;
    ASSERT_TRUE(loadFresh(store, kLevel, level));
    // Captured from a separate, unplayed world, so the restore below has to replace everything the
    // hunt changed in the other one.
    const WorldCheckpoint start = level.world->captureCheckpoint();
    ReplayRun run = hunt(1400);
    GameWorld& w = run.world();
    std::string error;
    ASSERT_TRUE(w.restoreCheckpoint(start, error)) << error;
    const WorldCheckpoint first = w.captureCheckpoint();
    // The first restore started from a hunted world, this one from a world just restored. Equal
    // digests show that the result does not depend on what the world held before.
    ASSERT_TRUE(w.restoreCheckpoint(start, error)) << error;
    const WorldCheckpoint second = w.captureCheckpoint();
    EXPECT_EQ(checkpointDigest(first), checkpointDigest(second));
    EXPECT_EQ(checkpointDigest(first), checkpointDigest(start));
    EXPECT_TRUE(validates(first));

    // In the middle of a hunt, with shots, routes and searches under way.
    ReplayRun busy = hunt(1300);
    const WorldCheckpoint middle = busy.world().captureCheckpoint();
    // With no projectile in the checkpoint, the comparison below would pass without covering shots
    // at all.
    ASSERT_FALSE(middle.projectiles.empty());
    ASSERT_TRUE(w.restoreCheckpoint(middle, error)) << error;
    const WorldCheckpoint again = w.captureCheckpoint();
    EXPECT_EQ(checkpointDigest(again), checkpointDigest(middle));
    EXPECT_TRUE(validates(again));
    // Queues and switches must come out in their resting state even though the checkpoint was
    // taken in mid-hunt.
    EXPECT_TRUE(w.messages.entries.empty());
    EXPECT_TRUE(w.events.empty());
    EXPECT_TRUE(w.bodyGraphicsEvents.empty());
    EXPECT_TRUE(w.enemyAIEnabled);
    EXPECT_FALSE(w.godMode);
    EXPECT_FALSE(w.automapOpen);
    EXPECT_FALSE(w.savingZone.saveRequest);
}

TEST_F(RestoreCommit, EveryBodyGetsFreshAudioIdentities) {
    ReplayRun run = hunt(1300);
    GameWorld& w = run.world();
    const WorldCheckpoint c = w.captureCheckpoint();
    const uint64_t bodies = static_cast<uint64_t>(
        std::count_if(c.actors.begin(), c.actors.end(), [](const ActorState& a) { return a.bodyGraphics != nullptr; }));
    // Without a body, the expected advance would be zero and the loop below would check nothing.
    ASSERT_GT(bodies, 0u);
    const uint64_t counter = w.nextAudioIdentity;
    std::string error;
    ASSERT_TRUE(w.restoreCheckpoint(c, error)) << error;
    // Each body uses up 24 identities, counted on from the world's value just before the restore.
    // With a counter of 100 and two bodies, the next free identity is 148.
    EXPECT_EQ(w.nextAudioIdentity, counter + 24 * bodies);
    uint64_t next = counter;
    for (const ActorState& a : w.actors) {
        if (a.bodyGraphics) {
            for (const BodyGraphicsDirection& d : a.bodyGraphics->directions) {
                // Identities run without gaps in actor order and, within a body, in direction
                // order; an actor without body graphics takes none.
                EXPECT_EQ(d.audioIdentity, next++);
            }
        }
    }
}

TEST_F(RestoreCommit, ALegacyCheckpointWithoutCellStateGetsFreshIdentities) {
    ReplayRun run = hunt(1300);
    WorldCheckpoint c = run.world().captureCheckpoint();
    // Turns a current capture into the older form: no cell state, no pool, no bare ammo cells. The
    // counters get conspicuous values, so that a projectile counter of 5000 simply taken over
    // would fail the check after the loop.
    c.cellStateRecorded = false;
    c.actorPool.reset();
    c.bareAmmoCells = BareAmmoCells{};
    c.nextActorGeneration = 77;
    c.nextCellStamp = 900;
    c.nextProjectileId = 5000;
    LoadedLevel fresh;
    ASSERT_TRUE(loadFresh(store, kLevel, fresh));
    GameWorld& w = *fresh.world;
    std::string error;
    ASSERT_TRUE(w.restoreCheckpoint(c, error)) << error;

    uint64_t id = 1;
    uint64_t live = 0;
    for (const Projectile& p : w.projectiles) {
        if (p.carrier) {
            // A carried projectile shares its carrier's generation and uses up no number in the
            // sequence. For a free, a carried and another free projectile, the free ones get 1 and
            // 2, and the next id is 3.
            EXPECT_EQ(p.generation, w.actors[*p.carrier].generation);
            continue;
        }
        EXPECT_EQ(p.id, id++);
        if (p.live) {
            ++live;
            const uint64_t cell = cellIndexAt(w.cells, p.x, p.y);
            const auto link = w.ammoCells.links.find(p.id);
            // A live shot is linked exactly when its position lies in a cell. This has to be
            // fatal, because the link is dereferenced next and must not be the end iterator.
            ASSERT_EQ(link != w.ammoCells.links.end(), cell != kNoIndex);
            if (cell != kNoIndex) {
                EXPECT_EQ(link->second.cell, cell);
            }
        }
    }
    EXPECT_EQ(w.nextProjectileId, id);
    EXPECT_EQ(w.ammoCells.width, w.cells.width);
    // Carried and dead projectiles are not counted in live, so links made for them would push the
    // total over this bound once every live shot has its own.
    EXPECT_LE(w.ammoCells.links.size(), live);
    // Every body has a slot of its own in the rebuilt pool, numbered from the start.
    std::vector<uint64_t> handles;
    for (const ActorState& a : w.actors) {
        if (a.poolHandle != kNoIndex) {
            handles.push_back(a.poolHandle);
            EXPECT_TRUE(w.actorPool.isLive(a.poolHandle));
        }
    }
    // Sorting puts equal handles side by side, which is what adjacent_find needs to detect a slot
    // given out twice.
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
    // An upper limit, not an exact value: with 40 actors and 5 projectiles, the next generation
    // must stay below 122.
    EXPECT_LT(w.actorPool.nextGeneration, 77u + w.actors.size() + w.projectiles.size());
    EXPECT_TRUE(validates(w.captureCheckpoint()));
    // Play goes on for 120 ticks because rebuilt links and slots may look right at first and only
    // break once the world uses them.
    for (int t = 0; t < 120; ++t) {
        w.tick(replay::kStep, WorldInput{});
    }
    EXPECT_TRUE(validates(w.captureCheckpoint()));
}

TEST_F(RestoreCommit, ALegacyCheckpointWithoutHeldItemsSaysSoOnce) {
    LoadedLevel level;
    ASSERT_TRUE(loadFresh(store, kLevel, level));
    GameWorld& w = *level.world;
    const std::string legacy =
        "Legacy checkpoint: generic carried objects were not recorded; retained key sources recovered where available";
    WorldCheckpoint c = w.captureCheckpoint();
    std::string error;
    ASSERT_TRUE(w.restoreCheckpoint(c, error)) << error;
    // The baseline: a checkpoint with held items recorded must not produce the message, so the
    // single one counted later comes from the second restore.
    EXPECT_EQ(std::count(w.diagnostics.begin(), w.diagnostics.end(), legacy), 0);
    c.heldItemsRecorded = false;
    ASSERT_TRUE(w.restoreCheckpoint(c, error)) << error;
    EXPECT_EQ(std::count(w.diagnostics.begin(), w.diagnostics.end(), legacy), 1);
}

TEST_F(RestoreCommit, ALegacyCheckpointWithoutTimedProtectionRestartsTheTimers) {
    LoadedLevel level;
    ASSERT_TRUE(loadFresh(store, kLevel, level));
    GameWorld& w = *level.world;
    // The player gets an invulnerability effect of 400 ms on and 200 ms off.
    SceneContent& content = *level.content;
    ContentClass halo;
    // Read before the push_back, so the index equals the position the class is about to take: with
    // 12 classes present, it becomes 12.
    halo.index = static_cast<uint32_t>(content.classes.size());
    halo.name = "Test-Halo";
    halo.properties = std::make_shared<TextNodeList>(TextNodeList{
        textBlock("type", {"fx"}, {textAssign("check-event", {"bonus-invulnerability"}), textAssign("on-timeout", {"400"}),
                                  textAssign("off-timeout", {"200"})})});
    content.classes.push_back(halo);
    ContentObject& me = content.objects[w.player];
    unshareTextNodes(me.properties).push_back(textBlock("add", {"fx"}, {textAssign("Name", {"Test-Halo"})}));
    // The content was edited after loading, so the stored fingerprint has to be computed again
    // before the capture; otherwise it would still describe the unedited level.
    w.levelFingerprint = w.levelContentFingerprint();

    WorldCheckpoint c = w.captureCheckpoint();
    c.actors[c.playerIndex].fxOnTimerMs = 150.0f;
    c.actors[c.playerIndex].fxOffTimerMs = 50.0f;
    c.actors[c.playerIndex].fxShown = true;
    std::string error;
    ASSERT_TRUE(w.restoreCheckpoint(c, error)) << error;
    // With timed protection recorded, a timer resumes part-way, at 150 of 400 ms, instead of
    // starting over.
    EXPECT_EQ(w.playerActor().fxOnTimerMs, 150.0f);
    EXPECT_TRUE(w.playerActor().fxShown);
    EXPECT_EQ(std::count(w.blinkingActors.begin(), w.blinkingActors.end(), w.player), 1);

    c.timedProtectionRecorded = false;
    c.actors[c.playerIndex].fxOnTimerMs = 9999.0f; // unchecked in such a checkpoint
    ASSERT_TRUE(w.restoreCheckpoint(c, error)) << error;
    const ActorState& player = w.playerActor();
    EXPECT_EQ(player.fxOnTimeMs, 400.0f);
    EXPECT_EQ(player.fxOffTimeMs, 200.0f);
    // Both timers restart at their full timeouts from the content, 400 and 200, and the effect
    // starts hidden. The checkpoint's 9999, 50 and true are all ignored.
    EXPECT_EQ(player.fxOnTimerMs, 400.0f);
    EXPECT_EQ(player.fxOffTimerMs, 200.0f);
    EXPECT_FALSE(player.fxShown);
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        // Only the player was given the effect, so the restart must leave every other actor's
        // timer at zero.
        if (i != w.player) {
            EXPECT_EQ(w.actors[i].fxOnTimerMs, 0.0f) << i;
        }
    }
}

TEST_F(RestoreCommit, WithoutATurnStateThePlayerFacesItsMotion) {
    ReplayRun run = hunt(1300);
    WorldCheckpoint c = run.world().captureCheckpoint();
    c.playerTurn.reset();
    c.speedMode.reset();
    c.playerMotion.direction = 7;
    // A decoy: the checks below expect the previous position to come from the player's object, not
    // from this value.
    c.lastPlayerPosition = {1.0f, 2.0f};
    GameWorld& w = run.world();
    std::string error;
    ASSERT_TRUE(w.restoreCheckpoint(c, error)) << error;
    PlayerTurnState expected;
    // The ring values are compared with those of a state reset in the same way, direction 7 and
    // timeout 18, so the test does not spell them out.
    expected.reset(7, 18);
    EXPECT_EQ(w.playerTurn.ringPosition, expected.ringPosition);
    EXPECT_EQ(w.playerTurn.targetRing, expected.targetRing);
    EXPECT_EQ(w.playerTurn.direction, 7);
    EXPECT_EQ(w.playerTurn.tableIndex, 10);
    EXPECT_EQ(w.playerTurn.turnTimeoutMs, 18);
    EXPECT_EQ(w.playerTurn.turnTimerMs, 0);
    EXPECT_EQ(w.playerPreviousPosition.x, c.objects[c.playerIndex].position.x);
    EXPECT_EQ(w.playerPreviousPosition.y, c.objects[c.playerIndex].position.y);

    // A speed mode's turn timeout wins over the turn state's.
    WorldCheckpoint fast = run.world().captureCheckpoint();
    fast.speedMode = SpeedModeOverride{30.0f, 40, 0.0f, false};
    // The turn state can be dereferenced here because this is a new capture; the one in c was
    // cleared above.
    fast.playerTurn->turnTimeoutMs = 40;
    ASSERT_TRUE(w.restoreCheckpoint(fast, error)) << error;
    EXPECT_EQ(w.playerTurn.turnTimeoutMs, 40);
    ASSERT_TRUE(w.playerSpeedOverride);
    EXPECT_EQ(w.playerSpeedOverride->speed, 30.0f);
}

TEST_F(RestoreCommit, AFailedPoolLeavesAWorldThatNoLongerTicks) {
    LoadedLevel level;
    ASSERT_TRUE(loadFresh(store, kLevel, level));
    GameWorld& w = *level.world;
    WorldCheckpoint c = w.captureCheckpoint();
    // Without a recorded pool the restore has to rebuild one from the actors' generations, which
    // is the step made to fail here.
    c.actorPool.reset();
    // No generation is left above this one for the rebuilt pool to hand out next.
    c.actors[c.playerIndex].generation = ~uint32_t{0};
    std::string error;
    EXPECT_FALSE(w.restoreCheckpoint(c, error));
    EXPECT_EQ(error, "invalid reconstructed native actor pool");
    // The failure does not roll back to the earlier world: the content is gone, and that is how
    // the unusable state shows.
    EXPECT_EQ(w.content, nullptr);
    // Hashed after the failed restore, so the comparison covers only what the ticks do. Thrust and
    // fire are set because a world that still ticked could hardly stay unchanged under them.
    const uint64_t hash = replay::worldHash(w);
    WorldInput input;
    input.thrust = 1.0f;
    input.fire = true;
    for (int t = 0; t < 10; ++t) {
        w.tick(replay::kStep, input);
    }
    EXPECT_EQ(replay::worldHash(w), hash);
}

} // namespace
} // namespace kavel::checkpoint_test
