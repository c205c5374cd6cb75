// Gates and lifts stepped in a loaded world: openers, keys, the lift's fare and its level change.

#include "../interactions/world_fixture.h"

#include "content/level_path.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TextNode prop(std::string name, std::string value) { return textAssign(std::move(name), {std::move(value)}); }
TextNode typeBlock(std::string word, std::vector<TextNode> children) {
    return textBlock("type", {std::move(word)}, std::move(children));
}

struct DoorFixture : WorldFixture {
    DoorFixture() {
        set.levelPath = "UNDERGROUND/T1U1.3DG";
        // Replaces the statements of the first THING class, the player's, giving it a box of 10
        // against the 48 of the doors and lifts.
        set.commonClassFiles["THING"].classes.front().statements = {prop("managed", "yes"),
                                                                     prop("Bounding-box-size", "10")};
        set.addClass("THING", "Guard").statements = {prop("behaviour", "Fixed Seeker"), prop("Bounding-box-size", "10")};
    }
    GameWorld& w() { return *world; }
    ActorState& hero() { return world->actors[world->player]; }
    // Reports the end of the actor's current animation, as the renderer does.
    void finish(uint64_t actor) { world->noteAnimationFinished(actor, world->actors[actor].animationSerial); }
};

// Takes one gate through its whole course: closed without a key, opening once the key is held, and
// out of sight when the opening animation has ended.
TEST(GateStep, SensorGateOpensForTheKeyHolderAndTakesADestroyedKey) {
    DoorFixture f;
    f.set.addClass("OBJECT", "Door").statements = {
        typeBlock("gate", {prop("Active", "yes"), prop("Id", "3"), prop("Delay", "500"), prop("Sensor", "yes"),
                           prop("Destroy-key", "yes")}),
        prop("Bounding-box-size", "48")};
    f.addPlayer(300.0f, 300.0f);
    f.set.addObject("Door", 400.0f, 330.0f);
    f.loadOrFail();
    const uint64_t door = 1;
    EXPECT_TRUE(f.w().actors[door].visible);
    // The gate's first animation has to be over before it reacts. Reporting its end here leaves
    // the missing key as the reason why the next step does nothing and the serial stays at 1.
    f.finish(door);
    f.w().advanceGate(door, 16.0f);
    EXPECT_TRUE(f.w().actors[door].visible); // no key yet
    EXPECT_EQ(f.w().actors[door].animationSerial, 1u);

    f.hero().heldClassIds.insert(3);
    f.w().advanceGate(door, 16.0f);
    // One step does it all: it starts the opening animation, which raises the serial to 2, takes
    // key 3 away because of "Destroy-key", and shows the message.
    EXPECT_EQ(f.w().actors[door].animationSerial, 2u);
    EXPECT_FALSE(f.w().actors[door].animationFinished);
    EXPECT_EQ(f.hero().heldClassIds.count(3), 0u);
    ASSERT_FALSE(f.w().messages.entries.empty());
    EXPECT_EQ(f.w().messages.entries.back().text, "Using Key #3 !");

    f.w().advanceGate(door, 16.0f); // waits for the opening animation
    EXPECT_TRUE(f.w().actors[door].visible);
    f.finish(door);
    f.w().advanceGate(door, 16.0f);
    EXPECT_FALSE(f.w().actors[door].visible);
}

TEST(GateStep, AnEnemyNeedsTheKeyTooButAnyBodyOpensAnUnlockedGate) {
    for (const char* id : {"3", "0"}) {
        DoorFixture f;
        f.set.addClass("OBJECT", "Door").statements = {
            typeBlock("gate", {prop("Active", "yes"), prop("Id", id), prop("Delay", "500"), prop("Sensor", "yes")}),
            prop("Bounding-box-size", "48")};
        // The player stands far from the door, so the guard beside it is the only body that can
        // set off the sensor.
        f.addPlayer(1200.0f, 600.0f);
        f.set.addObject("Door", 400.0f, 330.0f);
        f.set.addObject("Guard", 420.0f, 330.0f);
        f.loadOrFail();
        f.w().actors[2].hasBehaviour = true;
        f.finish(1);
        f.w().advanceGate(1, 16.0f);
        // The guard holds no key. With id 3 the gate stays shut and the serial remains 1, while id
        // 0 means no key is needed, so the opening animation starts and the serial becomes 2.
        EXPECT_EQ(f.w().actors[1].animationSerial, std::string(id) == "0" ? 2u : 1u) << id;
    }
}

// The lift's negative "Kill-Count" of -500 is its fare of 500. The player starts on the lift's own
// centre, and the lift's first animation is reported as finished so that riding can begin at once.
struct LiftFixture : DoorFixture {
    explicit LiftFixture(const std::string& scenery = "UNDERGROUND", const std::string& file = "T2U1.3DO") {
        set.addClass("OBJECT", "Lift").statements = {
            typeBlock("lift", {prop("Active", "yes"), prop("Present", "yes"), prop("Delay", "100"),
                               prop("Usage-Count", "2"), prop("Scenery", scenery), prop("3do-file", file)}),
            prop("Kill-Count", "-500"), prop("Bounding-box-size", "48")};
        addPlayer(400.0f, 330.0f);
        set.addObject("Lift", 400.0f, 330.0f);
        loadOrFail();
        finish(1);
    }
    // Steps the lift through its up phase with the player on it.
    void ride(int steps = 12) {
        for (int i = 0; i < steps; ++i) {
            world->advanceLift(1, 16.0f);
        }
    }
};

