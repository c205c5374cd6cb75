/*
 * Checks the rules that derive an actor's kind, its always active state and its navigation box
 * from content, and which anchor navPoint picks. The tests call the functions on hand-made nodes
 * and load no level.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/content_readings/actor_class_rules.h"
#include "writers/content_writer.h"

namespace kavel {
namespace {

ContentObject objectWith(std::vector<TextNode> properties, std::string bodyPath = {}) {
    ContentObject object;
    object.properties = std::make_shared<TextNodeList>(std::move(properties));
    object.body.path = std::move(bodyPath);
    return object;
}

TEST(ActorClassRules, ClassCategory) {
    struct Case {
        ContentObject object;
        bool isPlayer;
        ActorKind kind;
    };
    // A known "Sub-type" word decides first, in either case. An unknown word such as "boat" falls
    // back to isPlayer. Without a word, the body path or the "type" blocks decide, and of Gate and
    // Item the later one wins.
    const std::vector<Case> cases{
        {objectWith({textAssign("Sub-type", {"Spider"})}), false, ActorKind::Spider},
        {objectWith({textAssign("Sub-type", {"tank"})}), true, ActorKind::Tank}, // a word wins over isPlayer
        {objectWith({textAssign("Sub-type", {"player"})}), false, ActorKind::PlayerVehicle},
        {objectWith({textAssign("Sub-type", {"boat"})}), true, ActorKind::PlayerVehicle},
        {objectWith({textAssign("Sub-type", {"boat"})}), false, ActorKind::None},
        {objectWith({}, "GAF/LIFT/BIG.GAF"), false, ActorKind::Lift},
        {objectWith({textBlock("TYPE", {"Gate"}, {}), textBlock("type", {"Item"}, {})}), false, ActorKind::Item},
        {objectWith({textBlock("type", {"weapon"}, {})}), false, ActorKind::None},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(classCategory(cases[i].object, cases[i].isPlayer), cases[i].kind) << i;
    }
}

TEST(ActorClassRules, AlwaysActive) {
    struct Case {
        TextNodeList list;
        bool active;
    };
    const TextNode timed = textBlock("type", {"ITEM"}, {textAssign("Timeout", {"500"})});
    // The settings are read in order and the last valid one stands. A timeout counts only in an
    // item block and only above 0.
    const std::vector<Case> cases{
        {{}, false},
        {{textAssign("Managed", {"TRUE"})}, true},
        {{textAssign("managed", {"maybe"})}, false},
        {{timed}, true},
        {{textBlock("type", {"item"}, {textAssign("timeout", {"0"})})}, false},
        {{textBlock("type", {"ammo"}, {textAssign("timeout", {"5"})})}, false},
        {{timed, textAssign("managed", {"no"})}, false}, // the last setting wins
        {{textAssign("managed", {"no"}), timed}, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(isAlwaysActiveClass(cases[i].list), cases[i].active) << i;
    }
}

TEST(ActorClassRules, NavSpaceBoxAndNavPoint) {
    // Entries 0 and 1 are the centre, 2 and 3 the low corner, 4 and 5 the high one. The point (64,
    // 32) lands on the first axis at its length, the root of 5120, or 71.55. The half extent is 10
    // divided by the root of 2, not 5.
    const NavBox box = navSpaceBox(64.0f, 32.0f, 10.0f);
    EXPECT_FLOAT_EQ(box[0], 71.5541763f);
    EXPECT_FLOAT_EQ(box[1], 0.0f);
    EXPECT_FLOAT_EQ(box[2], 71.5541763f - 7.0710678f);
    EXPECT_FLOAT_EQ(box[5], 7.0710678f);

    ActorState actor;
    EXPECT_EQ(actor.navPoint(), nullptr);
    actor.navAnchor = NavAnchor{{1.0f, 2.0f, kNavNoObject}, 0.0f, 0.0f};
    EXPECT_EQ(actor.navPoint(), &*actor.navAnchor);
    actor.spiderAI.emplace();
    EXPECT_EQ(actor.navPoint(), &*actor.navAnchor); // the spider's anchor is not set
    actor.spiderAI->anchor = NavAnchor{};
    // Once set, the spider's own anchor takes precedence over the actor's.
    EXPECT_EQ(actor.navPoint(), &*actor.spiderAI->anchor);
}

} // namespace
} // namespace kavel
