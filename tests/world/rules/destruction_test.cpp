// The destruction of actors, its rewards and drops; the damage queue and the level end.

#include "world/content_readings/magnitude.h"

#include "../interactions/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace kavel {
namespace {

using Objects = std::vector<std::pair<std::string, std::vector<TextNode>>>;

// The player at (300, 300) and one object of each given class at (100.7, 200.4), (400, 400), ...
struct DestroyFixture : WorldFixture {
    // Registers every class the tests name, places the player and then the listed objects, and
    // loads the world. A test passes only the objects and the extra statements it needs, and finds
    // them afterwards by index in list order.
    explicit DestroyFixture(const Objects& objects) {
        set.addClass("THING", "Crate");
        set.addClass("THING", "Barrel");
        // Energy 40, shield 5 and reward 250 are the figures the tests count with. Of the classes
        // registered here, this is the one with a reward.
        set.addClass("THING", "Tank").statements = {
            textAssign("Sub-type", {"tank"}), textAssign("Reward", {"250"}),
            textBlock("Energy", {}, {textAssign("Initial", {"40"})}),
            textBlock("Shield", {}, {textAssign("Initial", {"5"})})};
        // Carries the tank's energy and shield but no reward. "Two-pieces" makes its first
        // destruction leave a base behind instead of an empty slot.
        set.addClass("THING", "Turret").statements = {
            textAssign("Sub-type", {"turret"}), textAssign("Two-pieces", {"true"}),
            textBlock("Energy", {}, {textAssign("Initial", {"40"})}),
            textBlock("Shield", {}, {textAssign("Initial", {"5"})})};
        // The statement in the type block is what sets this class apart from "Shell", which is
        // ammunition too. The mine ratio applies to this one and not to the other.
        set.addClass("AMMO", "Mine").statements = {
            textBlock("type", {"ammo"}, {textAssign("Usable-when-invisible", {"true"})})};
        set.addClass("AMMO", "Shell").statements = {textBlock("type", {"ammo"}, {})};
        set.addClass("ITEM", "Key").statements = {textAssign("Sub-type", {"item"}),
                                                  textBlock("type", {"key"}, {textAssign("Id", {"7;"})})};
        // The player is added before the loop, so it takes index 0 and the first listed object
        // index 1. Every test that writes actors[1] or destroyActor(1, ...) relies on this order.
        addPlayer();
        // The fractions tell two kinds of position apart: a message keeps 100.7 as it is, while a
        // drop lands on whole units such as 100 and 200.
        float x = 100.7f;
        float y = 200.4f;
        for (const auto& [name, statements] : objects) {
            set.addObject(name, x, y).statements = statements;
            x += 300.0f;
            y += 200.0f;
        }
        loadOrFail();
        // Loading may leave events behind. Clearing them here means that eventsOfKind counts just
        // what the test itself caused.
        world->events.clear();
    }

    GameWorld& w() { return *world; }

    // Objects appended since `from`, as class names with their positions.
    std::vector<std::tuple<std::string, float, float>> since(size_t from) const {
        // Reads the content objects in the order they were appended, so callers must take `from`
        // before the destruction. An item that returns to its old slot does not show up here,
        // since its index is below `from`.
        std::vector<std::tuple<std::string, float, float>> out;
        for (size_t i = from; i < content.objects.size(); ++i) {
            const ContentObject& o = content.objects[i];
            out.emplace_back(content.classes[o.classIndex].name, o.position.x, o.position.y);
        }
        return out;
    }

    size_t eventsOfKind(int32_t kind) const {
        return static_cast<size_t>(std::count_if(world->events.begin(), world->events.end(),
                                                 [kind](const WorldEvent& e) { return e.kind == kind; }));
    }
};

// One optional "+" or "-" is dropped and the digits are read as a positive int, and the pair "+-"
// passes as well. "-2147483647" gives 2147483647, while 2147483648 is one too large for an int and
// gives nothing. A blank, a trailing letter, a lone sign or "++" also gives nothing.
TEST(Destruction, ParseMagnitude) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"-5", 5},         {"+5", 5},       {"5", 5},   {"+-5", 5},           {"2147483647", 2147483647},
        {"-2147483647", 2147483647},        {"5a", {}}, {"", {}},             {"+", {}},
        {"-", {}},         {"2147483648", {}}, {"++5", {}}, {" 5", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseMagnitude(text), expected) << text;
    }
}