TEST(LiftStep, AsksForTheLevelChangeWithItsFare) {
    LiftFixture f;
    f.hero().money = 600;
    f.ride();
    ASSERT_TRUE(f.w().pendingTransition);
    EXPECT_EQ(f.w().pendingTransition->sourceActor, 1u);
    // The target joins the scenery and the file name with a slash, and the extension 3DO becomes
    // 3DG.
    EXPECT_EQ(f.w().pendingTransition->target, "UNDERGROUND/T2U1.3DG");
    EXPECT_EQ(f.w().pendingTransition->price, 500);

    // Nothing moves while a change is pending; a failed change keeps this lift from asking again.
    const LiftState state = f.w().actors[1].liftState;
    f.ride(3);
    EXPECT_EQ(f.w().actors[1].liftState.timerMs, state.timerMs);
    // Drops the pending change, writes the reason to the status text and the diagnostics, and
    // remembers actor 1 in failedExits. That entry is why the next ride asks for nothing.
    f.w().failLevelChange("no such level");
    EXPECT_EQ(f.w().statusText, "Cannot change level: no such level");
    EXPECT_EQ(f.w().diagnostics.back(), "Cannot change level: no such level");
    EXPECT_EQ(f.w().failedExits.count(1), 1u);
    f.ride();
    EXPECT_FALSE(f.w().pendingTransition);
}

// A level no save could name is no target, as a missing level: the lift says so at once, asks no
// more and takes no fare, and no change waits that a save would refuse. The longest path a save
// keeps is still a target.
TEST(LiftStep, ATargetNoSaveKeepsIsRefusedAsAMissingLevel) {
    // "/T2U1.3DG" has 9 bytes, so this scenery brings the whole target to exactly
    // kLevelPathMaxBytes. One more "U" in the second row puts it a byte over the limit. In the
    // last row "*" is the target by itself, without the scenery in front.
    const std::string longest(kLevelPathMaxBytes - std::string("/T2U1.3DG").size(), 'U');
    const struct {
        std::string scenery;
        std::string file;
        std::string target;
        bool kept;
    } rows[] = {
        {longest, "T2U1.3DO", longest + "/T2U1.3DG", true},
        {longest + "U", "T2U1.3DO", longest + "U/T2U1.3DG", false},
        {std::string(2000, 'U'), std::string(2000, 'T'), std::string(2000, 'U') + "/" + std::string(2000, 'T') + ".3DG",
         false},
        {".", "T2U1.3DO", "./T2U1.3DG", false},
        {"UNDERGROUND", "*", "*", true},
    };
    for (const auto& row : rows) {
        // Some targets run to thousands of bytes, so the trace shows the first 40 and the length.
        SCOPED_TRACE(row.target.substr(0, 40) + " (" + std::to_string(row.target.size()) + " bytes)");
        LiftFixture f(row.scenery, row.file);
        f.hero().money = 600;
        f.ride();
        if (row.kept) {
            ASSERT_TRUE(f.w().pendingTransition);
            EXPECT_EQ(f.w().pendingTransition->target, row.target);
            EXPECT_TRUE(isValidTransitionTarget(f.w().pendingTransition->target));
            continue;
        }
        EXPECT_FALSE(f.w().pendingTransition);
        EXPECT_EQ(f.w().statusText, "Cannot change level: Invalid level path: " + row.target);
        EXPECT_EQ(f.w().failedExits.count(1), 1u);
        f.ride();
        EXPECT_FALSE(f.w().pendingTransition);
        // Still the full 600 after two rides: a refused target costs nothing.
        EXPECT_EQ(f.hero().money, 600);
    }
}

TEST(LiftStep, RefusesWithoutTheFare) {
    // The first player has 400 of the 500 needed. The second has 600, but a waiting save request
    // reserves 200 of it, which leaves 400 as well.
    for (auto [money, reserved] : {std::pair<int64_t, int64_t>{400, 0}, {600, 200}}) {
        LiftFixture f;
        f.hero().money = money;
        if (reserved != 0) {
            f.w().savingZone.saveRequest = SaveRequest{0, reserved};
        }
        f.ride();
        EXPECT_FALSE(f.w().pendingTransition);
        EXPECT_EQ(f.w().statusText, "Insufficient credits for Lift");
    }
}

TEST(LiftStep, ThePlayerMustStandInside) {
    LiftFixture f;
    // Enough for the fare, so the player's position is the one thing left that can stop the lift
    // from asking.
    f.hero().money = 600;
    f.content.objects[0].position = {480.0f, 330.0f}; // on the lift, but not inside it with its whole box
    f.ride();
    EXPECT_FALSE(f.w().pendingTransition);
}

} // namespace
} // namespace kavel
