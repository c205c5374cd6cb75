// The player's pickups by touch: vitals, ammunition, code parts, carried items and their messages.

#include "../interactions/world_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TextNode prop(std::string name, std::string value) { return textAssign(std::move(name), {std::move(value)}); }
// The word names the kind of class the block describes: these tests use weapon, ammo, item and
// key.
TextNode typeBlock(std::string word, std::vector<TextNode> children) {
    return textBlock("type", {std::move(word)}, std::move(children));
}
// Builds the block of one vital. The minimum is fixed at 0, and the start value and maximum are
// given as text, as in a class file.
TextNode vital(const char* name, const char* initial, const char* max) {
    return textBlock(name, {}, {prop("Initial", initial), prop("Min", "0"), prop("Max", max)});
}

struct PickupFixture : WorldFixture {
    // Replaces the statements of the fixture's hero class, so each test starts with energy 50 of
    // 100, shield 40 of 100 and 10 of 20 shells. The player is added first and is actor 0, so
    // items become actors 1, 2 and so on in the order of the item calls.
    PickupFixture() {
        ContentClassSpec& hero = set.commonClassFiles["THING"].classes.front();
        hero.statements = {prop("managed", "yes"), vital("Energy", "50", "100"), vital("Shield", "40", "100"),
                           prop("Bounding-box-size", "24"),
                           textBlock("add", {"weapon"}, {prop("Name", "Cannon")}),
                           textBlock("add", {"ammo"}, {prop("Name", "Shell"), prop("Count", "10"), prop("Max", "20")})};
        set.addClass("WEAPON", "Cannon").statements = {typeBlock("weapon", {prop("Ammo", "Shell")})};
        set.addClass("AMMO", "Shell").statements = {typeBlock("ammo", {prop("Damage", "1")})};
        addPlayer(300.0f, 300.0f);
    }
    // An item class touching the player's spot.
    void item(const std::string& name, std::vector<TextNode> itemSettings, std::vector<TextNode> more = {},
              float x = 300.0f, float y = 300.0f) {
        itemSettings.push_back(prop("Only-for-player", "yes"));
        ContentClassSpec& cls = set.addClass("ITEM", name);
        // The item's settings go inside its type block, while the statements in `more` are added
        // at class level. Carry, invisible and key blocks belong in `more`.
        cls.statements = {typeBlock("item", std::move(itemSettings)), prop("Bounding-box-size", "16")};
        for (TextNode& node : more) {
            cls.statements.push_back(std::move(node));
        }
        set.addObject(name, x, y);
    }
    GameWorld& w() { return *world; }
    ActorState& hero() { return world->actors[world->player]; }
    // Call this after all items are added, since it loads the world from them. Messages and events
    // from loading are cleared, so tests see only what the pickups produce.
    void start() {
        loadOrFail();
        world->setEnemyAIEnabled(false);
        world->messages.entries.clear();
        world->events.clear();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const WorldMessage& message : world->messages.entries) {
            out.push_back(message.text);
        }
        return out;
    }
};

TEST(Pickups, VitalsWithTheirMessagesLinesAndVoice) {
    PickupFixture f;
    f.item("Pack", {prop("Add-NRJ", "30.7"), prop("Add-Shield", "5"), prop("Add-Money", "1000")});
    f.start();
    f.w().clockMs = 3.5; // 3 mod 16: the fourth pickup voice
    // One call takes every item the player touches that has something to give.
    f.w().collectPickups();
    // The text drops the fraction, but the energy gains the full 30.7: 50 + 30.7 = 80.7. The order
    // is energy, money, shield, although the class lists the shield before the money.
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Energy +30", "Money +1000", "Shield +5"}));
    const auto& entries = f.w().messages.entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].y, 300.0f);
    EXPECT_EQ(entries[1].y, 300.0f);
    // Energy and money share a line at the player's height, and the shield message sits 20 units
    // above them.
    EXPECT_EQ(entries[2].y, 280.0f);
    // The text starts 32 units to the left of the pickup spot at 300.
    EXPECT_EQ(entries[0].x, 268.0f);
    EXPECT_EQ(entries[0].colour, 0x80FF20);
    EXPECT_EQ(entries[1].colour, 0xFFC040);
    EXPECT_EQ(entries[2].colour, 0xFF4020);
    EXPECT_TRUE(entries[0].worldSpace);
    EXPECT_EQ(entries[0].drift, -1.0f);
    EXPECT_EQ(f.hero().money, 1000);
    EXPECT_FLOAT_EQ(f.hero().energy, 80.7f);
    EXPECT_FALSE(f.w().actors[1].alive);
    EXPECT_EQ(f.w().pickupsTaken, 1u);
    std::vector<std::pair<int32_t, std::string>> events;
    for (const WorldEvent& event : f.w().events) {
        // Other kinds of event are skipped, so the checks below depend only on the voice coming
        // before the pickup event.
        if (event.kind == 3 || event.kind == kWorldEventVoice) {
            events.emplace_back(event.kind, event.text);
        }
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], (std::pair<int32_t, std::string>{kWorldEventVoice, "V-HEY.WAV"}));
    EXPECT_EQ(events[1], (std::pair<int32_t, std::string>{3, "Pack"}));
}

