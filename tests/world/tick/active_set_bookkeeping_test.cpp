// The active set and the entities' own record of it agree after every tick: an entity's
// `inActiveSet` holds exactly when the set names it, at the slot it records. Checked tick by tick
// over worlds that move entities in and out of the set: a timed code that expires and comes back,
// the milestone replay, and a generator whose newborns breed in the tick they are born.

#include "milestone_script.h"
#include "world/interactions/world_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// The first disagreement between the set and the entities' records; empty when there is none.
std::string activeSetFault(const GameWorld& w) {
    for (uint64_t slot = 0; slot < w.activeSet.size(); ++slot) {
        const uint64_t id = w.activeSet[slot];
        if (id == kActiveSetHole) {
            continue;
        }
        const std::string at = "slot " + std::to_string(slot);
        if ((id & kProjectileEntityBit) != 0) {
            const auto found = w.projectileIds.find(id & ~kProjectileEntityBit);
            if (found == w.projectileIds.end() || found->second >= w.projectiles.size()) {
                return at + " names an unknown projectile";
            }
            const Projectile& p = w.projectiles[found->second];
            if (!p.inActiveSet || p.activeSlot != slot) {
                return at + " names projectile " + std::to_string(p.id) + ", which records another slot";
            }
            continue;
        }
        if (id >= w.actors.size()) {
            return at + " names actor " + std::to_string(id) + " beyond the actors";
        }
        if (!w.actors[id].inActiveSet || w.actors[id].activeSlot != slot) {
            return at + " names actor " + std::to_string(id) + ", which records another slot";
        }
    }
    const auto named = [&w](uint64_t slot, uint64_t id) { return slot < w.activeSet.size() && w.activeSet[slot] == id; };
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        const ActorState& a = w.actors[i];
        if (a.inActiveSet != named(a.activeSlot, i) || (!a.inActiveSet && a.activeSlot != 0)) {
            return "actor " + std::to_string(i) + (a.alive ? " (alive)" : " (dead)") + " records " +
                   (a.inActiveSet ? "membership" : "none") + " at slot " + std::to_string(a.activeSlot);
        }
    }
    for (const Projectile& p : w.projectiles) {
        if (p.navAnchor && p.id != 0 && p.inActiveSet != named(p.activeSlot, p.id | kProjectileEntityBit)) {
            return "projectile " + std::to_string(p.id) + " records membership it does not have";
        }
    }
    return {};
}

// The birth place candidates as the world keeps them, against the lists built afresh from the grid;
// empty when they agree or are due for a rebuild anyway.
std::string birthCandidatesFault(const GameWorld& w) {
    if (!w.birthCandidates.valid) {
        return {};
    }
    GameWorld copy = w;
    copy.rebuildBirthCandidates();
    const BirthCandidateCells& kept = w.birthCandidates;
    const BirthCandidateCells& built = copy.birthCandidates;
    if (kept.heads != built.heads) {
        return "the candidates' cell heads differ from the grid's";
    }
    for (uint64_t i = 0; i < w.actors.size(); ++i) {
        const auto at = [i](const std::vector<uint64_t>& v) { return i < v.size() ? v[i] : kNoIndex; };
        if (at(kept.next) != at(built.next) || at(kept.cellOf) != at(built.cellOf)) {
            return "actor " + std::to_string(i) + " is out of place among the birth place candidates";
        }
    }
    return {};
}

TextNode codePart(int part) {
    return textBlock("type", {"key"},
                     {textAssign("Id", {"7"}), textAssign("Is-code", {"yes"}),
                      textAssign("Code-part-id", {std::to_string(part)}), textAssign("Code-part-count", {"2"})});
}

// A two-part code, carried, that runs out 3 s after it is complete and comes back where it was
// taken; the player takes it, waits, and takes it again.
TEST(ActiveSetBookkeeping, ACodeThatExpiresAndComesBackRejoinsTheSet) {
    for (const bool randomPlace : {false, true}) {
        SCOPED_TRACE(randomPlace ? "returned to a random free cell" : "returned where it was taken");
        WorldFixture f;
        f.set.commonClassFiles["THING"].classes.front().statements = {textAssign("managed", {"yes"}),
                                                                       textAssign("Bounding-box-size", {"24"})};
        const std::vector<TextNode> item = {textAssign("Only-for-player", {"yes"}),
                                            textAssign("Timeout", {"3000"}),
                                            textAssign("Has-timeout", {"yes"}),
                                            textAssign("Reactivate-after", {"1"}),
                                            textAssign("Random-Location", {randomPlace ? "yes" : "no"})};
        for (int part : {1, 2}) {
            f.set.addClass("ITEM", "Code-7-" + std::to_string(part)).statements = {
                codePart(part), textBlock("type", {"item"}, item), textAssign("Carry", {"yes"}),
                textAssign("Bounding-box-size", {"16"})};
        }
        f.addPlayer(300.0f, 300.0f);
        f.set.addObject("Code-7-1", 200.0f, 200.0f);
        f.set.addObject("Code-7-2", 400.0f, 200.0f);
        f.level.cellEdgeMasks.assign(static_cast<size_t>(f.level.width * f.level.height), 0);
        f.level.cellEdgeMasks[static_cast<size_t>(6 * f.level.height + 4)] = 0xFF; // (416, 144): clear of both
        f.loadOrFail();
        GameWorld& w = *f.world;
        w.setEnemyAIEnabled(false);

        const auto at = [](float x, float y) {
            WorldInput input;
            input.placeDirect = true;
            input.placeX = x;
            input.placeY = y;
            input.commands = kCommandNoTurn;
            return input;
        };
        const auto partsHeld = [&w] {
            size_t held = 0;
            for (const HeldClassEntry& entry : w.actors[w.player].heldClasses) {
                held += entry.isCode ? 1 : 0;
            }
            return held;
        };
        int ticked = 0;
        const auto play = [&](int ticks, const WorldInput& input) {
            for (int t = 0; t < ticks; ++t, ++ticked) {
                w.tick(kStep, input);
                const std::string fault = activeSetFault(w);
                ASSERT_TRUE(fault.empty()) << "tick " << ticked << ": " << fault;
            }
        };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            play(5, at(f.content.objects[1].position.x, f.content.objects[1].position.y));
            play(5, at(f.content.objects[2].position.x, f.content.objects[2].position.y));
            ASSERT_EQ(partsHeld(), 2u);
            play(200, at(300.0f, 400.0f)); // past the 3 s, the parts back on the map
            ASSERT_EQ(partsHeld(), 0u);
            for (size_t part : {1u, 2u}) {
                EXPECT_TRUE(w.actors[part].alive);
                EXPECT_NE(w.actors[part].generation, 0u) << "a returned part is a live body";
            }
        }
    }
}

