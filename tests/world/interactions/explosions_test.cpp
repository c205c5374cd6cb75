// Explosion actors: their spawn, animation cache, advance and damage.

#include "world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace kavel {
namespace {

constexpr float kNavScale = 35.7770881652832f;

TextNode explosionBlock(const std::string& boom, const std::string& damage, const std::string& zone) {
    return textBlock("type", {"explosion"},
                     {textAssign("Boom-fx", {boom}), textAssign("Damage", {damage}), textAssign("Damage-zone", {zone})});
}

TextNode fxClass(const std::string& gaf) {
    return textAssign("gaf-name", {gaf});
}

// The player at (300, 300); object 1 a barrel at (640, 320) with two explosions, then crates.
struct ExplosionFixture : WorldFixture {
    explicit ExplosionFixture(std::vector<ContentPosition> crates = {}) {
        const auto effect = [this](const std::string& name, const std::string& gaf, std::vector<TextNode> extra = {}) {
            std::vector<TextNode> statements = {textBlock("type", {"fx"}, {}), fxClass(gaf),
                                                textAssign("gaf-index", {"1"})};
            statements.insert(statements.end(), extra.begin(), extra.end());
            set.addClass("FX", name).statements = statements;
        };
        effect("Boom", "FX\\BOOM.GAF");
        effect("Slow-Boom", "FX\\SLOW.GAF");
        effect("Lost-Boom", "FX\\LOST.GAF");
        set.addClass("THING", "Crate");
        set.addClass("THING", "Barrel").statements = {explosionBlock("Boom", "100", "20"),
                                                      explosionBlock("Lost-Boom", "5", "5")};
        set.addClass("THING", "Flare").statements = {textBlock("type", {"fx"}, {}), explosionBlock("Boom", "1", "1")};
        addPlayer();
        set.addObject("Barrel", 640, 320);
        for (const ContentPosition& at : crates) {
            set.addObject("Crate", at.x, at.y);
        }
        banks["COMMON/DATA/FX/BOOM.GAF"] = writeBodyBank(1, 10, 2);  // ten steps of 28 ms
        banks["COMMON/DATA/FX/SLOW.GAF"] = writeBodyBank(1, 10, 50); // ten steps of 700 ms
        loadOrFail();
        for (ActorState& actor : world->actors) {
            actor.energy = 1000.0f;
            actor.shield = 0.0f;
        }
    }

    GameWorld& w() { return *world; }

    size_t explode(uint64_t object, bool lowered = false) {
        const size_t before = content.objects.size();
        const ContentObject copy = content.objects[object];
        world->spawnExplosionFx(copy, std::nullopt, 3.0f, lowered, std::nullopt);
        return content.objects.size() - before;
    }

