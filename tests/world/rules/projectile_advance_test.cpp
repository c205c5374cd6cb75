// The flight of projectiles: fired by fireWeapon, stepped by advanceProjectile, with each step's
// damage and kills landed as the tick lands them.

#include "fire_fixture.h"

#include "content/collision.h"
#include "world/math/directions.h"
#include "world/records/state_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr int32_t kEast = 9; // straight along +x in the view

// A player at (x, 300) facing east with one gun firing `ammoStatements`; an effect "Puff" marks the
// shot's death effects and "Water-Splash" its splashes.
struct Flight : FireFixture {
    explicit Flight(std::vector<TextNode> ammoBlock, std::vector<TextNode> more = {}, float x = 300.0f)
        : FireFixture(std::vector<Gun>{{"Gun", "Slug", {}}}, 5) {
        set.objects.clear();
        addPlayer(x, 300.0f);
        // A carrier lives while its looping body plays.
        banks["COMMON/DATA/OBJECT/AMMO/SLUG.GAF"] = loopingBank(24);
        banks["OBJECT/AMMO/SLUG.GAF"] = loopingBank(24);
        std::vector<TextNode> statements = {kv("gaf-name", "OBJECT/AMMO/SLUG.GAF"), kv("gaf-index", "1"),
                                            textBlock("Thrust", {}, {kv("Initial", "20")}),
                                            textBlock("type", {"explosion"}, {kv("Boom-fx", "Puff")})};
        statements.insert(statements.end(), more.begin(), more.end());
        ammo("Slug", std::move(ammoBlock), statements);
        set.addClass("FX", "Puff").statements = {textBlock("type", {"fx"}, {})};
        set.addClass("FX", "Water-Splash").statements = {textBlock("type", {"fx"}, {})};
        set.addClass("THING", "Crate").statements = {kv("Bounding-box-size", "6"),
                                                     textBlock("Energy", {}, {kv("Initial", "50"), kv("Max", "50")})};
    }

    // A level whose walls are collision edges only: the shots meet them through their own path tests.
    void edges(std::vector<CollisionEdge> walls) {
        walls.push_back(CollisionEdge{1200, 600, 1201, 600, false}); // far away
        level.collisionEdges = std::move(walls);
        buildCollisionEdgeTree(level);
    }

    void aimEast() {
        hero().direction = kEast;
        w().playerMotion.direction = kEast;
    }

    size_t spawned(const std::string& cls) const {
        size_t n = 0;
        for (const WorldEvent& e : world->events) {
            n += e.kind == 5 && e.text == cls ? 1 : 0;
        }
        return n;
    }

    size_t crate(float x, float y) {
        const size_t a = world->spawnObject(classIndex("Crate"), ContentPosition{x, y});
        world->actors[a].visible = true;
        return a;
    }

    Projectile& shot() { return world->projectiles.at(0); }
};

TEST(ProjectileFlight, LifeEndsExactlyAtItsTimeWithItsDeathEffectsOnce) {
    Flight f({}, {kv("Life-time", "500")});
    f.ready();
    f.aimEast();
    f.fire();
    ASSERT_EQ(f.w().projectiles.size(), 1u);
    ASSERT_TRUE(f.shot().carrier.has_value());
    const float x0 = f.shot().x;
    for (int step = 1; step <= 4; ++step) {
        f.flyStep(0.1f);
        ASSERT_TRUE(f.shot().live) << step;
    }
    EXPECT_GT(f.shot().x, x0 + 40.0f); // it flew east, carried by its actor
    EXPECT_EQ(f.content.objects[*f.shot().carrier].position.x, f.shot().x);
    EXPECT_EQ(f.w().actors[*f.shot().carrier].ageMs, 400.0);
    EXPECT_NEAR(f.shot().y, 300.0f, 1e-3f);
    EXPECT_GT(f.shot().distanceTravelled, 0.0f);
    f.flyStep(0.1f); // age 500
    EXPECT_FALSE(f.shot().live);
    EXPECT_EQ(f.spawned("Puff"), 1u);
    EXPECT_EQ(f.hero().shotsInFlight, 0);
    f.flyStep(0.1f);
    EXPECT_EQ(f.spawned("Puff"), 1u);
}

