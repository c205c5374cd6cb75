// Body movement: the map bounds of the player, separation, one bump per clock value, knocked bodies,
// collision damage, the pinball undo, and the surprises that change contacts.

#include "../interactions/contact_fixture.h"

#include "content/collision.h"
#include "world/motion/body_contacts.h"
#include "world/math/directions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kavel {
namespace {

// A tank driving in navigation mode toward a crate 10 units ahead of it, on a level whose walls are
// terrain boxes far away.
struct Yard : ContactFixture {
    size_t hero = 0;
    size_t tank = 0;
    size_t crate = 0;

    // Classes, objects and the terrain box must be in place before loadWithGraph, because the
    // world is loaded from them. The changes to actors come after it, as they work on the loaded
    // world. The caller's statements come first in the crate's class, and its size is appended to
    // them.
    explicit Yard(std::vector<TextNode> crateStatements = {}) {
        addClass("THING", "Tank", {sizeStatement(4.0f)});
        crateStatements.push_back(sizeStatement(4.0f));
        addClass("THING", "Crate", crateStatements);
        hero = place("Hero", 100.0f, 600.0f, "player");
        tank = place("Tank", 400.0f, 300.0f);
        crate = place("Crate", 410.0f, 300.0f);
        addBox(1000.0f, 1000.0f, 1010.0f, 1010.0f);
        level.hasTerrainMetadata = true;
        loadWithGraph(true);
        world->actors[tank].vehicleType = true;
        for (ActorState& actor : world->actors) {
            actor.visible = true;
        }
        // The tank starts without an anchor, and its first move sets one from its position. Tests
        // that copy this empty anchor to the hero therefore also have to copy the position.
        world->actors[tank].navAnchor.reset();
    }

    // Moves an actor by a step given in navigation coordinates, with the view step left at zero.
    // Tests that pass a view step hand moveBody a null last argument instead.
    MoveResult push(size_t actor, float u, float v) {
        const float step[2] = {u, v};
        return world->moveBody(actor, 0.0f, 0.0f, true, step);
    }

