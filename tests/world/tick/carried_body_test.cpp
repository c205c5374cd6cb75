// A carried body does nothing on the map while the game runs with its AI on: it holds no AI, no
// route probes, no place in the active set and no obstacle, it neither moves nor shoots, and what
// its holder keeps of it is what a restore derives.

#include "world/interactions/world_fixture.h"

#include "world/setup/actor_instantiation.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {
namespace {

constexpr float kStep = 0.014f;
constexpr size_t kCarried = 1;

TextNode prop(std::string name, std::string value) { return textAssign(std::move(name), {std::move(value)}); }

// The player and, 200 pixels east, one carryable enemy of the sub-type that pursues the player with
// a gun: a cop that the ordinary enemy AI drives, or a spider with an AI of its own.
struct CarriedBodyLevel : WorldFixture {
    explicit CarriedBodyLevel(const std::string& subType) {
        sturdyPlayerClass();
        set.addClass("AMMO", "Pellet").statements = {textBlock("type", {"ammo"}, {prop("Damage", "1")}),
                                                     prop("Speed-max", "20")};
        set.addClass("WEAPON", "Popgun").statements = {
            textBlock("type", {"weapon"}, {prop("Ammo", "Pellet"), prop("Delay", "50"), prop("Fire-Range", "900")})};
        set.addClass("THING", "Carryable").statements = {
            prop("Sub-type", subType), prop("Bounding-box-size", "16"), prop("managed", "yes"), prop("Carry", "yes"),
            textBlock("type", {"item"}, {prop("Only-for-player", "yes")}),
            textBlock("type", {"key"}, {prop("Id", "5"), prop("Is-code", "no")}),
            textBlock("type", {"seeker"}, {prop("Target", "Hero"), prop("Sensor-Range", "900"),
                                           prop("Min-distance", "200")}),
            prop("Turn-timeout", "20"), prop("Can-turn-on-place", "yes"), prop("Speed-max", "20"),
            prop("Acceleration-step", "1"), textBlock("Thrust", {}, {prop("Initial", "0"), prop("Max", "20")}),
            textBlock("add", {"weapon"}, {prop("Name", "Popgun")}),
            textBlock("add", {"ammo"}, {prop("Name", "Pellet"), prop("Count", "1000"), prop("Max", "1000")})};
        // Floor everywhere, so that bodies may walk.
        level.layers.assign(6, std::vector<uint32_t>(static_cast<size_t>(level.width * level.height), 0));
        level.layers[0].assign(static_cast<size_t>(level.width * level.height), 1);
        addPlayer(300.0f, 300.0f);
        set.addObject("Carryable", 700.0f, 300.0f, "Fixed Seeker");
        loadOrFail();
        world->setEnemyAIEnabled(true);
    }
    GameWorld& w() { return *world; }
    void tick(int steps) {
        for (int i = 0; i < steps; ++i) {
            world->tick(kStep, WorldInput{});
        }
    }
    size_t liveProbes() const {
        size_t n = 0;
        for (const NativeNavGraphObject& object : world->navGraph->objects) {
            n += object.live && object.probe ? 1u : 0u;
        }
        return n;
    }
    // The player steps onto the body and takes it.
    void pickUp() {
        world->actors[kCarried].pickupDelayMs = 0.0f;
        const ContentPosition at = content.objects[kCarried].position;
        world->placePlayer(at.x, at.y);
        world->collectPickups();
    }
};

// The derived members in which the holder's copy differs from what a restore derives for it.
std::string underivedMembers(GameWorld& w, const HeldItem& held) {
    ActorState derived = held.actor;
    deriveFromContent(w, derived, held.object, false, ContentRoad::HeldBody);
    std::string names;
    forEachContentDerived(held.actor, derived, [&names](const char* name, const auto& x, const auto& y) {
        names += x == y ? "" : std::string(" ") + name;
    });
    return names;
}

TEST(CarriedBody, DoesNothingOnTheMap) {
    for (const std::string subType : {"cop", "spider"}) {
        SCOPED_TRACE(subType);
        CarriedBodyLevel f(subType);
        GameWorld& w = f.w();
        ASSERT_TRUE(w.navGraph);
        // Let its AI run first, out of the player's reach.
        w.actors[kCarried].pickupDelayMs = 1.0e6f;
        f.tick(400);
        ASSERT_TRUE(w.actors[kCarried].alive);
        if (subType == "spider") {
            ASSERT_TRUE(w.actors[kCarried].spiderAI);
            ASSERT_EQ(w.actors[kCarried].vehicle.kind, static_cast<int32_t>(ActorKind::Spider));
        } else {
            ASSERT_TRUE(w.actors[kCarried].enemyAI);
            ASSERT_GT(w.shotsFired, 0u);
        }

        f.pickUp();
        ASSERT_EQ(w.heldItems.size(), 1u);
        const HeldItem taken = w.heldItems[0];
        const ActorState left = w.actors[kCarried];
        const ContentPosition where = f.content.objects[kCarried].position;
        EXPECT_FALSE(left.alive);
        EXPECT_TRUE(left.isHeld);
        EXPECT_FALSE(left.inActiveSet);
        EXPECT_FALSE(left.enemyAI);
        EXPECT_FALSE(left.spiderAI);
        EXPECT_FALSE(taken.actor.enemyAI);
        EXPECT_FALSE(taken.actor.spiderAI);
        EXPECT_EQ(f.liveProbes(), 0u);
        EXPECT_EQ(w.actorGraphObject[kCarried], kNoIndex);
        // The shape it keeps is the one a restore gives a held body.
        EXPECT_EQ(underivedMembers(w, taken), "");

        // Its shots already in flight fly on; it fires no more, and nothing of it moves.
        const uint64_t shotsBefore = w.shotsFired;
        f.tick(200);
        EXPECT_EQ(w.shotsFired, shotsBefore);
        EXPECT_TRUE(w.actors[kCarried] == left);
        EXPECT_EQ(f.content.objects[kCarried].position.x, where.x);
        EXPECT_EQ(f.content.objects[kCarried].position.y, where.y);
        ASSERT_EQ(w.heldItems.size(), 1u);
        EXPECT_EQ(w.heldItems[0], taken);
        EXPECT_EQ(f.liveProbes(), 0u);
    }
}

} // namespace
} // namespace kavel