// Follows the money, the counters and the messages of three destructions in turn. Each step builds
// on the totals of the one before, so the order of the calls matters.
TEST(Destruction, VehiclesPayTheirRewardAndShowTheirName) {
    DestroyFixture f(Objects{{"Tank", {}}, {"Tank", {}}, {"Crate", {}}});
    GameWorld& w = f.w();
    const int64_t money = w.actors[w.player].money;
    w.destroyActor(1, w.player);
    EXPECT_FALSE(w.actors[1].alive);
    EXPECT_EQ(w.actorsDestroyed, 1u);
    EXPECT_EQ(w.killCount, 1u);
    EXPECT_EQ(w.actors[w.player].money, money + 250);
    ASSERT_GE(w.messages.entries.size(), 2u);
    // The reward line is added before the name line, so the reward is the second to last entry and
    // the name is the last. The check on the size above keeps this index from wrapping below zero.
    const WorldMessage& reward = w.messages.entries[w.messages.entries.size() - 2];
    const WorldMessage& name = w.messages.entries.back();
    EXPECT_EQ(reward.text, "250 $");
    EXPECT_EQ(reward.kind, 2);
    EXPECT_EQ(reward.font, 2);
    EXPECT_EQ(reward.colour, 0xF0FF10);
    EXPECT_EQ(reward.drift, -1.5f);
    EXPECT_TRUE(reward.worldSpace && reward.typewriter);
    EXPECT_EQ(reward.x, 100.7f);
    EXPECT_EQ(name.text, "Tank"); // the class name stands in for a missing "Name"
    EXPECT_EQ(name.kind, 3);
    EXPECT_EQ(name.font, 6);
    EXPECT_EQ(name.colour, 0xFFFFFF);
    // The name stands 32 units left of and above the spot where the vehicle was, while the reward
    // keeps the vehicle's own x.
    EXPECT_EQ(name.x, 100.7f - 32.0f);
    EXPECT_EQ(name.y, 200.4f - 32.0f);
    EXPECT_EQ(f.eventsOfKind(6), 1u);

    // Destroyed by somebody else: the reward is paid, the kill is not the player's.
    w.destroyActor(2, 3);
    // Actor 3 did the destroying, yet the 250 goes to the player: two tanks make 500. The kill
    // count stays at 1 because it depends on who destroyed the vehicle.
    EXPECT_EQ(w.actors[w.player].money, money + 500);
    EXPECT_EQ(w.killCount, 1u);
    // A crate is no vehicle: no reward, no kill; a second destruction does nothing.
    const size_t messages = w.messages.entries.size();
    // The second call finds the crate dead and must return without counting. The total of 3 below
    // is two tanks and one crate, and would be 4 if the repeat were counted.
    w.destroyActor(3, w.player);
    w.destroyActor(3, w.player);
    EXPECT_EQ(w.messages.entries.size(), messages);
    EXPECT_EQ(w.killCount, 1u);
    EXPECT_EQ(w.actorsDestroyed, 3u);
}

