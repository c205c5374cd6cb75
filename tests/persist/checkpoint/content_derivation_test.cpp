// What content gives an actor is the same whichever road brought the actor into the world: a
// fresh load, a restore of its checkpoint, a held body restored with it, and a held body put
// back on the map. The capture keeps none of it, as a save keeps none.

#include "world/interactions/world_fixture.h"

#include "persist/checkpoint/world_checkpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace kavel {
namespace {

constexpr size_t kStillMine = 1;
constexpr size_t kWalkerKey = 2;

// A still Ammo body whose "Speed-max" is negative and that does no damage, and a carried item that
// is a walker on patrol: the ordinary enemy AI takes it.
struct DerivationLevel : WorldFixture {
    DerivationLevel() {
        set.addClass("AMMO", "Still-Mine").statements = {textAssign("Speed-max", {"-5"}),
                                                         textAssign("Bounding-box-size", {"8"}),
                                                         textBlock("type", {"ammo"}, {})};
        set.addClass("ITEM", "Walker-Key").statements = {
            textAssign("Sub-type", {"walker"}), textAssign("Carry", {"yes"}), textAssign("Bounding-box-size", {"8"}),
            textBlock("type", {"item"}, {textAssign("Only-for-player", {"yes"})}),
            textBlock("type", {"patrol"}, {textAssign("Scan-Delay", {"400"})})};
        addPlayer(300.0f, 300.0f);
        set.addObject("Still-Mine", 200.0f, 200.0f);
        set.addObject("Walker-Key", 240.0f, 200.0f, "Patrol");
        loadOrFail();
        world->setEnemyAIEnabled(false);
    }
    GameWorld& w() { return *world; }

    // The player takes the walker as the pick-up step does; its empty place keeps no AI block, as a
    // body off the map keeps none.
    void pickUpWalker() {
        w().addHeldItem(kWalkerKey, false);
        w().actors[kWalkerKey].alive = false;
        w().actors[kWalkerKey].itemTimerMs = -1.0f;
        w().releaseEnemyAI(kWalkerKey);
        w().updateActorCell(kWalkerKey, true);
    }
};

// The members an actor takes from its object and class.
template <class Actor> auto derived(Actor& a) {
    return std::tie(a.kind, a.isAmmoBody, a.visibleWhenFiring, a.playerDirectFireOnly, a.finalObject, a.fxOnTimeMs,
                    a.fxOffTimeMs, a.alwaysAnimate, a.alwaysActive, a.pathKillCandidate, a.settings, a.motion,
                    a.isItem, a.movable, a.vehicle, a.shieldRegenOn, a.enemySettings);
}

// A save keeps none of them.
void forgetDerived(ActorState& a) {
    const ActorState fresh;
    derived(a) = derived(fresh);
}

bool listed(const std::vector<uint64_t>& list, uint64_t i) {
    return std::find(list.begin(), list.end(), i) != list.end();
}

TEST(ContentDerivation, EveryRoadDerivesWhatTheFreshLoadDerives) {
    DerivationLevel live;
    const ActorState& mine = live.w().actors[kStillMine];
    ASSERT_TRUE(mine.pathKillCandidate);
    ASSERT_TRUE(listed(live.w().pathKillCandidates, kStillMine));
    ASSERT_TRUE(live.w().actors[kWalkerKey].enemySettings.enabled);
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

    // A negative "Speed-max" is a still body: a path-kill candidate after the load as before it.
    EXPECT_EQ(derived(restored.w().actors[kStillMine]), derived(mine));
    EXPECT_TRUE(listed(restored.w().pathKillCandidates, kStillMine));
    // The held walker keeps the settings its load gave it, which its AI block reads once it is back.
    ASSERT_EQ(restored.w().heldItems.size(), 1u);
    EXPECT_EQ(derived(restored.w().heldItems[0].actor), derived(live.w().heldItems[0].actor));
    // Its AI block is its own, as it was: deriving the settings takes nothing out of the graph.
    EXPECT_EQ(restored.w().heldItems[0].actor.enemyAI != nullptr, live.w().heldItems[0].actor.enemyAI != nullptr);

    // Put back on the map, by both worlds alike.
    const std::optional<size_t> back = live.w().returnHeldItemToMap(live.w().heldItems[0], {260.0f, 220.0f});
    const std::optional<size_t> restoredBack =
        restored.w().returnHeldItemToMap(restored.w().heldItems[0], {260.0f, 220.0f});
    ASSERT_EQ(back, std::optional<size_t>(kWalkerKey));
    ASSERT_EQ(restoredBack, back);
    EXPECT_EQ(derived(restored.w().actors[kWalkerKey]), derived(live.w().actors[kWalkerKey]));
    EXPECT_TRUE(restored.w().actors[kWalkerKey].enemySettings.enabled);
}

} // namespace
} // namespace kavel