TEST(ProjectileFlight, AHiddenShotNeitherMovesNorHits) {
    Flight f({kv("Damage", "10")}, {textBlock("Random-off-timeout", {}, {kv("Initial", "300")})});
    f.ready();
    f.edges({});
    f.aimEast();
    f.fire();
    const ContentPosition start{f.shot().x, f.shot().y};
    const size_t crate = f.crate(start.x + 8.0f, start.y);
    const float energy = f.w().actors[crate].energy;
    f.flyStep(0.1f);
    f.flyStep(0.1f);
    EXPECT_TRUE(f.shot().live);
    EXPECT_EQ(f.shot().x, start.x);
    EXPECT_EQ(f.w().actors[crate].energy, energy);
    f.flyStep(0.1f); // shown again: it moves and meets the crate
    EXPECT_FALSE(f.shot().live);
    EXPECT_LT(f.w().actors[crate].energy, energy);
}

TEST(ProjectileFlight, TheOwnerIsSafeForHalfASecondOrForEver) {
    for (const bool ignoreOwner : {false, true}) {
        SCOPED_TRACE(ignoreOwner);
        Flight f({kv("Damage", "10"), kv("Ignore-owner", ignoreOwner ? "yes" : "no")});
        f.ready();
        f.edges({});
        f.aimEast();
        f.hero().bodySize = 4.0f;
        f.hero().visible = true;
        f.fire();
        int hitAt = 0;
        for (int step = 1; step <= 7 && hitAt == 0; ++step) {
            // The owner keeps standing just ahead of its own shot.
            f.content.objects[f.w().player].position = ContentPosition{f.shot().x + 12.0f, 300.0f};
            f.w().updateActorCell(f.w().player, false);
            f.flyStep(0.1f);
            hitAt = f.shot().live ? 0 : step;
        }
        EXPECT_EQ(hitAt, ignoreOwner ? 0 : 5);
    }
}

TEST(ProjectileFlight, AWallStopsTheShotAtTheFirstBlockedPointUnlessABodyIsNearer) {
    for (const bool body : {false, true}) {
        SCOPED_TRACE(body);
        Flight f({kv("Damage", "10")});
        f.ready();
        f.edges({CollisionEdge{310, 0, 310, 640, false}});
        f.aimEast();
        f.fire();
        const ContentPosition start{f.shot().x, f.shot().y};
        size_t crate = 0;
        if (body) {
            crate = f.crate(start.x + 6.0f, start.y);
        }
        f.flyStep(0.1f);
        ASSERT_FALSE(f.shot().live);
        const ContentPosition end{f.shot().x, f.shot().y};
        if (body) {
            EXPECT_LT(f.w().actors[crate].energy, 50.0f);
            EXPECT_LT(end.x, 306.0f); // placed on the crate's edge, short of its centre
            continue;
        }
        const ContentPosition target{start.x + 0.1f * f.shot().worldVelocityX, start.y + 0.1f * f.shot().worldVelocityY};
        ASSERT_GT(target.x, 310.0f);
        EXPECT_FALSE(f.level.isSegmentClear(start.x, start.y, end.x, end.y, f.shot().size));
        const float back = 1.0f / 65536.0f;
        const float justBefore = end.x - back * (target.x - start.x);
        EXPECT_TRUE(f.level.isSegmentClear(start.x, start.y, justBefore, end.y, f.shot().size));
        EXPECT_EQ(f.spawned("Puff"), 1u);
    }
}

