/*
 * Checks how a weapon slot is tied to one of its actor's ammunition stocks and how weapon
 * properties are read from text blocks. resolveWeaponAmmo writes a stock's name and index into the
 * slot, and findAmmoFor later uses the index only as a shortcut that the name must confirm. Class
 * lookup by name is tested both through the world and directly on ClassNameIndex.
 */
#include "world/setup/weapon_ammo.h"

#include "actor_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kavel {
namespace {

class WeaponAmmo : public ::testing::Test {
protected:
    ActorFixture f;

    // The blocks spell their type and the ammunition names in different cases, so the tests below
    // also depend on matching that ignores case.
    void SetUp() override {
        // Two weapon blocks: a weapon fires what either names.
        f.set.addClass("WEAPON", "Gun").statements = {
            textBlock("type", {"weapon"}, {textAssign("Ammo", {"Slug"})}),
            textBlock("Type", {"Weapon"}, {textAssign("Ammo", {"PELLET"}), textAssign("Slope-step", {"10"})})};
        f.set.addObject("Gun", 0, 0);
        f.load(99);
    }
};

TEST_F(WeaponAmmo, BindingPrefersAStockWithAmmunition) {
    struct Case {
        std::vector<AmmoStock> stocks;
        std::optional<size_t> index;
        std::string name;
    };
    // In the first case slug matches but is empty, so pellet at index 2 wins. With both empty, the
    // first match, index 0, is taken. In the last case "Slug" does not match, because stock names
    // are compared in lower case: the index is cleared but the old name stays.
    const Case cases[] = {
        {{{"other", 5, 9}, {"slug", 0, 9}, {"pellet", 3, 9}}, 2, "pellet"},
        {{{"slug", 0, 9}, {"pellet", 0, 9}}, 0, "slug"},
        {{{"Slug", 4, 9}, {"other", 1, 9}}, std::nullopt, "kept"},
    };
    for (const Case& c : cases) {
        ActorState actor;
        actor.ammoStocks = c.stocks;
        WeaponSlot slot;
        slot.weaponClass = "GUN";
        slot.ammoName = "kept";
        slot.ammoIndex = 1;
        f.world.resolveWeaponAmmo(slot, actor, f.object(0), f.content);
        EXPECT_EQ(slot.ammoIndex, c.index) << c.name;
        EXPECT_EQ(slot.ammoName, c.name);
    }
    // A weapon class that does not exist changes nothing.
    ActorState actor;
    WeaponSlot slot;
    slot.weaponClass = "Nothing";
    slot.ammoIndex = 4;
    f.world.resolveWeaponAmmo(slot, actor, f.object(0), f.content);
    EXPECT_EQ(slot.ammoIndex, std::optional<size_t>(4));
}

TEST_F(WeaponAmmo, StockOfASlot) {
    ActorState actor;
    // The two slug stocks differ in count, so the count shows which entry was returned.
    actor.ammoStocks = {{"slug", 1, 9}, {"pellet", 2, 9}, {"slug", 3, 9}};
    WeaponSlot slot;
    slot.ammoName = "slug";
    slot.ammoIndex = 2;
    EXPECT_EQ(actor.findAmmoFor(slot)->count, 3);
    slot.ammoIndex = 1; // names another stock: the cache is not trusted
    EXPECT_EQ(actor.findAmmoFor(slot)->count, 1);
    // Index 7 is past the three stocks and must not be used to read; the search by name finds the
    // first slug. as_const selects the const overload.
    slot.ammoIndex = 7;
    EXPECT_EQ(std::as_const(actor).findAmmoFor(slot)->count, 1);
    // Stock names are compared with exact case here, so nothing matches and the result is end().
    // Callers have to check for that before dereferencing.
    slot.ammoName = "Slug";
    EXPECT_EQ(actor.findAmmoFor(slot), actor.ammoStocks.end());
}

TEST_F(WeaponAmmo, BlocksSlopesAndValues) {
    const ContentClass* gun = f.world.findClassByName("gUn");
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->name, "Gun");
    EXPECT_EQ(f.world.findClassByName("Gun2"), nullptr);
    // The last weapon block is the class's weapon block.
    const TextNode* block = findWeaponBlock(*gun);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(propertyValueOr(block->children, "Ammo", ""), "PELLET");

    ActorState actor;
    actor.weapons.resize(2);
    actor.weapons[0].weaponClass = "gun";
    actor.weapons[1].weaponClass = "none";
    actor.weapons[1].params.slopeStep = 5.0f;
    // Slopes are written in degrees and kept in radians. A slot whose class is not found gets 0,
    // not the 5 it held before.
    f.world.readWeaponSlopes(actor);
    EXPECT_FLOAT_EQ(actor.weapons[0].params.slopeStep, 10.0f * 0.017453292f);
    EXPECT_EQ(actor.weapons[1].params.slopeStep, 0.0f);

    // "0.5x" counts as its leading number, 0.5. Text without a number, an infinite value and an
    // index past the list all give the fallback of 1.
    const TextNodeList list = {textAssign("Pair", {"0.9", "0.5x", "abc", "inf"})};
    EXPECT_EQ(readPropertyFloatAt(list, "pair", 0, 1.0f), 0.9f);
    EXPECT_EQ(readPropertyFloatAt(list, "pair", 1, 1.0f), 0.5f);
    EXPECT_EQ(readPropertyFloatAt(list, "pair", 2, 1.0f), 1.0f);
    EXPECT_EQ(readPropertyFloatAt(list, "pair", 3, 1.0f), 1.0f);
    EXPECT_EQ(readPropertyFloatAt(list, "pair", 4, 1.0f), 1.0f);
}

TEST(ClassNameIndex, RebuildsForAnotherClassVector) {
    std::vector<ContentClass> classes(3);
    classes[0].name = "Alpha";
    classes[1].name = "beta";
    classes[2].name = "ALPHA";
    ClassNameIndex index;
    // "Alpha" and "ALPHA" are the same key, and the first class in the vector wins.
    EXPECT_EQ(index.find(classes, "alpha"), &classes[0]);
    EXPECT_EQ(index.find(classes, "BETA"), &classes[1]);
    EXPECT_EQ(index.find(classes, "gamma"), nullptr);
    // The index was built for three classes, so it has to notice the fourth. Growing the vector
    // may also move the elements, which would leave stored pointers dangling.
    classes.emplace_back().name = "Gamma";
    EXPECT_EQ(index.find(classes, "gamma"), &classes[3]);
    const std::vector<ContentClass> none;
    EXPECT_EQ(index.find(none, "alpha"), nullptr);
}

} // namespace
} // namespace kavel