    size_t unavailableNotes() const {
        return static_cast<size_t>(std::count_if(world->diagnostics.begin(), world->diagnostics.end(),
                                                 [](const std::string& line) {
                                                     return line.rfind("Explosion animation unavailable: ", 0) == 0;
                                                 }));
    }
};

TEST(Explosions, SpawnOneActorPerBlockInOrder) {
    ExplosionFixture f;
    GameWorld& w = f.w();
    const size_t first = f.content.objects.size();
    ASSERT_EQ(f.explode(1), 2u);
    const ActorState& boom = w.actors[first];
    EXPECT_EQ(f.content.classes[f.content.objects[first].classIndex].name, "Boom");
    EXPECT_EQ(f.content.classes[f.content.objects[first + 1].classIndex].name, "Lost-Boom");
    EXPECT_TRUE(boom.alive);
    EXPECT_TRUE(boom.explosion.exploding);
    EXPECT_TRUE(boom.explosion.cursorStarted);
    EXPECT_TRUE(boom.effectBody);
    EXPECT_FALSE(boom.visible);
    EXPECT_EQ(boom.explosion.damage, 100.0f);
    EXPECT_EQ(boom.explosion.damageRadius, 20.0f);
    EXPECT_EQ(boom.explosion.damageDelayMs, 500.0f);
    EXPECT_EQ(boom.altitude, 3.0f);
    EXPECT_EQ(f.content.objects[first].position.y, 320.0f);

    // Without its animation the explosion leaves at once, with one note per reference.
    const ActorState& lost = w.actors[first + 1];
    EXPECT_FALSE(lost.alive);
    EXPECT_FALSE(lost.explosion.exploding);
    EXPECT_EQ(f.unavailableNotes(), 1u);
    EXPECT_EQ(w.diagnostics.back(), "Explosion animation unavailable: " + f.content.objects[first + 1].body.path);
    f.explode(1);
    EXPECT_EQ(f.unavailableNotes(), 1u);

    // A turret top explodes 4 pixels lower.
    const size_t lowered = f.content.objects.size();
    f.explode(1, true);
    EXPECT_EQ(f.content.objects[lowered].position.y, 324.0f);
}

// A finished explosion leaves the map as every body does. A Boom-fx that its class makes a sized
// vehicle stands in the navigation graph while it plays, and leaves it as it retires, not at the
// next tick's flush: routes planned in between would go round a body that is gone.
TEST(Explosions, ARetiredExplosionHoldsNothingOnTheMap) {
    WorldFixture f;
    f.set.addClass("FX", "Cop-Boom").statements = {textBlock("type", {"fx"}, {}), fxClass("FX\\BOOM.GAF"),
                                                   textAssign("gaf-index", {"1"}), textAssign("Sub-type", {"cop"}),
                                                   textAssign("Bounding-box-size", {"8"})};
    f.set.addClass("THING", "Barrel").statements = {explosionBlock("Cop-Boom", "0", "0")};
    f.addPlayer();
    f.set.addObject("Barrel", 640, 320);
    f.banks["COMMON/DATA/FX/BOOM.GAF"] = writeBodyBank(1, 2, 1); // two steps of 14 ms
    f.loadOrFail();
    GameWorld& w = *f.world;
    w.buildNavigationGraph(true);
    const size_t boom = f.content.objects.size();
    const ContentObject barrel = f.content.objects[1];
    w.spawnExplosionFx(barrel, std::nullopt, 0.0f, false, std::nullopt);
    ASSERT_LT(boom, w.actors.size());
    ASSERT_TRUE(w.actors[boom].explosion.exploding);
    ASSERT_NE(w.actorGraphObject.at(boom), kNoIndex) << "the explosion never stood in the graph";
    w.addToActiveSet(boom);
    for (int t = 0; t < 10 && w.actors[boom].alive; ++t) {
        w.advanceExplosion(boom, 14.0f);
    }
    ASSERT_FALSE(w.actors[boom].alive) << "the explosion never finished";
    EXPECT_EQ(w.actorGraphObject.at(boom), kNoIndex);
    EXPECT_FALSE(w.actors[boom].inActiveSet);
    EXPECT_FALSE(w.actors[boom].enemyAI);
}

TEST(Explosions, EffectsAndOffViewObjectsSpawnNothing) {
    ExplosionFixture f;
    GameWorld& w = f.w();
    ContentObject flare = f.content.objects[1];
    flare.classIndex = f.classIndex("Flare");
    flare.properties = f.content.classes[flare.classIndex].properties;
    const size_t before = f.content.objects.size();
    w.spawnExplosionFx(flare, std::nullopt, 0.0f, false, std::nullopt);
    EXPECT_EQ(f.content.objects.size(), before);

    w.view = WorldView{0, 0, 640, 480, 0, 0, true};
    f.content.objects[1].position = {5000, 5000};
    EXPECT_EQ(f.explode(1), 0u);
    unshareTextNodes(f.content.classes[f.classIndex("Barrel")].properties)
        .push_back(textAssign("Graphic-update-needed", {"true"}));
    EXPECT_EQ(f.explode(1), 2u);
}

TEST(Explosions, CacheRefusesSequenceZeroAndOutOfRange) {
    ExplosionFixture f;
    GameWorld& w = f.w();
    EXPECT_NE(w.explosionAnimation({"COMMON/DATA/FX/BOOM.GAF", 1}), nullptr);
    EXPECT_EQ(w.explosionAnimation({"COMMON/DATA/FX/BOOM.GAF", 0}), nullptr);
    EXPECT_EQ(w.explosionAnimation({"COMMON/DATA/FX/BOOM.GAF", 2}), nullptr);
    EXPECT_EQ(w.explosionAnimation({"COMMON/DATA/FX/BOOM.GAF", 2}), nullptr);
    EXPECT_EQ(f.unavailableNotes(), 2u);
    f.banks["COMMON/DATA/FX/BAD.GAF"] = {1, 2, 3};
    EXPECT_EQ(w.explosionAnimation({"COMMON/DATA/FX/BAD.GAF", 1}), nullptr);
    EXPECT_EQ(f.unavailableNotes(), 3u);
}

// Advances the explosion in 14 ms ticks until the crate is hurt; returns the time, or -1.
double timeOfDamage(ExplosionFixture& f, size_t boom, uint64_t crate, int ticks) {
    for (int i = 1; i <= ticks; ++i) {
        f.w().advanceExplosion(boom, 14.0f);
        if (f.w().actors[crate].energy < 1000.0f) {
            return 14.0 * i;
        }
    }
    return -1.0;
}

// Ten steps of 28 ms reach the middle step 5 at 4 × 28 = 112 ms; steps of 700 ms never reach it
// before the 500 ms delay runs out on the 36th tick (504 ms).
TEST(Explosions, DamageFiresOnceAtTheMiddleSubframeOrAfterHalfASecond) {
    for (const auto& [name, expectMs] : std::vector<std::pair<std::string, double>>{{"Boom", 112}, {"Slow-Boom", 504}}) {
        ExplosionFixture f({{640, 320}});
        GameWorld& w = f.w();
        f.content.objects[1].properties = std::make_shared<TextNodeList>(
            TextNodeList{explosionBlock(name, "100", "20")});
        const size_t first = f.content.objects.size();
        ASSERT_EQ(f.explode(1), 1u);
        EXPECT_EQ(timeOfDamage(f, first, 2, 100), expectMs) << name;
        EXPECT_EQ(w.actors[2].energy, 900.0f); // at the centre: the full damage
        EXPECT_EQ(w.actors[first].explosion.damage, 0.0f);
        EXPECT_EQ(w.actors[first].explosion.damageDelayMs, -1.0f);
        for (int i = 0; i < 600 && w.actors[first].alive; ++i) {
            w.advanceExplosion(first, 14.0f);
        }
        EXPECT_EQ(w.actors[2].energy, 900.0f) << name;
        EXPECT_FALSE(w.actors[first].alive);
        EXPECT_FALSE(w.actors[first].explosion.exploding);
    }
}

TEST(Explosions, ZeroDamagePlaysToTheEnd) {
    ExplosionFixture f({{640, 320}});
    GameWorld& w = f.w();
    f.content.objects[1].properties = std::make_shared<TextNodeList>(TextNodeList{explosionBlock("Boom", "0", "20")});
    const size_t first = f.content.objects.size();
    ASSERT_EQ(f.explode(1), 1u);
    for (int i = 0; i < 30; ++i) {
        w.advanceExplosion(first, 14.0f);
    }
    EXPECT_FALSE(w.actors[first].alive);
    EXPECT_EQ(w.actors[2].energy, 1000.0f);
}

// Crates placed `d` navigation units from (640, 320) along u.
ContentPosition alongU(float d) {
    return {640 + d * 32.0f / kNavScale, 320 + d * 16.0f / kNavScale};
}

TEST(Explosions, FalloffRadiusLimitsAndTheExplodingActor) {
    ExplosionFixture f({alongU(0), alongU(10.5f), alongU(20)});
    GameWorld& w = f.w();
    // The barrel (1) explodes on crate 2 at its centre.
    w.applyExplosionDamage(1, 100, 20);
    EXPECT_EQ(w.actors[1].energy, 1000.0f);
    EXPECT_EQ(w.actors[2].energy, 900.0f);
    EXPECT_NEAR(w.actors[3].energy, 950.0f, 0.01f);
    EXPECT_EQ(w.actors[4].energy, 1000.0f); // at the radius: nothing
    for (const float radius : {0.5f, 46341.0f, std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()}) {
        w.applyExplosionDamage(1, 100, radius);
    }
    w.applyExplosionDamage(1, 0, 20);
    w.applyExplosionDamage(99, 100, 20);
    EXPECT_EQ(w.actors[2].energy, 900.0f);
    // Radius 1: the centre only.
    w.applyExplosionDamage(1, 100, 1);
    EXPECT_EQ(w.actors[2].energy, 800.0f);
    EXPECT_NEAR(w.actors[3].energy, 950.0f, 0.01f);
    // No cell: nothing.
    w.cells.moveActor(1, kNoIndex, std::nullopt);
    w.applyExplosionDamage(1, 100, 20);
    EXPECT_EQ(w.actors[2].energy, 800.0f);
}

TEST(Explosions, SparedTargets) {
    ExplosionFixture f({alongU(0), alongU(1), alongU(2), alongU(3)});
    GameWorld& w = f.w();
    f.content.objects[w.player].position = alongU(4);
    w.actors[w.player].navAnchor.reset();
    w.updateActorCell(w.player, false);
    w.actors[2].playerDirectFireOnly = true; // the barrel has no owner: not the player's
    w.actors[3].kind = static_cast<int32_t>(ActorKind::Fx);
    w.actors[4].alive = false;
    w.actors[4].itemTimerMs = 10.0f; // waiting to appear: hurt
    w.actors[5].energy = 0.0f;
    w.surprise.type = 12;
    w.surprise.started = true; // "Touch & Destroy !" spares the player
    w.applyExplosionDamage(1, 100, 40);
    EXPECT_EQ(w.actors[2].energy, 1000.0f);
    EXPECT_EQ(w.actors[3].energy, 1000.0f);
    EXPECT_LT(w.actors[4].energy, 1000.0f);
    EXPECT_EQ(w.actors[5].energy, 0.0f);
    EXPECT_EQ(w.actors[w.player].energy, 1000.0f);
    // Owned by the player, the barrel hurts the player-only target.
    w.setActorOwner(1, w.player);
    w.applyExplosionDamage(1, 100, 40);
    EXPECT_LT(w.actors[2].energy, 1000.0f);
}

TEST(Explosions, WindowIsCountedInPixelCells) {
    // The barrel moved to x 639 lies in column 9, so radius 120 reaches columns 7..11 only: a crate
    // at x 789, 0.79 × 150 ≈ 118 away, is inside the circle but in column 12.
    ExplosionFixture f({{760, 320}, {789, 320}});
    GameWorld& w = f.w();
    f.content.objects[1].position = {639, 320};
    w.updateActorCell(1, false);
    w.applyExplosionDamage(1, 100, 120);
    EXPECT_LT(w.actors[2].energy, 1000.0f);
    EXPECT_EQ(w.actors[3].energy, 1000.0f);
}

} // namespace
} // namespace kavel
