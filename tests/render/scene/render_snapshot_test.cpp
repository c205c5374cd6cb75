// The scene's saved render state: capture, the all-or-nothing restore into a freshly loaded scene,
// the restore without detail, and every refusal.

#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kavel {
namespace {

// Both the served file and the tile source use this one path; if they differed, the terrain would
// not find its bank.
constexpr const char* kWater = "TERRAIN/ANIM/WATER.GAF";

TextNode addFx(const std::string& name) {
    return textBlock("add", {"fx"}, {textAssign("Name", {name})});
}

// A player, two crates, a cop (lean, shadow and firing channels), an invisible jeep carrying an orbit
// effect with a trail, and two animated terrain cells.
struct SnapshotFixture : SceneFixture {
    // The tests rely on the order of the objects: Hero is 0, the crates 1 and 2, Cop 3, and Ghost
    // 4. Extra crates are added behind Ghost, so they change the object count without moving these
    // indices. Ghost shares the crates' bank but uses sequence 1 where they use 2.
    explicit SnapshotFixture(int moreCrates = 0) {
        addClass("Hero", "player", "HERO.GAF", 3,
                 {textAssign("shadow-gaf", {"HSHADOW.GAF"}), textAssign("shadow-index", {"1"})});
        addClass("Crate", "thing", "CRATE.GAF", 2);
        addClass("Cop", "cop", "COP.GAF", 1,
                 {textAssign("shadow-gaf", {"COPS.GAF"}), textAssign("shadow-index", {"1"})});
        addClass("Ghost", "jeep", "CRATE.GAF", 1, {textAssign("invisible", {"true"})});
        addClass("Spark", "fx", "SPARK.GAF", 2, {textAssign("Life-Time", {"100"})});
        addClass("Halo", "fx", "HALO.GAF", 3,
                 {textBlock("type", {"fx"},
                            {textAssign("circular", {"true"}), textAssign("check-event", {"do-fx"}),
                             textAssign("count", {"2"}), textAssign("ray", {"10"})}),
                  textBlock("create", {}, {textAssign("Name", {"Spark"})})});
        set.addObject("Hero", 100, 100, "player");
        set.addObject("Crate", 50, 50);
        set.addObject("Crate", 80, 50);
        set.addObject("Cop", 200, 100);
        set.addObject("Ghost", 300, 100).statements = {textAssign("Visible-when-firing", {"true"}), addFx("Halo")};
        for (int i = 0; i < moreCrates; ++i) {
            set.addObject("Crate", 10, 10);
        }
        serve("HERO.GAF", makeBank(25));
        serve("HSHADOW.GAF", makeBank(2));
        serve("CRATE.GAF", makeBank(3, 4));
        serve("COP.GAF", makeBank(31, 48));
        serve("COPS.GAF", makeBank(2));
        serve("SPARK.GAF", makeBank(2));
        serve("HALO.GAF", makeBank(3));
        servePath(kWater, makeBank(2, 3, 1));
        loadOrFail();
        // Terrain is loaded after the scene itself. Source 0 is left empty, so the water is source
        // 1, the number that both cells carry: the first in its low bits, the second 16 bits
        // further up. Each cell gives one terrain channel, hence the two that the tests expect.
        NativeTileSections tiles;
        tiles.width = 2;
        tiles.height = 1;
        NativeTileSource source;
        source.sourceKind = kNativeSourceAnim;
        source.terrainKind = 15;
        source.flags = kNativeFlagAnimated;
        source.resolvedPath = kWater;
        source.animationNumber = 2;
        tiles.sources.emplace_back();
        tiles.sources.push_back(std::move(source));
        tiles.cells = {1, uint64_t{1} << 16};
        std::string error;
        // The ASSERT macros cannot be used in a constructor, so a failed load is thrown;
        // GoogleTest then reports the test as failed with this message.
        if (!scene.loadTerrain(tiles, error, {})) {
            throw std::runtime_error(error);
        }
    }

