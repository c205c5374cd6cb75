// Channel animation: the per-tick advance and the phase passes, the enemy sprite rules, the player's
// heading, the channels' sound cues, and what goes back to the world.

#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kavel {
namespace {

// Drives channels over small made-up banks and checks their cursors, sequences and counters after
// a known number of steps. A test adds classes and objects, serves the banks, loads, and then
// changes actor fields between calls. Channels move in two ways: advance alone, or the Tick and
// Frame passes, which take over the enemies once a pass has run. Sound cues and ended animations
// are collected from the scene afterwards. This view helper makes the passes visit all actors, so
// no cell grid is needed.
EnemyAnimationView allActorsView(bool sceneShown = false) {
    EnemyAnimationView view;
    view.allActors = 1;
    view.sceneShown = sceneShown ? 1 : 0;
    return view;
}

// One object of the given type word over a bank of `sequences` × `steps`.
struct OneObject : SceneFixture {
    // The class, the object and the bank must all be in place before loadOrFail reads them.
    // Sequences loop unless other flags are given, so a cursor does not run out during a long
    // test.
    OneObject(const std::string& subType, uint32_t sequences, uint32_t steps, std::vector<TextNode> extra = {},
              uint32_t flags = kGafSequenceLoop) {
        addClass("Probe", subType, "E.GAF", 1, std::move(extra));
        set.addObject("Probe", 64, 32);
        serve("E.GAF", makeBank(sequences, steps, 1, flags));
        loadOrFail();
    }
    // Passes no surprise state, so no time warp can hold the channels.
    void tick(double ms = 14.0) { scene.advance(ms, &actors, -1.0, nullptr, 1); }
};

TEST(SceneAnimation, TimeWarpFreezesAllButThePlayer) {
    SceneFixture f;
    f.addClass("Hero", "player", "E.GAF", 1);
    f.addClass("Crate", "thing", "E.GAF", 1);
    f.set.addObject("Hero", 0, 0, "player");
    f.set.addObject("Crate", 0, 0);
    f.serve("E.GAF", makeBank(25, 4, 1));
    f.loadOrFail();
    NativeTileSections tiles;
    tiles.width = 1;
    tiles.height = 1;
    // Cell value 1 selects sources[1], the animated water, so slot 0 only has to exist.
    tiles.sources.emplace_back();
    NativeTileSource water;
    water.sourceKind = kNativeSourceAnim;
    water.flags = kNativeFlagAnimated;
    water.resolvedPath = "COMMON/DATA/E.GAF";
    water.animationNumber = 1;
    tiles.sources.push_back(std::move(water));
    tiles.cells = {1};
    NativeRandomState zero;
    zero.value = 0;
    std::string error;
    ASSERT_TRUE(f.scene.loadTerrain(tiles, error, zero)) << error;

    SurpriseState warp;
    warp.type = 16;
    warp.started = true;
    // With a started surprise of type 16, phase 2 is the one that freezes; phase 1 is tried
    // further down.
    warp.timeWarpPhase = 2;
    // The cursors are copied before the advance, to be compared with the live channels after it.
    const AnimationCursorState player = f.body(0).cursor;
    const AnimationCursorState crate = f.body(1).cursor;
    const AnimationCursorState terrain = f.scene.terrainChannels[0].cursor;
    f.scene.advance(14.0, &f.actors, -1.0, &warp, 1);
    EXPECT_NE(f.body(0).cursor, player);
    EXPECT_EQ(f.body(1).cursor, crate);
    EXPECT_EQ(f.scene.terrainChannels[0].cursor, terrain);
    EXPECT_EQ(f.scene.terrainClock, 14.0); // the clock runs on

    warp.timeWarpPhase = 1; // the warp's own phase lets everything run
    f.scene.advance(14.0, &f.actors, -1.0, &warp, 1);
    EXPECT_NE(f.body(1).cursor, crate);
    EXPECT_NE(f.scene.terrainChannels[0].cursor, terrain);
}

TEST(SceneAnimation, AWalkerAnimatesOnlyWhenItWalksOrTurns) {
    OneObject f("walker", 24, 4);
    const AnimationCursorState start = f.body(0).cursor;
    f.tick();
    EXPECT_EQ(f.body(0).cursor, start);
    // Facing 3 on a bank that starts at sequence 1 selects sequence 4. The turn moves the cursor
    // for this one tick; the next tick, with the same facing and no walking, leaves it still.
    f.actors[0].direction = 3;
    f.tick();
    EXPECT_EQ(f.body(0).sequence, 4u);
    const AnimationCursorState turned = f.body(0).cursor;
    EXPECT_NE(turned, start);
    f.tick();
    EXPECT_EQ(f.body(0).cursor, turned);
    f.actors[0].animWalking = true;
    f.tick();
    EXPECT_NE(f.body(0).cursor, turned);
}

TEST(SceneAnimation, ACopLeansIntoItsTurn) {
    OneObject f("cop", 31, 48);
    ActorState& cop = f.actors[0];
    cop.steeringReady = true;
    cop.steering.keyCommand = 203;
    // Command 203 takes the lean down by one per tick, so 15 ticks give -15. The facing does not
    // pick the sequence here but the step: 7 shows step 8.
    cop.steering.bodyDirection = 7;
    for (int i = 0; i < 15; ++i) {
        f.scene.advanceEnemyChannels(0, 16.0, f.actors, EnemyAnimationPhase::Tick, false);
    }
    EXPECT_EQ(f.body(0).leanValue, -15);
    EXPECT_EQ(f.body(0).sequence, 28u);
    // Lean channels show the facing's step.
    EXPECT_EQ(f.body(0).cursor.number, 8u);
    // Without a turn command the lean goes back toward 0 by one per tick: -15 becomes -5 after
    // ten.
    cop.steering.keyCommand = 0;
    for (int i = 0; i < 10; ++i) {
        f.scene.advanceEnemyChannels(0, 16.0, f.actors, EnemyAnimationPhase::Tick, false);
    }
    EXPECT_EQ(f.body(0).leanValue, -5);
    EXPECT_EQ(f.body(0).sequence, 26u);
    // Command 205 raises the lean by one per tick, through 0 to the other side: -5 + 16 = 11, with
    // a sequence of its own for that side.
    cop.steering.keyCommand = 205;
    for (int i = 0; i < 16; ++i) {
        f.scene.advanceEnemyChannels(0, 16.0, f.actors, EnemyAnimationPhase::Tick, false);
    }
    EXPECT_EQ(f.body(0).leanValue, 11);
    EXPECT_EQ(f.body(0).sequence, 31u);
}

TEST(SceneAnimation, AHeliTiltsTowardItsSpeed) {
    OneObject f("heli", 4, 24);
    std::vector<int32_t> tilts;
    std::vector<uint32_t> sequences;
    for (int i = 0; i < 9; ++i) {
        f.scene.advanceEnemyChannels(0, 16.0, f.actors, EnemyAnimationPhase::Tick, false);
        tilts.push_back(f.body(0).tilt);
        sequences.push_back(f.body(0).sequence);
    }
    // At rest the tilt climbs by one per tick, passes 5 and then swings between 6 and 5. The
    // sequence follows the tilt and changes from 1 to 2 when it reaches 5.
    EXPECT_EQ(tilts, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 5, 6, 5}));
    EXPECT_EQ(sequences, (std::vector<uint32_t>{1, 1, 1, 1, 2, 2, 2, 2, 2}));
    // From 5 up to 25 takes 20 single steps, so 30 ticks are enough. The full tilt shows the last
    // of the four sequences.
    f.actors[0].currentSpeed = 3.0f;
    for (int i = 0; i < 30; ++i) {
        f.scene.advanceEnemyChannels(0, 16.0, f.actors, EnemyAnimationPhase::Tick, false);
    }
    EXPECT_EQ(f.body(0).tilt, 25);
    EXPECT_EQ(f.body(0).sequence, 4u);
}