TEST(Destruction, TheLastEnemyPaysTheRealKillerBonusOnce) {
    // The bonus text is chosen by the message language: 2 gives the French lines and 1 the English
    // ones. A fresh world for each language lets the bonus be paid again.
    for (const int32_t language : {1, 2}) {
        DestroyFixture f(Objects{{"Crate", {}}, {"Crate", {}}, {"Crate", {}}});
        GameWorld& w = f.w();
        w.messages.language = language;
        w.playerName = "Ada";
        // Crates are no enemies by themselves, so the flag is set by hand. The third crate stays
        // neutral until the end, where it becomes the late enemy.
        w.actors[1].isEnemy = true;
        w.actors[2].isEnemy = true;
        EXPECT_EQ(w.countLiveEnemies(), 2u);
        const int64_t money = w.actors[w.player].money;
        // No destroyer is given, and one enemy is still alive, so nothing is paid. The next call
        // brings the count from 1 to 0, and the player gets the bonus although nobody is named as
        // the killer.
        w.destroyActor(1, std::nullopt);
        EXPECT_EQ(w.actors[w.player].money, money);
        EXPECT_EQ(w.countLiveEnemies(), 1u);
        w.destroyActor(2, std::nullopt);
        EXPECT_TRUE(w.lastEnemyBonusPaid);
        EXPECT_EQ(w.actors[w.player].money, money + 100000);
        EXPECT_EQ(w.actors[w.player].moneyEarned, money + 100000);
        ASSERT_FALSE(w.messages.entries.empty());
        const WorldMessage& bonus = w.messages.entries.back();
        EXPECT_EQ(bonus.text, language == 2 ? "Quel Professionnel Ada !\nPlus aucun ennemis dans ce niveau !\n  "
                                              "Bonus pour Vrai Tueur : +100000 $"
                                            : "You are so professional Ada !\nNo more enemy in this level !\n  "
                                              "Real Killer Bonus : +100000 $");
        EXPECT_EQ(bonus.kind, 5);
        EXPECT_EQ(bonus.durationMs, 10000.0);
        EXPECT_EQ(bonus.blinkMode, 7);
        EXPECT_EQ(bonus.x, 70.0f);
        EXPECT_EQ(bonus.y, 138.0f);
        // An enemy that comes later does not pay again.
        w.actors[3].isEnemy = true;
        // The late enemy counts as live like any other. What holds back a second 100000 is
        // lastEnemyBonusPaid, which stays set when the count rises again.
        EXPECT_EQ(w.countLiveEnemies(), 1u);
        w.destroyActor(3, std::nullopt);
        EXPECT_EQ(w.actors[w.player].money, money + 100000);
    }
}

// The first destruction turns the actor into its base in the same slot, with its state reset, and
// only the second one ends it. A caller that wants the whole turret gone must therefore destroy it
// twice.
TEST(Destruction, TheTopOfATwoPieceTurretSurvivesAsItsBase) {
    // The object starts with its own "Only-base" of "0". The destruction has to replace that
    // value, not add a second node, which is why the nodes are counted further down.
    DestroyFixture f(Objects{{"Turret", {textAssign("Only-base", {"0"})}}});
    GameWorld& w = f.w();
    w.actors[1].isEnemy = true;
    // These values differ from what a fresh base has, so each check below proves a reset: energy
    // goes from -3 back to the class's 40, the drive command from 200 to 0, and the search path is
    // emptied.
    w.actors[1].energy = -3.0f;
    w.actors[1].driveCommand = 200;
    w.actors[1].searchPath = {{1, 2}};
    w.actors[1].recyclable = true;
    w.destroyActor(1, w.player);
    EXPECT_TRUE(w.retiredSlots[static_cast<int32_t>(f.classIndex("Turret"))].empty()); // still in play
    const ActorState& base = w.actors[1];
    EXPECT_TRUE(base.alive);
    EXPECT_TRUE(base.baseOnly);
    EXPECT_FALSE(base.isEnemy);
    EXPECT_EQ(base.energy, 40.0f);
    EXPECT_EQ(base.shield, 5.0f);
    EXPECT_TRUE(base.shieldRegenStepSet);
    EXPECT_EQ(base.driveCommand, 0);
    EXPECT_TRUE(base.searchPath.empty());
    // The two counters part here. The player's kill is booked when the top goes, but the actor is
    // not yet destroyed, so actorsDestroyed stays at 0 until the base falls.
    EXPECT_EQ(w.actorsDestroyed, 0u);
    EXPECT_EQ(w.killCount, 1u);
    EXPECT_EQ(f.eventsOfKind(6), 1u);
    const TextNodeList& props = textNodesOrEmpty(f.content.objects[1].properties);
    const auto onlyBase = std::count_if(props.begin(), props.end(),
                                        [](const TextNode& n) { return namesEqualIgnoringCase(n.name, "only-base"); });
    EXPECT_EQ(onlyBase, 1);
    EXPECT_EQ(findLastNode(props, "Only-base")->values, std::vector<std::string>{"1"});
    // The class keeps its own list.
    EXPECT_EQ(findLastNode(textNodesOrEmpty(f.content.classes[f.classIndex("Turret")].properties), "Only-base"),
              nullptr);

    // The base's destruction is an ordinary one, and no second kill.
    w.destroyActor(1, w.player);
    EXPECT_FALSE(w.actors[1].alive);
    EXPECT_EQ(w.actorsDestroyed, 1u);
    EXPECT_EQ(w.killCount, 1u);
}

