// Channels of placed objects: which an object gets, how they are classified, their refusals, and
// the bindings and draw order kept against the world's actors.

#include "scene_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Builds small levels in a SceneFixture, loads them and checks the channels the scene makes for
// the objects. The usual path is addClass for a class, set.addObject for an instance, serve for
// its banks, then loadOrFail; further calls to scene.sync or scene.syncActorBindings replay later
// changes of objects and actors. Flags copies the fields that classify a channel, with defaults of
// 0, so a table row names just those it expects to be set. flagsOf fills it from a channel, and
// describe turns it into text for comparison.
struct Flags {
    uint8_t turret = 0, lean = 0, tank = 0, heli = 0, walker = 0, spider = 0, item = 0, enemy = 0;
    uint8_t graphicUpdateNeeded = 0, savingPlot = 0, foreground = 0, groundDetail = 0;
    int32_t leanKind = 0;
    bool alternate = false;
};

Flags flagsOf(const SceneRenderer::Channel& c) {
    Flags f;
    f.turret = c.turret;
    f.lean = c.lean;
    f.tank = c.tank;
    f.heli = c.heli;
    f.walker = c.walker;
    f.spider = c.spider;
    f.item = c.item;
    f.enemy = c.enemy;
    f.graphicUpdateNeeded = c.graphicUpdateNeeded;
    f.savingPlot = c.savingPlot;
    f.foreground = c.foreground;
    f.groundDetail = c.groundDetail;
    f.leanKind = c.leanKind;
    // Only the presence of an alternate bank counts, not which one it is.
    f.alternate = c.alternateBank != nullptr;
    return f;
}

// Channels are compared through this text so that a failure names the differing field. A field
// added to Flags must be printed here too, or a mismatch in it goes unseen. With flags of 0 or 1
// the text is about 120 characters, within the buffer of 160.
std::string describe(const Flags& f) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "turret %d lean %d tank %d heli %d walker %d spider %d item %d enemy %d gun %d plot %d ground %d "
                  "detail %d leanKind %d alternate %d",
                  f.turret, f.lean, f.tank, f.heli, f.walker, f.spider, f.item, f.enemy, f.graphicUpdateNeeded,
                  f.savingPlot, f.foreground, f.groundDetail, f.leanKind, f.alternate ? 1 : 0);
    return text;
}

