// A carried item that the enemy AI also drives: its pick-up takes its AI off the map with it, its
// return sets the AI up as a load does, and the count of enemies on the map is the one the
// last-enemy bonus waits on, whichever way an enemy leaves or comes back.

#include "../interactions/world_fixture.h"

#include "world/setup/actor_instantiation.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

constexpr size_t kKey = 1;    // on the player's spot: the key the cop AI drives
constexpr size_t kSentry = 2; // far off: an ordinary enemy
constexpr int64_t kBonus = 100000;

TextNode prop(std::string name, std::string value) { return textAssign(std::move(name), {std::move(value)}); }

// The player, a key carried and driven by the ordinary enemy AI, and with `sentry` an ordinary
// enemy away from the player. The key may be a code that comes back when its time is up.
struct CarriedEnemyLevel : WorldFixture {
    explicit CarriedEnemyLevel(bool sentry, bool code = false) {
        ContentClassSpec& hero = set.commonClassFiles["THING"].classes.front();
        hero.statements = {prop("behaviour", "player"), prop("Bounding-box-size", "24"),
                           textBlock("Energy", {}, {prop("Initial", "50"), prop("Max", "100")})};
        const auto enemy = [](std::vector<TextNode> more) {
            std::vector<TextNode> statements = {
                prop("Sub-type", "cop"), prop("Bounding-box-size", "16"),
                textBlock("type", {"seeker"},
                          {prop("Target", "Hero"), prop("Sensor-Range", "300"), prop("Min-distance", "100")})};
            statements.insert(statements.end(), more.begin(), more.end());
            return statements;
        };
        std::vector<TextNode> key = {prop("Id", "1"), prop("Is-code", code ? "yes" : "no")};
        if (code) {
            key.push_back(prop("Code-part-id", "1"));
            key.push_back(prop("Code-part-count", "1"));
        }
        std::vector<TextNode> item = {prop("Only-for-player", "yes")};
        if (code) {
            item.push_back(prop("Reactivate-after", "1000"));
        }
        set.addClass("ITEM", "Guard-Key").statements =
            enemy({prop("Carry", "yes"), textBlock("type", {"item"}, item), textBlock("type", {"key"}, key)});
        set.addClass("THING", "Sentry").statements = enemy({});
        // An effect class that the enemy AI would drive, shown as a blast's effect.
        set.addClass("FX", "Cop-Boom").statements = enemy({textBlock("type", {"fx"}, {}), prop("behaviour", "Fixed Seeker")});
        set.addClass("THING", "Boomer").statements = {
            textBlock("type", {"explosion"}, {prop("Boom-fx", "Cop-Boom"), prop("Damage", "0")})};
        addPlayer(300.0f, 300.0f);
        set.addObject("Guard-Key", 300.0f, 300.0f, "Fixed Seeker");
        if (sentry) {
            set.addObject("Sentry", 1000.0f, 1000.0f, "Fixed Seeker");
        }
        loadOrFail();
        world->setEnemyAIEnabled(false);
        world->messages.entries.clear();
    }
    GameWorld& w() { return *world; }
    int64_t money() const { return world->actors[world->player].money; }
    size_t bonusMessages() const {
        return static_cast<size_t>(std::count_if(
            world->messages.entries.begin(), world->messages.entries.end(),
            [](const WorldMessage& m) { return m.text.find("No more enemy in this level") != std::string::npos; }));
    }
};

// A probe the key's pursuit keeps in the graph, as a settled route does.
uint64_t reserveForKey(GameWorld& w) {
    NativeNavPoint point{10.0f, 10.0f, kNavNoObject};
    w.navGraph->snapPoint(point);
    w.actors[kKey].enemyAI->pursuit.reservations.push_back(point);
    return point.object;
}

