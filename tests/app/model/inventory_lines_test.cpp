// The inventory list built from an actor, its scrolling and the lines of a screen's text.

#include "app/model/inventory_lines.h"
#include "app/model/presentation_screen.h"
#include "world/records/actor_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

// Fills an actor by hand, has buildInventoryLines turn it into display lines and compares them as
// text. Codes come first, then keys, then weapons, with a separator closing each of the first two
// groups when it has entries. The lines also point back into the actor, so it must outlive them.
// The remaining tests check the limits of scrolling and the splitting of a screen's text.
HeldClassEntry codePart(int32_t code, int32_t part, int32_t count, std::string text) {
    HeldClassEntry entry;
    entry.id = code;
    entry.isCode = true;
    entry.codePartId = part;
    entry.codePartCount = count;
    entry.codeString = std::move(text);
    return entry;
}

// isCode keeps its default, which is what makes the entry a key.
HeldClassEntry key(int32_t id) {
    HeldClassEntry entry;
    entry.id = id;
    return entry;
}

// Slot and stock are tied together by the ammo name. A negative count adds the weapon without a
// stock.
void addWeapon(ActorState& actor, std::string name, std::string ammo, int32_t count, int32_t max) {
    WeaponSlot slot;
    slot.weaponClass = std::move(name);
    // Copied, because the same string is moved into the stock below.
    slot.ammoName = ammo;
    actor.weapons.push_back(slot);
    if (count >= 0) {
        actor.ammoStocks.push_back({std::move(ammo), count, max});
    }
}

// Texts, "|" for a separator.
std::vector<std::string> texts(const std::vector<InventoryLine>& lines) {
    std::vector<std::string> out;
    for (const InventoryLine& line : lines) {
        out.push_back(line.separator ? "|" : line.text);
    }
    return out;
}

using Lines = std::vector<std::string>;

// Stands in for a code part the actor does not hold.
const std::string kUnknown = "???";

