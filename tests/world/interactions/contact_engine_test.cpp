// The pair rule, the body descriptions and the graph sweep with its choice of one contact.

#include "world/interactions/contact_engine.h"

#include "contact_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Checks contact handling at three depths: the pair rule and the age conversion on bodies made by
// hand, the sweep along the navigation graph in a small loaded world, and the descriptions the
// world gives of its own actors, decor and projectiles. Hand-made bodies carry generation 5, so a
// shot naming owner generation 5 has a live owner link and one naming 4 does not. The world tests
// add classes, objects and terrain first, then call loadWithGraph, and only then sweep or
// describe, because actors and graph do not exist earlier.
ContactBody body(uint64_t id, uint32_t kind, uint32_t shape = kContactCircle) {
    ContactBody b;
    b.bodyId = id;
    b.kind = kind;
    b.contactClass = shape;
    b.generation = 5;
    return b;
}

// The owner's generation is passed separately rather than copied from the owner, so that a case
// can name one that no longer matches.
ContactBody shotOf(const ContactBody& owner, uint32_t age, uint32_t ownerGeneration, bool ignoresOwner = false) {
    ContactBody shot = body(90, 16, kContactPoint);
    shot.ownerId = owner.bodyId;
    shot.ownerGeneration = ownerGeneration;
    shot.age = age;
    shot.ignoresOwner = ignoresOwner;
    return shot;
}

TEST(ContactPairs, WhoMayTouchWhom) {
    const ContactBody tank = body(1, 32);
    struct Case {
        const char* name;
        ContactBody mover;
        ContactBody other;
        bool touches;
    };
    ContactBody pointThing = body(7, 21, kContactPoint);
    // Ammunition with a circle instead of a point, so the refusal of two pieces of ammunition
    // cannot come from the rule about two points.
    ContactBody bigAmmo = body(8, 16);
    // The rule is not symmetric. An ignore-owner shot never meets its live owner when the tank
    // moves, even at age 100000, but does when the shot itself is the mover. The ordinary grace
    // period ends at exactly 500 ms in both directions, and a generation mismatch lifts the
    // protection even at age 0.
    const Case cases[] = {
        {"no body", body(0, 32), tank, false},
        {"itself", tank, tank, false},
        {"two points", shotOf(tank, 900, 1), pointThing, false},
        {"two pieces of ammunition", bigAmmo, shotOf(tank, 900, 1), false},
        {"own shot at 499 ms", tank, shotOf(tank, 499, 5), false},
        {"own shot at 500 ms", tank, shotOf(tank, 500, 5), true},
        {"shot of a former owner of the slot", tank, shotOf(tank, 0, 4), true},
        {"ignore-owner shot, old", tank, shotOf(tank, 100000, 5, true), false},
        {"ignore-owner shot of a former owner", tank, shotOf(tank, 100000, 4, true), true},
        {"moving shot at 499 ms meets its shooter", shotOf(tank, 499, 5), tank, false},
        {"moving shot at 500 ms meets its shooter", shotOf(tank, 500, 5), tank, true},
        {"moving ignore-owner shot, old", shotOf(tank, 100000, 5, true), tank, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canContact(c.mover, c.other), c.touches) << c.name;
    }
}

