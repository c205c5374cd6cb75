// A carried item's body is held to the level's bound wherever it enters a world (a level change, a
// restore) and wherever it comes back to the map, so that what the world holds is what a restore of
// its capture accepts: a save that carries a body moving as fast as a float goes, as an earlier
// build could write one, still loads, and every capture after its codes came back loads again.
// Its energy and shield meet the ceilings of the slot it comes back to in the same way.

#include "world/interactions/world_fixture.h"

#include "persist/checkpoint/world_checkpoint.h"
#include "world/records/state_ranges.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr float kHuge = std::numeric_limits<float>::max();
constexpr float kStep = 1.0f / 60.0f;

TextNode codePart(int part) {
    return textBlock("type", {"key"},
                     {textAssign("Id", {"7"}), textAssign("Is-code", {"yes"}),
                      textAssign("Code-part-id", {std::to_string(part)}), textAssign("Code-part-count", {"2"})});
}

// Statements a level adds to the code parts' classes, to their placements and to the player's.
struct Placements {
    std::vector<TextNode> codeClass;
    std::vector<TextNode> codes;
    std::vector<TextNode> player;
};

// A level of `path` with the two parts of code 7, which come back to the map half a second after
// the player holds both. A marker `far` pixels out widens the level's velocity bound.
struct CodeLevel : WorldFixture {
    explicit CodeLevel(const std::string& path, float far = 0.0f, const Placements& placed = {}) {
        set.levelPath = path;
        level.layers.assign(6, std::vector<uint32_t>(static_cast<size_t>(level.width * level.height), 0));
        level.layers[0].assign(static_cast<size_t>(level.width * level.height), 1);
        const std::vector<TextNode> item = {textAssign("Timeout", {"500"}), textAssign("Has-timeout", {"yes"}),
                                            textAssign("Reactivate-after", {"1"})};
        for (int part : {1, 2}) {
            std::vector<TextNode>& statements = set.addClass("ITEM", "Code-7-" + std::to_string(part)).statements;
            statements = {textAssign("Carry", {"yes"}), codePart(part), textBlock("type", {"item"}, item)};
            statements.insert(statements.end(), placed.codeClass.begin(), placed.codeClass.end());
        }
        addPlayer(300.0f, 300.0f);
        set.objects.back().statements = placed.player;
        set.addObject("Code-7-1", 200.0f, 200.0f).statements = placed.codes; // 1
        set.addObject("Code-7-2", 240.0f, 200.0f).statements = placed.codes; // 2
        if (far > 0.0f) {
            set.addClass("THING", "Marker");
            set.addObject("Marker", far, 300.0f);
        }
        loadOrFail();
        world->setEnemyAIEnabled(false);
    }
    GameWorld& w() { return *world; }

    // The pick-up step of both parts.
    void pickUpBoth() {
        for (int part : {1, 2}) {
            const auto actor = static_cast<size_t>(part);
            HeldClassEntry entry;
            entry.id = 7;
            entry.isCode = true;
            entry.codePartId = part;
            entry.codePartCount = 2;
            entry.source = world->makeCarriedItem(actor);
            world->actors[world->player].heldClasses.push_back(entry);
            world->addHeldItem(actor, false);
            world->actors[actor].alive = false;
            world->actors[actor].itemTimerMs = -1.0f;
            world->updateActorCell(actor, true);
        }
    }
};

void setMotion(ActorState& body, float value) {
    body.velocityX = value;
    body.velocityY = -value;
    body.thrust = value;
    body.currentSpeed = value;
}

// The rows of a map actor's motion, as the restore reads them.
void expectMotionWithin(const ActorState& body, float bound, const std::string& what) {
    EXPECT_TRUE(state_ranges::velocityInRange(body.velocityX, bound)) << what << ": " << body.velocityX;
    EXPECT_TRUE(state_ranges::velocityInRange(body.velocityY, bound)) << what << ": " << body.velocityY;
    EXPECT_TRUE(state_ranges::velocityInRange(body.thrust, bound)) << what << ": " << body.thrust;
    EXPECT_TRUE(state_ranges::speedInRange(body.currentSpeed, bound)) << what << ": " << body.currentSpeed;
}

void expectCarriedWithin(const GameWorld& w, const std::string& what) {
    ASSERT_EQ(w.heldItems.size(), 2u) << what;
    for (const HeldItem& item : w.heldItems) {
        expectMotionWithin(item.actor, w.velocityBound, what);
    }
}

constexpr const char* kFrom = "WIDE/FROM.3DG";
constexpr const char* kHere = "NARROW/HERE.3DG";

