// Item timers: the countdown of a complete code, its warnings and its expiry.

#include "world/records/item_messages.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Steps the item timers by hand and watches a two-part code from pick-up to expiry. TimerWorld
// loads the level in its constructor; pickUp then enters a part both in the player's heldClasses
// and in the world's heldItems, as the countdown touches both. Once both parts are held,
// advanceItemTimers lowers the time on the first part's source, copies it to that part's held item
// and posts warnings. At expiry the code leaves the inventory, and its parts either stay dead or
// return to the map. The tick is one sixtieth of a second.
constexpr float kTickMs = 1000.0f / 60.0f;

TextNode codePart(int part, int count) {
    return textBlock("type", {"key"},
                     {textAssign("Id", {"7"}), textAssign("Is-code", {"yes"}),
                      textAssign("Code-part-id", {std::to_string(part)}),
                      textAssign("Code-part-count", {std::to_string(count)})});
}

struct TimerWorld : WorldFixture {
    // A two-part code 7 whose parts share one "item" block.
    explicit TimerWorld(std::vector<TextNode> item) {
        // At 12300 ms the first multiple of the 5000 ms warning step is 10 s, reached after 2300
        // ms; the next is 5 s.
        item.push_back(textAssign("Timeout", {"12300"}));
        item.push_back(textAssign("Warn-timeout", {"5000"}));
        item.push_back(textAssign("Warn-message-format", {"Code lost in %d s 100%%"}));
        item.push_back(textAssign("Warn-message-position", {"120", "88"}));
        item.push_back(textAssign("Has-timeout", {"yes"}));
        set.addClass("ITEM", "Code-7-1").statements = {codePart(1, 2), textBlock("type", {"item"}, item)};
        set.addClass("ITEM", "Code-7-2").statements = {codePart(2, 2), textBlock("type", {"item"}, item)};
        addPlayer(300.0f, 300.0f);
        set.addObject("Code-7-1", 200.0f, 200.0f); // 1
        set.addObject("Code-7-2", 240.0f, 200.0f); // 2
        level.cellEdgeMasks.assign(static_cast<size_t>(level.width * level.height), 0);
        // The one marked cell is column 5, row 3. With every other cell at 0, the random return
        // has a single place to go and the test can name it.
        level.cellEdgeMasks[static_cast<size_t>(5 + level.width * 3)] = 0xFF;
        // Loading comes last, after the classes, objects and cell masks are in place.
        loadOrFail();
    }
    GameWorld& w() { return *world; }
    ActorState& me() { return world->actors[world->player]; }

    // The pick-up step of part `part` on object `actor`.
    void pickUp(size_t actor, int part) {
        HeldClassEntry entry;
        entry.id = 7;
        entry.isCode = true;
        entry.codePartId = part;
        entry.codePartCount = 2;
        entry.source = world->makeCarriedItem(actor);
        me().heldClasses.push_back(entry);
        world->actors[actor].alive = false;
        world->addHeldItem(actor, false);
    }

    std::vector<std::string> itemMessages() const {
        std::vector<std::string> texts;
        for (const WorldMessage& m : world->messages.entries) {
            // Other kinds of message share this list, so only the item messages are collected.
            if (m.kind == kItemMessageKind) {
                texts.push_back(m.text);
            }
        }
        return texts;
    }

    // Ticks until the code leaves the inventory; the number of ticks, or -1.
    int runToExpiry() {
        for (int i = 0; i < 2000; ++i) {
            world->advanceItemTimers(kTickMs);
            if (me().heldClasses.empty()) {
                return i + 1;
            }
        }
        return -1;
    }
};

TEST(FormatCountMessage, ReplacesOnlyCountAndPercent) {
    EXPECT_EQ(formatCountMessage("%d s", 10), "10 s");
    // Read from left to right: %d gives 3, %% gives a single percent sign, and the last %d gives 3
    // again.
    EXPECT_EQ(formatCountMessage("%d%%%d", 3), "3%3");
    // Unknown sequences and a lone percent sign at the end pass through unchanged, so level text
    // can't pull in arguments that don't exist.
    EXPECT_EQ(formatCountMessage("%s %x %", 1), "%s %x %");
    EXPECT_EQ(formatCountMessage("", 1), "");
}

TEST(ItemTimers, IncompleteCodeDoesNotCountDown) {
    TimerWorld f({});
    f.pickUp(1, 1);
    f.w().advanceItemTimers(1000.0f);
    EXPECT_EQ(f.me().heldClasses[0].source->remainingTimeoutMs, 12300.0f);
}

// The same code taken again (placed in another level too) keeps counting down, once a tick.
TEST(ItemTimers, ACodeHeldTwiceCountsDownOnce) {
    TimerWorld f({});
    f.pickUp(1, 1);
    f.pickUp(2, 2);
    // Each round adds another copy of a part that is already held, under a different level path,
    // and then ticks 1000 ms. Three ticks must take off 3000 in all, 12300 to 9300; counting per
    // entry would take off more.
    for (const size_t i : {0u, 1u, 0u}) {
        HeldClassEntry again = f.me().heldClasses[i];
        again.source->levelPath = "OTHER/LEVEL.3DG";
        f.me().heldClasses.push_back(again);
        f.w().advanceItemTimers(1000.0f);
    }
    EXPECT_EQ(f.me().heldClasses[0].source->remainingTimeoutMs, 9300.0f);
}