TEST(SceneAnimation, AHeliBetweenTicksTiltsByItsTrackedSpeed) {
    OneObject f("heli", 4, 24);
    // 14 ms per tick at rest: the tilt swings about 5.
    for (int i = 0; i < 7; ++i) {
        f.tick();
    }
    EXPECT_EQ(f.body(0).tilt, 5);
    // Moving 100 pixels a tick is fast: up to 25.
    for (int i = 0; i < 30; ++i) {
        // The actor's currentSpeed is left alone: here the speed comes from how far the object
        // moved. The sync must follow the move, or the scene would not see the new position.
        f.content.objects[0].position.x += 100.0f;
        std::string error;
        ASSERT_TRUE(f.scene.sync(f.content, error));
        f.tick();
    }
    EXPECT_EQ(f.body(0).tilt, 25);
}

TEST(SceneAnimation, AnInvisibleEnemyFadesInWhileItFires) {
    OneObject f("jeep", 2, 2, {textAssign("invisible", {"yes"}), textAssign("Visible-when-firing", {"yes"})});
    f.actors[0].animFiring = true;
    // Each shown Frame pass adds one to the counter while the enemy fires, so 48 passes give 48
    // with the fade still rising.
    for (int i = 0; i < 48; ++i) {
        f.scene.advancePhase(16.0, &f.actors, allActorsView(true), EnemyAnimationPhase::Frame);
    }
    EXPECT_EQ(f.body(0).frameCounter, 48.0f);
    EXPECT_EQ(f.body(0).fadeRising, 1);
    f.scene.advancePhase(16.0, &f.actors, allActorsView(true), EnemyAnimationPhase::Frame);
    EXPECT_EQ(f.body(0).frameCounter, 49.0f);
    // The 49th pass reached the top at 49; this 50th one only turns the direction round and leaves
    // the counter as it is.
    f.scene.advancePhase(16.0, &f.actors, allActorsView(true), EnemyAnimationPhase::Frame);
    EXPECT_EQ(f.body(0).fadeRising, 0);
    // Off screen nothing changes.
    f.actors[0].animFiring = false;
    f.scene.advancePhase(16.0, &f.actors, allActorsView(false), EnemyAnimationPhase::Frame);
    EXPECT_EQ(f.body(0).frameCounter, 49.0f);
    // The way down takes 49 passes from 49 to 0, and the direction turns back on the very pass
    // that reaches 0.
    for (int i = 0; i < 49; ++i) {
        f.scene.advancePhase(16.0, &f.actors, allActorsView(true), EnemyAnimationPhase::Frame);
    }
    EXPECT_EQ(f.body(0).frameCounter, 0.0f);
    EXPECT_EQ(f.body(0).fadeRising, 1);
}