TEST(Destruction, HaveDropsLandOnTheSpiralAndOverrideHidesEarlierOnes) {
    // Five equal drops are enough to show the start of the spiral, including its step to a second
    // row.
    std::vector<TextNode> fiveBarrels(5, textBare("have", {"Barrel"}));
    DestroyFixture f(Objects{{"Crate", fiveBarrels},
                      {"Crate", {textBare("have", {"Barrel"}), textBare("override-objects"), textBare("have", {"Crate"}),
                                 textBare("have", {"Nothing"})}}});
    GameWorld& w = f.w();
    size_t from = f.content.objects.size();
    w.destroyActor(1, std::nullopt);
    using Drop = std::tuple<std::string, float, float>;
    // The centre is the crate's position cut to whole units, (100, 200). The offsets are (0, 0),
    // (-32, 0), (32, 0), (0, -10) and (-42, -10), so the fifth drop lands at 100 - 42 = 58 and 200
    // - 10 = 190.
    EXPECT_EQ(f.since(from), (std::vector<Drop>{{"Barrel", 100, 200},
                                                {"Barrel", 68, 200},
                                                {"Barrel", 132, 200},
                                                {"Barrel", 100, 190},
                                                {"Barrel", 58, 190}}));
    from = f.content.objects.size();
    w.destroyActor(2, std::nullopt);
    // The barrel named before "override-objects" is gone and takes no place on the spiral, so the
    // crate named after it lands on the centre. The unknown class "Nothing" drops nothing and
    // leaves a diagnostic.
    EXPECT_EQ(f.since(from), (std::vector<Drop>{{"Crate", 400, 400}}));
    EXPECT_EQ(w.diagnostics.back(), "unresolved have: Nothing");
}

TEST(Destruction, RandomDropsDrawFromTheSecondStream) {
    // The first two statements are well formed: 1 in 1, and 0 in 4 once the signs are dropped. The
    // third lacks its second number and the fourth has a letter for its first, so both are
    // reported as invalid and neither draws.
    const std::vector<TextNode> statements = {textBare("random", {"Barrel", "1", "1"}),
                                              textBare("random", {"Barrel", "-0", "+4"}),
                                              textBare("random", {"Barrel", "1"}), textBare("random", {"Barrel", "x", "4"})};
    for (const bool demo : {false, true}) {
        DestroyFixture f(Objects{{"Crate", statements}});
        GameWorld& w = f.w();
        if (demo) {
            // The world needs a view before the playback flag can be set on it.
            w.view = WorldView{};
            w.view->flags2 = kViewDemoPlayback;
        }
        const NativeRandomState before = w.nativeRandoms[1];
        const size_t from = f.content.objects.size();
        w.destroyActor(1, std::nullopt);
        // 1 in 1 always drops, 0 in 4 never; both draw, except while the demo plays.
        EXPECT_EQ(f.since(from).size(), demo ? 0u : 1u);
        // Two well-formed statements move the counter by 2, even though one of them can never
        // drop. During playback the stream must stand still, and the drop is left out too, but the
        // invalid statements are still reported.
        EXPECT_EQ(w.nativeRandoms[1].counter, before.counter + (demo ? 0 : 2));
        const auto invalid = std::count(w.diagnostics.begin(), w.diagnostics.end(), "invalid RANDOM: Barrel");
        EXPECT_EQ(invalid, 2);
    }
}

