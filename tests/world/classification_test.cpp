/*
 * Checks how a content object is sorted into a kind, a type word, a vehicle or a hunter of the
 * player. The early tests use objects assembled in memory, with no scene behind them. The hunting
 * tests also need a loaded scene, because a target or a generator's product is a class name that
 * has to be resolved there. Type words feed the vehicle decision, and that in turn limits which
 * objects can hunt at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/content_loading.h"
#include "world/content_readings/classification.h"
#include "writers/content_writer.h"

namespace kavel {
namespace {

// Only the three parts that classification reads are filled in. The path serves the cases where
// the type word has to come from the body's folder.
ContentObject objectWith(TextNodeList properties, std::vector<std::string> behaviours = {}, std::string body = {}) {
    ContentObject object;
    object.properties = std::make_shared<TextNodeList>(std::move(properties));
    object.behaviours = std::move(behaviours);
    object.body.path = std::move(body);
    return object;
}

// A word's position in the table fixes its number: entry 0 is kind 16, entry 8 is 24 and entry 15
// is 31. Reordering the table or inserting a word renumbers the kinds and breaks this.
TEST(Classification, KindsOfTypeWords) {
    for (size_t i = 0; i < std::size(kActorKindTypeWords); ++i) {
        EXPECT_EQ(static_cast<int32_t>(actorKindOfTypeWord(kActorKindTypeWords[i])), 16 + static_cast<int32_t>(i));
    }
    EXPECT_EQ(actorKindOfTypeWord("spider"), ActorKind::Spider);
    EXPECT_EQ(static_cast<int32_t>(ActorKind::Spider), 31);
    EXPECT_EQ(actorKindOfTypeWord("kavel"), ActorKind::PlayerVehicle);
    // Two words share kind 24, so they cannot both be table entries, as each entry has a number of
    // its own.
    EXPECT_EQ(actorKindOfTypeWord("player"), ActorKind::PlayerVehicle);
    EXPECT_EQ(static_cast<int32_t>(ActorKind::PlayerVehicle), 24);
    // This lookup is case-sensitive. The word must already be in lower case, which is how
    // objectTypeWord returns it.
    EXPECT_EQ(actorKindOfTypeWord("Cop"), ActorKind::None);
    EXPECT_EQ(actorKindOfTypeWord(""), ActorKind::None);
    EXPECT_EQ(actorKindOfTypeWord("boss"), ActorKind::None);
}

TEST(Classification, TypeWordsAndVehicles) {
    // Without a "Sub-type" the folder that holds the body file supplies the word, in lower case:
    // ".../COP/body.gaf" gives "cop".
    EXPECT_EQ(objectTypeWord(objectWith({}, {}, "CAVE/DATA/COP/body.gaf")), "cop");
    EXPECT_EQ(objectSubType(objectWith({}, {}, "CAVE/DATA/COP/body.gaf")), "cop");
    // A written "Sub-type" takes precedence over the folder.
    EXPECT_EQ(objectTypeWord(objectWith({textAssign("Sub-type", {"Tank"})}, {}, "CAVE/DATA/COP/body.gaf")), "tank");
    // A bare file name has no folder to take a word from.
    EXPECT_EQ(objectTypeWord(objectWith({}, {}, "body.gaf")), "");
    EXPECT_TRUE(isVehicleType(objectWith({}, {}, "A/staticgen/x.gaf")));
    EXPECT_TRUE(isVehicleType(objectWith({textAssign("sub-type", {"KAVEL"})})));
    // "player" has the same kind as "kavel" but is no vehicle type here, so this test cannot be
    // replaced by a comparison of kinds.
    EXPECT_FALSE(isVehicleType(objectWith({textAssign("sub-type", {"player"})})));
    EXPECT_FALSE(isVehicleType(objectWith({textAssign("sub-type", {"item"})})));
    EXPECT_FALSE(isVehicleType(ContentObject{}));
}

TEST(Classification, SmallReaders) {
    // Whole words are compared without regard to case, which is why "Seekers" below does not
    // match.
    EXPECT_TRUE(behavioursInclude({"Random", "SEEKER"}, "seeker"));
    EXPECT_FALSE(behavioursInclude({"Random", "Seekers"}, "seeker"));
    // When a key is written twice the later assignment wins, and its values are joined with one
    // space.
    EXPECT_EQ(joinedValuesOf({textAssign("target", {"a"}), textAssign("Target", {"Big", "Cop"})}, "TARGET"), "Big Cop");
    // A bare node is not an assignment, so its values are not read.
    EXPECT_EQ(joinedValuesOf({textBare("target", {"x"})}, "target"), "");
    EXPECT_EQ(joinedValuesOf({}, "target"), "");
}

class Hunting : public ::testing::Test {
protected:
    SceneContent content;

    // The scene provides a player class, a cop that seeks nothing and a drone that seeks the
    // player. The cop and the drone matter as products in the generator test, where only the
    // second makes a generator hostile.
    void SetUp() override {
        ContentSetBuilder set;
        set.addClass("THING", "Kavel").statements = {textAssign("behaviour", {"Player"}),
                                                     textAssign("sub-type", {"kavel"})};
        set.addClass("THING", "COP").statements = {textAssign("sub-type", {"cop"})};
        set.addClass("THING", "Drone").statements = {textAssign("sub-type", {"heli"}),
                                                     textAssign("behaviour", {"Random Seeker"}),
                                                     textBlock("type", {"seeker"}, {textAssign("Target", {"kavel"})})};
        set.addObject("Kavel", 0, 0);
        std::string error;
        ASSERT_TRUE(loadSceneContent(set.reader(), set.levelPath, content, error)) << error;
    }
};

TEST_F(Hunting, FindClassIgnoresCaseButNotLength) {
    ASSERT_NE(findClass(content, "cop"), nullptr);
    EXPECT_EQ(findClass(content, "cop")->name, "COP");
    EXPECT_EQ(findClass(content, "co"), nullptr);
    // The result points into the scene's own class list, not at a copy, and is therefore valid
    // only as long as that list is unchanged.
    EXPECT_EQ(findClass(content, "DRONE"), &content.classes[2]);
}

TEST_F(Hunting, VehiclesThatTargetThePlayer) {
    // The target is upper case while the scene's class is "Kavel", so each positive result below
    // also shows that the target is matched without regard to case.
    const TextNode seeksPlayer = textBlock("type", {"Seeker"}, {textAssign("Target", {"KAVEL"})});
    // Being a vehicle is not enough; a seeking behaviour and a matching block are needed as well.
    EXPECT_FALSE(huntsPlayer(objectWith({textAssign("sub-type", {"cop"})}, {"Random"}), content));
    EXPECT_TRUE(huntsPlayer(objectWith({textAssign("sub-type", {"cop"}), seeksPlayer}, {"Patrol", "Seeker"}), content));
    // The block must match the behaviour word.
    EXPECT_FALSE(
        huntsPlayer(objectWith({textAssign("sub-type", {"cop"}), seeksPlayer}, {"Patrol", "Tracker"}), content));
    EXPECT_TRUE(huntsPlayer(
        objectWith({textAssign("sub-type", {"cop"}), textBlock("type", {"tracker"}, {textAssign("target", {"Kavel"})})},
                   {"Patrol", "Tracker"}),
        content));
    // A target that is not the player, a player that seeks, or an item: no enemy.
    EXPECT_FALSE(huntsPlayer(
        objectWith({textAssign("sub-type", {"cop"}), textBlock("type", {"seeker"}, {textAssign("Target", {"Cop"})})},
                   {"Patrol", "Seeker"}),
        content));
    EXPECT_FALSE(
        huntsPlayer(objectWith({textAssign("sub-type", {"cop"}), seeksPlayer}, {"Player", "Seeker"}), content));
    // The block and the behaviours are the ones that made the cop hostile, so the type word alone
    // turns these down.
    for (const char* kind : {"item", "lift", "fx", ""}) {
        EXPECT_FALSE(
            huntsPlayer(objectWith({textAssign("sub-type", {kind}), seeksPlayer}, {"Patrol", "Seeker"}), content))
            << kind;
    }
    // Only the first seeker block counts.
    EXPECT_FALSE(huntsPlayer(objectWith({textAssign("sub-type", {"cop"}),
                                         textBlock("type", {"seeker"}, {textAssign("Target", {"Cop"})}), seeksPlayer},
                                        {"Patrol", "Seeker"}),
                             content));
}

// A static generator is judged by what it makes. Each generator block's product is looked up among
// the scene's classes, and one product that hunts the player is enough.
TEST_F(Hunting, StaticGeneratorsHuntThroughAnyProduct) {
    const TextNode makesCops = textBlock("type", {"generator"}, {textAssign("Product", {"Cop"})});
    const TextNode makesDrones = textBlock("TYPE", {"Generator"}, {textAssign("product", {"drone"})});
    const TextNode makesNothing = textBlock("type", {"generator"}, {textAssign("Product", {"Nothing"})});
    const TextNode type = textAssign("sub-type", {"staticgen"});
    // The first product names no class and the second does not hunt, so the answer comes from the
    // third block: the search may not stop at an unknown name or a harmless product. The mixed
    // spelling of that block must not matter either.
    EXPECT_TRUE(huntsPlayer(objectWith({type, makesNothing, makesCops, makesDrones}), content));
    EXPECT_FALSE(huntsPlayer(objectWith({type, makesNothing, makesCops}), content));
    // A generator's own behaviours play no part.
    EXPECT_FALSE(huntsPlayer(
        objectWith({type, textBlock("type", {"seeker"}, {textAssign("Target", {"Kavel"})})}, {"Fixed", "Seeker"}),
        content));
}

} // namespace
} // namespace kavel
