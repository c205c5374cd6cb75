// Movement steps of ammunition: the map edge, the contact filters, stops and bounces, grenades; the
// contact of an actor's move and its ignore rules; ammunition met by a moving actor.

#include "contact_fixture.h"

#include "world/math/directions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kavel {
namespace {

// Holds the ammunition settings of a class, such as damage or Ignore-owner, as its children. A
// class can be of the ammunition kind through its Sub-type and still lack this block, and then it
// does not explode.
TextNode ammoBlock(std::vector<TextNode> children = {}) { return textBlock("type", {"ammo"}, std::move(children)); }

// A registered shot at an exact navigation point, aged past every grace time.
Projectile& addShot(GameWorld& w, uint32_t classIndex, Vec2 at, float size) {
    // The tests finish with one returned reference before they add the next shot, because
    // push_back may move the stored shots. The id comes from the world's own counter, and
    // projectileIds must map it to the shot's index for lookups by id to work.
    Projectile p;
    p.id = w.nextProjectileId++;
    p.classIndex = classIndex;
    p.size = size;
    const Vec2 pixel = contactPixelPoint(at);
    p.x = pixel.x;
    p.y = pixel.y;
    // Ties the exact navigation point to the pixel position it belongs to. Anchor and position
    // start out equal, which reads as a shot that has not moved since its last step; the bounce
    // tests depend on that.
    p.navAnchor = NavAnchor{NativeNavPoint{at.x, at.y, kNavNoObject}, p.x, p.y};
    p.ownerActor = kNoIndex;
    p.ageMs = 10000.0f;
    p.generation = 1;
    w.projectiles.push_back(p);
    w.projectileIds[p.id] = w.projectiles.size() - 1;
    return w.projectiles.back();
}

// Cases are laid out in navigation units, while moveAmmoStep takes its target in pixels.
ContentPosition pixelTarget(float u, float v) { return pixelOf(u, v); }

TEST(AmmoStep, AShotLeavingTheMapDiesAndItsCarrierLeavesPlay) {
    ContactFixture f;
    f.addClass("AMMO", "Shot", {ammoBlock()});
    f.addClass("AMMO", "Mine", {sizeStatement(3.0f), ammoBlock()});
    f.place("Hero", 400.0f, 100.0f, "player");
    const size_t mine = f.place("Mine", 300.0f, 200.0f);
    f.loadWithGraph();
    GameWorld& w = *f.world;
    Projectile& free = addShot(w, f.classIndex("Shot"), {200.0f, 100.0f}, 1.0f);
    // The target lies left of the map and the movement also points left. Leaving counts as a
    // handled step that sets the position, but not as a contact, so no hit may follow from it.
    const AmmoStepResult gone = w.moveAmmoStep(free, {-4.0f, 50.0f}, {-5.0f, 0.0f}, 0.016f);
    EXPECT_TRUE(gone.handled);
    EXPECT_TRUE(gone.positionSet);
    EXPECT_FALSE(gone.contact);
    EXPECT_FALSE(free.live);

    Projectile& carried = addShot(w, f.classIndex("Mine"), {300.0f, 200.0f}, 3.0f);
    // From here the shot goes with a placed object. Its own anchor is dropped because the
    // carrier's actor keeps one.
    carried.carrier = mine;
    carried.navAnchor.reset();
    // The target is 32 * 40 = 1280 pixels down, past the bottom edge, with the movement pointing
    // down.
    const AmmoStepResult off = w.moveAmmoStep(carried, {50.0f, 32.0f * 40.0f}, {0.0f, 5.0f}, 0.016f);
    EXPECT_TRUE(off.handled);
    EXPECT_FALSE(carried.live);
    EXPECT_FALSE(w.actors[mine].alive);
    EXPECT_FALSE(w.actors[mine].visible);
    // The carrier is dead and hidden, but going out of play this way does not count its generation
    // up.
    EXPECT_EQ(w.actors[mine].generation, 0u);

    // A step that is not finite changes nothing.
    Projectile& odd = addShot(w, f.classIndex("Shot"), {200.0f, 100.0f}, 1.0f);
    const ContentPosition oddAt{odd.x, odd.y};
    const AmmoStepResult nan = w.moveAmmoStep(odd, {std::nanf(""), 50.0f}, {1.0f, 0.0f}, 0.016f);
    EXPECT_FALSE(nan.positionSet);
    EXPECT_TRUE(odd.live);
    EXPECT_EQ(odd.x, oddAt.x);

    // Standing still at the edge is not leaving it.
    Projectile& still = addShot(w, f.classIndex("Shot"), {200.0f, 100.0f}, 1.0f);
    // Same target as the first case, but with no movement. Being outside is therefore not enough:
    // the step must also head outwards for the shot to die.
    EXPECT_TRUE(w.moveAmmoStep(still, {-4.0f, 50.0f}, {0.0f, 0.0f}, 0.016f).handled);
    EXPECT_TRUE(still.live);
}

// Here passes means that the step is not stopped and the shot reaches its full target.
struct FilterCase {
    const char* name;
    bool passes;
};

// Each shot flies from u 350 to 450 along v 100, with one obstacle in between at about u 400. The
// rules sit in class statements and in the world's surprise, so each kind needs a freshly loaded
// fixture.
TEST(AmmoStep, ClassFiltersLetShotsPassThrough) {
    enum Kind { Plain, OnlyForPlayer, DroneOnPlayer, PlayerWithoutDrone, SameClass, OverWater, Water };
    const std::pair<Kind, FilterCase> cases[] = {
        {Plain, {"a crate stops the shot", false}},
        {OnlyForPlayer, {"an item only for the player", true}},
        {DroneOnPlayer, {"the player during the drone", true}},
        {PlayerWithoutDrone, {"the player", false}},
        {SameClass, {"a body of the shot's own class", true}},
        {OverWater, {"water under an over-water shot", true}},
        {Water, {"water under any other shot", false}},
    };
    for (const auto& [kind, c] : cases) {
        ContactFixture f;
        std::vector<TextNode> shotStatements = {ammoBlock()};
        // The flag has to be in the statement list before addClass takes it, since it belongs to
        // the shot's class and not to the single shot.
        if (kind == SameClass) {
            shotStatements.push_back(textAssign("Ignore-same-class-objects", {"true"}));
        }
        if (kind == OverWater) {
            shotStatements.push_back(textAssign("Over-water", {"true"}));
        }
        f.addClass("AMMO", "Shot", shotStatements);
        f.addClass("THING", "Crate", {sizeStatement(4.0f)});
        f.addClass("ITEM", "Gift", {sizeStatement(4.0f), textBlock("type", {"item"}, {textAssign("Only-for-player", {"true"})})});
        // A player is placed in every case. He stands at u 100, behind the shot's start, unless he
        // is the target himself.
        const size_t hero = f.place("Hero", kind == DroneOnPlayer || kind == PlayerWithoutDrone ? 400.0f : 100.0f,
                                    100.0f, "player");
        // Stays empty for the water cases. A box is not an actor, so a shot stopped by water must
        // report a contact with an empty hitActor.
        std::optional<size_t> target;
        if (kind == Plain) {
            target = f.place("Crate", 400.0f, 100.0f);
        } else if (kind == OnlyForPlayer) {
            target = f.place("Gift", 400.0f, 100.0f);
        } else if (kind == SameClass) {
            target = f.place("Shot", 400.0f, 100.0f);
            // The object's own statements turn this placed Shot into a thing of size 4. It then
            // shares only the class with the flying shot, which is what the filter has to go by.
            f.set.objects.back().statements = {sizeStatement(4.0f), textAssign("Sub-type", {"thing"})};
        } else if (kind == DroneOnPlayer || kind == PlayerWithoutDrone) {
            target = hero;
        } else {
            // A box without width is a line across the path at u 395, from v 60 to 140, so the
            // shot at v 100 has to cross it.
            f.addBox(395.0f, 60.0f, 395.0f, 140.0f, false, true);
        }
        f.loadWithGraph(true);
        GameWorld& w = *f.world;
        // The drone is a started surprise of type 14. It is set after the load, because it is
        // state of the loaded world and not of the content.
        if (kind == DroneOnPlayer) {
            w.surprise.type = 14;
            w.surprise.started = true;
        }
        Projectile& shot = addShot(w, f.classIndex("Shot"), {350.0f, 100.0f}, 1.0f);
        const AmmoStepResult r = w.moveAmmoStep(shot, pixelTarget(450.0f, 100.0f), {100.0f, 0.0f}, 0.016f);
        ASSERT_TRUE(r.handled) << c.name;
        EXPECT_EQ(!r.stopped, c.passes) << c.name;
        if (c.passes) {
            EXPECT_NEAR(shot.x, pixelTarget(450.0f, 100.0f).x, 1e-3) << c.name;
        } else {
            EXPECT_TRUE(r.contact) << c.name;
            EXPECT_EQ(r.hitActor, target) << c.name;
        }
    }
}

// A ball and a wall whose near face is at u 410 and far face at u 420, reaching from v 60 to 140.
// The tests fly along v 100, so they meet the wall head-on.
struct BounceWorld : ContactFixture {
    BounceWorld(bool straight) {
        addClass("AMMO", "Ball", {ammoBlock()});
        place("Hero", 100.0f, 100.0f, "player");
        addBox(410.0f, 60.0f, 420.0f, 140.0f);
        loadWithGraph();
        // Set on the loaded content, so it has to be done before the first step reads the class.
        if (straight) {
            content.classes[classIndex("Ball")].behaviours = {"STRAIGHT"};
        }
    }

