/*
 * Checks how fillAmmoToMaxima turns the "add ammo" blocks of a class and the ammo fired by an
 * actor's weapons into filled stocks, and how fillAllAmmo applies this to the world. Content is
 * declared on the fixture's set first and then loaded, after which the tests read the class back
 * from f.content and pass it in with f.world. Stocks are edited in place, so each test lists them
 * before the call and inspects the same list afterwards.
 */
#include "world/content_readings/ammo_maxima.h"

#include "actor_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kavel {
namespace {

// The maximum is passed as text, so that a test can also supply values that are not proper
// numbers.
TextNode addAmmo(const std::string& name, const std::string& max) {
    return textBlock("add", {"ammo"}, {textAssign("Name", {name}), textAssign("Max", {max})});
}

// Hands back a reference rather than a copy, so the content must stay alive while it is used. A
// missing class throws, which fails the test at once instead of letting it run on an empty list.
const TextNodeList& heroProperties(const SceneContent& content) {
    for (const ContentClass& cls : content.classes) {
        if (cls.name == "Hero") {
            return textNodesOrEmpty(cls.properties);
        }
    }
    throw std::runtime_error("no class Hero");
}

class AmmoMaxima : public ::testing::Test {
protected:
    ActorFixture f;
    ActorState hero;

    void SetUp() override {
        // The spelling varies on purpose: "LASER" here against "Laser" in the hero's block, and
        // "cannon" on the actor against "Cannon" in the content. The expected stocks appear only
        // if these names are matched without regard to case.
        f.set.addClass("WEAPON", "Cannon").statements = {textBlock("type", {"weapon"}, {textAssign("Ammo", {"Shell"})})};
        f.set.addClass("WEAPON", "Laser").statements = {textBlock("type", {"weapon"}, {textAssign("Ammo", {"LASER"})})};
        // No weapon fires "Mine", so that block must not create a stock, and 3000000 lies above
        // the cap of 1000000.
        f.set.addClass("THING", "Hero").statements = {addAmmo("Shell", "25;"), addAmmo("Mine", "8"),
                                                         addAmmo("shell", "90"), addAmmo("Laser", "3000000")};
        f.set.addObject("Hero", 0, 0);
        f.load(0);
        hero.weapons.resize(2);
        hero.weapons[0].weaponClass = "cannon";
        hero.weapons[1].weaponClass = "LASER";
    }

    const TextNodeList& heroClass() const { return heroProperties(f.content); }
};

TEST_F(AmmoMaxima, CreatesOnlyStocksAWeaponFiresAndFillsEveryStock) {
    // A stock picked up earlier without a block keeps maximum 0 and is emptied; the second "shell"
    // block leaves the first block's maximum.
    std::vector<AmmoStock> stocks = {{"mine-old", 7, 0}};
    fillAmmoToMaxima(heroClass(), hero, f.world, stocks);
    ASSERT_EQ(stocks.size(), 3u);
    EXPECT_EQ(stocks[0].name, "mine-old");
    EXPECT_EQ(stocks[0].count, 0);
    // New stocks go behind the existing ones, in block order, with their names in lower case.
    EXPECT_EQ(stocks[1].name, "shell");
    EXPECT_EQ(stocks[1].max, 25);
    EXPECT_EQ(stocks[1].count, 25);
    EXPECT_EQ(stocks[2].name, "laser");
    EXPECT_EQ(stocks[2].max, 1000000);
    EXPECT_EQ(stocks[2].count, 1000000);

    // A maximum already set is never changed; an unset one takes the block's.
    stocks = {{"shell", 1, 40}, {"laser", 0, 0}};
    fillAmmoToMaxima(heroClass(), hero, f.world, stocks);
    // The count rises from 1 to the stock's own maximum of 40, not to the 25 in the block.
    EXPECT_EQ(stocks[0].count, 40);
    EXPECT_EQ(stocks[1].count, 1000000);
}

TEST(AmmoMaximaValues, MaxIsANumberWithAtMostOneSemicolon) {
    struct Case {
        std::string max;
        int32_t expected;
    };
    // One trailing semicolon is dropped, so "25;;" still has one left and counts as 0. "2e6" is
    // read as 2000000 and capped at 1000000, 12.9 loses its fraction, and negative, infinite or
    // unreadable values give 0.
    const Case cases[] = {{"25;", 25}, {"25", 25}, {"25x", 0}, {"25;;", 0}, {"-4", 0},
                          {"2e6", 1000000}, {"12.9", 12}, {"", 0}, {"inf", 0}};
    for (const Case& c : cases) {
        ActorFixture f;
        f.set.addClass("WEAPON", "Cannon").statements = {textBlock("type", {"weapon"}, {textAssign("Ammo", {"shell"})})};
        f.set.addClass("THING", "Hero").statements = {addAmmo("Shell", c.max)};
        f.set.addObject("Hero", 0, 0);
        f.load(0);
        ActorState hero;
        hero.weapons.resize(1);
        hero.weapons[0].weaponClass = "Cannon";
        std::vector<AmmoStock> stocks;
        fillAmmoToMaxima(heroProperties(f.content), hero, f.world, stocks);
        // A bad maximum does not suppress the stock: it is still created, with maximum 0.
        ASSERT_EQ(stocks.size(), 1u) << c.max;
        EXPECT_EQ(stocks[0].max, c.expected) << c.max;
    }
}

TEST_F(AmmoMaxima, FillAllAmmoFillsThePlayerAndTheSavedStocksThenRebinds) {
    f.world.actors.resize(1);
    ActorState& player = f.world.actors[0];
    player.alive = true;
    player.weapons = hero.weapons;
    player.weapons[0].ammoName = "shell";
    player.ammoStocks = {{"shell", 0, 0}};
    f.world.surprise.type = 17;
    f.world.surprise.started = true;
    // The saved laser stock already has maximum 5, so it is filled to 5 and not to the 1000000 of
    // the block.
    f.world.surprise.savedAmmo = {{"laser", 2, 5}};
    f.world.fillAllAmmo();

    ASSERT_EQ(player.ammoStocks.size(), 2u);
    EXPECT_EQ(player.ammoStocks[0].count, 25);
    EXPECT_EQ(player.ammoStocks[1].name, "laser");
    // The laser stock was appended at index 1 during the fill, so the second weapon must be bound
    // to it afterwards.
    EXPECT_EQ(player.weapons[1].ammoIndex, std::optional<size_t>(1));
    // The saved list is filled on its own maxima, then gets the stocks it lacked.
    ASSERT_EQ(f.world.surprise.savedAmmo.size(), 2u);
    EXPECT_EQ(f.world.surprise.savedAmmo[0].count, 5);
    EXPECT_EQ(f.world.surprise.savedAmmo[1].name, "shell");
    EXPECT_EQ(f.world.surprise.savedAmmo[1].count, 25);
}

} // namespace
} // namespace kavel