TEST(ItemTimers, WarnsOncePerWarnedSecondAndExpiresWithoutReactivation) {
    TimerWorld f({});
    f.pickUp(1, 1);
    f.pickUp(2, 2);
    ASSERT_GT(f.runToExpiry(), 0);
    // One warning at 10 s and one at 5 s, none in the last second.
    EXPECT_EQ(f.itemMessages(), (std::vector<std::string>{"Code lost in 10 s 100%", "Code lost in 5 s 100%"}));
    // The first entry is the 10 s warning. Its position comes from Warn-message-position in the
    // class, and it stays up for 2000 ms.
    const WorldMessage& warning = f.w().messages.entries.front();
    EXPECT_EQ(warning.x, 120.0f);
    EXPECT_EQ(warning.y, 88.0f);
    EXPECT_EQ(warning.durationMs, 2000.0);
    EXPECT_TRUE(f.w().heldItems.empty());
    // Without Reactivate-after the parts are gone for good: dead, without energy and with no item
    // timer left running.
    for (size_t part : {1u, 2u}) {
        EXPECT_FALSE(f.w().actors[part].alive);
        EXPECT_EQ(f.w().actors[part].energy, 0.0f);
        EXPECT_EQ(f.w().actors[part].itemTimerMs, -1.0f);
    }
}

TEST(ItemTimers, TheHeldItemsMirrorTheTimer) {
    TimerWorld f({});
    f.pickUp(1, 1);
    f.pickUp(2, 2);
    // 12300 - 300 = 12000 shows up on the first held item. The second part gets no timeout of its
    // own, so code that needs the time left must look at the first.
    f.w().advanceItemTimers(300.0f);
    ASSERT_EQ(f.w().heldItems.size(), 2u);
    EXPECT_EQ(f.w().heldItems[0].actor.itemTimeoutMs, std::optional<float>(12000.0f));
    EXPECT_FALSE(f.w().heldItems[1].actor.itemTimeoutMs); // only the first part's object
}

TEST(ItemTimers, ReactivationBringsTheCodeBackAtItsPickupPlace) {
    TimerWorld f({textAssign("Reactivate-after", {"1"})});
    f.pickUp(1, 1);
    f.pickUp(2, 2);
    ASSERT_GT(f.runToExpiry(), 0);
    EXPECT_TRUE(f.w().heldItems.empty());
    for (size_t part : {1u, 2u}) {
        const ActorState& a = f.w().actors[part];
        EXPECT_TRUE(a.alive);
        EXPECT_FALSE(a.isHeld);
        // The returned parts start again with the full authored time, not with the zero they
        // expired at.
        EXPECT_EQ(a.itemTimeoutMs, std::optional<float>(12300.0f));
        EXPECT_TRUE(a.inActiveSet);
    }
    // The player stands at 300, so 200 and 240 show that the parts return to where they were
    // picked up and not to their holder.
    EXPECT_EQ(f.content.objects[1].position.x, 200.0f);
    EXPECT_EQ(f.content.objects[2].position.x, 240.0f);
    EXPECT_EQ(f.itemMessages().back(), "Code #7 regenerated !");
}

TEST(ItemTimers, RandomReturnGoesToAFreeGroundCell) {
    TimerWorld f({textAssign("Reactivate-after", {"1"}), textAssign("Random-Location", {"yes"})});
    f.pickUp(1, 1);
    f.pickUp(2, 2);
    ASSERT_GT(f.runToExpiry(), 0);
    // The one cell of kind 0xFF: column 5, row 3.
    EXPECT_EQ(f.content.objects[1].position.x, 5 * 64 + 32);
    // The item lands in the middle of a cell of 64 by 32 pixels: x is 5 * 64 + 32 = 352 and y is 3
    // * 32 + 16 = 112.
    EXPECT_EQ(f.content.objects[1].position.y, 3 * 32 + 16);
}

TEST(ItemTimers, ACodeFromAnotherLevelReturnsAsANewObject) {
    TimerWorld f({textAssign("Reactivate-after", {"1"})});
    f.pickUp(1, 1);
    f.pickUp(2, 2);
    // As if carried in from another level: no held items, another level path.
    f.w().heldItems.clear();
    for (HeldClassEntry& entry : f.me().heldClasses) {
        // The source index still fits a slot in this level, but the path says it belongs to
        // another one. Each of the two parts therefore has to be appended as a new object instead
        // of reviving slot 1 or 2.
        entry.source->levelPath = "CAVE/T1C1.3DG";
    }
    const size_t objects = f.content.objects.size();
    ASSERT_GT(f.runToExpiry(), 0);
    ASSERT_EQ(f.content.objects.size(), objects + 2);
    EXPECT_EQ(f.w().actors.size(), objects + 2);
    EXPECT_TRUE(f.w().actors[objects].alive);
    EXPECT_EQ(f.content.objects[objects].index, objects);
    EXPECT_FALSE(f.w().actors[1].alive); // the old slots are not touched
}

} // namespace
} // namespace kavel
