// Pooled objects, the hit and weapon effects of shots, debris, and the view test.

#include "world/interactions/effects.h"

#include "content/terrain_metadata.h"

#include "world_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace kavel {
namespace {

// Checks the effects that shots, weapons and debris leave in the world, the reuse of their object
// slots, and the test of whether a point is near enough to the view. Each world test describes its
// classes and objects in a fixture, loads them into a GameWorld, then calls one world method and
// reads the outcome back. An object and its actor share one index, so position and class are read
// from the content lists and life, altitude and flags from the actors. Classes, objects and level
// masks go in before loadOrFail; tests that alter loaded state do so afterwards, directly.
TextNode fxBlock() {
    return textBlock("type", {"fx"}, {});
}

// Effects of one behaviour word "fixed" with an fx block: poolable.
void addEffect(WorldFixture& f, const std::string& name, std::vector<TextNode> extra = {}) {
    std::vector<TextNode> statements = {textAssign("behaviour", {"fixed"}), fxBlock()};
    statements.insert(statements.end(), extra.begin(), extra.end());
    f.set.addClass("FX", name).statements = statements;
}

TEST(Effects, PoolableClasses) {
    WorldFixture f;
    addEffect(f, "Spark");
    addEffect(f, "Two-Words");
    // Timed and Endless are written out without addEffect, because its fx block would make the
    // comparison pointless. They differ only in Life-time, and even a value of 0 is enough to make
    // a class poolable.
    f.set.addClass("FX", "Timed").statements = {textAssign("behaviour", {"fixed"}), textAssign("Life-time", {"0"})};
    f.set.addClass("FX", "Endless").statements = {textAssign("behaviour", {"fixed"})};
    addEffect(f, "Sized", {textAssign("Bounding-box-size", {"3"})});
    addEffect(f, "Creator", {textBlock("create", {}, {textAssign("Name", {"Spark"})})});
    addEffect(f, "Guarded", {textBlock("type", {"guardian"}, {})});
    addEffect(f, "Walker-Typed", {textBlock("type", {"walker"}, {})});
    f.addPlayer();
    f.loadOrFail();
    // The second behaviour word is added to the loaded class, before the first query. The answer
    // therefore has to come from the class as it stands after loading, where two words rule out
    // pooling despite the fx block.
    f.content.classes[f.classIndex("Two-Words")].behaviours = {"fixed", "straight"};
    const std::pair<const char*, bool> cases[] = {
        {"Spark", true},  {"Two-Words", false}, {"Timed", true},   {"Endless", false},
        {"Sized", false}, {"Creator", false},   {"Guarded", true}, {"Walker-Typed", false},
    };
    for (const auto& [name, poolable] : cases) {
        EXPECT_EQ(f.world->isPoolableClass(f.classIndex(name)), poolable) << name;
    }
    // An index one past the last class must answer false instead of reading beyond the list.
    EXPECT_FALSE(f.world->isPoolableClass(static_cast<uint32_t>(f.content.classes.size())));
}

TEST(Effects, PooledSpawnsReuseTheSmallestRetiredSlotFirst) {
    WorldFixture f;
    addEffect(f, "Spark");
    f.addPlayer();
    f.loadOrFail();
    GameWorld& w = *f.world;
    const uint32_t spark = f.classIndex("Spark");
    // The player is object 0, so the twelve spawns fill slots 1 to 12 and spawn i returns i + 1.
    for (int i = 0; i < 12; ++i) {
        const size_t m = w.spawnPooledObject(spark, {50.0f + static_cast<float>(i), 60});
        ASSERT_EQ(m, static_cast<size_t>(i) + 1);
        EXPECT_TRUE(w.actors[m].recyclable);
    }
    // Retiring takes both steps, clearing alive and entering the slot under its class. Slot 12
    // goes in before 7, so a reuse in order of retirement would hand out 12 first and fail below.
    for (const size_t slot : {12u, 7u}) {
        w.actors[slot].alive = false;
        w.retiredSlots[static_cast<int32_t>(spark)].insert(slot);
    }
    // Both stamps are copied before the spawn overwrites them. A reused slot keeps its index, so
    // only a changed generation and the next lifeSerial tell the new object from the old one.
    const uint64_t stamp7 = w.actors[7].lifeSerial;
    const uint32_t generation7 = w.actors[7].generation;
    EXPECT_EQ(w.spawnPooledObject(spark, {400, 410}), 7u);
    EXPECT_EQ(w.actors[7].lifeSerial, stamp7 + 1);
    EXPECT_NE(w.actors[7].generation, generation7);
    EXPECT_TRUE(w.actors[7].alive);
    EXPECT_EQ(f.content.objects[7].position.x, 400.0f);
    EXPECT_EQ(w.spawnPooledObject(spark, {400, 410}), 12u);
    // Both retired slots are used up, so this spawn appends at 13, which makes 14 objects with the
    // player.
    EXPECT_EQ(w.spawnPooledObject(spark, {400, 410}), 13u);
    EXPECT_EQ(f.content.objects.size(), 14u);
}

// A world with one ammunition class and the effects its hits can name, plus a shot of that class.
// Tests change the shot's position, carrier or owner and pass it to the world again.
struct ShotFixture : WorldFixture {
    Projectile shot;