TEST(CarriedEnemy, ThePickUpTakesTheAIOffTheMapAndTheCountsAgree) {
    CarriedEnemyLevel f(true);
    GameWorld& w = f.w();
    ASSERT_TRUE(w.actors[kKey].isEnemy);
    ASSERT_TRUE(w.actors[kKey].enemyAI);
    ASSERT_TRUE(w.navGraph);
    EXPECT_EQ(w.countLiveEnemies(), 2u);
    const uint64_t probe = reserveForKey(w);
    ASSERT_TRUE(w.navGraph->objects[probe].live);
    const int64_t money = f.money();

    w.collectPickups();
    ASSERT_EQ(w.heldItems.size(), 1u);
    EXPECT_FALSE(w.actors[kKey].alive);
    EXPECT_FALSE(w.actors[kKey].enemyAI);
    EXPECT_FALSE(w.heldItems[0].actor.enemyAI);
    EXPECT_FALSE(w.navGraph->objects[probe].live);
    // One enemy left on the map: no bonus yet, and the save says so.
    EXPECT_EQ(w.countLiveEnemies(), 1u);
    EXPECT_FALSE(w.lastEnemyBonusPaid);
    EXPECT_EQ(w.enemiesToKillForSave(), 1);
    EXPECT_EQ(f.money(), money);

    // The last one destroyed: the bonus, once.
    w.destroyActor(kSentry, w.player);
    EXPECT_EQ(w.countLiveEnemies(), 0u);
    EXPECT_TRUE(w.lastEnemyBonusPaid);
    EXPECT_EQ(w.enemiesToKillForSave(), 0);
    EXPECT_EQ(f.money(), money + kBonus);
    EXPECT_EQ(f.bonusMessages(), 1u);

    // The key used at a gate comes back and is destroyed at once: nothing more to pay.
    EXPECT_TRUE(w.releaseHeldClass(w.player, 1));
    EXPECT_FALSE(w.actors[kKey].alive);
    EXPECT_FALSE(w.actors[kKey].enemyAI);
    EXPECT_EQ(f.money(), money + kBonus);
}

TEST(CarriedEnemy, CarryingTheLastEnemyAwayPaysTheBonusOnce) {
    CarriedEnemyLevel f(false);
    GameWorld& w = f.w();
    const int64_t money = f.money();
    EXPECT_EQ(w.enemiesToKillForSave(), 1);
    w.collectPickups();
    EXPECT_EQ(w.countLiveEnemies(), 0u);
    EXPECT_TRUE(w.lastEnemyBonusPaid);
    EXPECT_EQ(f.money(), money + kBonus);
    EXPECT_EQ(f.bonusMessages(), 1u);

    // Back on the map it counts again; carried away again it pays nothing more.
    ASSERT_EQ(w.returnHeldItemToMap(w.heldItems[0], {300.0f, 300.0f}), std::optional<size_t>(kKey));
    w.heldItems.clear();
    EXPECT_EQ(w.countLiveEnemies(), 1u);
    w.actors[kKey].pickupDelayMs = 0.0f;
    w.collectPickups();
    EXPECT_FALSE(w.actors[kKey].alive);
    EXPECT_EQ(w.countLiveEnemies(), 0u);
    EXPECT_EQ(f.money(), money + kBonus);
    EXPECT_EQ(f.bonusMessages(), 1u);
}

// Every road back onto the map gives the item the AI block and settings of a fresh load, and a held
// body that still holds a block (an older save's) takes nothing out of today's graph with it.
TEST(CarriedEnemy, AReturnSetsTheAIUpAsALoadDoes) {
    CarriedEnemyLevel fresh(true, true);
    const ActorState& loaded = fresh.w().actors[kKey];
    ASSERT_TRUE(loaded.enemyAI);

    enum class Road { Return, ReturnOfAStaleBlock, ElsewhereInTheLevel, CodeExpiry };
    for (const Road road : {Road::Return, Road::ReturnOfAStaleBlock, Road::ElsewhereInTheLevel, Road::CodeExpiry}) {
        SCOPED_TRACE(static_cast<int>(road));
        CarriedEnemyLevel f(true, true);
        GameWorld& w = f.w();
        w.collectPickups();
        ASSERT_FALSE(w.actors[kKey].alive);
        ASSERT_FALSE(w.actors[kKey].enemyAI);
        ASSERT_EQ(w.countLiveEnemies(), 1u);
        // Another body's probe, which a stale block names.
        NativeNavPoint other{20.0f, 20.0f, kNavNoObject};
        w.navGraph->snapPoint(other);
        std::optional<size_t> slot;
        switch (road) {
        case Road::ReturnOfAStaleBlock:
            w.heldItems[0].actor.enemyAI.emplace().pursuit.reservations.push_back(other);
            [[fallthrough]];
        case Road::Return:
            slot = w.returnHeldItemToMap(w.heldItems[0], {300.0f, 300.0f});
            break;
        case Road::ElsewhereInTheLevel:
            // A slot the key cannot take back: it comes back as a new object.
            w.content->objects[kKey].classIndex = f.classIndex("Sentry");
            slot = w.returnHeldItemToMap(w.heldItems[0], {300.0f, 300.0f});
            break;
        case Road::CodeExpiry:
            w.expireCode(1, true, false);
            slot = kKey;
            break;
        }
        ASSERT_TRUE(slot);
        const ActorState& back = w.actors[*slot];
        EXPECT_TRUE(back.alive);
        ASSERT_TRUE(back.enemyAI);
        EXPECT_EQ(*back.enemyAI, *loaded.enemyAI);
        EXPECT_EQ(back.enemySettings, loaded.enemySettings);
        EXPECT_TRUE(w.navGraph->objects[other.object].live);
        EXPECT_EQ(w.countLiveEnemies(), 2u);
        EXPECT_FALSE(w.lastEnemyBonusPaid);
    }
}