TEST(ProjectileFlight, AnObjectHitsOnlyShotBouncesOffWalls) {
    Flight f({kv("on-object-hit", "yes"), kv("Damage", "10")}, {kv("Elasticity", "1")});
    f.ready();
    f.edges({CollisionEdge{310, 0, 310, 640, false}});
    f.aimEast();
    f.fire();
    f.flyStep(0.1f);
    ASSERT_TRUE(f.shot().live);
    EXPECT_LT(f.shot().worldVelocityX, 0.0f); // on its way back
    EXPECT_LT(f.shot().x, 310.0f);
    EXPECT_EQ(f.spawned("Puff"), 0u);
}

TEST(ProjectileFlight, AVerticallyBouncingShotSplashesInOpenWater) {
    Flight f({}, {kv("Vertical-Bounce", "yes"), kv("Bounce-period", "30")});
    f.ready();
    f.aimEast();
    f.level.cellEdgeMasks.assign(static_cast<size_t>(f.level.width * f.level.height), 0);
    f.fire();
    const size_t cell = static_cast<size_t>(f.shot().y / 32.0f) * static_cast<size_t>(f.level.width) +
                        static_cast<size_t>(f.shot().x / 64.0f);
    f.level.cellEdgeMasks[cell] = 0x100;
    f.flyStep(0.1f); // sin(100 / 30) < 0: the shot dips
    EXPECT_FALSE(f.shot().live);
    EXPECT_EQ(f.spawned("Water-Splash"), 1u);
    EXPECT_EQ(f.spawned("Puff"), 0u);
}

TEST(ProjectileFlight, AShotLeavingTheMapEndsWithoutAHit) {
    Flight f({kv("Damage", "10")}, {}, 1275.0f);
    f.ready();
    f.aimEast();
    f.fire();
    f.flyStep(0.1f);
    EXPECT_FALSE(f.shot().live);
    EXPECT_EQ(f.spawned("Puff"), 0u);
    EXPECT_EQ(f.w().shotsWithHit + f.w().shotsWithoutHit, 0u);
}

// A shot that met a body along its path stops at the body's edge, which a body larger than the
// distance to it puts far out beyond the shot: near the end of the world's range, with the body as
// large as a size goes, beyond that end, where the placement holds it. On a level the shot never
// gets there (a moving shot off the map ends before it meets anything, and from the map no body
// reaches that far), so the world here has none, as a world built by hand.
TEST(ProjectileFlight, AShotPlacedAtAHugeBodysEdgeStaysWithinTheRange) {
    Flight f({kv("Damage", "10")});
    f.set.addClass("THING", "Hill").statements = {kv("Bounding-box-size", "3e9")};
    f.ready();
    const float edge = state_ranges::kPosition;
    const float centre = edge - 1.0e9f;
    const size_t hill = f.w().spawnObject(f.classIndex("Hill"), ContentPosition{centre, 300.0f});
    f.w().actors[hill].visible = true;
    ASSERT_EQ(f.w().actors[hill].bodySize, state_ranges::kBodySize);
    // Fired west, then put inside the hill on the side of the range's end, heading for its centre.
    f.hero().direction = kEast + 12;
    f.w().playerMotion.direction = kEast + 12;
    f.fire();
    Projectile& p = f.shot();
    p.x = centre + 1.0e6f;
    p.y = 300.0f;
    // Coasting a million pixels west in the step: a float this far out moves in steps of 65,536.
    p.useInertia = true;
    p.launched = true;
    p.grip = 1.0f;
    p.frictionFactor = {1.0f, 1.0f};
    p.frictionThreshold = {0.0f, 0.0f};
    p.velocityX = -1.0e6f / (2.0f * 0.8944272f * (100.0f / 14.0f));
    p.velocityY = -p.velocityX;
    f.w().level = nullptr;
    f.flyStep(0.1f);
    ASSERT_FALSE(f.shot().live);
    // The body's edge lies about 2.7e9 beyond its centre, past the range's end.
    EXPECT_EQ(f.shot().x, edge);
    EXPECT_LE(std::fabs(f.shot().y), edge);
}

} // namespace
} // namespace kavel