TEST(SceneAnimation, PhaseModeMovesEnemiesOnlyInThePhases) {
    OneObject f("jeep", 24, 4);
    // A pass of 0 ms moves no time but still switches the scene to phase mode, after which the
    // plain tick leaves the enemy's cursor alone.
    f.scene.advancePhase(0.0, &f.actors, allActorsView(), EnemyAnimationPhase::Tick);
    EXPECT_TRUE(f.scene.phaseDriven);
    const AnimationCursorState start = f.body(0).cursor;
    f.tick();
    EXPECT_EQ(f.body(0).cursor, start);
    EXPECT_TRUE(f.scene.advanceBound);
    f.actors[0].direction = 5;
    f.scene.advancePhase(14.0, &f.actors, allActorsView(), EnemyAnimationPhase::Tick);
    EXPECT_EQ(f.body(0).sequence, 6u); // base + facing
    f.scene.advancePhase(14.0, &f.actors, allActorsView(), EnemyAnimationPhase::Frame);
    EXPECT_EQ(f.body(0).advancedThisFrame, 1);
    EXPECT_TRUE(f.scene.viewStored);
    // A bad time changes nothing.
    const SceneRenderer::Channel before = f.body(0);
    f.scene.advancePhase(-1.0, &f.actors, allActorsView(), EnemyAnimationPhase::Tick);
    f.scene.advance(std::nan(""), &f.actors, -1.0, nullptr, 1);
    f.scene.advance(0.0, &f.actors, -1.0, nullptr, 1);
    EXPECT_EQ(f.body(0).cursor, before.cursor);
}