// The codes picked up on a level of a wider bound, moving as fast as that level allows, then
// carried here by a level change.
std::unique_ptr<CodeLevel> carriedHere() {
    CodeLevel from(kFrom, 1e6f);
    from.pickUpBoth();
    for (HeldItem& item : from.w().heldItems) {
        setMotion(item.actor, from.w().velocityBound);
        item.actor.currentSpeed = state_ranges::speedLimit(from.w().velocityBound);
    }
    auto here = std::make_unique<CodeLevel>(kHere);
    EXPECT_GT(from.w().velocityBound, 4.0f * here->w().velocityBound);
    here->w().applyPlayerCarry(from.w().capturePlayerCarry());
    return here;
}

TEST(CarriedBodyRows, ALevelChangeHoldsTheCarriedBodiesToTheNewLevelsBound) {
    const std::unique_ptr<CodeLevel> here = carriedHere();
    expectCarriedWithin(here->w(), "after the level change");
    std::string error;
    CodeLevel fresh(kHere);
    EXPECT_TRUE(fresh.w().restoreCheckpoint(here->w().captureCheckpoint(), error)) << error;
}

// The save: each carried body's speed, velocity and thrust at the float's limit, as an
// earlier build, which held none of them, could write it. The restore holds them rather than
// refusing the save; the codes come back to the map when their time runs out, and every capture
// from then on restores into a fresh world of the level. A body the live world holds unheld (a
// write path a hold missed) comes back held as well.
TEST(CarriedBodyRows, ASaveCarryingBodiesAtTheFloatsLimitLoadsAndEveryLaterCaptureLoads) {
    for (const bool liveUnheld : {false, true}) {
        SCOPED_TRACE(liveUnheld ? "unheld in the live world" : "unheld in the save");
        const std::unique_ptr<CodeLevel> here = carriedHere();
        WorldCheckpoint save = here->w().captureCheckpoint();
        ASSERT_EQ(save.heldItems.size(), 2u);
        for (HeldItem& item : save.heldItems) {
            setMotion(item.actor, kHuge);
        }
        CodeLevel loaded(kHere);
        std::string error;
        ASSERT_TRUE(loaded.w().restoreCheckpoint(save, error)) << error;
        expectCarriedWithin(loaded.w(), "restored");
        if (liveUnheld) {
            for (HeldItem& item : loaded.w().heldItems) {
                setMotion(item.actor, kHuge);
            }
        }

        const size_t objects = loaded.content.objects.size();
        int tick = 0;
        // The player's step counts the codes' time down.
        for (; tick < 600 && !loaded.w().heldItems.empty(); ++tick) {
            loaded.w().advanceItemTimers(kStep * 1000.0f);
        }
        ASSERT_TRUE(loaded.w().heldItems.empty()) << "the codes never came back";
        // Come back from another level, they are new objects of this one.
        ASSERT_EQ(loaded.content.objects.size(), objects + 2);
        for (size_t a = objects; a < objects + 2; ++a) {
            expectMotionWithin(loaded.w().actors[a], loaded.w().velocityBound, "back on the map");
        }
        for (int later = 0; later < 4; ++later) {
            for (int t = 0; t < 10; ++t) {
                loaded.w().tick(kStep, WorldInput{});
            }
            CodeLevel fresh(kHere);
            EXPECT_TRUE(fresh.w().restoreCheckpoint(loaded.w().captureCheckpoint(), error))
                << error << " " << later * 10 << " ticks after the return";
        }
    }
}

// Saved as the game's writer saves: judged by the restore's own checks, then loaded into a fresh
// world of the level, whose own capture is judged again.
void expectSavesAndLoads(GameWorld& w, const std::string& what) {
    const WorldCheckpoint capture = w.captureCheckpoint();
    std::string error;
    EXPECT_TRUE(w.judgeCheckpoint(capture, error)) << what << ": " << error;
    CodeLevel fresh(kHere);
    ASSERT_TRUE(fresh.w().restoreCheckpoint(capture, error)) << what << ": " << error;
    EXPECT_TRUE(fresh.w().judgeCheckpoint(fresh.w().captureCheckpoint(), error)) << what << ", loaded: " << error;
}