// The milestone replay: pickups, a key, a gate, a save, a surprise and the lift.
TEST(ActiveSetBookkeeping, TheMilestoneReplayKeepsTheSetAndTheRecordsInStep) {
    ResourceStore store;
    ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string()));
    std::string error;
    replay::ReplayRun run = replay::milestone::makeRun(store, error);
    ASSERT_TRUE(error.empty()) << error;
    while (run.tickIndex < replay::milestone::kTicks) {
        run.step();
        const std::string fault = activeSetFault(run.world());
        ASSERT_TRUE(fault.empty()) << "tick " << run.tickIndex << ": " << fault;
        if (run.tickIndex % 10 == 0) {
            const std::string births = birthCandidatesFault(run.world());
            ASSERT_TRUE(births.empty()) << "tick " << run.tickIndex << ": " << births;
        }
    }
}

// The hall of 35 generators, whose drones are born, hunt and die while the generators wait unseen
// and turn solid again.
TEST(ActiveSetBookkeeping, TheGeneratorHallKeepsItsBirthPlacesInStep) {
    ResourceStore store;
    ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string()));
    replay::ReplayRun run;
    run.store = &store;
    std::string error;
    ASSERT_TRUE(replay::loadLevel(store, "CPU/T3P2.3DG", run.current, error)) << error;
    run.world().setEnemyAIEnabled(true);
    run.world().godMode = true;
    const size_t before = run.world().actors.size();
    while (run.tickIndex < 720) {
        run.step();
        const std::string fault = activeSetFault(run.world());
        ASSERT_TRUE(fault.empty()) << "tick " << run.tickIndex << ": " << fault;
        if (run.tickIndex % 5 == 0) {
            const std::string births = birthCandidatesFault(run.world());
            ASSERT_TRUE(births.empty()) << "tick " << run.tickIndex << ": " << births;
        }
    }
    EXPECT_TRUE(run.world().birthCandidates.valid);
    EXPECT_GT(run.world().actors.size(), before); // drones were born
}

// Newborns join the set while the tick walks it and are stepped in the same tick: a line of nests,
// each born breeding the next in its first tick, then waiting unseen on the spot and turning solid
// to test it again, which the birth place candidates follow.
TEST(ActiveSetBookkeeping, NewbornsThatBreedInTheirFirstTick) {
    WorldFixture f;
    constexpr int kGenerations = 7;
    for (int n = 1; n <= kGenerations; ++n) {
        // The last of the line has no body, so it never holds the spot.
        std::vector<TextNode> statements = {textAssign("managed", {"yes"}),
                                            textAssign("Bounding-box-size", {n < kGenerations ? "10" : "0"})};
        if (n < kGenerations) {
            statements.push_back(textBlock("type", {"Generator"},
                                           {textAssign("Product", {"Nest-" + std::to_string(n + 1)}),
                                            textAssign("Active", {"yes"}), textAssign("Birth-delay", {"14"}),
                                            textAssign("Max-births", {"2"})}));
        }
        f.set.addClass("THING", "Nest-" + std::to_string(n)).statements = std::move(statements);
    }
    f.addPlayer(900.0f, 300.0f);
    f.set.addObject("Nest-1", 200.0f, 200.0f);
    f.loadOrFail();
    GameWorld& w = *f.world;
    w.setEnemyAIEnabled(false);
    for (int t = 0; t < 30; ++t) {
        w.tick(kStep, {});
        const std::string fault = activeSetFault(w);
        ASSERT_TRUE(fault.empty()) << "tick " << t << ": " << fault;
        const std::string births = birthCandidatesFault(w);
        ASSERT_TRUE(births.empty()) << "tick " << t << ": " << births;
        if (t == 0) {
            EXPECT_EQ(w.actors.size(), 8u); // the player and a nest of each kind, born in one tick
        }
    }
}

} // namespace
} // namespace kavel