// Loading a level whose key the player carries takes the key off the map, AI and all; the level
// still waits for its other enemy.
TEST(CarriedEnemy, ALevelWhoseKeyIsCarriedStartsWithoutIt) {
    CarriedEnemyLevel f(true);
    GameWorld& w = f.w();
    w.collectPickups();
    const PlayerCarry carry = w.capturePlayerCarry();

    CarriedEnemyLevel again(true);
    GameWorld& next = again.w();
    ASSERT_TRUE(next.actors[kKey].enemyAI);
    next.applyPlayerCarry(carry);
    EXPECT_FALSE(next.actors[kKey].alive);
    EXPECT_FALSE(next.actors[kKey].enemyAI);
    EXPECT_EQ(next.countLiveEnemies(), 1u);
    EXPECT_EQ(next.enemiesToKillForSave(), 1);
    next.destroyActor(kSentry, next.player);
    EXPECT_TRUE(next.lastEnemyBonusPaid);
}

// The bonus waits on an enemy however far the leaving one is from it, in the list and on the map.
TEST(CarriedEnemy, TheLastEnemyBonusWaitsForAnEnemyFarAway) {
    for (const bool otherBelow : {true, false}) {
        SCOPED_TRACE(otherBelow);
        WorldFixture f;
        f.set.commonClassFiles["THING"].classes.front().statements = {prop("behaviour", "player")};
        f.set.addClass("THING", "Sentry").statements = {
            prop("Sub-type", "cop"), textBlock("type", {"seeker"}, {prop("Target", "Hero")})};
        f.set.addClass("THING", "Crate");
        f.addPlayer(300.0f, 300.0f);
        const auto enemyAt = [&f](float x, float y) { f.set.addObject("Sentry", x, y, "Fixed Seeker"); };
        const auto crates = [&f] {
            for (int i = 0; i < 300; ++i) {
                f.set.addObject("Crate", 400.0f + static_cast<float>(i % 20) * 20.0f, 400.0f);
            }
        };
        // The other enemy at the far corner, the leaving one beside the player.
        if (otherBelow) {
            enemyAt(1200.0f, 600.0f);
            crates();
            enemyAt(320.0f, 300.0f);
        } else {
            enemyAt(320.0f, 300.0f);
            crates();
            enemyAt(1200.0f, 600.0f);
        }
        f.loadOrFail();
        GameWorld& w = *f.world;
        const size_t last = w.actors.size() - 1;
        const size_t leaving = otherBelow ? last : 1;
        const size_t other = otherBelow ? 1 : last;
        ASSERT_TRUE(w.actors[leaving].isEnemy);
        ASSERT_TRUE(w.actors[other].isEnemy);
        w.destroyActor(leaving, w.player);
        EXPECT_FALSE(w.lastEnemyBonusPaid);
        EXPECT_EQ(w.countLiveEnemies(), 1u);
        w.destroyActor(other, w.player);
        EXPECT_TRUE(w.lastEnemyBonusPaid);
    }
}

// A blast's effect is spawned with its behaviour switched off: it keeps no AI block and the
// settings a restore derives from the cleared flag.
TEST(CarriedEnemy, AnEffectSpawnedWithoutItsBehaviourHoldsNoAI) {
    CarriedEnemyLevel f(true);
    GameWorld& w = f.w();
    const size_t plain = w.spawnObject(f.classIndex("Cop-Boom"), {500.0f, 500.0f});
    ASSERT_LT(plain, w.actors.size());
    ASSERT_TRUE(w.actors[plain].enemyAI);

    const size_t boomer = w.spawnObject(f.classIndex("Boomer"), {600.0f, 600.0f});
    ASSERT_LT(boomer, w.actors.size());
    const size_t first = w.actors.size();
    w.spawnExplosionFx(w.content->objects[boomer], std::nullopt, 0.0f, false, std::nullopt);
    ASSERT_EQ(w.actors.size(), first + 1);
    ActorState& fx = w.actors[first];
    EXPECT_FALSE(fx.hasBehaviour);
    EXPECT_FALSE(fx.enemyAI);
    EXPECT_FALSE(fx.enemySettings.enabled);
    ActorState derived = fx;
    deriveFromContent(w, derived, w.content->objects[first], false, ContentRoad::Restore);
    EXPECT_EQ(derived.enemySettings, fx.enemySettings);
}

} // namespace
} // namespace kavel