TEST(SceneAnimation, PhasePassesVisitTheActorsOfTheViewWindow) {
    SceneFixture f;
    f.addClass("Jeep", "jeep", "E.GAF", 1);
    f.set.addObject("Jeep", 100, 50);   // cell (1, 1)
    f.set.addObject("Jeep", 2000, 50);  // cell (31, 1): outside the window
    f.serve("E.GAF", makeBank(24, 4));
    f.loadOrFail();
    ActorCellGrid grid;
    grid.width = 40;
    grid.height = 10;
    grid.cellHeads.assign(400, kNoIndex);
    grid.nextInCell.assign(2, kNoIndex);
    // Cells are stored column by column, so the index is column * 10 + row: cell (1, 1) is 11 and
    // cell (31, 1) is 311. Each head names the first actor in its cell, and kNoIndex ends the
    // chain.
    grid.cellHeads[1 * 10 + 1] = 0;
    grid.cellHeads[31 * 10 + 1] = 1;
    EnemyAnimationView view;
    // The window starts at the world's origin and is 640 pixels wide, ten columns of 64, so column
    // 31 lies far outside it.
    view.width = 640;
    view.height = 480;
    view.columns = 40;
    view.rows = 10;
    view.cells = &grid;
    // Both actors turn the same way, so the sequence tells which one was visited: 5 after a visit,
    // still 1 without.
    f.actors[0].direction = 4;
    f.actors[1].direction = 4;
    f.scene.advancePhase(14.0, &f.actors, view, EnemyAnimationPhase::Tick);
    EXPECT_EQ(f.body(0).sequence, 5u);
    EXPECT_EQ(f.body(1).sequence, 1u);
    // A grid of another size than the view says is not walked.
    view.rows = 11;
    // A visit would now show sequence 7; staying at 5 proves that the actor was passed over.
    f.actors[0].direction = 6;
    f.scene.advancePhase(14.0, &f.actors, view, EnemyAnimationPhase::Tick);
    EXPECT_EQ(f.body(0).sequence, 5u);
}

TEST(SceneAnimation, ChannelSoundCues) {
    SceneFixture f;
    GafAnimation bank = makeBank(3, 2, 1);
    // Only the first step of sequence 1 carries a sound. The shadow plays that same sequence of
    // the same bank, which lets the test show that a shadow stays silent.
    bank.sequences[0].steps[0] = soundStep(6, 1, true);
    f.addClass("Crate", "thing", "E.GAF", 1,
               {textAssign("shadow-gaf", {"E.GAF"}), textAssign("shadow-index", {"1"})});
    f.set.addObject("Crate", 0, 0);
    f.serve("E.GAF", bank);
    f.loadOrFail();
    f.scene.advance(7.0, &f.actors, -1.0, nullptr, 1);
    std::vector<SceneSoundCue> cues = f.scene.takeSoundCues();
    // The step recorded by the sync starts its sound, for the body only; then it runs on.
    ASSERT_EQ(cues.size(), 2u);
    SceneSoundCue start;
    // The cue names its actor, the bank by its full path in lower case, and the emitter number
    // that later cues for this sound repeat.
    start.owner = 0;
    start.bankName = "common/data/e.gaf";
    start.sound = 6;
    start.kind = kSceneCueStart;
    start.emitter = 1;
    start.loop = 1;
    EXPECT_EQ(cues[0], start);
    EXPECT_EQ(cues[1].kind, kSceneCueRunning);
    EXPECT_EQ(cues[1].emitter, 1u);
    EXPECT_EQ(cues[1].positioned, 0);

    // A final animation restarts the channel and stops its sound.
    f.actors[0].gateState.sequence = 3;
    f.actors[0].animationSerial = 4;
    f.scene.advance(7.0, &f.actors, -1.0, nullptr, 1);
    cues = f.scene.takeSoundCues();
    ASSERT_FALSE(cues.empty());
    EXPECT_EQ(cues[0].kind, kSceneCueStop);
    EXPECT_EQ(cues[0].emitter, 1u);
    EXPECT_EQ(f.body(0).soundEmitter, 0u);
    EXPECT_EQ(f.scene.nextCueId, 2u);
}

