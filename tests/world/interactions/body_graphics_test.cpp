// Body graphics: the pure state operations and the world's binding, advance and validation.

#include "world/interactions/body_graphics.h"

#include "world_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace kavel {
namespace {

// Sequences are numbered from 1, so a soundSequence of 0 matches none and gives a silent bank.
// Every sequence has three steps, and in the sounding one each step carries sound 9.
GafAnimation bankOf(uint32_t sequences, uint32_t soundSequence = 0) {
    GafAnimation bank;
    for (uint32_t s = 1; s <= sequences; ++s) {
        GafSequence sequence;
        for (int i = 0; i < 3; ++i) {
            GafSubframe step = gafStep(0, 2, s == soundSequence ? 9 : 0);
            step.flags = s == soundSequence ? 1u : 0u;
            sequence.steps.push_back(step);
        }
        bank.sequences.push_back(sequence);
    }
    return bank;
}

// Gives each direction its own number: with the default start, direction d has 100 + d.
BodyGraphicsIdentities identities(uint64_t first = 100) {
    BodyGraphicsIdentities ids{};
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

TEST(BodyGraphicsState, BindPlaysOneSequencePerDirectionForAmmunition) {
    std::vector<NativeBodyGraphicsAudioEvent> events;
    const BodyGraphicsSink sink = [&events](const NativeBodyGraphicsAudioEvent& e) { events.push_back(e); };
    NativeBodyGraphicsState state;
    // Ammunition with base 5 needs sequences 5 to 28 for its 24 directions, so a bank of 27 is one
    // short. The refused bind must leave the state without a binding.
    EXPECT_EQ(nativeBodyGraphicsBind(state, NativeBodyGraphicsKind::Ammo, bankOf(27), 5, identities(), sink),
              NativeBodyGraphicsResult::SequenceOutOfRange);
    EXPECT_EQ(state.binding, NativeBodyGraphicsBinding::None);
    ASSERT_EQ(nativeBodyGraphicsBind(state, NativeBodyGraphicsKind::Ammo, bankOf(28, 7), 5, identities(), sink),
              NativeBodyGraphicsResult::Ok);
    EXPECT_EQ(state.binding, NativeBodyGraphicsBinding::Bound);
    for (uint32_t d = 0; d < 24; ++d) {
        EXPECT_EQ(state.directions[d].sequence, 5 + d);
        EXPECT_EQ(state.directions[d].audioIdentity, 100 + d);
    }
    // Direction 2 plays sequence 7, whose first step starts sound 9: a play, then a sustain.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, kBodyGraphicsSoundPlay);
    EXPECT_EQ(events[0].direction, 2u);
    EXPECT_EQ(events[0].sound, 9u);
    EXPECT_EQ(events[0].step, 1u);
    EXPECT_EQ(events[1].kind, kBodyGraphicsSoundSustain);

    // A thing plays its base sequence in all directions, so a bank of 5 is enough for base 5 where
    // ammunition needed 28.
    NativeBodyGraphicsState thing;
    ASSERT_EQ(nativeBodyGraphicsBind(thing, NativeBodyGraphicsKind::Thing, bankOf(5), 5, identities(), {}),
              NativeBodyGraphicsResult::Ok);
    for (const BodyGraphicsDirection& d : thing.directions) {
        EXPECT_EQ(d.sequence, 5u);
    }
    BodyGraphicsIdentities repeated = identities();
    // Two directions must not share an identity, since the sound events carry it to say whose
    // sound they mean.
    repeated[9] = repeated[3];
    EXPECT_EQ(nativeBodyGraphicsBind(thing, NativeBodyGraphicsKind::Thing, bankOf(5), 5, repeated, {}),
              NativeBodyGraphicsResult::InvalidAudioIdentities);
    EXPECT_EQ(nativeBodyGraphicsBind(thing, static_cast<NativeBodyGraphicsKind>(17), bankOf(5), 5, identities(), {}),
              NativeBodyGraphicsResult::UnsupportedKind);

    // Binding again sends stops for the sounding direction first.
    events.clear();
    ASSERT_EQ(nativeBodyGraphicsBind(state, NativeBodyGraphicsKind::Ammo, bankOf(28), 5, identities(500), sink),
              NativeBodyGraphicsResult::Ok);
    // The new bank is silent, so the stop is the only event. It carries the old identity, 100 + 2,
    // and not one of the new set from 500, because it ends a sound started under the first
    // binding.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, kBodyGraphicsSoundStop);
    EXPECT_EQ(events[0].audioIdentity, 102u);
}

TEST(BodyGraphicsState, AdvanceMovesOnlyTheCurrentDirection) {
    // Exactly enough for base 1: direction d plays sequence 1 + d, up to 24.
    const GafAnimation bank = bankOf(24);
    NativeBodyGraphicsState state;
    ASSERT_EQ(nativeBodyGraphicsBind(state, NativeBodyGraphicsKind::Ammo, bank, 1, identities(), {}),
              NativeBodyGraphicsResult::Ok);
    const AnimationCursorState before = state.directions[4].cursor;
    EXPECT_EQ(nativeBodyGraphicsAdvance(state, bank, 3, 28, {}), NativeBodyGraphicsResult::Ok);
    EXPECT_EQ(state.directions[3].cursor.number, 2u);
    EXPECT_EQ(state.directions[4].cursor, before);
    // Running past the end still returns Ok. Finished comes from the next call, so a caller learns
    // of the end one advance later.
    EXPECT_EQ(nativeBodyGraphicsAdvance(state, bank, 3, 1000, {}), NativeBodyGraphicsResult::Ok);
    EXPECT_EQ(nativeBodyGraphicsAdvance(state, bank, 3, 1, {}), NativeBodyGraphicsResult::Finished);
    // Directions run from 0 to 23, so 24 is the first one refused.
    EXPECT_EQ(nativeBodyGraphicsAdvance(state, bank, 24, 1, {}), NativeBodyGraphicsResult::DirectionOutOfRange);
    EXPECT_EQ(nativeBodyGraphicsAdvance(state, bank, 4, -1, {}), NativeBodyGraphicsResult::NegativeSteps);
    // Direction 4 plays sequence 5, which a bank of three lacks. The bank is passed in on each
    // call, so it has to be checked against the state each time.
    EXPECT_EQ(nativeBodyGraphicsAdvance(state, bankOf(3), 4, 1, {}), NativeBodyGraphicsResult::SequenceOutOfRange);
    NativeBodyGraphicsState unbound;
    resetBodyGraphicsState(unbound, NativeBodyGraphicsBinding::Unbound, NativeBodyGraphicsKind::Thing, {});
    EXPECT_EQ(nativeBodyGraphicsAdvance(unbound, bank, 0, 1, {}), NativeBodyGraphicsResult::NotBound);
}

// The order of adding fixes the actor indices: the player is 0, Box 1 and Plain 2. Box names its
// bank with a backslash, and it is looked up under COMMON/DATA with forward slashes; Plain names
// none.
struct ThingFixture : WorldFixture {
    ThingFixture(const std::string& gafIndex, std::vector<uint8_t> bank) {
        set.addClass("THING", "Box").statements = {textAssign("Sub-type", {"thing"}),
                                                   textAssign("gaf-name", {"THINGS\\BOX.GAF"}),
                                                   textAssign("gaf-index", {gafIndex})};
        set.addClass("THING", "Plain").statements = {textAssign("Sub-type", {"thing"})};
        addPlayer();
        set.addObject("Box", 100, 100);
        set.addObject("Plain", 200, 100);
        banks["COMMON/DATA/THINGS/BOX.GAF"] = std::move(bank);
    }
};

TEST(WorldBodyGraphics, BindsAtLoadAndValidates) {
    ThingFixture f("2", writeBodyBank(3));
    f.loadOrFail();
    GameWorld& w = *f.world;
    ASSERT_TRUE(w.actors[1].bodyGraphics);
    EXPECT_EQ(w.actors[1].bodyGraphics->binding, NativeBodyGraphicsBinding::Bound);
    EXPECT_EQ(w.actors[1].bodyGraphics->baseSequence, 2u);
    EXPECT_EQ(w.actors[1].bodyGraphics->directions[0].audioIdentity, kFirstAudioIdentity);
    // Only Box took identities, one for each of its 24 directions. An unbound body such as Plain's
    // uses none up.
    EXPECT_EQ(w.nextAudioIdentity, kFirstAudioIdentity + 24);
    ASSERT_TRUE(w.actors[2].bodyGraphics);
    EXPECT_EQ(w.actors[2].bodyGraphics->binding, NativeBodyGraphicsBinding::Unbound);
    EXPECT_TRUE(w.advanceActorBodyGraphics(1, 28));
    EXPECT_EQ(w.actors[1].bodyGraphics->directions[0].cursor.number, 2u);

    std::string error;
    EXPECT_TRUE(w.validateBodyGraphics(1, f.content.objects[1], error)) << error;
    EXPECT_TRUE(w.validateBodyGraphics(2, f.content.objects[2], error)) << error;
    // A copy, so the loaded content stays as it is for the later checks. Its sequence 3 no longer
    // fits the base sequence 2 that the state was bound with.
    ContentObject changed = f.content.objects[1];
    changed.body.sequence = 3;
    EXPECT_FALSE(w.validateBodyGraphics(1, changed, error));
    EXPECT_EQ(error, "Body graphic resource revision mismatch");
    // The object matches again here, so the negative time left is the one thing to reject.
    w.actors[1].bodyGraphics->directions[5].cursor.timeLeft = -1.0;
    EXPECT_FALSE(w.validateBodyGraphics(1, f.content.objects[1], error));
    EXPECT_EQ(error, "Invalid body graphics state shape");
    w.actors[2].bodyGraphics.reset();
    EXPECT_FALSE(w.validateBodyGraphics(2, f.content.objects[2], error));
    EXPECT_EQ(error, "Missing body graphics history");
    // A body may lack its state only when its graphics are disabled; the same missing state was an
    // error just before.
    w.actors[2].bodyGraphicsDisabled = true;
    EXPECT_TRUE(w.validateBodyGraphics(2, f.content.objects[2], error));
}

TEST(WorldBodyGraphics, AnUndecodableBankThrowsOnceAndAMissingOneIsANote) {
    ThingFixture f("1", {9, 9, 9});
    std::string error;
    EXPECT_FALSE(f.load(error));
    EXPECT_EQ(error, "Invalid body graphics bank: COMMON/DATA/THINGS/BOX.GAF");
    // The failure is remembered: the next bind of that path binds nothing, without throwing.
    f.world->loading = false;
    EXPECT_NO_THROW(f.world->bindActorBodyGraphics(1));
    EXPECT_EQ(f.world->actors[1].bodyGraphics->binding, NativeBodyGraphicsBinding::None);

    ThingFixture missing("1", {});
    // Takes the entry away altogether: an empty bank would still be a file, and this case needs a
    // path that is not there. The load then succeeds, with a diagnostic in place of an error.
    missing.banks.clear();
    missing.loadOrFail();
    EXPECT_EQ(missing.world->actors[1].bodyGraphics->binding, NativeBodyGraphicsBinding::None);
    EXPECT_EQ(missing.world->diagnostics,
              std::vector<std::string>{"Body graphics unavailable: COMMON/DATA/THINGS/BOX.GAF"});
}

TEST(WorldBodyGraphics, StopsAndSinkEventsCarryTheBodyPath) {
    ThingFixture f("1", writeBodyBank(1, 2, 2, 1));
    f.loadOrFail();
    GameWorld& w = *f.world;
    ASSERT_FALSE(w.bodyGraphicsEvents.empty()); // the play event of the first step
    // The state's own events know only direction and sound. The world adds the actor and the
    // body's path.
    EXPECT_EQ(w.bodyGraphicsEvents.front().actor, 1u);
    EXPECT_EQ(w.bodyGraphicsEvents.front().bodyPath, f.content.objects[1].body.path);
    // Drops the play events of the load, so that the stops alone are counted.
    w.bodyGraphicsEvents.clear();
    w.stopBodyGraphicsAudio(1);
    ASSERT_EQ(w.bodyGraphicsEvents.size(), 24u); // a thing's 24 directions all sound
    EXPECT_EQ(w.bodyGraphicsEvents[0].event.kind, kBodyGraphicsSoundStop);
}

} // namespace
} // namespace kavel