    // With a plain object placed first the player is not object 0.
    explicit ShotFixture(bool objectBeforePlayer = false) {
        if (objectBeforePlayer) {
            set.addObject("Hero", 40, 40);
        }
        // Only the down-right quadrant has a name of its own, so a bounce in another direction has
        // to fall back on bounce-fx.
        set.addClass("AMMO", "Shot").statements = {
            textBlock("type", {"ammo"}, {}), textAssign("Spark-on-hit-point", {"true"}),
            textAssign("bounce-fx", {"Spark-Any"}), textAssign("bounce-fx-down-right", {"Spark-DR"})};
        addEffect(*this, "Spark-Any");
        addEffect(*this, "Spark-DR");
        addEffect(*this, "Water-Splash");
        addEffect(*this, "Bullet-Ground-Impact");
        addEffect(*this, "Flipper-Bong-Down-Right");
        addPlayer(600, 600);
        level.cellEdgeMasks.assign(400, 0);
        // The map is 20 cells wide and a cell is 64 by 32 pixels: 200 / 32 gives row 6 and 200 /
        // 64 gives column 3, so only mask 123 is water.
        level.cellEdgeMasks[6 * 20 + 3] = kEdgeMaskWater; // around (200, 200)
        loadOrFail();
        shot.classIndex = classIndex("Shot");
        // No actor has index 99 in these small worlds, so the shot belongs to nobody unless a test
        // sets another owner.
        shot.ownerActor = 99;
    }