TEST(SceneAnimation, TheChannelsOfOneTakeStartAtMost256Sounds) {
    SceneFixture f;
    GafAnimation bank = makeBank(1, 2, 1);
    bank.sequences[0].steps[0] = soundStep(6, 1);
    f.addClass("Crate", "thing", "E.GAF", 1);
    // One object more than the limit, each with a sound on its first step.
    for (int i = 0; i < 257; ++i) {
        f.set.addObject("Crate", 0, 0);
    }
    f.serve("E.GAF", bank);
    f.loadOrFail();
    f.scene.advance(7.0, &f.actors, -1.0, nullptr, 1);
    size_t starts = 0;
    size_t running = 0;
    // Reads the scene's own list without taking it. Each sound that started also reports itself
    // running, hence 256 of both kinds.
    for (const SceneSoundCue& cue : f.scene.soundCues) {
        starts += cue.kind == kSceneCueStart ? 1 : 0;
        running += cue.kind == kSceneCueRunning ? 1 : 0;
    }
    EXPECT_EQ(starts, 256u);
    EXPECT_EQ(running, 256u);
    // The 257th channel is the one left out, and it keeps 0, which means no emitter.
    EXPECT_EQ(f.body(256).soundEmitter, 0u);
}

TEST(SceneAnimation, PlayerHeading) {
    PlayerHeadingState heading;
    // The frame counts half-steps, two for each of the 24 directions, so direction 5 is frame 10.
    // The first call goes there without turning.
    heading.advance(5, 16.0, -1);
    EXPECT_EQ(heading.direction, 5);
    EXPECT_EQ(heading.frame, 10);
    // One direction: a half-step every 18 ms, with a lean the other way.
    heading.frameClock = 0.0;
    heading.leanClock = 0.0;
    heading.advance(6, 18.0, -1);
    EXPECT_EQ(heading.frame, 11);
    EXPECT_EQ(heading.lean, -1);
    heading.advance(6, 18.0, -1);
    EXPECT_EQ(heading.frame, 12);
    heading.advance(6, 18.0, -1);
    EXPECT_EQ(heading.frame, 12);
    // Back the short way round through 0.
    heading.reset(0);
    // From 0 to 23 is one direction backwards, so the frame wraps from 0 to 47 instead of running
    // up through all the others. The lean has the opposite sign to that of the forward turn.
    heading.advance(23, 18.0, -1);
    EXPECT_EQ(heading.frame, 47);
    EXPECT_EQ(heading.lean, 1);
    // Three directions, or a step above 100 ms: a snap.
    heading.advance(2, 18.0, -1);
    EXPECT_EQ(heading.frame, 4);
    EXPECT_EQ(heading.lean, 0);
    // Only one direction away, so it is the 101 ms alone that causes the snap.
    heading.advance(3, 101.0, -1);
    EXPECT_EQ(heading.frame, 6);
    // The lean holds 50 ms, then goes back to 0; a huge step settles at once.
    heading.advance(4, 1.0e12, -1);
    EXPECT_EQ(heading.frame, 8);
    EXPECT_EQ(heading.lean, 0);
}

TEST(SceneAnimation, PlayerHeadingUnderCircularFire) {
    PlayerHeadingState heading;
    heading.advance(4, 16.0, 0);
    EXPECT_EQ(heading.lastCircularFire, 0);
    // 4 + 20 is 24, which wraps to 0, and four whole directions on from there end at 4, frame 8.
    heading.advance(4, 16.0, 20); // starts: from 4 + 20, stepped 4 times by a whole direction
    EXPECT_EQ(heading.direction, 4);
    EXPECT_EQ(heading.frame, 8);
    heading.advance(7, 16.0, 17); // three more directions: k = 3 and the turn is 3
    EXPECT_EQ(heading.frame, 14);
    EXPECT_EQ(heading.direction, 7);
    // The count fell from 17 to 16, so k is 1, while the turn from 7 to 12 is 5. The snap still
    // stores the new count for the next call.
    heading.advance(12, 16.0, 16); // the turn is not k: a snap
    EXPECT_EQ(heading.frame, 24);
    EXPECT_EQ(heading.lastCircularFire, 16);
}

