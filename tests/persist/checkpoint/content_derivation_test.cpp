// What content gives an actor is the same whichever road brought the actor into the world: a
// restore of its checkpoint, a held body restored with it and a held body put back on the map each
// give a body what a fresh load of the same object gives it. The members are the derivation's own
// list; the capture keeps none of them, as a save keeps none.

#include "world/interactions/world_fixture.h"

#include "persist/checkpoint/world_checkpoint.h"
#include "world/setup/actor_instantiation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace kavel {
namespace {

constexpr size_t kStillMine = 1;
constexpr size_t kWalkerKey = 2;

// A still Ammo body whose "Speed-max" is negative and that does no damage; a carried item that is a
// walker on patrol, which the ordinary enemy AI takes, and whose object and class set every other
// member the derivation sets away from its default; and a launched spark.
struct DerivationLevel : WorldFixture {
    DerivationLevel() {
        set.addClass("AMMO", "Still-Mine").statements = {textAssign("Speed-max", {"-5"}),
                                                         textAssign("Bounding-box-size", {"8"}),
                                                         textBlock("type", {"ammo"}, {})};
        set.addClass("AMMO", "Dart").statements = {textBlock("type", {"ammo"}, {})};
        set.addClass("WEAPON", "Dart-Gun").statements = {
            textBlock("type", {"weapon"},
                      {textAssign("Ammo", {"Dart"}), textAssign("Initial-slope", {"10"}),
                       textAssign("Slope-step", {"2"}), textAssign("One-by-one", {"yes"})})};
        set.addClass("FX", "Shield-Blink").statements = {
            textBlock("type", {"fx"},
                      {textAssign("check-event", {"bonus-invulnerability"}), textAssign("on-timeout", {"100"}),
                       textAssign("off-timeout", {"50"})})};
        set.addClass("FX", "Puff").statements = {textAssign("behaviour", {"Fixed"})};
        set.addClass("ITEM", "Walker-Key").statements = {
            textAssign("Sub-type", {"walker"}), textAssign("Carry", {"yes"}), textAssign("Bounding-box-size", {"8"}),
            textBlock("type", {"item"}, {textAssign("Only-for-player", {"yes"})}),
            textBlock("type", {"patrol"}, {textAssign("Scan-Delay", {"400"})}),
            textAssign("Visible-when-firing", {"yes"}), textAssign("Player-direct-fire-only", {"yes"}),
            textAssign("Final-object", {"yes"}), textAssign("Graphic-update-needed", {"yes"}),
            textAssign("managed", {"yes"}), textBlock("Weight", {}, {textAssign("Initial", {"3"})}),
            textAssign("Elasticity", {"0.5"}), textAssign("Grip", {"0.7"}), textAssign("Use-inertia", {"no"}),
            textAssign("Friction-factor", {"0.9"}), textAssign("Friction-threshold", {"0.2"}),
            textBlock("add", {"weapon"}, {textAssign("Name", {"Dart-Gun"})}),
            textBlock("add", {"ammo"}, {textAssign("Name", {"Dart"}), textAssign("Count", {"5"})}),
            textBlock("add", {"fx"}, {textAssign("Name", {"Shield-Blink"})}),
            textBlock("create", {}, {textAssign("Name", {"Puff"}), textAssign("Delay", {"100000"})})};
        set.addClass("FX", "Red-Spark").statements = {textAssign("behaviour", {"Straight"}),
                                                      textAssign("Launched", {"yes"}),
                                                      textAssign("Use-inertia", {"yes"})};
        addPlayer(300.0f, 300.0f);
        set.addObject("Still-Mine", 200.0f, 200.0f);
        set.addObject("Walker-Key", 240.0f, 200.0f, "Patrol");
        set.addObject("Red-Spark", 260.0f, 260.0f, "Straight");
        loadOrFail();
        world->setEnemyAIEnabled(false);
    }
    GameWorld& w() { return *world; }