// The difficulty scales the chance n of random drops of mines (ammunition usable while invisible):
// n' = min(m, floor(n x ratio)); other classes keep their chance.
TEST(Destruction, TheMineRatioScalesRandomMineDrops) {
    struct Case {
        float ratio;
        std::vector<TextNode> statements;
        std::vector<std::string> dropped;
    };
    // Each chance works out to never or always, so no result hangs on the random numbers. With
    // ratio 0.6, 1 in 1 becomes floor(0.6) = 0. With ratio 2, 2 in 4 becomes 4 in 4, and 1 in 1 is
    // held at 1 by the limit m. The barrel under ratio 0 still drops, as it is no mine.
    const std::vector<Case> cases = {
        {0.0f, {textBare("random", {"Mine", "1", "1"}), textBare("random", {"Barrel", "1", "1"})}, {"Barrel"}},
        {0.6f, {textBare("random", {"Mine", "1", "1"})}, {}},
        {2.0f, {textBare("random", {"Mine", "2", "4"})}, {"Mine"}},
        {2.0f, {textBare("random", {"Mine", "1", "1"}), textBare("random", {"Shell", "0", "1"})}, {"Mine"}},
        {1.0f, {textBare("random", {"Mine", "1", "1"})}, {"Mine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        DestroyFixture f(Objects{{"Crate", c.statements}});
        // Set after loading, so the ratio has to be read when the crate is destroyed, not when its
        // statements are loaded.
        f.w().difficulty.mineRandomCountRatio = c.ratio;
        const NativeRandomState before = f.w().nativeRandoms[1];
        const size_t from = f.content.objects.size();
        f.w().destroyActor(1, std::nullopt);
        std::vector<std::string> dropped;
        for (const auto& [name, x, y] : f.since(from)) {
            dropped.push_back(name);
        }
        EXPECT_EQ(dropped, c.dropped);
        // Every well-formed statement still draws, whatever the ratio.
        EXPECT_EQ(f.w().nativeRandoms[1].counter, before.counter + static_cast<int32_t>(c.statements.size()));
    }
}

// The barrel from "have" takes the first place at (100, 200), and the key the crate holds takes
// the next one at (68, 200). The key comes back in its old slot 2 instead of as a new object.
TEST(Destruction, HeldItemsContinueTheSpiral) {
    DestroyFixture f(Objects{{"Crate", {textBare("have", {"Barrel"})}}, {"Key", {}}});
    GameWorld& w = f.w();
    HeldItem held;
    held.object = f.content.objects[2];
    held.actor = w.actors[2];
    held.levelPath = f.content.levelPath;
    held.className = "Key";
    // Actor 1 is the crate. Its destruction releases the held items whose holder it is.
    held.holder = 1;
    w.heldItems.push_back(held);
    w.actors[2].alive = false; // picked up
    w.destroyActor(1, std::nullopt);
    EXPECT_TRUE(w.heldItems.empty());
    EXPECT_TRUE(w.actors[2].alive);
    EXPECT_EQ(f.content.objects[2].position.x, 100.0f - 32.0f);
    EXPECT_EQ(f.content.objects[2].position.y, 200.0f);
}

TEST(Destruction, ThePlayersDestruction) {
    DestroyFixture f(Objects{{"Crate", {}}});
    GameWorld& w = f.w();
    w.actors[w.player].hitFlash = true;
    w.automapOpen = true;
    // Gives the player something to drop. Without this statement the unchanged object count below
    // would prove nothing.
    unshareTextNodes(f.content.objects[w.player].properties).push_back(textBare("have", {"Barrel"}));
    const size_t objects = f.content.objects.size();
    w.destroyActor(w.player, 1);
    EXPECT_FALSE(w.actors[w.player].alive);
    EXPECT_FALSE(w.actors[w.player].hitFlash);
    EXPECT_FALSE(w.automapOpen);
    EXPECT_EQ(f.content.objects.size(), objects); // the player drops nothing
    const std::string expected = {'K', 'a', 'v', 'e', 'l', ' ', 'd', 'e', 's', 't', 'r', 'o', 'y', 'e', 'd', ' ',
                                  0x2D, ' ', 'R', ' ', 't', 'o', ' ', 'r', 'e', 's', 't', 'a', 'r', 't'};
    EXPECT_EQ(w.statusText, expected);
}

// Both entries name the same product and start at 3 births. Only the one with stablePopulation
// falls to 2 when the barrel dies, so it can give birth once more.
TEST(Destruction, StablePopulationGivesTheGeneratorItsBirthBack) {
    DestroyFixture f(Objects{{"Crate", {}}, {"Barrel", {}}});
    GameWorld& w = f.w();
    GeneratorEntry stable;
    stable.product = f.content.objects[2].classIndex;
    stable.productFound = true;
    stable.birthCount = 3;
    stable.stablePopulation = true;
    GeneratorEntry plain = stable;
    plain.stablePopulation = false;
    w.actors[1].generatorEntries = {stable, plain};
    // This link leads from the dead actor back to its generator. The product class then picks the
    // entries within it.
    w.actors[2].bornOf = 1;
    w.destroyActor(2, std::nullopt);
    EXPECT_EQ(w.actors[1].generatorEntries[0].birthCount, 2);
    EXPECT_EQ(w.actors[1].generatorEntries[1].birthCount, 3);
}

TEST(Destruction, DealDamageSparesAProtectedPlayer) {
    struct Case {
        const char* name;
        void (*protect)(DestroyFixture&);
    };
    const Case cases[] = {
        {"god mode", [](DestroyFixture& f) { f.w().godMode = true; }},
        {"invulnerability",
         [](DestroyFixture& f) {
             // The surprise protects the player here with both its type and its started flag set.
             f.w().surprise.type = 18;
             f.w().surprise.started = true;
         }},
        {"invisible", [](DestroyFixture& f) { f.content.objects[f.w().player].flags.invisible = true; }},
        {"nothing", [](DestroyFixture&) {}},
    };
    for (const Case& c : cases) {
        DestroyFixture f(Objects{{"Crate", {}}});
        GameWorld& w = f.w();
        w.actors[w.player].energy = 100.0f;
        // With no shield the full 30 comes off the energy, so an unprotected player ends at 100 -
        // 30 = 70.
        w.actors[w.player].shield = 0.0f;
        c.protect(f);
        w.dealDamage(w.player, 30, 1, true, true);
        const bool hurt = std::string(c.name) == "nothing";
        EXPECT_EQ(w.actors[w.player].energy, hurt ? 70.0f : 100.0f) << c.name;
        EXPECT_EQ(w.actors[w.player].hitFlash, hurt) << c.name;
        // The damage is applied within the call. Afterwards the queue is empty and the flag is
        // down again, whether the player was hurt or spared.
        EXPECT_TRUE(w.damageQueue.empty());
        EXPECT_FALSE(w.applyingDamage);
    }
}

// Three hits are dealt in turn: one refused because of who fired it, one that kills an enemy for
// the player's credit, and one by the player that kills without a flash.
TEST(Destruction, DealDamageKillsCreditsAndHonoursDirectFireOnly) {
    DestroyFixture f(Objects{{"Tank", {}}, {"Crate", {}}});
    GameWorld& w = f.w();
    w.actors[1].energy = 20.0f;
    w.actors[1].shield = 0.0f;
    w.actors[1].isEnemy = true;
    w.actors[2].energy = 20.0f;
    w.actors[2].playerDirectFireOnly = true;
    w.clockMs = 7.0; // no cheer at this time
    w.dealDamage(2, 50, 1, true, true); // an enemy's hit: refused
    EXPECT_EQ(w.actors[2].energy, 20.0f);
    w.dealDamage(1, 50, w.player, true, true);
    EXPECT_FALSE(w.actors[1].alive);
    EXPECT_EQ(w.killCount, 1u);
    // The kill also opens the count of fast kills, with a window of 500 ms.
    EXPECT_EQ(w.fastKillCount, 1u);
    EXPECT_EQ(w.fastKillWindowMs, 500.0);
    // The player's hit passes the playerDirectFireOnly rule that refused actor 1's, even with both
    // flags false. The flags take away only the hit flash.
    w.dealDamage(2, 50, w.player, false, false);
    EXPECT_FALSE(w.actors[2].alive);
    EXPECT_FALSE(w.actors[2].hitFlash); // not a direct hit
}

// Actors 1 and 4 are plain crates and go. Actor 2 is spared by its statement, actor 3 by its
// indestructible flag, and the player is left alive.
TEST(Destruction, TheLevelEndDestroysTheOthersOnce) {
    DestroyFixture f(Objects{{"Crate", {}}, {"Crate", {textAssign("Player-direct-fire-only", {"yes"})}}, {"Crate", {}},
                      {"Crate", {}}});
    GameWorld& w = f.w();
    w.actors[3].indestructible = true;
    w.startLevelEnd(1);
    EXPECT_EQ(w.levelEnd, std::optional<uint64_t>(1));
    EXPECT_EQ(w.levelEndCountdownMs, 4500.0);
    EXPECT_FALSE(w.actors[1].alive);
    EXPECT_TRUE(w.actors[2].alive);
    EXPECT_TRUE(w.actors[3].alive);
    EXPECT_FALSE(w.actors[4].alive);
    EXPECT_TRUE(w.actors[w.player].alive);
    // A value other than 4500 shows whether the second call starts the countdown again. It must
    // not: the first level end stays in force, with its number 1 and its remaining time.
    w.levelEndCountdownMs = 100.0;
    w.startLevelEnd(2);
    EXPECT_EQ(w.levelEnd, std::optional<uint64_t>(1));
    EXPECT_EQ(w.levelEndCountdownMs, 100.0);
    EXPECT_TRUE(w.actors[2].alive);
}

// Releasing a key by its id clears the holder's entry, puts the key back on the map and destroys
// it there, all in one call.
TEST(Destruction, AUsedKeyReturnsToTheMapAndIsDestroyedThere) {
    DestroyFixture f(Objects{{"Key", {}}});
    GameWorld& w = f.w();
    HeldItem held;
    held.object = f.content.objects[1];
    held.actor = w.actors[1];
    held.levelPath = f.content.levelPath;
    held.className = "Key";
    held.holder = w.player;
    w.heldItems.push_back(held);
    w.actors[1].alive = false;
    // The held item and the holder's class entry are kept in two separate lists, so the test fills
    // both and later checks that both are empty.
    HeldClassEntry entry;
    entry.id = 7;
    w.actors[w.player].heldClasses.push_back(entry);
    // Moves the player away from the pick-up point, so that the position checked below cannot be
    // the player's own.
    f.content.objects[w.player].position = {900, 900};

    // No entry has id 8, so this returns false and must leave the key alone for the next call. The
    // last call of the test returns false too, because 7 has been used up by then.
    EXPECT_FALSE(w.releaseHeldClass(w.player, 8));
    EXPECT_TRUE(w.releaseHeldClass(w.player, 7));
    EXPECT_TRUE(w.heldItems.empty());
    EXPECT_TRUE(w.actors[w.player].heldClasses.empty());
    EXPECT_FALSE(w.actors[1].alive);
    EXPECT_EQ(f.content.objects[1].position.x, 100.7f); // where it was picked up
    EXPECT_EQ(f.eventsOfKind(6), 1u);
    EXPECT_FALSE(w.releaseHeldClass(w.player, 7));
}

TEST(Destruction, ThingsLeaveWhenTheirBodyAnimationEnds) {
    DestroyFixture f(Objects{{"Crate", {}}, {"Key", {}}});
    GameWorld& w = f.w();
    // A thing without a body animation is unbound: it leaves at once.
    w.actors[1].kind = static_cast<int32_t>(ActorKind::Thing);
    w.actors[1].bodyGraphics = OwnedBlock<NativeBodyGraphicsState>(std::make_unique<NativeBodyGraphicsState>());
    w.actors[1].bodyGraphics->binding = NativeBodyGraphicsBinding::Unbound;
    EXPECT_TRUE(w.destroyActorAtBodyGraphicsEnd(1));
    EXPECT_FALSE(w.actors[1].alive);
    // Bound and still playing: it stays; an item never leaves this way.
    w.actors[2].kind = static_cast<int32_t>(ActorKind::Thing);
    // The animation looked at is the one for the actor's direction, so the state below is filled
    // in at index 3.
    w.actors[2].direction = 3;
    w.actors[2].bodyGraphics = OwnedBlock<NativeBodyGraphicsState>(std::make_unique<NativeBodyGraphicsState>());
    NativeBodyGraphicsState& state = *w.actors[2].bodyGraphics;
    state.binding = NativeBodyGraphicsBinding::Bound;
    state.directions[3].sequence = 1;
    state.directions[3].cursor = AnimationCursorState{1, 0, 14.0};
    EXPECT_FALSE(w.destroyActorAtBodyGraphicsEnd(2));
    // The cursor is finished now, so only the kind Item can hold the actor back. With the kind set
    // to Thing again, the same state lets it go.
    state.directions[3].cursor.flags = kCursorFinished;
    w.actors[2].kind = static_cast<int32_t>(ActorKind::Item);
    EXPECT_FALSE(w.destroyActorAtBodyGraphicsEnd(2));
    w.actors[2].kind = static_cast<int32_t>(ActorKind::Thing);
    EXPECT_TRUE(w.destroyActorAtBodyGraphicsEnd(2));
}

} // namespace
} // namespace kavel
