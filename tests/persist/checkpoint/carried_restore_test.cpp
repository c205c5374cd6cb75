// A restore gives back what the live game has where the game's own steps leave a body in a state
// that content alone does not say: a spider carried after its AI ran, a key that is both a lift
// and a generator, whose solid flag the generator's step sets last, and a carried key with a lift
// block, whose flag stays as the pick-up found it. A key whose "Carry" is no, or a word the reader
// does not know, is used up on pickup: its code keeps its source, and a restore makes no held item
// of it.

#include "world/interactions/world_fixture.h"

#include "persist/checkpoint/checkpoint_judge.h"
#include "persist/checkpoint/world_checkpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {
namespace {

constexpr float kStep = 0.014f;
constexpr size_t kBody = 1;

TextNode prop(std::string name, std::string value) { return textAssign(std::move(name), {std::move(value)}); }

enum class KeyKind { Spider, LiftAndGenerator, Lift };

// The player, and 400 pixels east a carryable key: a spider that seeks the player, a key with a
// lift block and a generator block, or a key with a lift block alone, down and inactive.
struct KeyLevel : WorldFixture {
    explicit KeyLevel(KeyKind kind, const std::string& carry = "yes") {
        const bool spider = kind == KeyKind::Spider;
        sturdyPlayerClass();
        set.addClass("THING", "Roller").statements = {prop("Bounding-box-size", "18")};
        std::vector<TextNode> key = {prop("Bounding-box-size", "16"), prop("Carry", carry),
                                     textBlock("type", {"item"}, {prop("Only-for-player", "yes")}),
                                     textBlock("type", {"key"}, {prop("Id", "5"), prop("Is-code", "no")})};
        if (spider) {
            key.insert(key.end(), {prop("Sub-type", "spider"), prop("managed", "yes"),
                                   textBlock("type", {"seeker"}, {prop("Target", "Hero"), prop("Sensor-Range", "900"),
                                                                  prop("Min-distance", "200")})});
        } else if (kind == KeyKind::Lift) {
            key.push_back(textBlock("type", {"lift"}, {prop("Active", "no"), prop("Delay", "2000")}));
        } else {
            key.insert(key.end(),
                       {textBlock("type", {"generator"},
                                  {prop("Product", "Roller"), prop("Max-births", "4"), prop("Birth-count", "1"),
                                   prop("Birth-delay", "300"), prop("Birth-duration", "100"), prop("Active", "yes"),
                                   prop("Stressable", "no"), prop("Stable-population", "2")}),
                        textBlock("type", {"lift"}, {prop("Active", "yes"), prop("Present", "yes"),
                                                     prop("Delay", "2000"), prop("Usage-Count", "10")})});
        }
        set.addClass("ITEM", "Odd-Key").statements = key;
        level.layers.assign(6, std::vector<uint32_t>(static_cast<size_t>(level.width * level.height), 0));
        level.layers[0].assign(static_cast<size_t>(level.width * level.height), 1);
        addPlayer(300.0f, 300.0f);
        set.addObject("Odd-Key", 700.0f, 300.0f, spider ? "Fixed Seeker" : "");
        loadOrFail();
        world->setEnemyAIEnabled(true);
    }
    GameWorld& w() { return *world; }
    void tick(int steps) {
        for (int i = 0; i < steps; ++i) {
            world->tick(kStep, WorldInput{});
        }
    }
};

// Restores the live world's capture into a fresh load of the same level and holds every actor and
// held item against the live ones.
void expectRestoredAsLive(KeyKind kind, KeyLevel& live, const std::string& carry = "yes") {
    const WorldCheckpoint capture = live.w().captureCheckpoint();
    KeyLevel restored(kind, carry);
    std::string error;
    ASSERT_TRUE(restored.w().restoreCheckpoint(capture, error)) << error;
    const GameWorld& a = live.w();
    const GameWorld& b = restored.w();
    ASSERT_EQ(a.actors.size(), b.actors.size());
    for (size_t i = 0; i < a.actors.size(); ++i) {
        EXPECT_EQ(a.actors[i].visible, b.actors[i].visible) << "actor " << i;
        EXPECT_EQ(a.actors[i].vehicle, b.actors[i].vehicle) << "actor " << i;
        EXPECT_TRUE(a.actors[i] == b.actors[i]) << "actor " << i;
    }
    ASSERT_EQ(a.heldItems.size(), b.heldItems.size());
    for (size_t i = 0; i < a.heldItems.size(); ++i) {
        EXPECT_EQ(a.heldItems[i].actor.vehicle, b.heldItems[i].actor.vehicle);
        EXPECT_TRUE(a.heldItems[i] == b.heldItems[i]) << "held item " << i;
    }
    // The restored world's own capture passes the writer's judge.
    EXPECT_TRUE(judgeCheckpointIn(makeCheckpointJudgeContext(b), b.captureCheckpoint(), error)) << error;
}

TEST(CarriedRestore, ACarriedSpiderIsRestoredAsItIsCarried) {
    KeyLevel live(KeyKind::Spider);
    GameWorld& w = live.w();
    w.actors[kBody].pickupDelayMs = 1.0e6f;
    live.tick(400);
    ASSERT_TRUE(w.actors[kBody].spiderAI);
    w.actors[kBody].pickupDelayMs = 0.0f;
    const ContentPosition at = live.content.objects[kBody].position;
    w.placePlayer(at.x, at.y);
    w.collectPickups();
    ASSERT_EQ(w.heldItems.size(), 1u);
    live.tick(50);
    expectRestoredAsLive(KeyKind::Spider, live);
}

TEST(CarriedRestore, AKeyUsedUpOnPickupIsNoHeldItemAfterARestore) {
    for (const std::string carry : {"xes", "no"}) {
        SCOPED_TRACE("Carry = " + carry);
        KeyLevel live(KeyKind::Spider, carry);
        GameWorld& w = live.w();
        const ContentPosition at = live.content.objects[kBody].position;
        w.placePlayer(at.x, at.y);
        w.collectPickups();
        ASSERT_TRUE(w.heldItems.empty());
        ASSERT_FALSE(w.actors[kBody].alive);
        const std::vector<HeldClassEntry>& codes = w.actors[w.player].heldClasses;
        ASSERT_EQ(codes.size(), 1u);
        ASSERT_TRUE(codes.front().source);
        live.tick(5);
        expectRestoredAsLive(KeyKind::Spider, live, carry);
    }
}

TEST(CarriedRestore, AKeyThatIsALiftAndAGeneratorKeepsItsSolidFlag) {
    KeyLevel live(KeyKind::LiftAndGenerator);
    GameWorld& w = live.w();
    ASSERT_TRUE(w.actors[kBody].lift);
    ASSERT_FALSE(w.actors[kBody].generatorEntries.empty());
    w.addToActiveSet(kBody);
    // Into the birth phase, where the generator shows the body.
    int ticks = 0;
    while (!w.actors[kBody].visible && ticks < 200) {
        live.tick(1);
        ++ticks;
    }
    ASSERT_TRUE(w.actors[kBody].visible);
    expectRestoredAsLive(KeyKind::LiftAndGenerator, live);
}

// The pick-up takes the body off the map and leaves its solid flag as it was: a lift that is down
// is solid, and a restore deriving the flag from the lift state alone would clear it.
TEST(CarriedRestore, ACarriedKeyWithALiftBlockKeepsItsSolidFlag) {
    KeyLevel live(KeyKind::Lift);
    GameWorld& w = live.w();
    ASSERT_TRUE(w.actors[kBody].lift);
    ASSERT_TRUE(w.actors[kBody].visible);
    const ContentPosition at = live.content.objects[kBody].position;
    w.placePlayer(at.x, at.y);
    w.collectPickups();
    ASSERT_EQ(w.heldItems.size(), 1u);
    live.tick(20);
    ASSERT_FALSE(w.actors[kBody].alive);
    ASSERT_TRUE(w.actors[kBody].visible);
    expectRestoredAsLive(KeyKind::Lift, live);
}

} // namespace
} // namespace kavel