    // Gives a ball that bounces off the wall; the stop test clears objectHitsOnly to make it end
    // there instead. An elasticity of 1 keeps the full speed, the heading points at the wall, and
    // the shield of 10 is the start value that a bounce is measured against.
    Projectile& ball(Vec2 at) {
        Projectile& p = addShot(*world, classIndex("Ball"), at, 1.0f);
        p.objectHitsOnly = true;
        p.thrust = 5.0f;
        p.elasticity = 1.0f;
        p.speed = 10.0f;
        p.shield = 10.0f;
        p.headingX = 1.0f;
        p.headingY = 0.0f;
        return p;
    }
};

TEST(AmmoStep, AStuckBounceRestartsAlongItsHeadingOnlyForStraightShots) {
    for (const bool straight : {false, true}) {
        BounceWorld f(straight);
        // The ball has not moved away from its anchor, so the step treats it as stuck. The grenade
        // test below shifts its carrier's anchor to get the opposite.
        Projectile& p = f.ball({405.0f, 100.0f});
        const ContentPosition before{p.x, p.y};
        const AmmoStepResult r = f.world->moveAmmoStep(p, pixelTarget(415.0f, 100.0f), {10.0f, 0.0f}, 0.016f);
        ASSERT_TRUE(r.bounced) << straight;
        EXPECT_FALSE(r.stopped);
        // A bounce spends the step on turning: the ball stays where it began and only its velocity
        // changes.
        EXPECT_EQ(p.x, before.x);
        EXPECT_EQ(p.y, before.y);
        if (straight) {
            // The heading at the nominal speed (0.5), reflected off the wall.
            EXPECT_NEAR(p.velocityX, -0.5f, 1e-5);
            EXPECT_NEAR(p.velocityY, 0.0f, 1e-5);
            // The heading is reflected together with the velocity, from right to left, and 18 is
            // the direction number for left.
            EXPECT_EQ(vectorDirection({p.headingX, p.headingY}), 18);
        } else {
            // Without STRAIGHT the ball ends with the step's own movement, 10 to the right, and is
            // not reflected while stuck.
            EXPECT_EQ(p.velocityX, 10.0f);
            EXPECT_EQ(p.velocityY, 0.0f);
        }
        EXPECT_EQ(p.navAnchor->point.u, 405.0f);
    }
}

TEST(AmmoStep, ShortBouncesAreSilent) {
    // From 409 the ball moves 2 and keeps its shield of 10; from 408 it moves 3 and loses 1. The
    // limit for a short bounce lies between the two, and the shield is the only effect checked
    // here.
    const std::pair<float, float> cases[] = {{409.0f, 10.0f}, {408.0f, 9.0f}}; // start u, shield after
    for (const auto& [startU, shieldAfter] : cases) {
        BounceWorld f(false);
        Projectile& p = f.ball({startU, 100.0f});
        // The target stays at 411, just inside the wall, so only the length of the move differs
        // between the cases.
        const float move = 411.0f - startU;
        const AmmoStepResult r = f.world->moveAmmoStep(p, pixelTarget(411.0f, 100.0f), {move, 0.0f}, 0.016f);
        ASSERT_TRUE(r.bounced) << startU;
        EXPECT_FLOAT_EQ(p.shield, shieldAfter) << startU;
    }
}

TEST(AmmoStep, AStoppedShotMovesToTheContact) {
    BounceWorld f(false);
    Projectile& p = f.ball({400.0f, 100.0f});
    // With this cleared the wall ends the flight, where the other tests of this world get a
    // bounce.
    p.objectHitsOnly = false;
    const AmmoStepResult r = f.world->moveAmmoStep(p, pixelTarget(430.0f, 100.0f), {30.0f, 0.0f}, 0.016f);
    ASSERT_TRUE(r.stopped);
    EXPECT_TRUE(r.contact);
    EXPECT_FALSE(r.hitActor);
    // A point meets a box at the first edge it crosses in the edges' fixed order: here the far one.
    const ContentPosition wall = pixelTarget(420.0f, 100.0f);
    // The contact and the shot's new place are the same pixel point, at u 420 and so short of the
    // target at u 430.
    EXPECT_NEAR(r.contactPoint.x, wall.x, 1e-3);
    EXPECT_NEAR(p.x, wall.x, 1e-3);
}

TEST(AmmoStep, AGrenadeLeavingTheMapTakesItsCarrierOutOfPlay) {
    ContactFixture f;
    f.addClass("AMMO", "GRENADE-AMMO", {sizeStatement(3.0f), ammoBlock()});
    f.place("Hero", 100.0f, 100.0f, "player");
    const size_t body = f.place("GRENADE-AMMO", 300.0f, 100.0f);
    f.loadWithGraph();
    GameWorld& w = *f.world;
    Projectile& g = addShot(w, f.classIndex("GRENADE-AMMO"), {300.0f, 100.0f}, 3.0f);
    g.navAnchor.reset();
    g.carrier = body;
    g.verticalBounce = true;
    // The link from the carrier back to its grenade is the index in projectiles. size() - 1 is
    // right only directly after addShot, before another shot is added.
    w.carriedProjectiles[body] = w.projectiles.size() - 1;
    const AmmoStepResult r = w.moveGrenadeStep(g, {-5000.0f, 0.0f}, 0.016f);
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(g.live);
    EXPECT_FALSE(w.actors[body].alive);
    EXPECT_EQ(w.actors[body].generation, 0u);
    // The carrier must leave the cell grid too, or lookups by cell would still find an object that
    // is out of play.
    EXPECT_EQ(w.cells.cellOf.at(body), kNoIndex);
}

TEST(AmmoStep, AGrenadeBouncesOffAWallAndItsCarrierFollows) {
    ContactFixture f;
    f.addClass("AMMO", "grenade-ammo", {sizeStatement(3.0f), ammoBlock()});
    f.place("Hero", 100.0f, 100.0f, "player");
    const size_t body = f.place("grenade-ammo", 400.0f, 100.0f);
    f.addBox(410.0f, 60.0f, 420.0f, 140.0f);
    f.loadWithGraph(true);
    GameWorld& w = *f.world;
    Projectile& g = addShot(w, f.classIndex("grenade-ammo"), {400.0f, 100.0f}, 3.0f);
    g.navAnchor.reset();
    g.carrier = body;
    g.verticalBounce = true;
    g.elasticity = 1.0f;
    w.carriedProjectiles[body] = w.projectiles.size() - 1;
    // It moved on its last step, so it bounces instead of restarting.
    w.actors[body].navAnchor->worldX -= 5.0f;
    const ContentPosition start{g.x, g.y};
    const AmmoStepResult r = w.moveAmmoStep(g, pixelTarget(410.0f, 100.0f), {10.0f, 0.0f}, 0.016f);
    ASSERT_TRUE(r.handled);
    EXPECT_TRUE(r.bounced);
    EXPECT_FALSE(r.stopped);
    // Compare the stuck ball above: this one is reflected in full, from 10 to -10, because it was
    // moving and its elasticity is 1.
    EXPECT_NEAR(g.velocityX, -10.0f, 1e-4);
    EXPECT_NEAR(g.velocityY, 0.0f, 1e-4);
    EXPECT_EQ(w.actors[body].direction, 18);
    EXPECT_EQ(g.x, start.x);
    // Carrier and grenade have to stay on one spot. The object's position equals the grenade's,
    // and the carrier's navigation point is still the start at u 400.
    EXPECT_EQ(w.content->objects[body].position.x, g.x);
    EXPECT_EQ(w.actors[body].navAnchor->point.u, 400.0f);
}

// The mover goes from u 400 to 500 in every case and meets something near the end of that way. The
// contact must be found and described even when a rule says to ignore it; only the ignored flag
// differs.
TEST(MoveContact, IgnoreRulesOfActorsMoves) {
    enum Case { ItemByTank, ItemByPlayer, SameClass, DroneMover, DroneTarget, WaterOverWater, Water };
    for (const Case c : {ItemByTank, ItemByPlayer, SameClass, DroneMover, DroneTarget, WaterOverWater, Water}) {
        ContactFixture f;
        f.addClass("THING", "Tank",
                   {sizeStatement(4.0f), textAssign("Ignore-same-class-objects", {c == SameClass ? "true" : "false"}),
                    textAssign("Over-water", {c == WaterOverWater ? "true" : "false"})});
        f.addClass("ITEM", "Gift", {sizeStatement(4.0f), textBlock("type", {"item"}, {textAssign("Only-for-player", {"true"})})});
        const bool playerMoves = c == ItemByPlayer || c == DroneMover;
        const size_t hero = f.place("Hero", playerMoves ? 400.0f : 100.0f, c == DroneTarget ? 300.0f : 100.0f, "player");
        const size_t tank = f.place("Tank", 400.0f, c == DroneTarget ? 100.0f : 300.0f);
        // The other one of the two stands 200 away in v, out of the path, except in DroneTarget,
        // where the player is put in the way.
        const size_t mover = playerMoves ? hero : tank;
        const float moverV = playerMoves ? 100.0f : (c == DroneTarget ? 100.0f : 300.0f);
        if (c == ItemByTank || c == ItemByPlayer) {
            f.place("Gift", 494.0f, moverV);
        } else if (c == SameClass || c == DroneMover) {
            f.place("Tank", 494.0f, moverV);
        } else if (c == DroneTarget) {
            // The player stands in the tank's way.
            f.set.objects[hero].position = pixelOf(494.0f, 100.0f);
            // The fixture keeps the same spot twice, in pixels and in navigation units. Both have
            // to change before the load, or the graph and the object would disagree.
            f.placed[hero] = {494.0f, 100.0f};
        } else {
            f.addBox(480.0f, 260.0f, 480.0f, 340.0f, false, true);
        }
        f.loadWithGraph(true);
        GameWorld& w = *f.world;
        if (c == DroneMover || c == DroneTarget) {
            w.surprise.type = 14;
            w.surprise.started = true;
        }
        const MoveContact m = w.findMoveContact(mover, {400.0f, moverV}, {500.0f, moverV}, 4.0f);
        ASSERT_TRUE(m.handled) << c;
        ASSERT_TRUE(m.found) << c;
        ASSERT_TRUE(m.body) << c;
        // Two contacts count: an item for the player met by the player, and water met by a tank
        // that is not over-water. The same gift is ignored when a tank meets it.
        const bool expectIgnored = c != ItemByPlayer && c != Water;
        EXPECT_EQ(m.ignored, expectIgnored) << c;
    }
}

// A tank at u 400 and a mine at u 494 on the same line. The mine's class statements are the only
// difference between the worlds built from it.
struct MineWorld : ContactFixture {
    size_t tank = 0;
    size_t mine = 0;