// Negative and non-finite ages become 0 instead of wrapping. Others lose their fraction and are
// then reduced modulo 2^32, so 4294967296 + 12.5 gives 12.
TEST(ContactPairs, AgesWrapToThirtyTwoBits) {
    EXPECT_EQ(wrapToUint32(-1.0), 0u);
    EXPECT_EQ(wrapToUint32(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(wrapToUint32(std::numeric_limits<double>::infinity()), 0u);
    EXPECT_EQ(wrapToUint32(499.9), 499u);
    EXPECT_EQ(wrapToUint32(4294967296.0 + 12.5), 12u);
}

// The hero is placed in the constructor, which makes it object 0 ahead of whatever a test adds.
// Every object must go through place(), because pinAll matches placed points to actors by index.
struct SweepWorld : ContactFixture {
    size_t hero = 0;

    SweepWorld() {
        addClass("ITEM", "Coin", {sizeStatement(4.0f), textBlock("type", {"item"}, {})});
        addClass("THING", "Crate", {sizeStatement(4.0f)});
        hero = place("Hero", 400.0f, 100.0f, "player");
    }

    // Starts at the hero's own point. The sweep takes the index of the graph object, not of the
    // actor, hence the translation through graphObject.
    GraphSweepContact sweepTo(float u, float v) {
        GameWorld& w = *world;
        return w.sweepGraphContact(*w.navGraph, graphObject(hero), w.describeActorContact(hero), {400.0f, 100.0f},
                                   {u, v}, 4.0f, false);
    }
};

TEST(ContactSweep, AnItemIsReportedOnlyWhenNothingElseIsMet) {
    SweepWorld alone;
    const size_t coin = alone.place("Coin", 494.0f, 100.0f);
    alone.loadWithGraph();
    const GraphSweepContact item = alone.sweepTo(500.0f, 100.0f);
    ASSERT_TRUE(item.found);
    EXPECT_EQ(item.tag, coin);

    // The wall lies beyond the item and farther from the destination, yet wins.
    SweepWorld walled;
    walled.place("Coin", 494.0f, 100.0f);
    // The box begins at u 502, 2 past the destination, so the mover's centre never reaches it;
    // only its extent of 4 does.
    walled.addBox(502.0f, 60.0f, 540.0f, 140.0f);
    walled.loadWithGraph();
    const GraphSweepContact wall = walled.sweepTo(500.0f, 100.0f);
    ASSERT_TRUE(wall.found);
    // Decor is tagged by its terrain box number, here 0 for the first box added, while an actor's
    // tag is its plain index.
    EXPECT_EQ(wall.tag, kNavOwnerDecor | 0u);
    EXPECT_FLOAT_EQ(wall.point.x, 502.0f);
    EXPECT_FLOAT_EQ(wall.point.y, 100.0f);
}

TEST(ContactSweep, OfTwoContactsEquallyFarTheLaterInWalkOrderWins) {
    SweepWorld f;
    f.place("Crate", 494.0f, 100.0f);
    // Both crates lie exactly 6 from the destination (500, 100), one along u and one along v.
    // Pinning at load keeps the tie, which pixel rounding could break.
    const size_t later = f.place("Crate", 500.0f, 106.0f);
    f.loadWithGraph(true);
    const GraphSweepContact contact = f.sweepTo(500.0f, 100.0f);
    ASSERT_TRUE(contact.found);
    EXPECT_EQ(contact.tag, later);
    EXPECT_FLOAT_EQ(contact.point.x, 500.0f);
    EXPECT_FALSE(contact.touchedAmmo);
}

TEST(ContactSweep, UntestableMoversAndMoversWithoutAGraphObject) {
    SweepWorld f;
    f.place("Crate", 494.0f, 100.0f);
    f.loadWithGraph();
    GameWorld& w = *f.world;
    ContactBody box = w.describeActorContact(f.hero);
    box.contactClass = kContactBox;
    EXPECT_TRUE(w.sweepGraphContact(*w.navGraph, f.graphObject(f.hero), box, {400, 100}, {500, 100}, 4, false).untestable);
    ContactBody point = w.describeActorContact(f.hero);
    point.contactClass = kContactPoint;
    EXPECT_TRUE(w.sweepGraphContact(*w.navGraph, f.graphObject(f.hero), point, {400, 100}, {500, 100}, 4, false).untestable);
    // An index past the graph's objects gives an empty result, neither found nor untestable,
    // although the crate stands in the way.
    const GraphSweepContact none =
        w.sweepGraphContact(*w.navGraph, w.navGraph->objects.size() + 3, w.describeActorContact(f.hero), {400, 100},
                            {500, 100}, 4, false);
    EXPECT_FALSE(none.found);
    EXPECT_FALSE(none.untestable);
}

TEST(ContactBodies, DescriptionsOfActorsDecorAndProjectiles) {
    SweepWorld f;
    f.addClass("AMMO", "Mine", {sizeStatement(1.0f), textBlock("type", {"ammo"}, {textAssign("Ignore-owner", {"true"})})});
    f.addClass("THING", "Door", {sizeStatement(10.0f), textBlock("type", {"gate"}, {})});
    const size_t mine = f.place("Mine", 300.0f, 100.0f);
    const size_t door = f.place("Door", 300.0f, 300.0f);
    // Both v values are 10, so the box has no height and is described as a segment.
    f.addBox(10.0f, 10.0f, 20.0f, 10.0f, false, true);
    f.loadWithGraph();
    GameWorld& w = *f.world;
    w.content->objects[mine].owner = static_cast<uint32_t>(f.hero);
    w.actors[mine].ageMs = 1234.9;

    const ContactBody m = w.describeActorContact(mine);
    // Body ids are the actor index plus one, which leaves 0 to mean no body; owner ids follow the
    // same scheme.
    EXPECT_EQ(m.bodyId, mine + 1);
    EXPECT_EQ(m.kind, 16u);
    EXPECT_EQ(m.contactClass, kContactPoint);
    EXPECT_EQ(m.ownerId, f.hero + 1);
    EXPECT_TRUE(m.ignoresOwner);
    EXPECT_EQ(m.age, 1234u);
    EXPECT_EQ(m.size, 0.0f);

    const std::optional<ContactBody> d = w.describeGraphContact(door);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->contactClass, kContactBox);
    // The corner is compared with the described position, not with 300, since the door is unpinned
    // and may sit slightly off. For size 10 it lies about 7.07 below the centre.
    EXPECT_NEAR(d->shape[0], d->position.x - 10.0f * 0.70710677f, 1e-3);
    EXPECT_NEAR(d->position.x, 300.0f, 1e-2);

    const std::optional<ContactBody> water = w.describeGraphContact(kNavOwnerDecor | 0u);
    ASSERT_TRUE(water);
    EXPECT_EQ(water->bodyType, kContactWaterDecor);
    EXPECT_EQ(water->contactClass, kContactSegment);
    EXPECT_FALSE(w.describeGraphContact(kNavOwnerDecor | 1u));

    Projectile shot;
    shot.id = 77;
    shot.size = 3.0f;
    shot.x = 100.0f;
    shot.y = 100.0f;
    shot.ownerActor = f.hero;
    w.projectiles.push_back(shot);
    // The projectile was pushed by hand, so its id must also be mapped to its index before the
    // lookup by tag can find it.
    w.projectileIds[77] = w.projectiles.size() - 1;
    const std::optional<ContactBody> p = w.describeGraphContact(kNavOwnerSolidProjectile | 77u);
    ASSERT_TRUE(p);
    // Bit 62 keeps projectile ids apart from the small ids of actors.
    EXPECT_EQ(p->bodyId, (uint64_t{1} << 62) | 77u);
    EXPECT_EQ(p->contactClass, kContactCircle);
    EXPECT_EQ(p->ownerId, f.hero + 1);
    EXPECT_FALSE(p->hidden);
    EXPECT_TRUE(w.describeGraphContact(kNavOwnerGhostProjectile | 77u)->hidden);
    // Once an actor carries it, a projectile has no description of its own.
    w.projectiles.back().carrier = mine;
    EXPECT_FALSE(w.describeGraphContact(kNavOwnerSolidProjectile | 77u));

    w.actors[door].alive = false;
    EXPECT_FALSE(w.describeGraphContact(door));
    // An index past the end yields body id 0, which the pair rule refuses.
    EXPECT_EQ(w.describeActorContact(w.actors.size()).bodyId, 0u);
}

} // namespace
} // namespace kavel