TEST(SceneSync, Classification) {
    // sequences and steps size the body's bank, since the classification depends on them as well
    // as on the sub-type; extra holds further statements of the class.
    struct Case {
        std::string subType;
        uint32_t sequences;
        uint32_t steps;
        std::vector<TextNode> extra;
        Flags body;
        Flags shadow;
        int32_t shadowFollow;
        uint32_t firing; // sequence of the firing channel, 0 for none
    };
    // Several rows come in pairs around a threshold: a cop leans with 31 sequences and not with
    // 30, a tank needs 24 steps and fails with 23, a heli needs 4 sequences. Below the threshold
    // the special flag goes while enemy and leanKind stay. The heli and spider shadows keep the
    // flag that their bodies lose.
    const Case cases[] = {
        {"turret", 26, 2, {}, {.turret = 1, .enemy = 1}, {.enemy = 1}, 0, 26},
        {"turret", 24, 2, {}, {.enemy = 1}, {.enemy = 1}, 0, 26},
        {"cop", 31, 48, {}, {.lean = 1, .enemy = 1, .leanKind = 22}, {.enemy = 1, .leanKind = 22}, 2, 2},
        {"cop", 30, 48, {}, {.enemy = 1, .leanKind = 22}, {.enemy = 1, .leanKind = 22}, 2, 2},
        {"burner", 27, 48, {}, {.lean = 1, .enemy = 1, .leanKind = 26}, {.enemy = 1, .leanKind = 26}, 2, 0},
        {"tank", 25, 24, {}, {.tank = 1, .enemy = 1}, {.enemy = 1}, 1, 0},
        {"tank", 25, 23, {}, {.enemy = 1}, {.enemy = 1}, 1, 0},
        {"heli", 4, 24, {}, {.heli = 1, .enemy = 1}, {.heli = 1, .enemy = 1}, 1, 0},
        {"heli", 3, 24, {}, {.enemy = 1}, {.heli = 1, .enemy = 1}, 1, 0},
        {"walker", 24, 2, {}, {.walker = 1, .enemy = 1}, {.enemy = 1}, 0, 0},
        {"walker", 23, 2, {}, {.enemy = 1}, {.enemy = 1}, 0, 0},
        {"spider", 5, 24, {}, {.spider = 1, .enemy = 1}, {.spider = 1, .enemy = 1}, -1, 0},
        {"spider", 5, 23, {}, {.enemy = 1}, {.spider = 1, .enemy = 1}, -1, 0},
        {"staticgen", 2, 2, {}, {.enemy = 1, .alternate = true}, {.enemy = 1}, -1, 0},
        {"item", 2, 2, {}, {.item = 1}, {.item = 1}, -1, 0},
        {"item", 2, 2, {textAssign("Graphic-update-needed", {"true"})}, {.graphicUpdateNeeded = 1},
         {.graphicUpdateNeeded = 1}, -1, 0},
        {"thing", 2, 2,
         {textAssign("Saving-plot", {"yes"}), textAssign("in-ground", {"1"}), textAssign("is-detail", {"true"})},
         {.savingPlot = 1, .foreground = 1, .groundDetail = 1},
         {.savingPlot = 1, .foreground = 1, .groundDetail = 1}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subType + " with " + std::to_string(c.sequences) + " sequences");
        SceneFixture f;
        std::vector<TextNode> statements = c.extra;
        statements.push_back(textAssign("shadow-gaf", {"S.GAF"}));
        statements.push_back(textAssign("shadow-index", {"1"}));
        f.addClass("Probe", c.subType, "E.GAF", 1, statements);
        f.set.addObject("Probe", 64, 32);
        f.serve("E.GAF", makeBank(c.sequences, c.steps));
        // The shadow bank has the same size in each row, so a difference between rows comes from
        // the sub-type, the body's bank or the extra statements.
        f.serve("S.GAF", makeBank(30, 24));
        f.loadOrFail();
        const std::vector<SceneRenderer::Channel*> channels = f.channelsOf(0);
        ASSERT_EQ(channels.size(), 2u);
        // The shadow's channel comes first and is the detached one; the body comes second.
        EXPECT_EQ(channels[0]->detached, 1);
        EXPECT_EQ(channels[1]->detached, 0);
        EXPECT_EQ(describe(flagsOf(*channels[1])), describe(c.body));
        EXPECT_EQ(describe(flagsOf(*channels[0])), describe(c.shadow));
        EXPECT_EQ(channels[0]->shadowFollow, c.shadowFollow);
        EXPECT_EQ(channels[1]->shadowFollow, -1);
        if (c.firing == 0) {
            EXPECT_EQ(f.scene.actorAttachedChannel[0], kNoChannel);
        } else {
            // The value is an index into attachedChannels, where 0 is the first real entry; an
            // actor without one has kNoChannel.
            ASSERT_EQ(f.scene.actorAttachedChannel[0], 0u);
            EXPECT_EQ(f.scene.attachedChannels[0].sequence, c.firing);
            EXPECT_EQ(f.scene.attachedChannels[0].secondary, 1);
        }
        // An enemy has both its shadow and its body listed here; other objects have nothing.
        EXPECT_EQ(f.scene.actorEnemyChannels[0].size(), c.body.enemy != 0 ? 2u : 0u);
    }
}