    // Spawns at a bounce seen from A at the world point (x, y) + 8 pixels down; returns the class
    // of the new object, or "" for none.
    std::string bounce(ContentPosition a, float x, float y) {
        // Turns pixels into the navigation axes spawnBounceFx takes. The factor is the length of
        // the pixel step (32, 16), the square root of 1280. For (120, 140), u is (4.375 + 1.875) ×
        // 35.777 ≈ 223.6 and v is (4.375 - 1.875) × 35.777 ≈ 89.4.
        const float u = (y / 32.0f + x / 64.0f) * 35.7770881652832f;
        const float v = (y / 32.0f - x / 64.0f) * 35.7770881652832f;
        // A spawn is recognised by the list growing. This holds while no slot of the class is
        // retired, since a reused slot leaves the size unchanged.
        const size_t before = content.objects.size();
        world->spawnBounceFx(shot, a, u, v);
        return content.objects.size() > before ? content.classes[content.objects.back().classIndex].name : "";
    }
};

TEST(Effects, BounceQuadrantsAndOneSparkPerCell) {
    ShotFixture f;
    EXPECT_EQ(f.bounce({100, 100}, 120, 140), "Spark-DR");
    // The reference is read only before the next bounce, which may append to the list and move its
    // elements.
    const ContentObject& spark = f.content.objects.back();
    EXPECT_NEAR(spark.position.x, 120.0f, 1.0f);
    EXPECT_NEAR(spark.position.y, 132.0f, 1.0f); // 8 pixels above the bounce point
    EXPECT_TRUE(f.world->actors.back().effectBody);
    // Both points lie in column 1 (120 / 64 and 122 / 64) and row 4 (140 / 32 and 141 / 32), so
    // the first spark blocks the second.
    EXPECT_EQ(f.bounce({100, 100}, 122, 141), "");          // same class, same cell
    EXPECT_EQ(f.bounce({300, 300}, 270, 250), "Spark-Any"); // up-left takes the general name
}

// During "Pinball Effect !" what the player carries (its body's bounces, the shots it carries) makes
// the flipper class of the quadrant, wherever the player stands in the object list.
TEST(Effects, PinballFlippersComeFromWhatThePlayerCarries) {
    // The extra object takes index 0 and moves the player to 1, so code that took object 0 for the
    // player would fail the first two cases.
    ShotFixture f(true);
    ASSERT_EQ(f.world->player, 1u);
    f.world->surprise.type = 8;
    f.world->surprise.started = true;
    struct Case {
        const char* name;
        std::optional<uint64_t> carrier;
        uint64_t owner;
        float x;
        const char* made;
    };
    // Each bounce goes 20 pixels right and 40 down, so the quadrant is the same throughout and
    // only carrier and owner decide. The x values fall in columns 8, 11 and 14, which keeps the
    // limit of one spark per cell from hiding a result.
    const Case cases[] = {
        {"carried by the player, no owner", 1, kNoIndex, 520, "Flipper-Bong-Down-Right"},
        {"carried by object 0", 0, kNoIndex, 720, "Spark-DR"},
        {"fired by the player, not carried", std::nullopt, 1, 920, "Spark-DR"},
    };
    for (const Case& c : cases) {
        f.shot.carrier = c.carrier;
        f.shot.ownerActor = c.owner;
        EXPECT_EQ(f.bounce({c.x - 20, 500}, c.x, 540), c.made) << c.name;
    }
    // A record that names no owner names no actor: the movement's bounce records leave it so.
    EXPECT_EQ(Projectile{}.ownerActor, kNoIndex);
}

TEST(Effects, GroundImpactOnWaterAndGround) {
    ShotFixture f;
    // Places the shot, expects the hit to go on, and returns the class of any effect made. The
    // return value of spawnImpactFx and the effect are separate: a shot in the air yields true
    // with no new object.
    const auto impactClass = [&f](float x, float y, float altitude) {
        f.shot.x = x;
        f.shot.y = y;
        f.shot.altitude = altitude;
        const size_t before = f.content.objects.size();
        EXPECT_TRUE(f.world->spawnImpactFx(f.shot, false));
        return f.content.objects.size() > before ? f.content.classes[f.content.objects.back().classIndex].name
                                                 : std::string();
    };
    EXPECT_EQ(impactClass(200, 200, 0), "Water-Splash");
    EXPECT_EQ(impactClass(400, 500, 0), "Bullet-Ground-Impact");
    EXPECT_EQ(f.world->actors.back().visible, false);
    EXPECT_TRUE(f.world->actors.back().effectBody);
    EXPECT_EQ(impactClass(400, 500, 3.5f), ""); // in the air: no effect, the hit goes on
    // A hit left of the map still makes its effect, with x pulled from -5 to the edge at 0.
    EXPECT_EQ(impactClass(-5, 10, 0), "Bullet-Ground-Impact");
    EXPECT_EQ(f.content.objects.back().position.x, 0.0f);
    // Not ammunition: the hit stops.
    f.shot.classIndex = f.classIndex("Spark-Any");
    // The shot keeps its last position and altitude 0, so the change of class alone turns the
    // answer to false.
    EXPECT_FALSE(f.world->spawnImpactFx(f.shot, false));
}

TEST(Effects, ClampToExtent) {
    EXPECT_EQ(clampToExtent(-5.0f, 100.0f), 0.0f);
    // NaN fails every comparison, so a clamp made only of < and > tests would let it through; it
    // has to come out as 0.
    EXPECT_EQ(clampToExtent(std::nanf(""), 100.0f), 0.0f);
    // The upper limit is the extent less one, so a result used as a coordinate stays inside the
    // map.
    EXPECT_EQ(clampToExtent(100.0f, 100.0f), 99.0f);
    EXPECT_EQ(clampToExtent(42.5f, 100.0f), 42.5f);
}

TEST(Effects, WeaponSmokeAltitude) {
    WorldFixture f;
    addEffect(f, "Smoke");
    f.set.addClass("WEAPON", "Gun").statements = {
        textBlock("type", {"weapon"}, {textAssign("Smoke-fx", {"Smoke"}), textAssign("Smoke-altitude", {"3.7"})})};
    f.addPlayer();
    f.loadOrFail();
    f.world->spawnWeaponSmoke(f.classIndex("Gun"), {150, 160}, 10.2f);
    ASSERT_EQ(f.content.objects.size(), 2u);
    // 15 is 10.2 and 3.7 each rounded up, 11 + 4. Rounding up their sum, 13.9, would give only 14.
    EXPECT_EQ(f.world->actors[1].altitude, 15.0f);
    EXPECT_TRUE(f.world->actors[1].effectBody);
}

TEST(Effects, DebrisStopsAndLeavesTheMap) {
    WorldFixture f;
    f.set.addClass("THING", "Crate");
    f.addPlayer();
    f.set.addObject("Crate", 300, 300);
    f.set.addObject("Crate", 2, 300);
    f.loadOrFail();
    GameWorld& w = *f.world;
    for (size_t a : {1u, 2u}) {
        w.actors[a].launchedPart = true;
        w.actors[a].grip = 1.0f;
        w.actors[a].frictionFactor = {1.0f, 1.0f};
        w.actors[a].frictionThreshold = {0.01f, 0.01f};
    }
    // The speed lies below the friction threshold of 0.01, so the part stops dead without moving.
    // It stays alive, and the call still returns true because it handled a launched part.
    w.actors[1].velocityX = 0.005f;
    EXPECT_TRUE(w.advanceDebris(1, 0.014f));
    EXPECT_EQ(w.actors[1].velocityX, 0.0f);
    EXPECT_EQ(f.content.objects[1].position.x, 300.0f);
    EXPECT_TRUE(w.actors[1].alive);

    w.actors[2].velocityX = -5.0f;
    w.actors[2].velocityY = 5.0f;
    EXPECT_TRUE(w.advanceDebris(2, 0.014f));
    EXPECT_LT(f.content.objects[2].position.x, 1.0f);
    // Crossing the map's edge ends the part's life, yet the call that did it returns true as well.
    EXPECT_FALSE(w.actors[2].alive);

    // The actor is still alive here, so the false below comes from the cleared flag alone.
    w.actors[1].launchedPart = false;
    EXPECT_FALSE(w.advanceDebris(1, 0.014f));
}

// A launched part the enemy AI drives leaves the map, or falls into the water, by the road every
// body off the map takes: nothing of its AI, its routes or its place in the active set stays.
TEST(Effects, ALaunchedPartOffTheMapHoldsNothingThere) {
    WorldFixture f;
    f.set.addClass("THING", "Seeker").statements = {
        textAssign("Sub-type", {"cop"}), textAssign("Vertical-Bounce", {"yes"}),
        textBlock("type", {"seeker"}, {textAssign("Target", {"Hero"}), textAssign("Sensor-Range", {"900"})})};
    f.addPlayer();
    f.set.addObject("Seeker", 2, 300, "Fixed Seeker");   // at the map's west edge, thrown out of it
    f.set.addObject("Seeker", 500, 300, "Fixed Seeker"); // over the water
    f.level.cellEdgeMasks.assign(static_cast<size_t>(f.level.width * f.level.height), 0);
    // Integer division picks the cell under the second seeker: row 300 / 32 = 9, column 500 / 64 =
    // 7.
    f.level.cellEdgeMasks[(300 / 32) * static_cast<size_t>(f.level.width) + 500 / 64] = kEdgeMaskWater;
    f.loadOrFail();
    GameWorld& w = *f.world;
    w.setEnemyAIEnabled(true);
    for (size_t a : {1u, 2u}) {
        ASSERT_TRUE(w.actors[a].enemyAI) << a;
        // Each seeker first gets its AI and a place in the active set, so the checks after its
        // removal have something to see cleared.
        w.addToActiveSet(a);
        w.actors[a].launchedPart = true;
        w.actors[a].grip = 1.0f;
        w.actors[a].frictionFactor = {1.0f, 1.0f};
        w.actors[a].frictionThreshold = {0.01f, 0.01f};
    }
    w.actors[1].velocityX = -5.0f;
    // This is well above the friction threshold, so the part is still moving when the water takes
    // it, not stopped by friction.
    w.actors[2].velocityX = 1.0f;
    w.actors[2].ageMs = 400.0; // bobbing below the surface: sin(4) < 0
    for (size_t a : {1u, 2u}) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(w.advanceDebris(a, 0.014f));
        EXPECT_FALSE(w.actors[a].alive);
        EXPECT_FALSE(w.actors[a].enemyAI);
        EXPECT_FALSE(w.actors[a].inActiveSet);
    }
}