TEST(InventoryLinesTest, ListsCodesKeysAndWeaponsInTheirGroups) {
    struct Case {
        const char* name;
        ActorState actor;
        int32_t language;
        Lines expected;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", {}, 1, {"INVENTORY EMPTY"}});
    {
        ActorState a;
        a.heldClasses = {codePart(3, 1, 3, "AB"), codePart(3, 3, 3, "EF")};
        cases.push_back({"missing middle part", std::move(a), 1, {"Code #3 : AB-" + kUnknown + "-EF", "|"}});
    }
    {
        ActorState a;
        // Counts are limited to 1 to 64: 0 becomes 1 and 100 becomes 64.
        a.heldClasses = {codePart(1, 1, 0, "X"), codePart(2, 1, 100, "Y")};
        Lines expected;
        std::string many = "Code #2 : Y";
        // Part 1 is held, so 63 unknown parts follow.
        for (int i = 2; i <= 64; ++i) {
            many += "-" + kUnknown;
        }
        // Newest entry first.
        cases.push_back({"part counts clamped", std::move(a), 1, {many, "Code #1 : X", "|"}});
    }
    {
        ActorState a;
        // Groups are listed newest first, but for a repeated part the earlier entry wins.
        a.heldClasses = {codePart(-4, 1, 1, "old"), codePart(-4, 1, 1, "new")};
        cases.push_back({"first part in the vector wins", std::move(a), 1, {"Code #-4 : old", "|"}});
    }
    {
        ActorState a;
        a.heldClasses = {key(5), key(9)};
        // Both lists are read from the back: 9 and 5, then 2 and 7, skipping the ids already
        // shown.
        a.heldClassIds = {5, 7, 9, 2};
        cases.push_back({"French keys, each once", std::move(a), 2, {"Clef #9", "Clef #5", "Clef #2", "Clef #7", "|"}});
    }
    {
        ActorState a;
        a.heldClassIds = {5};
        cases.push_back({"English key", std::move(a), 1, {"Key #5", "|"}});
    }
    {
        ActorState a;
        // Weapons keep slot order, unlike codes and keys, and those without ammunition are left
        // out.
        addWeapon(a, "Gatling", "bullet", 40, 200);
        addWeapon(a, "Rocket", "rocket", 0, 20);  // empty stock
        addWeapon(a, "Laser", "cell", -1, 0);     // no stock
        addWeapon(a, "Mine", "mine", 3, 9);
        cases.push_back({"only weapons", std::move(a), 1, {"Gatling (40/200)", "Mine (3/9)"}});
    }
    {
        ActorState a;
        a.heldClasses = {key(1), codePart(8, 1, 1, "Z")};
        addWeapon(a, "Saw", "fuel", 1, 1);
        cases.push_back({"all groups", std::move(a), 1, {"Code #8 : Z", "|", "Key #1", "|", "Saw (1/1)"}});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(texts(buildInventoryLines(c.actor, c.language)), c.expected) << c.name;
    }
}

TEST(InventoryLinesTest, LinesPointAtTheirWeaponSlotAndCarriedItem) {
    ActorState actor;
    HeldClassEntry code = codePart(3, 1, 1, "A");
    // The source is optional and needs a value before its name can be set.
    code.source = CarriedItem{};
    code.source->className = "code-item";
    actor.heldClasses = {key(2), code};
    actor.heldClassIds = {6};
    addWeapon(actor, "Rocket", "rocket", 0, 20);
    addWeapon(actor, "Fire", "fuel", 5, 50);

    const std::vector<InventoryLine> lines = buildInventoryLines(actor, 1);
    // Code, separator, keys 2 and 6, separator, "Fire".
    ASSERT_EQ(lines.size(), 6u);
    // Points into heldClasses, so changing that vector can leave the pointer dangling.
    EXPECT_EQ(lines[0].carried, &*actor.heldClasses[1].source);
    EXPECT_EQ(lines[2].carried, nullptr); // key 2 has no item
    EXPECT_EQ(lines[3].text, "Key #6");
    // The index counts the hidden "Rocket" too, so it fits actor.weapons and not the displayed
    // list.
    EXPECT_EQ(lines[5].weaponSlot, 1);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].weaponSlot, -1) << i;
    }
}

// With 9 lines on screen the last allowed start is lines - 9, or 0 for short lists: 20 lines give
// 11. The extreme values check that adding the delta does not overflow, and a delta of 0 still
// corrects the start.
TEST(InventoryLinesTest, ScrollingKeepsTheFirstLineInRange) {
    struct Case {
        int64_t first;
        int32_t delta;
        size_t lines;
        int64_t expected;
    };
    const Case cases[] = {
        {0, -1, 20, 0}, {0, 3, 5, 0}, {2, 1, 5, 0}, {0, 100, 20, 11}, {10, 1, 20, 11},
        {4, -2, 20, 2}, {INT64_MAX, 1, 20, 11}, {INT64_MIN, -1, 20, 0}, {3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        InventoryScroll view;
        view.firstLine = c.first;
        view.scroll(c.delta, c.lines, 9);
        EXPECT_EQ(view.firstLine, c.expected) << c.first << " " << c.delta << " " << c.lines;
    }
}

TEST(PresentationScreenTest, TextLineViewsOneLine) {
    PresentationScreen screen;
    screen.text = "a\nb";
    EXPECT_EQ(screen.textLine(0), "a");
    EXPECT_EQ(screen.textLine(1), "b");
    EXPECT_EQ(screen.textLine(2), "");
    screen.text = "x\n\nz\n";
    EXPECT_EQ(screen.textLine(1), "");
    EXPECT_EQ(screen.textLine(2), "z");
    // The final newline opens an empty last line. An index past the end looks the same, so the
    // result cannot tell them apart.
    EXPECT_EQ(screen.textLine(3), "");
    EXPECT_EQ(screen.textLine(4), "");
    EXPECT_EQ(screen.textLine(0).data(), screen.text.data()); // a view, not a copy
}

} // namespace
} // namespace kavel
