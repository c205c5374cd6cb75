/*
 * Checks how an actor gets its generator settings from class and object statements, and how those
 * settings decide its solid flag. Classes and placed objects are declared on the fixture first,
 * then loaded, and then built by object index in the order they were added. configureGenerator is
 * also called directly on actors that are already built, to show what it changes on a second run.
 */
#include "actor_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

TextNode generator(std::vector<TextNode> settings) {
    return textBlock("type", {"Generator"}, std::move(settings));
}

TEST(Generators, EntriesFirstWaitAndSolidFlag) {
    ActorFixture f;
    f.set.addClass("THING", "Drone").statements = {textAssign("Sub-type", {"heli"})};
    // Product is written "drone" and still finds the class "Drone", and the semicolon in "200;" is
    // dropped. Active is absent, so the entry starts out waiting.
    f.set.addClass("THING", "Nest").statements = {
        textAssign("Sub-type", {"staticgen"}), textAssign("Bounding-box-size", {"10"}),
        generator({textAssign("Product", {"drone"}), textAssign("Max-births", {"3"}), textAssign("Birth-count", {"1"}),
                   textAssign("Birth-delay", {"500"}), textAssign("Birth-duration", {"200;"}),
                   textAssign("Stressable", {"yes"}), textAssign("Stable-population", {"yes"})})};
    f.set.addClass("THING", "Hive").statements = {
        textAssign("Bounding-box-size", {"10"}),
        generator(
            {textAssign("Product", {"Nothing"}), textAssign("Active", {"yes"}), textAssign("Max-births", {"-1"})})};
    // Objects 0 to 2 share the Nest class and differ in their own Birth-delay: none, 120 and the
    // unreadable "abc". Index 3 is the Hive and 4 the Drone.
    f.set.addObject("Nest", 0, 0);
    f.set.addObject("Nest", 0, 0).statements = {generator({textAssign("Birth-delay", {"120"})})};
    f.set.addObject("Nest", 0, 0).statements = {generator({textAssign("Birth-delay", {"abc"})})};
    f.set.addObject("Hive", 0, 0);
    f.set.addObject("Drone", 0, 0);
    f.load(99);

    const ActorState nest = f.build(0);
    EXPECT_TRUE(nest.generatorConfigured);
    ASSERT_EQ(nest.generatorEntries.size(), 1u);
    const GeneratorEntry& entry = nest.generatorEntries[0];
    EXPECT_TRUE(entry.productFound);
    EXPECT_EQ(f.content.classes[entry.product].name, "Drone");
    EXPECT_EQ(entry.maxBirths, 3);
    EXPECT_EQ(entry.birthCount, 1);
    // The class value of 500 is kept as the delay of the entry, but it is not used for the first
    // wait, as timerMs shows below.
    EXPECT_EQ(entry.birthDelayMs, 500.0f);
    EXPECT_EQ(entry.birthDurationMs, 200.0f);
    EXPECT_TRUE(entry.stressable);
    EXPECT_TRUE(entry.stablePopulation);
    EXPECT_FALSE(entry.birthPhase);
    // The first wait is the object's own "Birth-delay", 0 when the object does not repeat it.
    EXPECT_EQ(entry.timerMs, 0.0f);
    EXPECT_FALSE(nest.visible); // waiting: not solid

    // The placement's block is block 0 of its own statements: it gives the first entry its wait.
    const ActorState placed = f.build(1);
    ASSERT_FALSE(placed.generatorEntries.empty());
    EXPECT_EQ(placed.generatorEntries[0].timerMs, 120.0f);
    // Text that is no number counts as 0; the wait does not fall back to the 500 of the class.
    EXPECT_EQ(f.build(2).generatorEntries[0].timerMs, 0.0f);

    const ActorState hive = f.build(3);
    // An unknown product does not drop the entry: it stays in the list with productFound false,
    // and the limit of −1 is stored unchanged.
    ASSERT_EQ(hive.generatorEntries.size(), 1u);
    EXPECT_FALSE(hive.generatorEntries[0].productFound);
    EXPECT_EQ(hive.generatorEntries[0].maxBirths, -1);
    EXPECT_TRUE(hive.visible); // in its birth phase: solid

    ActorState dead = f.build(3);
    // The entry is still in its birth phase, which made the living Hive solid, but a dead
    // generator is not solid.
    dead.alive = false;
    f.world.configureGenerator(dead, f.object(3));
    EXPECT_FALSE(dead.visible);

    // Not a generator: the solid flag is left as the build made it.
    ActorState drone = f.build(4);
    // Set by hand, so that a call which cleared the flag for a plain actor would be noticed.
    drone.visible = true;
    f.world.configureGenerator(drone, f.object(4));
    EXPECT_TRUE(drone.generatorEntries.empty());
    // The flag is set without a single entry, so it does not tell whether an actor is a generator;
    // the entry list does.
    EXPECT_TRUE(drone.generatorConfigured);
    EXPECT_TRUE(drone.visible);
}

} // namespace
} // namespace kavel