TEST(SceneSync, WhichObjectsGetWhichChannels) {
    SceneFixture f;
    f.addClass("Hero", "player", "HERO.GAF", 3,
               {textAssign("shadow-gaf", {"HSHADOW.GAF"}), textAssign("shadow-index", {"1"})});
    f.addClass("Crate", "thing", "CRATE.GAF", 2);
    f.addClass("Ghost", "jeep", "CRATE.GAF", 1, {textAssign("invisible", {"true"})});
    f.addClass("Lift", "thing", "CRATE.GAF", 1, {textBlock("type", {"lift"}, {textAssign("Present", {"false"})})});
    f.addClass("Raised", "thing", "CRATE.GAF", 1, {textBlock("type", {"lift"}, {textAssign("Present", {"true"})})});
    f.set.addObject("Hero", 0, 0, "player");                                           // 0
    f.set.addObject("Crate", 0, 0);                                                    // 1
    f.set.addObject("Crate", 0, 0).statements = {textAssign("gaf-index", {"0"})};      // 2: none
    f.set.addObject("Ghost", 0, 0);                                                    // 3: hidden for good
    f.set.addObject("Ghost", 0, 0).statements = {textAssign("Visible-when-firing", {"true"})}; // 4
    f.set.addObject("Lift", 0, 0);                                                     // 5
    f.set.addObject("Raised", 0, 0);                                                   // 6
    // The hero's body shows sequence 25, so the bank needs that many; the Refusals test has a
    // player's bank of 24 turned down.
    f.serve("HERO.GAF", makeBank(25));
    f.serve("HSHADOW.GAF", makeBank(2));
    f.serve("CRATE.GAF", makeBank(3, 4));
    f.loadOrFail();

    // Lists the sequences of an owner's channels in the order channelsOf returns them, so one
    // expected vector fixes count, order and sequence together.
    const auto sequences = [&](uint64_t owner) {
        std::vector<uint32_t> out;
        for (const SceneRenderer::Channel* channel : f.channelsOf(owner)) {
            out.push_back(channel->sequence);
        }
        return out;
    };
    EXPECT_EQ(sequences(0), (std::vector<uint32_t>{1, 25, 2})); // shadow, body, third layer
    EXPECT_EQ(f.channelsOf(0)[2]->secondary, 1);
    EXPECT_EQ(f.channelsOf(0)[2]->detached, 0);
    EXPECT_EQ(sequences(1), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(sequences(2).empty());
    EXPECT_TRUE(sequences(3).empty());
    ASSERT_EQ(sequences(4), (std::vector<uint32_t>{1}));
    EXPECT_EQ(f.channelsOf(4)[0]->invisible, 1);
    // Present set to false in the lift block moves the object one sequence on, from 1 to 2; with
    // Present true, as in Raised, it stays at 1.
    EXPECT_EQ(sequences(5), (std::vector<uint32_t>{2}));
    const SceneRenderer::Channel& lift = *f.channelsOf(5)[0];
    EXPECT_EQ(lift.lift, 1);
    // The bank has four steps per sequence, so the cursor sits on the last step and is already
    // marked finished.
    EXPECT_EQ(lift.cursor, (AnimationCursorState{4, kGafSequenceLoop | kCursorFinished, 0.0}));
    EXPECT_EQ(sequences(6), (std::vector<uint32_t>{1}));
    // Only two channels come before the crate's, although the hero has three: the third layer does
    // not take its index ahead of the next object's.
    EXPECT_EQ(f.scene.actorChannels[1], (std::vector<uint64_t>{2}));
    EXPECT_EQ(f.scene.dirtyChannels.size(), f.scene.channels.size());
    EXPECT_EQ(f.scene.channelBindings.size(), f.scene.channels.size());
    // A started channel records the step it shows.
    EXPECT_EQ(f.body(1).pending.size(), 1u);

    // Nothing new: nothing made. A spawned object: its channels only.
    std::string error;
    const size_t before = f.scene.channels.size();
    ASSERT_TRUE(f.scene.sync(f.content, error)) << error;
    EXPECT_EQ(f.scene.channels.size(), before);
    ContentObject spawned = f.content.objects[1];
    // The index must match the position in objects, because owner and the actorChannels table both
    // go by it.
    spawned.index = static_cast<uint32_t>(f.content.objects.size());
    f.content.objects.push_back(spawned);
    ASSERT_TRUE(f.scene.sync(f.content, error)) << error;
    EXPECT_EQ(f.scene.channels.size(), before + 1);
    EXPECT_EQ(f.scene.channels.back().owner, spawned.index);
    EXPECT_EQ(f.scene.actorCount, f.content.objects.size());
    // The new channel is appended, so its index is the old channel count.
    EXPECT_EQ(f.scene.actorChannels[spawned.index], (std::vector<uint64_t>{before}));
}

TEST(SceneSync, Refusals) {
    struct Case {
        const char* what;
        // Changes a fixture that already holds one Crate object. The lambdas in the table capture
        // nothing, so they convert to a plain function pointer.
        void (*make)(SceneFixture&);
        const char* error;
    };
    const Case cases[] = {
        {"missing bank", [](SceneFixture& f) { f.addClass("Crate", "thing", "GONE.GAF", 1); },
         "cannot decode placed sprite: COMMON/DATA/GONE.GAF"},
        {"sequence beyond the bank",
         [](SceneFixture& f) {
             // Sequences are counted from 1, so a bank of 3 ends at 3 and 4 is the first one out
             // of range.
             f.addClass("Crate", "thing", "CRATE.GAF", 4);
             f.serve("CRATE.GAF", makeBank(3));
         },
         "invalid sequence: COMMON/DATA/CRATE.GAF"},
        {"a player bank of 24 sequences",
         [](SceneFixture& f) {
             f.addClass("Crate", "thing", "CRATE.GAF", 1);
             f.serve("CRATE.GAF", makeBank(24));
             // The loop has already placed an ordinary Crate; it is removed so that the player
             // version is the only object.
             f.set.objects.clear();
             f.set.addObject("Crate", 0, 0, "player");
         },
         "invalid sequence: COMMON/DATA/CRATE.GAF"},
        {"an orbit bank missing",
         [](SceneFixture& f) {
             f.addClass("Crate", "thing", "CRATE.GAF", 1,
                        {textAssign("invisible", {"yes"}), textAssign("Visible-when-firing", {"yes"}),
                         textBlock("add", {"fx"}, {textAssign("Name", {"Halo"})})});
             f.addClass("Halo", "fx", "HALO.GAF", 1,
                        {textBlock("type", {"fx"}, {textAssign("circular", {"true"}), textAssign("check-event", {"do-fx"})})});
             // Only the crate's own bank is served, which pins the refusal on the orbit's bank.
             f.serve("CRATE.GAF", makeBank(3));
         },
         "cannot decode enemy orbit: COMMON/DATA/HALO.GAF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneFixture f;
        f.set.addObject("Crate", 0, 0);
        c.make(f);
        std::string error;
        EXPECT_FALSE(f.load(error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(f.scene.actorCount, 0u);
    }
}

TEST(SceneSync, UnresolvedBlendModesAreReportedOnceEach) {
    SceneFixture f;
    GafAnimation bank = makeBank(2, 3);
    bank.sequences[0].steps[0].flags = 5;
    bank.sequences[0].steps[1].flags = 2;
    // The mirror bit is no part of the mode, so this step counts as 5 again.
    bank.sequences[0].steps[2].flags = 5 | kGafStepMirrorX;
    bank.sequences[1].steps[0].flags = 3; // another sequence: not shown
    f.addClass("Crate", "thing", "CRATE.GAF", 1);
    f.set.addObject("Crate", 0, 0);
    // A second crate showing the same sequence must not repeat the reports.
    f.set.addObject("Crate", 0, 0);
    f.serve("CRATE.GAF", bank);
    testing::internal::CaptureStderr();
    f.loadOrFail();
    // The reports come in order of mode, 2 before 5, although the first step has mode 5.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "render diagnostic: opcode 2 uses color-key fallback; native blend unresolved\n"
              "render diagnostic: opcode 5 uses color-key fallback; native blend unresolved\n");
}

TEST(SceneSync, DrawOrderIsRebuiltOnlyWhenAKeyOrHiddenFlagChanges) {
    SceneFixture f;
    f.addClass("Crate", "thing", "CRATE.GAF", 1);
    f.addClass("Jeep", "jeep", "CRATE.GAF", 1);
    f.set.addObject("Crate", 0, 0);
    f.set.addObject("Jeep", 0, 0);
    f.set.addObject("Crate", 0, 0);
    f.serve("CRATE.GAF", makeBank(2));
    f.loadOrFail();
    EXPECT_TRUE(f.scene.channelOrderDirty);
    f.scene.syncActorBindings(f.actors);
    EXPECT_FALSE(f.scene.channelOrderDirty);
    EXPECT_EQ(f.scene.channelOrder, (std::vector<uint64_t>{0, 1, 2}));

    // Rebuilding would leave a marker it never writes.
    f.scene.channelOrder.push_back(99);
    f.scene.syncActorBindings(f.actors);
    EXPECT_EQ(f.scene.channelOrder.back(), 99u);

    // A body nothing meets (a pickup, a shot) is still seen; a dead one is not.
    f.actors[0].visible = false;
    f.scene.syncActorBindings(f.actors);
    EXPECT_EQ(f.scene.channelOrder.back(), 99u);
    f.actors[2].alive = false;
    f.actors[1].alive = false; // not plain: bound, never hidden by the fast path
    f.scene.syncActorBindings(f.actors);
    // The missing 99 shows that the list was rebuilt, and a hidden channel is left out of it
    // rather than moved.
    EXPECT_EQ(f.scene.channelOrder, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(f.scene.channelBindings[2].hidden, 1);
    EXPECT_EQ(f.scene.channelBindings[1].hidden, 0);
    f.actors[2].alive = true;
    f.scene.syncActorBindings(f.actors);
    EXPECT_EQ(f.scene.channelOrder, (std::vector<uint64_t>{0, 1, 2}));

    // Bindings of owners without an actor keep their state and sort by owner.
    f.actors.resize(1);
    f.scene.syncActorBindings(f.actors);
    // Actor 2 no longer exists, so the key is the owner's index, 2.
    EXPECT_EQ(f.scene.channelBindings[2].drawKey, 2u);
}

TEST(SceneSync, DrawKeysFollowTheParent) {
    EXPECT_EQ(drawKeyOf(7, 0), 7u);
    // The upper 32 bits hold the parent's index plus one, so that 0 can mean no parent: 3 gives
    // key 2 and 1 gives key 0. The lower 32 bits, 55 in the last call, have no effect.
    EXPECT_EQ(drawKeyOf(7, uint64_t{3} << 32), 2u);
    EXPECT_EQ(drawKeyOf(7, (uint64_t{1} << 32) | 55), 0u);
}

TEST(SceneSync, FewerObjectsRebuildTheIndices) {
    SceneFixture f;
    f.addClass("Crate", "thing", "CRATE.GAF", 1);
    f.addClass("Jeep", "jeep", "CRATE.GAF", 1);
    f.set.addObject("Crate", 0, 0);
    f.set.addObject("Jeep", 0, 0);
    f.serve("CRATE.GAF", makeBank(2));
    f.loadOrFail();
    // The jeep goes and the crate stays, so sync meets fewer objects than it knew and must shrink
    // the per-actor tables to one entry.
    f.content.objects.pop_back();
    std::string error;
    ASSERT_TRUE(f.scene.sync(f.content, error)) << error;
    EXPECT_EQ(f.scene.actorCount, 1u);
    EXPECT_EQ(f.scene.actorChannels.size(), 1u);
    EXPECT_EQ(f.scene.actorEnemyChannels.size(), 1u);
    // Bindings are kept per channel and not per object, so the count stays at 2.
    EXPECT_EQ(f.scene.channelBindings.size(), 2u);
    EXPECT_FALSE(f.scene.viewStored);
}

} // namespace
} // namespace kavel