// The difficulty scales what shield and energy items add, before the maxima clamp it.
TEST(Pickups, DifficultyRatiosScaleShieldAndEnergyItems) {
    struct Case {
        float shieldRatio;
        float energyRatio;
        float shield;
        float energy;
        std::vector<std::string> texts;
    };
    // In the second case the shield gets 40 * 1.5 = 60 and ends exactly at 100, and the energy
    // gets 30 * 0.5 = 15. In the third the energy would reach 50 + 60 = 110 and is clamped to 100,
    // yet its message still says +60.
    const Case cases[] = {
        {1.0f, 1.0f, 80.0f, 80.0f, {"Energy +30", "Shield +40"}},
        {1.5f, 0.5f, 100.0f, 65.0f, {"Energy +15", "Shield +60"}},
        {0.6f, 2.0f, 64.0f, 100.0f, {"Energy +60", "Shield +24"}},
    };
    for (const Case& c : cases) {
        PickupFixture f;
        f.item("Pack", {prop("Add-NRJ", "30"), prop("Add-Shield", "40")});
        f.start();
        // The ratios are set after the load and still take effect, so they have to be applied at
        // the pickup and not when the item classes are read.
        f.w().difficulty.shieldUpItemValueRatio = c.shieldRatio;
        f.w().difficulty.nrjUpItemValueRatio = c.energyRatio;
        f.w().collectPickups();
        EXPECT_EQ(f.hero().shield, c.shield) << c.shieldRatio;
        EXPECT_EQ(f.hero().energy, c.energy) << c.energyRatio;
        EXPECT_EQ(f.texts(), c.texts);
    }
}

TEST(Pickups, FrenchTextsAndAnItemThatGivesNothingStays) {
    PickupFixture f;
    f.item("Medkit", {prop("Add-NRJ", "30")});
    f.item("Battery", {prop("Add-Shield", "10")});
    f.start();
    // Language 2 selects the French texts.
    f.w().messages.language = 2;
    f.hero().energy = 95.0f; // 95 % of the maximum: no energy
    f.w().collectPickups();
    // An item that has nothing to give is neither used up nor announced, while the battery on the
    // same spot is still taken.
    EXPECT_TRUE(f.w().actors[1].alive);
    EXPECT_FALSE(f.w().actors[2].alive);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Bouclier +10"}));
    EXPECT_EQ(f.w().messages.entries[0].y, 300.0f); // the first message of its item keeps the line
}

TEST(Pickups, Ammunition) {
    PickupFixture f;
    // The ammunition type matches the hero's "Shell" without regard to case, and the message keeps
    // the item's own spelling.
    f.item("Shell-Box", {prop("Add-Ammo", "40"), prop("Ammo-Type", "SHELL")});
    f.item("Rocket-Box", {prop("Add-Ammo", "40"), prop("Ammo-Type", "Rocket")});
    // The add block names its ammunition twice and the last name counts, so this crate gives
    // shells and not "x".
    f.item("Crate", {}, {textBlock("add", {"Ammo"}, {prop("Name", "x"), prop("Name", "Shell"), prop("Count", "3")})});
    f.start();
    f.w().collectPickups();
    EXPECT_FALSE(f.w().actors[1].alive);
    EXPECT_TRUE(f.w().actors[2].alive); // no weapon fires it
    EXPECT_TRUE(f.w().actors[3].alive); // the stock is full now
    // The box offers 40, but the stock has room for only 20 - 10 = 10. The message reports what
    // was really added.
    EXPECT_EQ(f.hero().ammoStocks.front().count, 20);
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"SHELL +10"}));
    EXPECT_EQ(f.w().messages.entries[0].y, 300.0f);

    // With room for one shell the crate is taken after all. Two of its three shells are lost, and
    // the message says +1.
    f.hero().ammoStocks.front().count = 19;
    f.w().collectPickups();
    EXPECT_FALSE(f.w().actors[3].alive);
    EXPECT_EQ(f.texts().back(), "Shell +1");
}

// While surprise 17 runs, the saved stocks are the ones that receive ammunition and decide whether
// there is room. The saved 2 shells rise by 40 and are clamped to 20.
TEST(Pickups, DuringAllWeaponsAmmunitionGoesToTheSavedStocks) {
    PickupFixture f;
    f.item("Shell-Box", {prop("Add-Ammo", "40"), prop("Ammo-Type", "Shell")});
    f.start();
    f.w().surprise.type = 17;
    f.w().surprise.started = true;
    f.w().surprise.savedAmmo = {AmmoStock{"shell", 2, 20}};
    // The live stock is full, so the box could not be taken if the live count were the one
    // consulted.
    f.hero().ammoStocks.front().count = 20;
    f.w().collectPickups();
    EXPECT_EQ(f.w().surprise.savedAmmo.front().count, 20);
    EXPECT_EQ(f.hero().ammoStocks.front().count, 20);
}

