// The bank plan: which sequences of which banks a level decodes, and the effect classes.

#include "render/scene/bank_plan.h"
#include "scene_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Turns the mask into sequence numbers: the mask counts from 0 and sequences from 1, hence the i +
// 1.
std::vector<uint32_t> keptSequences(const BankUse& use, uint32_t count) {
    const std::vector<bool> mask = bankKeepMask(use, makeBank(count, 1));
    std::vector<uint32_t> kept;
    for (uint32_t i = 0; i < mask.size(); ++i) {
        if (mask[i]) {
            kept.push_back(i + 1);
        }
    }
    return kept;
}

std::vector<uint32_t> range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> out;
    for (uint32_t s = first; s <= last; ++s) {
        out.push_back(s);
    }
    return out;
}

TEST(SceneBankPlan, KeepMask) {
    struct Case {
        BankUse use;
        std::vector<uint32_t> kept;
    };
    std::vector<uint32_t> threeAndRun = range(1, 24);
    // Each use lists the whole-bank flag, single sequences and direction starts. A start s keeps
    // the 24 sequences s to s + 23, but just when they all fit: 7 + 23 = 30 does, while a start of
    // 10 keeps nothing, not even sequence 10 itself.
    const Case cases[] = {
        {{false, {3}, {1}}, threeAndRun},          // the run 1..24, with 3 inside it
        {{false, {3}, {10}}, {3}},                 // 10 + 23 > 30: no run
        {{false, {}, {7}}, range(7, 30)},          // a run ending on the last sequence
        {{false, {0, 31, -2}, {0, -5}}, {}},       // numbers outside the bank
        {{true, {}, {}}, range(1, 30)},            // whole
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keptSequences(c.use, 30), c.kept);
    }
}

struct PlanCase {
    const char* what;
    std::string subType;
    std::vector<TextNode> extra;
    bool player;
    bool whole;
};

TEST(SceneBankPlan, WholeBanksForGatesLiftsPlayersAndOtherTypes) {
    const PlanCase cases[] = {
        {"thing", "thing", {}, false, false},
        {"thing lift", "thing", {textBlock("type", {"lift"}, {})}, false, true},
        {"item gate", "item", {textBlock("type", {"gate"}, {})}, false, true},
        {"fx", "fx", {}, false, false},
        {"ammo", "ammo", {}, false, false},
        {"enemy", "jeep", {}, false, true},
        {"player's own thing", "thing", {}, true, true},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        SceneFixture f;
        // Backslashes and capitals matter here: the plan is keyed by a lower-case path with
        // forward slashes under common/data, as the lookup below expects.
        ContentClassSpec& cls = f.addClass("Probe", c.subType, "OBJ\\PROBE.GAF", 4, c.extra);
        cls.statements.push_back(textAssign("shadow-gaf", {"OBJ\\SHADOW.GAF"}));
        cls.statements.push_back(textAssign("shadow-index", {"0"}));
        f.set.addObject("Probe", 10, 10, c.player ? "player" : "");
        f.readContent();
        BankPlan plan;
        planObjectBanks(plan, f.content.objects[0], c.player);
        const BankUse& body = plan.at("common/data/obj/probe.gaf");
        EXPECT_EQ(body.wholeBank, c.whole);
        // The sequence is recorded in both sets even where the whole bank is kept, so wholeBank
        // adds to them and does not replace them.
        EXPECT_EQ(body.sequences, (std::set<int32_t>{4}));
        EXPECT_EQ(body.directionStarts, (std::set<int32_t>{4}));
        // A reference with sequence 0 names nothing: it asks for no part of its bank, so a bank
        // shared with others is not made whole by it.
        EXPECT_FALSE(plan.contains("common/data/obj/shadow.gaf"));
    }
}

TEST(SceneBankPlan, LevelPlanJoinsClassesObjectsAndTheTimeWarp) {
    SceneFixture f;
    f.addClass("Crate", "thing", "OBJ\\CRATE.GAF", 2);
    f.addClass("Unused", "thing", "OBJ\\CRATE.GAF", 9);
    f.set.addObject("Crate", 0, 0).statements = {textAssign("gaf-index", {"5"})};
    f.readContent();
    const BankPlan plan = collectBankRequests(f.content);
    const BankUse& crate = plan.at("common/data/obj/crate.gaf");
    EXPECT_FALSE(crate.wholeBank);
    // 2 comes from the Crate class and stays although its one object overrides it with 5; 9 comes
    // from a class that no object uses. Requests for the same bank are joined into one entry.
    EXPECT_EQ(crate.sequences, (std::set<int32_t>{2, 5, 9}));
    // No player in this level: the plan asks for the time warp all the same.
    EXPECT_EQ(plan.at(kTimeWarpBankPath).sequences, (std::set<int32_t>{1}));
    EXPECT_FALSE(plan.at(kTimeWarpBankPath).wholeBank);
}

TEST(SceneBankPlan, EffectClasses) {
    SceneFixture f;
    f.addClass("Placed", "thing");                                            // 0: placed
    f.addClass("Gun", "thing", {}, 1, {textBlock("type", {"weapon"}, {textAssign("Ammo", {"Shell"})})}); // 1
    // Starts a chain that must be followed to its end: Gun names Shell, and Shell names
    // Deep-Spark. Flagging just the classes that a weapon names directly would miss the spark.
    f.addClass("Shell", "ammo", {}, 1, {textAssign("Impact", {"Deep-Spark"})});  // 2: named by the weapon
    f.addClass("Deep-Spark", "fx");                                           // 3: named by the shell
    f.addClass("Lonely", "fx");                                               // 4: nobody names it
    f.addClass("Explosion", "fx");                                            // 5: a named effect
    // The capitals in TYPE and Item show that type blocks are recognised without regard to case.
    f.addClass("Pickup", "thing", {}, 1, {textBlock("TYPE", {"Item"}, {})});  // 6: an item type
    f.set.addObject("Placed", 0, 0);
    f.readContent();
    const std::vector<bool> flags = collectEffectClasses(f.content);
    // Looks a class up by name, so the test does not rest on the order of the classes. A missing
    // class is reported as a failure; the plain false alone would let the check on Lonely pass.
    const auto flagOf = [&](const char* name) {
        for (size_t i = 0; i < f.content.classes.size(); ++i) {
            if (f.content.classes[i].name == name) {
                return static_cast<bool>(flags[i]);
            }
        }
        ADD_FAILURE() << name;
        return false;
    };
    EXPECT_TRUE(flagOf("Placed"));
    EXPECT_TRUE(flagOf("Gun"));
    EXPECT_TRUE(flagOf("Shell"));
    EXPECT_TRUE(flagOf("Deep-Spark"));
    EXPECT_FALSE(flagOf("Lonely"));
    EXPECT_TRUE(flagOf("Explosion"));
    EXPECT_TRUE(flagOf("Pickup"));
}

// The order keeps the first marking of each class, unsorted: 2 comes before 0, the second 2 is
// dropped, and 7 lies outside the three entries. The size of marked is the bound, so it has to be
// set before any marking.
TEST(SceneBankPlan, MarkingIsOnceAndBounded) {
    ClassMarker marker;
    marker.marked.assign(3, false);
    markClassUsed(marker, 2);
    markClassUsed(marker, 2);
    markClassUsed(marker, 7);
    markClassUsed(marker, 0);
    EXPECT_EQ(marker.order, (std::vector<uint32_t>{2, 0}));
}

} // namespace
} // namespace kavel