TEST(Effects, PointInView) {
    WorldFixture f;
    f.addPlayer(600, 400);
    f.loadOrFail();
    GameWorld& w = *f.world;
    EXPECT_TRUE(w.isPointInView(1e9f, -1e9f)); // no view
    // The offsets of -100 put the view's top left corner at world (100, 100), so it spans x from
    // 100 to 740.
    w.view = WorldView{-100, -100, 640, 480, 0, 0, false};
    EXPECT_TRUE(w.isPointInView(1e9f, -1e9f)); // culling off
    w.view->culling = true;
    // The margin is 640 pixels on either side. The left limit, -540, still counts as in view,
    // while the right one, 740 + 640 = 1380, is already out.
    EXPECT_TRUE(w.isPointInView(100 - 640, 100));
    EXPECT_FALSE(w.isPointInView(100 - 641, 100));
    EXPECT_FALSE(w.isPointInView(100 + 640 + 640, 100));
    EXPECT_FALSE(w.isPointInView(std::numeric_limits<float>::infinity(), 0));
    w.view->flags2 = kViewNarrowMargins;
    EXPECT_FALSE(w.isPointInView(100 - 65, 100));
    // The range is now centred on the player at x 600 instead of the view: half of 1280 reaches
    // 1240 inclusive. The narrow margins flag is still set and does not shrink it.
    w.view->flags1 = kViewWholeMapAroundPlayer; // 20 x 64 wide: 640 either side of the player
    EXPECT_TRUE(w.isPointInView(600 + 640, 400));
    EXPECT_FALSE(w.isPointInView(600 + 641, 400));
}

} // namespace
} // namespace kavel