TEST(SceneAnimation, CursorsForTheWorld) {
    SceneFixture f;
    f.addClass("Blast", "fx", "BLAST.GAF", 1);
    f.addClass("Gate", "thing", "GATE.GAF", 1, {textBlock("type", {"gate"}, {})});
    f.set.addObject("Blast", 0, 0);
    f.set.addObject("Gate", 0, 0);
    // Both banks are made without the loop flag; a looping animation would not reach an end to
    // report.
    f.serve("BLAST.GAF", makeBank(1, 2, 1, 0));
    f.serve("GATE.GAF", makeBank(2, 5, 1, 0));
    f.loadOrFail();

    // An explosion plays once and runs out.
    f.scene.advance(14.0, &f.actors, -1.0, nullptr, 1);
    EXPECT_TRUE(f.scene.collectExhaustedActors(f.actors).empty());
    f.scene.advance(14.0, &f.actors, -1.0, nullptr, 1);
    // Collecting does not mark the actor: the same answer comes again until the actor is no longer
    // alive, so the caller has to retire it.
    EXPECT_EQ(f.scene.collectExhaustedActors(f.actors), (std::vector<uint64_t>{0}));
    f.actors[0].visible = false; // an effect nothing meets still runs out
    EXPECT_EQ(f.scene.collectExhaustedActors(f.actors), (std::vector<uint64_t>{0}));
    f.actors[0].alive = false;
    EXPECT_TRUE(f.scene.collectExhaustedActors(f.actors).empty());

    // The gate opens: its animation starts on the third of five steps and holds the last one.
    f.actors[1].gateState.sequence = 2;
    f.actors[1].animationSerial = 2;
    using Finished = std::vector<std::pair<uint64_t, uint64_t>>;
    f.scene.advance(14.0, &f.actors, -1.0, nullptr, 1);
    EXPECT_EQ(f.body(1).sequence, 2u);
    EXPECT_EQ(f.body(1).sequenceRequest, 2u);
    EXPECT_TRUE(f.scene.collectFinishedAnimations(f.actors).empty());
    f.scene.advance(14.0, &f.actors, -1.0, nullptr, 1);
    EXPECT_EQ(f.scene.collectFinishedAnimations(f.actors), (Finished{{1, 2}}));
    // Far more time than the animation needs: the gate stays on its last step and is not listed as
    // exhausted, so unlike the blast it would not be retired.
    f.scene.advance(100.0, &f.actors, -1.0, nullptr, 1);
    EXPECT_EQ(f.body(1).cursor.number, 5u);
    EXPECT_TRUE(f.scene.collectExhaustedActors(f.actors).empty());
    // Token 1 stands on the last step at once.
    f.actors[1].gateState.sequence = 1;
    f.actors[1].animationSerial = 1;
    f.scene.advance(1.0, &f.actors, -1.0, nullptr, 1);
    EXPECT_EQ(f.scene.collectFinishedAnimations(f.actors), (Finished{{1, 1}}));

    // The lookup goes by actor and by the sequence now playing. The gate is on sequence 1 again,
    // so 2 finds nothing, and neither does an actor index beyond the list.
    EXPECT_EQ(f.scene.findChannelCursor(1, 1), f.body(1).cursor);
    EXPECT_FALSE(f.scene.findChannelCursor(1, 2));
    EXPECT_FALSE(f.scene.findChannelCursor(7, 1));
}

TEST(SceneAnimation, FindChannelCursorIgnoresShadows) {
    SceneFixture f;
    // The body plays sequence 2 and the shadow sequence 1, so asking for 1 could only be answered
    // by the shadow.
    f.addClass("Crate", "thing", "E.GAF", 2, {textAssign("shadow-gaf", {"E.GAF"}), textAssign("shadow-index", {"1"})});
    f.set.addObject("Crate", 0, 0);
    f.serve("E.GAF", makeBank(2, 2));
    f.loadOrFail();
    EXPECT_FALSE(f.scene.findChannelCursor(0, 1));
    EXPECT_TRUE(f.scene.findChannelCursor(0, 2));
}

} // namespace
} // namespace kavel