// The level pair: code parts whose placement raised their energy and shield above their
// class's (energy 1, no shield), carried into another level. Carried, they keep what their
// placement gave them, and that save loads. Come back there, they are new objects of that level,
// which meet its class's ceilings: they enter the map held to them, on every way back, and every
// save from then on loads.
TEST(CarriedBodyRows, CodePartsRaisedByTheirPlacementComeBackWithinTheCeilingsOfTheirNewSlots) {
    enum class Way { Timer, TimerWithoutHeldItem, Gate, Drop };
    const std::pair<Way, const char*> ways[] = {{Way::Timer, "returned by its timer"},
                                                {Way::TimerWithoutHeldItem, "rebuilt by its timer from its source"},
                                                {Way::Gate, "put back at a gate"},
                                                {Way::Drop, "dropped by its holder"}};
    const std::vector<TextNode> raised = {textAssign("Energy", {"500"}), textAssign("Shield", {"300"})};
    for (const auto& [way, name] : ways) {
        SCOPED_TRACE(name);
        CodeLevel from(kFrom, 0.0f, {.codeClass = {}, .codes = raised, .player = {}});
        ASSERT_EQ(from.w().actors[1].energy, 500.0f);
        ASSERT_EQ(from.w().actors[1].shield, 300.0f);
        from.pickUpBoth();
        CodeLevel here(kHere);
        GameWorld& w = here.w();
        w.applyPlayerCarry(from.w().capturePlayerCarry());
        ASSERT_EQ(w.heldItems.size(), 2u);
        EXPECT_EQ(w.heldItems[0].actor.energy, 500.0f);
        EXPECT_EQ(w.heldItems[0].actor.shield, 300.0f);
        expectSavesAndLoads(w, "carried");

        const size_t objects = here.content.objects.size();
        DropSpiral spiral;
        switch (way) {
        case Way::TimerWithoutHeldItem:
            // As a save without carried bodies leaves it: the code comes back from its source.
            for (HeldItem& item : w.heldItems) {
                w.releaseHeldItemBody(item);
            }
            w.heldItems.clear();
            [[fallthrough]];
        case Way::Timer:
            // The player's step counts the code's time down.
            for (int tick = 0; tick < 600 && !w.actors[w.player].heldClasses.empty(); ++tick) {
                w.advanceItemTimers(kStep * 1000.0f);
            }
            break;
        case Way::Gate:
            EXPECT_TRUE(w.releaseHeldClass(w.player, 7));
            break;
        case Way::Drop:
            w.dropHeldItems(w.player, spiral);
            break;
        }
        ASSERT_TRUE(w.heldItems.empty());
        ASSERT_EQ(here.content.objects.size(), objects + 2) << "the codes never came back";
        for (size_t a = objects; a < objects + 2; ++a) {
            const ActorState& body = w.actors[a];
            EXPECT_EQ(body.energy, 1.0f);
            EXPECT_EQ(body.energyMax, 1.0f);
            EXPECT_EQ(body.shield, 0.0f);
            EXPECT_EQ(body.shieldMax, 0.0f);
        }
        for (int later = 0; later <= 1800; later += 600) {
            for (int t = 0; t < (later == 0 ? 0 : 600); ++t) {
                w.tick(kStep, WorldInput{});
            }
            expectSavesAndLoads(w, std::to_string(later) + " ticks after the return");
        }
    }
}

// A level change brings the player and its carried bodies within the new level's ceilings: the
// player started above its class's by the placement of the level it left, and code parts whose
// class there has a higher maximum than their class here. Every save of the new level loads.
TEST(CarriedBodyRows, ALevelChangeBringsThePlayerAndItsCarriedBodiesWithinTheNewLevelsCeilings) {
    Placements placed;
    placed.codeClass = {textBlock("Energy", {}, {textAssign("Initial", {"1"}), textAssign("Max", {"100"})})};
    placed.codes = {textAssign("Energy", {"50"})};
    placed.player = {textAssign("Energy", {"500"}), textAssign("Shield", {"300"})};
    CodeLevel from(kFrom, 0.0f, placed);
    GameWorld& before = from.w();
    ASSERT_EQ(before.actors[before.player].energy, 500.0f);
    ASSERT_EQ(before.actors[1].energy, 50.0f);
    ASSERT_EQ(before.actors[1].energyMax, 100.0f);
    from.pickUpBoth();

    CodeLevel here(kHere);
    GameWorld& w = here.w();
    w.applyPlayerCarry(before.capturePlayerCarry());
    const ActorState& player = w.actors[w.player];
    EXPECT_EQ(player.energy, 1.0f);
    EXPECT_EQ(player.shield, 0.0f);
    ASSERT_EQ(w.heldItems.size(), 2u);
    for (const HeldItem& item : w.heldItems) {
        // Its own placement's starting value is its ceiling here.
        EXPECT_EQ(item.actor.energy, 50.0f);
        EXPECT_EQ(item.actor.energyMax, 50.0f);
    }
    expectSavesAndLoads(w, "after the level change");
}

} // namespace
} // namespace kavel