    MineWorld(std::vector<TextNode> mineStatements) {
        addClass("THING", "Tank", {sizeStatement(4.0f)});
        addClass("AMMO", "Mine", std::move(mineStatements));
        place("Hero", 100.0f, 100.0f, "player");
        tank = place("Tank", 400.0f, 300.0f);
        mine = place("Mine", 494.0f, 300.0f);
        loadWithGraph(true);
    }

    // Builds by hand the contact that a move into the mine would give, so resolveAmmoHit can be
    // tested without a search. The tag is the mine's actor index, and the body is described from
    // the world's present state.
    MoveContact contact() {
        MoveContact m;
        m.handled = true;
        m.found = true;
        m.tag = mine;
        m.point = {494.0f, 300.0f};
        m.body = world->describeGraphContact(mine);
        return m;
    }
};

TEST(AmmoHit, AVehicleOverItsOwnIgnoreOwnerMinePassesButIsFlashed) {
    MineWorld f({sizeStatement(3.0f), ammoBlock({textAssign("Ignore-owner", {"true"}), textAssign("damage", {"5"})})});
    GameWorld& w = *f.world;
    w.content->objects[f.mine].owner = static_cast<uint32_t>(f.tank);
    // An owner is an actor index together with that actor's generation. Both are set, so that the
    // tank counts as the mine's owner.
    w.actors[f.mine].ownerGeneration = w.actors[f.tank].generation;
    EXPECT_FALSE(w.resolveAmmoHit(f.tank, f.contact(), 16.0f, {400, 300}, {500, 300}, {100, 0}, 1.0f));
    EXPECT_TRUE(w.actors[f.mine].alive);
    // False means that nothing exploded, but the touch still shows on the vehicle.
    EXPECT_TRUE(w.actors[f.tank].hitFlash);
    EXPECT_FALSE(w.actors[f.tank].knockedBack);
}

TEST(AmmoHit, AmmunitionWithoutAnAmmoBlockNeverExplodes) {
    MineWorld f({sizeStatement(3.0f), textAssign("Sub-type", {"ammo"})});
    GameWorld& w = *f.world;
    // Makes sure the mine really is ammunition, so that the missing block is what keeps it from
    // exploding.
    ASSERT_EQ(w.actorKind(f.mine), ActorKind::Ammo);
    EXPECT_FALSE(w.resolveAmmoHit(f.tank, f.contact(), 16.0f, {400, 300}, {500, 300}, {100, 0}, 1.0f));
    EXPECT_TRUE(w.actors[f.mine].alive);
    EXPECT_TRUE(w.actors[f.tank].hitFlash);
}

// The hit's displacement is as long as the move that made it, however far that went: the
// velocity it sets is held within the level's bound, on a vehicle and on the player. The hit's
// push holds it too, but not on a body it leaves in place (one not movable, a generator with
// births), nor when the ammunition spawns no impact.
TEST(AmmoHit, TheKnockBackIsHeldWithinTheLevelsBound) {
    for (const bool onPlayer : {false, true}) {
        SCOPED_TRACE(onPlayer ? "the player" : "a vehicle");
        MineWorld f({sizeStatement(3.0f), ammoBlock({textAssign("damage", {"5"})})});
        GameWorld& w = *f.world;
        const float bound = w.velocityBound;
        ASSERT_GT(bound, 0.0f);
        const float far = 10.0f * bound;
        const uint64_t hit = onPlayer ? w.player : f.tank;
        // The push would also limit the velocity of a movable body, and the test could then not
        // tell which of the two limits worked.
        w.actors[hit].movable = false;
        ASSERT_TRUE(w.resolveAmmoHit(hit, f.contact(), 16.0f, {400, 300}, {400 + far, 300 - far}, {far, -far}, 1.0f));
        const float vx = onPlayer ? w.playerMotion.velocityX : w.actors[f.tank].velocityX;
        const float vy = onPlayer ? w.playerMotion.velocityY : w.actors[f.tank].velocityY;
        // Each axis is held by itself. A movement of (10, -10) times the bound becomes (bound,
        // -bound), not a diagonal cut to the length of the bound.
        EXPECT_EQ(vx, bound);
        EXPECT_EQ(vy, -bound);
    }
}

TEST(AmmoHit, AMineExplodesOnTheVehicleAndIsRemoved) {
    MineWorld f({sizeStatement(3.0f), ammoBlock({textAssign("damage", {"5"})})});
    GameWorld& w = *f.world;
    const float energy = w.actors[f.tank].energy;
    // Without a shield the damage has to show in the energy, which is compared below.
    w.actors[f.tank].shield = 0.0f;
    ASSERT_TRUE(w.resolveAmmoHit(f.tank, f.contact(), 16.0f, {400, 300}, {500, 300}, {100, 0}, 1.0f));
    EXPECT_FALSE(w.actors[f.mine].alive);
    EXPECT_TRUE(w.actors[f.tank].knockedBack);
    EXPECT_EQ(w.actors[f.tank].velocityX, 100.0f);
    EXPECT_LT(w.actors[f.tank].energy, energy);

    // Ammunition never explodes on ammunition, nor on an item, lift, gate or effect.
    MineWorld g({sizeStatement(3.0f), ammoBlock({textAssign("damage", {"5"})})});
    // Changed on the loaded actor, so the rule has to follow the actor's present kind. Unlike the
    // refused hits above, this one leaves no flash.
    g.world->actors[g.tank].kind = static_cast<int32_t>(ActorKind::Item);
    EXPECT_FALSE(g.world->resolveAmmoHit(g.tank, g.contact(), 16.0f, {400, 300}, {500, 300}, {100, 0}, 1.0f));
    EXPECT_TRUE(g.world->actors[g.mine].alive);
    EXPECT_FALSE(g.world->actors[g.tank].hitFlash);
}

} // namespace
} // namespace kavel