    void tick(int count) {
        for (int i = 0; i < count; ++i) {
            scene.advance(16.0, &actors, -1.0, nullptr, std::nullopt);
        }
    }
};

// A scene that has run a while, with an initialised orbit carrying a trail particle and a lean.
SceneRenderSnapshot runningSnapshot(SnapshotFixture& f) {
    // 40 ticks of 16 ms are 640 ms, enough to move clocks and cursors off their starting values,
    // so that a restore that did nothing would be noticed.
    f.tick(40);
    OrbitEffect& effect = f.scene.orbitEffects.at(0);
    effect.orbit.reset(effect.effectEntry, {300.0f, 100.0f}, 0.0f);
    // One particle as x, y, z and age. The age of 40 has to stay under Spark's life time of 100,
    // or the restore refuses the snapshot. It is set after the reset, so that it is the one
    // particle in the trail.
    effect.orbit.trail = {{1.0f, 2.0f, 3.0f, 40.0f}};
    effect.frameCounter = 12.0f;
    effect.visible = 1;
    // Gives the lean and the fade values that a new scene does not have. They stay within the
    // limits that the restore checks; a lean of 16 or a fade remainder of 14 would be refused.
    for (SceneRenderer::Channel& channel : f.scene.channels) {
        if (channel.lean != 0) {
            channel.leanValue = -7;
        }
        if (channel.invisible != 0) {
            channel.frameCounter = 20.0f;
            channel.frameRemainder = 3.0f;
        }
    }
    return f.scene.captureRenderState();
}

TEST(SceneRenderState, RoundTripIntoAFreshScene) {
    SnapshotFixture a;
    const SceneRenderSnapshot saved = runningSnapshot(a);
    ASSERT_TRUE(saved.detail);
    EXPECT_EQ(saved.objectCount, 5u);
    EXPECT_EQ(saved.detail->hiddenChannels.size(), 1u);
    EXPECT_EQ(saved.detail->firingChannels.size(), 1u);
    // Owner 3 is Cop, the only object here whose channel leans.
    EXPECT_EQ(saved.detail->leans, (std::vector<EnemyLeanState>{{3, -7}}));
    EXPECT_EQ(saved.detail->terrain->size(), 2u);
    EXPECT_EQ(saved.channels.front().bankName, SceneFixture::dataPath("HSHADOW.GAF")); // the player's shadow

    SnapshotFixture b;
    // Fills the target with state that the snapshot does not carry. The capture cannot show
    // whether it was cleared, so the checks after the comparison look at these members one by one.
    b.scene.playerTurn.direction = 5;
    b.scene.soundCues.resize(3);
    b.scene.cueCount = 3;
    for (SceneRenderer::Channel& channel : b.scene.channels) {
        channel.soundEmitter = 9;
        channel.pending.resize(2);
    }
    // A successful restore also empties the message, so an old error cannot be taken for a new
    // one.
    std::string error = "stale";
    ASSERT_TRUE(b.scene.restoreRenderState(saved, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(b.scene.captureRenderState(), saved);
    // Emitters, pending steps, queued cues and the player's heading start afresh.
    for (const SceneRenderer::Channel& channel : b.scene.channels) {
        EXPECT_EQ(channel.soundEmitter, 0u);
        EXPECT_TRUE(channel.pending.empty());
    }
    EXPECT_TRUE(b.scene.soundCues.empty());
    EXPECT_EQ(b.scene.cueCount, 0u);
    EXPECT_EQ(b.scene.playerTurn.direction, -1);
    // The invisible channel now sits behind the visible ones.
    EXPECT_EQ(b.scene.channels.back().invisible, 1);
    // Channels are reordered by the restore, so the lists of channel indices per actor must be
    // rebuilt with them. An old index for Ghost, object 4, would now point to another actor's
    // channel.
    EXPECT_EQ(b.scene.actorChannels[4], (std::vector<uint64_t>{b.scene.channels.size() - 1}));

    // A scene of a content with one object more refuses it.
    SnapshotFixture c(1);
    // Six objects against the five saved: the count alone is enough to refuse.
    EXPECT_FALSE(c.scene.restoreRenderState(saved, error));
    EXPECT_EQ(error, "saved render channels do not match scene");
}

TEST(SceneRenderState, WithoutDetailTheVisibleChannelsComeBackAndTheRestStartsAfresh) {
    SnapshotFixture a;
    SceneRenderSnapshot saved = runningSnapshot(a);
    // What is left are the visible channels and the object count. Clocks, leans, the hidden
    // channel, the effect and the terrain then have no saved values and must equal those of a new
    // scene, not the running values of a.
    saved.detail.reset();
    SnapshotFixture b;
    std::string error;
    ASSERT_TRUE(b.scene.restoreRenderState(saved, error)) << error;
    const SceneRenderSnapshot back = b.scene.captureRenderState();
    EXPECT_EQ(back.channels, saved.channels);
    EXPECT_EQ(back.detail->terrainClock, 0.0);
    EXPECT_EQ(back.detail->effectClock, 0.0);
    EXPECT_EQ(back.detail->firingRefresh, 1);
    // The lean was saved as -7, but it lived in the detail, so it comes back as 0.
    EXPECT_EQ(back.detail->leans, (std::vector<EnemyLeanState>{{3, 0}}));
    ASSERT_EQ(back.detail->hiddenChannels.size(), 1u);
    EXPECT_EQ(back.detail->hiddenChannels[0].fade, 0.0f);
    EXPECT_EQ(back.detail->hiddenChannels[0].fadeRising, 1);
    const AttachedEffectState& effect = back.detail->effects.at(0);
    EXPECT_EQ(effect.initialised, 0);
    EXPECT_TRUE(effect.orbitParticles.empty() && effect.trailParticles.empty());
    EXPECT_EQ(effect.visible, 0);
    // Terrain restarts on its second step.
    for (const TerrainChannelState& terrain : *back.detail->terrain) {
        EXPECT_EQ(terrain.cursor.number, 2u);
    }
}

TEST(SceneRenderState, RefusalsLeaveTheSceneUnchanged) {
    SnapshotFixture a;
    const SceneRenderSnapshot good = runningSnapshot(a);
    using Edit = std::function<void(SceneRenderSnapshot&)>;
    // Returns a reference, so that an edit changes the snapshot itself; the detail must be
    // present, which runningSnapshot provides.
    const auto detail = [](SceneRenderSnapshot& s) -> RenderStateDetail& { return *s.detail; };
    const float nan = std::nanf("");
    struct Case {
        Edit edit;
        const char* message;
    };
    // Each edit spoils one thing in a good snapshot, so the message tells which check caught it. A
    // dropped channel reads as not matching the scene, a doubled one as invalid. Channel 0 is the
    // player's shadow, whose bank has 2 sequences: 0 and 26 both fall outside, and crate.gaf is
    // refused although the scene has that bank. Some values sit exactly on the first refused
    // number, such as the trail age of 100, which equals Spark's life time, and the start delay of
    // 10000.
    const std::vector<Case> cases = {
        {[](SceneRenderSnapshot& s) { s.objectCount += 1; }, "saved render channels do not match scene"},
        {[](SceneRenderSnapshot& s) { s.channels.pop_back(); }, "saved render channels do not match scene"},
        {[](SceneRenderSnapshot& s) { s.channels[1] = s.channels[0]; }, "invalid saved render channel identity"},
        {[](SceneRenderSnapshot& s) { s.channels[0].owner = 4; }, "invalid saved render channel identity"},
        {[](SceneRenderSnapshot& s) { s.channels[0].sequence = 0; }, "invalid saved render channel"},
        {[](SceneRenderSnapshot& s) { s.channels[0].sequence = 26; }, "invalid saved render channel"},
        {[](SceneRenderSnapshot& s) { s.channels[0].bankName = "common/data/crate.gaf"; }, "invalid saved render channel"},
        {[](SceneRenderSnapshot& s) { s.channels[0].lift = 1; }, "invalid saved render channel"},
        {[](SceneRenderSnapshot& s) { s.channels[0].cursor.timeLeft = 1e9; }, "invalid saved render channel"},
        {[&](SceneRenderSnapshot& s) { detail(s).terrain->pop_back(); }, "saved terrain channels do not match scene"},
        {[&](SceneRenderSnapshot& s) { detail(s).startDelays.pop_back(); }, "saved terrain channels do not match scene"},
        {[&](SceneRenderSnapshot& s) { detail(s).terrainClock = -1.0; }, "saved terrain channels do not match scene"},
        {[&](SceneRenderSnapshot& s) { (*detail(s).terrain)[1].column = 0; }, "invalid saved terrain channel"},
        {[&](SceneRenderSnapshot& s) { (*detail(s).terrain)[0].bankName = "x.gaf"; }, "invalid saved terrain channel"},
        {[&](SceneRenderSnapshot& s) { detail(s).startDelays[1] = 10000; }, "invalid terrain start delay"},
        {[&](SceneRenderSnapshot& s) { detail(s).effectClock = nan; }, "saved effect channels do not match scene"},
        {[&](SceneRenderSnapshot& s) { detail(s).hiddenChannels.clear(); }, "saved effect channels do not match scene"},
        {[&](SceneRenderSnapshot& s) { detail(s).effects.clear(); }, "saved effect channels do not match scene"},
        {[&](SceneRenderSnapshot& s) { detail(s).hiddenChannels[0].base.owner = 1; },
         "invalid saved invisible channel identity"},
        {[&](SceneRenderSnapshot& s) { detail(s).hiddenChannels[0].fade = 49.5f; }, "invalid saved invisible channel state"},
        {[&](SceneRenderSnapshot& s) { detail(s).hiddenChannels[0].fadeRemainder = 14.0f; },
         "invalid saved invisible channel state"},
        {[&](SceneRenderSnapshot& s) { detail(s).hiddenChannels[0].tilt = 26; }, "invalid saved invisible channel state"},
        {[&](SceneRenderSnapshot& s) { detail(s).leans[0].value = 16; }, "invalid saved enemy lean state"},
        {[&](SceneRenderSnapshot& s) { detail(s).leans.push_back(detail(s).leans[0]); }, "invalid saved enemy lean state"},
        {[&](SceneRenderSnapshot& s) { detail(s).leans.clear(); }, "saved enemy lean channels do not match scene"},
        {[&](SceneRenderSnapshot& s) { detail(s).firingChannels[0].base.owner = 1; }, "invalid saved enemy firing state"},
        {[&](SceneRenderSnapshot& s) { detail(s).firingChannels[0].base.sequence = 9; },
         "invalid saved enemy firing state"},
        {[&](SceneRenderSnapshot& s) { detail(s).effects[0].fade = 50.0f; }, "invalid saved attached effect state"},
        {[&](SceneRenderSnapshot& s) { detail(s).effects[0].orbitParticles.pop_back(); },
         "invalid saved attached effect state"},
        {[&](SceneRenderSnapshot& s) { detail(s).effects[0].fxName = "other.gaf"; }, "invalid saved attached effect state"},
        {[&](SceneRenderSnapshot& s) { detail(s).effects[0].orbitParticles[1][2] = nan; }, "invalid saved orbit particle"},
        {[&](SceneRenderSnapshot& s) { detail(s).effects[0].trailParticles[0][3] = 100.0f; },
         "invalid saved attached trail"},
        {[&](SceneRenderSnapshot& s) { detail(s).effects[0].fxCursor.number = 9; }, "invalid saved attached animation"},
    };
    // One scene takes all the bad snapshots in turn. Comparing it with the same early capture
    // after each row shows that a refusal found late, in the effects for instance, has not let the
    // channels checked earlier through.
    SnapshotFixture b;
    const SceneRenderSnapshot before = b.scene.captureRenderState();
    for (size_t i = 0; i < cases.size(); ++i) {
        // A new copy per row keeps the edits from adding up.
        SceneRenderSnapshot bad = good;
        cases[i].edit(bad);
        std::string error;
        EXPECT_FALSE(b.scene.restoreRenderState(bad, error)) << i;
        EXPECT_EQ(error, cases[i].message) << i;
        EXPECT_EQ(b.scene.captureRenderState(), before) << i;
    }

    // The largest start delay and a trail just younger than its life time are taken.
    SceneRenderSnapshot edge = good;
    // One delay per terrain cell. 9999 is the counterpart of the refused 10000, as the age of 99.9
    // is of 100. The restore has to succeed on the very scene that refused all the rows before.
    edge.detail->startDelays = {9999, 0};
    edge.detail->effects[0].trailParticles[0][3] = 99.9f;
    std::string error;
    EXPECT_TRUE(b.scene.restoreRenderState(edge, error)) << error;
    EXPECT_EQ(b.scene.terrainChannels[0].startDelay, 9999u);
}

} // namespace
} // namespace kavel