// Both parts share the id, the part count and the code string. Only the part number differs, which
// makes them halves of one code.
std::vector<TextNode> codePart(int part) {
    return {prop("Carry", "yes"), typeBlock("key", {prop("Id", "7"), prop("Is-code", "yes"),
                                                   prop("Code-part-id", std::to_string(part)),
                                                   prop("Code-part-count", "2"), prop("Code-String", "4271")})};
}

TEST(Pickups, CodePartsAndKeys) {
    PickupFixture f;
    // The three items lie far apart, so each call below collects just the one at the player's
    // current position. Part 2 comes first to show that the order of the parts does not matter.
    f.item("Part-2", {}, codePart(2));
    f.item("Part-1", {}, codePart(1), 900.0f, 900.0f);
    f.item("Red-Key", {}, {prop("Carry", "yes"), typeBlock("key", {prop("Id", "1")})}, 1500.0f, 300.0f);
    f.start();
    f.w().collectPickups();
    EXPECT_EQ(f.texts(), (std::vector<std::string>{"Code #7 : part 2 !"}));
    ASSERT_EQ(f.hero().heldClasses.size(), 1u);
    EXPECT_EQ(f.hero().heldClasses[0].codeString, "4271");
    EXPECT_TRUE(f.hero().heldClasses[0].source.has_value());
    EXPECT_FALSE(f.w().actors[1].alive);
    // This item has no Reactivate-after setting, so its timer is left at -1 and no return is
    // scheduled.
    EXPECT_EQ(f.w().actors[1].itemTimerMs, -1.0f);
    EXPECT_EQ(f.w().heldItems.size(), 1u);
    // Code parts are announced by a message alone. The flag in the next test writes to the status
    // text instead.
    EXPECT_TRUE(f.w().statusText.empty());

    f.content.objects[f.w().player].position = {900.0f, 900.0f};
    f.w().collectPickups();
    EXPECT_EQ(f.texts().back(), "Code #7 complete !");

    f.w().messages.language = 2;
    f.content.objects[f.w().player].position = {1500.0f, 300.0f};
    f.w().collectPickups();
    // A key without Is-code is announced by its id alone.
    EXPECT_EQ(f.texts().back(), "Clef #1");
}

TEST(Pickups, ACarriedItemMayLeaveADormantCopy) {
    PickupFixture f;
    f.item("Flag", {prop("Reactivate-after", "5000")}, {prop("Carry", "yes")});
    // The coin has the same reactivation time but is not carried, so it must not add an object.
    f.item("Coin", {prop("Add-Money", "5"), prop("Reactivate-after", "5000")});
    f.start();
    const size_t before = f.content.objects.size();
    f.w().collectPickups();
    EXPECT_EQ(f.w().statusText, "Picked up Flag");
    ASSERT_EQ(f.content.objects.size(), before + 1); // only the carried one comes back
    // The copy is appended at the end of both the actors and the content objects. It stays dead
    // with its full 5000 ms still to run and its age at zero, at the place where the flag was
    // taken.
    const ActorState& copy = f.w().actors.back();
    EXPECT_FALSE(copy.alive);
    EXPECT_EQ(copy.itemTimerMs, 5000.0f);
    EXPECT_EQ(copy.ageMs, 0.0);
    EXPECT_EQ(f.content.objects.back().position.x, 300.0f);
}

// An invisible item cannot be touched unless its class keeps the bounding box. An invisible player
// picks up nothing, even an item in plain sight.
TEST(Pickups, InvisibleItemsAndPlayer) {
    PickupFixture f;
    f.item("Ghost", {prop("Add-Money", "5")}, {prop("invisible", "yes")});
    f.item("Seen-Ghost", {prop("Add-Money", "7")}, {prop("invisible", "yes"), prop("Keep-bb-when-invisible", "yes")});
    f.start();
    f.w().collectPickups();
    EXPECT_TRUE(f.w().actors[1].alive);
    EXPECT_FALSE(f.w().actors[2].alive);

    PickupFixture hidden;
    hidden.item("Coin", {prop("Add-Money", "5")});
    hidden.start();
    hidden.content.objects[hidden.w().player].flags.invisible = true;
    hidden.w().collectPickups();
    EXPECT_TRUE(hidden.w().actors[1].alive);
}

TEST(Pickups, SurpriseItemsWaitForTheRunningSurprise) {
    PickupFixture f;
    f.item("Box", {prop("Surprise-type", "BONUS-NOP")});
    f.start();
    // A type other than zero is enough to hold the box back. The started flag is not set here.
    f.w().surprise.type = 3;
    f.w().collectPickups();
    EXPECT_TRUE(f.w().actors[1].alive);
    // With the surprise state reset, the same untouched box is taken by the next call.
    f.w().surprise = SurpriseState{};
    f.w().collectPickups();
    EXPECT_FALSE(f.w().actors[1].alive);
    for (const WorldEvent& event : f.w().events) {
        EXPECT_NE(event.kind, 7); // "bonus-nop" emits no surprise event
        EXPECT_NE(event.kind, 8);
    }
}

} // namespace
} // namespace kavel