    // The player takes the walker as the pick-up step does; its empty place keeps no AI block, as a
    // body off the map keeps none.
    void pickUpWalker() {
        w().takeOffMap(kWalkerKey);
        w().addHeldItem(kWalkerKey, false);
        w().actors[kWalkerKey].alive = false;
        w().actors[kWalkerKey].itemTimerMs = -1.0f;
        w().updateActorCell(kWalkerKey, true);
    }
};

// The derived members in which two bodies differ, each named; empty when none does.
std::string differingDerived(const ActorState& a, const ActorState& b) {
    std::string names;
    names += a.weapons.size() == b.weapons.size() ? "" : " weapons";
    names += a.createEntries.size() == b.createEntries.size() ? "" : " createEntries";
    forEachContentDerived(a, b, [&names](const char* name, const auto& x, const auto& y) {
        names += x == y ? "" : std::string(" ") + name;
    });
    return names;
}

// What a save gives back of them: nothing, in as many weapon slots and CREATE entries as the body
// has, whose statements are unknown.
void forgetDerived(ActorState& a) {
    ActorState blank;
    blank.weapons.resize(a.weapons.size());
    blank.createEntries.resize(a.createEntries.size());
    for (CreateEntry& entry : blank.createEntries) {
        entry.statementIndex = kNoCreateStatement;
    }
    forEachContentDerived(a, std::as_const(blank), [](const char*, auto& kept, const auto& none) { kept = none; });
}

bool listed(const std::vector<uint64_t>& list, uint64_t i) {
    return std::find(list.begin(), list.end(), i) != list.end();
}

TEST(ContentDerivation, EveryRoadDerivesWhatAFreshLoadDerives) {
    // The Load road, which every other road is held against.
    DerivationLevel fresh;
    const std::vector<ActorState>& loaded = fresh.w().actors;
    ASSERT_TRUE(loaded[kStillMine].pathKillCandidate);
    ASSERT_TRUE(listed(fresh.w().pathKillCandidates, kStillMine));
    ASSERT_TRUE(loaded[kWalkerKey].enemySettings.enabled);
    ASSERT_EQ(loaded[kWalkerKey].weapons.size(), 1u);
    ASSERT_EQ(loaded[kWalkerKey].createEntries.size(), 1u);
    // Some body of the level holds each member away from what a save gives back, so a road that
    // leaves one as the save left it differs from the load.
    std::string unseen;
    {
        ActorState forgotten[] = {loaded[0], loaded[kStillMine], loaded[kWalkerKey], loaded[3]};
        for (ActorState& a : forgotten) {
            forgetDerived(a);
        }
        std::string perBody[std::size(forgotten)];
        for (size_t i = 0; i < std::size(forgotten); ++i) {
            perBody[i] = differingDerived(loaded[i], forgotten[i]) + " ";
        }
        const ActorState& walker = loaded[kWalkerKey];
        forEachContentDerived(walker, walker, [&](const char* name, const auto&, const auto&) {
            const std::string word = std::string(" ") + name + " ";
            if (std::none_of(std::begin(perBody), std::end(perBody),
                             [&word](const std::string& names) { return names.find(word) != std::string::npos; })) {
                unseen += word;
            }
        });
    }
    EXPECT_EQ(unseen, "");

    DerivationLevel live;
    live.pickUpWalker();
    ASSERT_EQ(live.w().heldItems.size(), 1u);
    WorldCheckpoint capture = live.w().captureCheckpoint();
    for (ActorState& a : capture.actors) {
        forgetDerived(a);
    }
    for (HeldItem& item : capture.heldItems) {
        forgetDerived(item.actor);
    }
    DerivationLevel restored;
    std::string error;
    ASSERT_TRUE(restored.w().restoreCheckpoint(capture, error)) << error;

    // The Restore road: every map actor.
    ASSERT_EQ(restored.w().actors.size(), loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(differingDerived(restored.w().actors[i], loaded[i]), "") << "actor " << i;
    }
    // A negative "Speed-max" is a still body: a path-kill candidate after the load as before it.
    EXPECT_TRUE(listed(restored.w().pathKillCandidates, kStillMine));

    // The HeldBody road: the held walker, which keeps its AI block as it was.
    ASSERT_EQ(restored.w().heldItems.size(), 1u);
    EXPECT_EQ(differingDerived(restored.w().heldItems[0].actor, loaded[kWalkerKey]), "");
    EXPECT_EQ(restored.w().heldItems[0].actor.enemyAI != nullptr, live.w().heldItems[0].actor.enemyAI != nullptr);

    // The Return road: put back on the map, by both worlds alike, from a held body that has lost
    // every derived member, so that the return alone derives them.
    for (DerivationLevel* level : {&live, &restored}) {
        GameWorld& w = level->w();
        forgetDerived(w.heldItems[0].actor);
        ASSERT_EQ(w.returnHeldItemToMap(w.heldItems[0], {260.0f, 220.0f}), std::optional<size_t>(kWalkerKey));
        EXPECT_EQ(differingDerived(w.actors[kWalkerKey], loaded[kWalkerKey]), "")
            << (level == &live ? "live" : "restored");
    }
}

} // namespace
} // namespace kavel