    // Gives a reference to the content object's position, so tests both read it and place bodies
    // with it. Placing a body this way leaves its anchor and obstacle as they were.
    ContentPosition& at(size_t actor) { return world->content->objects[actor].position; }
};

// Each case begins close to a map corner and asks for a move that would end outside. The level is
// taken as 40 by 40 cells, so the limits are 2559 and 1279.
TEST(MoveBody, ThePlayerStaysOnTheMap) {
    Yard y;
    GameWorld& w = *y.world;
    const float right = 64.0f * 40.0f - 1.0f;
    const float bottom = 32.0f * 40.0f - 1.0f;
    // The first move would reach -55 on both axes, the second x 2616 and y 1316, and the third x
    // -15 and y 1317. Both axes leave the map in each case, so neither may be clamped alone.
    const std::pair<ContentPosition, ContentPosition> cases[] = {
        {{5.0f, 5.0f}, {-60.0f, -60.0f}},
        {{right - 3.0f, bottom - 3.0f}, {60.0f, 60.0f}},
        {{5.0f, bottom - 2.0f}, {-20.0f, 40.0f}},
    };
    for (const auto& [start, move] : cases) {
        y.at(y.hero) = start;
        w.actors[y.hero].navAnchor.reset();
        w.playerPreviousPosition = start;
        w.moveBody(y.hero, move.x, move.y, true, nullptr);
        const ContentPosition end = y.at(y.hero);
        EXPECT_GE(end.x, 1.0f);
        EXPECT_LE(end.x, right);
        EXPECT_GE(end.y, 1.0f);
        EXPECT_LE(end.y, bottom);
    }
}

// The step points at the crate in both rounds. Only the sign of the tank's velocity differs, and
// that sign decides whether the contact counts as separating.
TEST(MoveBody, AMoveAwayFromItsContactSeparates) {
    for (const float velocity : {-1.0f, 1.0f}) {
        Yard y;
        GameWorld& w = *y.world;
        w.actors[y.tank].velocityX = velocity;
        const MoveResult r = y.push(y.tank, 3.0f, 0.0f);
        if (velocity < 0.0f) {
            EXPECT_TRUE(w.lastMoveSeparated);
            EXPECT_FALSE(r.obstructed);
            // The whole step is taken: 400 + 3 = 403.
            EXPECT_NEAR(w.actors[y.tank].navAnchor->point.u, 403.0f, 1e-3);
        } else {
            EXPECT_FALSE(w.lastMoveSeparated);
            EXPECT_TRUE(r.obstructed);
            // A refused move is dropped whole. The tank does not advance part of the way to the
            // crate.
            EXPECT_EQ(r.dx, 0.0f);
            EXPECT_NEAR(w.actors[y.tank].navAnchor->point.u, 400.0f, 1e-3);
        }
    }
}

// Three pushes into the same crate: the first bounces, the second at the same clock value leaves
// the velocity alone, and the third bounces again once the clock has moved on.
TEST(MoveBody, TwoBodiesBounceOncePerClockValue) {
    Yard y;
    GameWorld& w = *y.world;
    // Against a fixed body the mover's normal component is reversed.
    w.actors[y.crate].movable = false;
    // With elasticity 1 the reversed component keeps its full size, so 1 becomes -1.
    w.actors[y.tank].elasticity = 1.0f;
    w.actors[y.tank].velocityX = 1.0f;
    y.push(y.tank, 3.0f, 0.0f);
    EXPECT_NEAR(w.actors[y.tank].velocityX, -1.0f, 1e-5);
    // Both partners are stamped with the clock value, including the crate that cannot move.
    EXPECT_EQ(w.actors[y.tank].lastContactClockMs, w.clockMs);
    EXPECT_EQ(w.actors[y.crate].lastContactClockMs, w.clockMs);
    // The bounce left the tank moving away from the crate. Without a new velocity toward it, the
    // next push would be a separation and would prove nothing about the clock.
    w.actors[y.tank].velocityX = 1.0f;
    y.push(y.tank, 3.0f, 0.0f);
    EXPECT_EQ(w.actors[y.tank].velocityX, 1.0f) << "already bumped";
    w.clockMs += 14.0;
    y.push(y.tank, 3.0f, 0.0f);
    EXPECT_NEAR(w.actors[y.tank].velocityX, -1.0f, 1e-5);
}

TEST(MoveBody, AKnockedBodyAtRestStopsBeforeAnyContact) {
    Yard y;
    GameWorld& w = *y.world;
    // A knocked body with a zero step has come to rest: its leftover velocity is cleared on both
    // axes and the result reports neither an obstruction nor a consumed move.
    w.actors[y.tank].knockedBack = true;
    w.actors[y.tank].velocityX = 3.0f;
    w.actors[y.tank].velocityY = 3.0f;
    const MoveResult r = y.push(y.tank, 0.0f, 0.0f);
    EXPECT_EQ(r.dx, 0.0f);
    EXPECT_EQ(r.dy, 0.0f);
    EXPECT_FALSE(r.obstructed);
    EXPECT_FALSE(r.consumed);
    EXPECT_EQ(w.actors[y.tank].velocityX, 0.0f);
    EXPECT_EQ(w.actors[y.tank].velocityY, 0.0f);

    // A move that is not finite changes nothing.
    const ContentPosition before = y.at(y.tank);
    // One bad component is enough. The valid y step of 1 is dropped together with the NaN.
    w.moveBody(y.tank, std::nanf(""), 1.0f, true, nullptr);
    EXPECT_EQ(y.at(y.tank).x, before.x);
    EXPECT_EQ(y.at(y.tank).y, before.y);
}

// The same collision is run with the tank and then with the hero as the mover. The crate may be
// hurt only in the second round.
TEST(MoveBody, PlayerDirectFireOnlyBodiesTakeCollisionDamageFromThePlayerAlone) {
    for (const bool playerMoves : {false, true}) {
        Yard y({textAssign("Player-direct-fire-only", {"true"})});
        GameWorld& w = *y.world;
        const size_t mover = playerMoves ? y.hero : y.tank;
        if (playerMoves) {
            // The hero takes over the tank's spot. The tank is marked dead before its obstacle is
            // synced, so that the navigation data no longer holds a body there and the crate is
            // the one met.
            w.actors[y.hero].navAnchor = w.actors[y.tank].navAnchor;
            y.at(y.hero) = y.at(y.tank);
            w.actors[y.tank].alive = false;
            w.syncActorNavObstacle(y.tank, std::nullopt, true);
            // The player's speed and velocity are kept in playerMotion, those of other actors in
            // the actor itself, so each kind of mover is set up in its own fields.
            w.playerMotion.speed = 10.0f;
            w.playerMotion.velocityX = 1.0f;
        } else {
            w.actors[y.tank].currentSpeed = 10.0f;
            w.actors[y.tank].velocityX = 1.0f;
        }
        ASSERT_TRUE(w.actors[y.crate].playerDirectFireOnly);
        y.push(mover, 3.0f, 0.0f);
        bool crateHurt = false;
        for (const DamageEvent& event : w.stepDamage) {
            crateHurt = crateHurt || event.target == y.crate;
            EXPECT_FALSE(event.direct);
            EXPECT_NE(event.target, y.hero) << "the player takes no collision damage";
        }
        // When the tank moves, the list still holds an event, but its target is neither the crate
        // nor the hero.
        EXPECT_EQ(crateHurt, playerMoves);
        EXPECT_FALSE(w.stepDamage.empty());
    }
}

// The hero stands in the tank's place and steps toward the crate, first with surprise 14 not
// started and then with it running. Setting the type alone must not open the way.
TEST(MoveBody, InvisibleDroneLetsThePlayerThrough) {
    for (const bool drone : {false, true}) {
        Yard y;
        GameWorld& w = *y.world;
        w.actors[y.hero].navAnchor = w.actors[y.tank].navAnchor;
        y.at(y.hero) = y.at(y.tank);
        w.actors[y.tank].alive = false;
        w.syncActorNavObstacle(y.tank, std::nullopt, true);
        w.surprise.type = 14;
        w.surprise.started = drone;
        // The step of 3 is projected here because the move is passed without a navigation step.
        // The anchor still reads 403 when the hero passes and 400 when the crate stops it.
        const Vec2 step = projectToView(3.0f, 0.0f);
        w.moveBody(y.hero, step.x, step.y, true, nullptr);
        EXPECT_NEAR(w.actors[y.hero].navAnchor->point.u, drone ? 403.0f : 400.0f, 1e-3) << drone;
    }
}

// The first yard has the hero run into the crate, the second has the tank run into the hero. In
// both the body that is not the player is crushed.
TEST(MoveBody, TouchAndDestroyCrushesWhicheverSideMeetsThePlayer) {
    Yard y;
    GameWorld& w = *y.world;
    w.surprise.type = 12;
    w.surprise.started = true;
    w.actors[y.hero].navAnchor = w.actors[y.tank].navAnchor;
    y.at(y.hero) = y.at(y.tank);
    w.actors[y.tank].alive = false;
    w.syncActorNavObstacle(y.tank, std::nullopt, true);
    y.push(y.hero, 3.0f, 0.0f);
    // The crush empties the energy and marks the kill as pending.
    EXPECT_TRUE(w.actors[y.crate].killPending);
    EXPECT_EQ(w.actors[y.crate].energy, 0.0f);

    Yard z;
    GameWorld& v = *z.world;
    v.surprise.type = 12;
    v.surprise.started = true;
    z.at(z.hero) = z.at(z.crate);
    v.actors[z.hero].navAnchor = v.actors[z.crate].navAnchor;
    v.actors[z.crate].alive = false;
    v.syncActorNavObstacle(z.crate, std::nullopt, true);
    // The hero was moved by hand, so its obstacle is synced too. The tank has to meet it at the
    // crate's old place.
    v.syncActorNavObstacle(z.hero, std::nullopt, true);
    z.push(z.tank, 3.0f, 0.0f);
    EXPECT_TRUE(v.actors[z.tank].killPending);
    EXPECT_FALSE(v.actors[z.hero].killPending);
}

// The mine lies 9 units ahead of the tank and the step is 3 units long. Meeting it consumes the
// move, uses up the mine and leaves the tank knocked back.
TEST(MoveBody, AMineMetOnTheWayExplodesAndEndsTheMove) {
    ContactFixture g;
    g.addClass("THING", "Tank", {sizeStatement(4.0f)});
    g.addClass("AMMO", "Mine", {sizeStatement(3.0f), textBlock("type", {"ammo"}, {textAssign("damage", {"5"})})});
    g.place("Hero", 100.0f, 600.0f, "player");
    const size_t tank = g.place("Tank", 400.0f, 300.0f);
    const size_t mine = g.place("Mine", 409.0f, 300.0f);
    g.addBox(1000.0f, 1000.0f, 1010.0f, 1010.0f);
    g.level.hasTerrainMetadata = true;
    g.loadWithGraph(true);
    GameWorld& w = *g.world;
    w.actors[tank].vehicleType = true;
    const float step[2] = {3.0f, 0.0f};
    const MoveResult r = w.moveBody(tank, 0.0f, 0.0f, true, step);
    EXPECT_TRUE(r.consumed);
    EXPECT_TRUE(w.actors[tank].hitResolved);
    EXPECT_TRUE(w.actors[tank].knockedBack);
    EXPECT_FALSE(w.actors[mine].alive);
}

TEST(MoveBody, PinballBouncesOffEdgesAtElasticityOneAndAHalf) {
    WorldFixture f;
    // The fixture's own THING classes are removed so that the hero has just the size given here.
    f.set.commonClassFiles["THING"].classes.clear();
    f.set.addClass("THING", "Hero").statements = {sizeStatement(4.0f)};
    f.addPlayer(300.0f, 300.0f);
    f.level.collisionEdges.push_back(CollisionEdge{310.0f, 200.0f, 310.0f, 400.0f, false});
    // The tree is built from the list of edges, so it has to follow the push and come before the
    // load.
    buildCollisionEdgeTree(f.level);
    f.loadOrFail();
    GameWorld& w = *f.world;
    w.surprise.type = 8;
    w.surprise.started = true;
    w.playerPreviousPosition = {290.0f, 300.0f};
    w.playerMotion.velocityX = 1.0f;
    w.playerMotion.velocityY = 0.0f;
    w.playerThrustActive = true;
    // The step would end at x 330, beyond the vertical edge at x 310. The move is undone and the
    // player stays at 300.
    const MoveResult r = w.moveBody(w.player, 30.0f, 0.0f, true, nullptr);
    EXPECT_TRUE(r.obstructed);
    EXPECT_EQ(r.dx, 0.0f);
    EXPECT_EQ(f.content.objects[w.player].position.x, 300.0f);
    const float speed = std::hypot(w.playerMotion.velocityX, w.playerMotion.velocityY);
    // The incoming speed of 1 leaves the edge as 1 * 1.5 = 1.5. Only the total speed and the sign
    // of x are checked, not the exact direction.
    EXPECT_NEAR(speed, 1.5f, 1e-4);
    EXPECT_LT(w.playerMotion.velocityX, 0.0f);
}

} // namespace
} // namespace kavel
