// Weapon selection and firing: patterns, surprises, events, start offsets, carriers and stocks.

#include "fire_fixture.h"

#include "world/math/directions.h"
#include "world/math/iso_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Fires the player's guns and checks where the shots start, what they cost and which events they
// leave. Each test describes the guns, adds their ammo classes, calls ready and then fires. The
// stock holds three units unless a test asks for another count. No test steps the projectiles, so
// their positions are start positions, they stay in the list in firing order, and a shot counts as
// in flight until a test resets the count. Time passes where a test moves clockMs, so two fires in
// a row meet the same moment.
TEST(WeaponFiring, SidesGapAndDelay) {
    FireFixture f(std::vector<Gun>{{"Twin", "Slug", {kv("Weapons-gap", "10"), kv("Left-side", "yes"), kv("Right-side", "yes"),
                                     kv("Delay", "100")}}});
    f.ammo("Slug");
    f.ready();
    f.fire();
    ASSERT_EQ(f.w().projectiles.size(), 2u);
    // The gap of 10 is split around the centre line: the left gun sits at +5 and the right gun at
    // -5.
    EXPECT_NEAR(f.lateral(f.w().projectiles[0]), 5.0f, 1e-3f);
    EXPECT_NEAR(f.lateral(f.w().projectiles[1]), -5.0f, 1e-3f);
    // Each gun of the pair takes a unit, 3 - 2 = 1, yet the volley leaves a single fire event.
    EXPECT_EQ(f.stock(), 1);
    EXPECT_EQ(f.hero().shotsInFlight, 2);
    EXPECT_EQ(f.w().shotsFired, 2u);
    EXPECT_EQ(f.eventKinds(), std::vector<int32_t>{0});

    f.fire(); // the delay holds
    EXPECT_EQ(f.w().projectiles.size(), 2u);
    // Exactly the Delay after the first volley: the gun is ready at 100 ms, not just past it.
    f.w().clockMs = 100.0;
    f.fire(); // one unit left: only the left gun
    ASSERT_EQ(f.w().projectiles.size(), 3u);
    EXPECT_NEAR(f.lateral(f.w().projectiles[2]), 5.0f, 1e-3f);
    EXPECT_EQ(f.stock(), 0);
    // Every projectile belongs to the shooter.
    for (const Projectile& p : f.w().projectiles) {
        EXPECT_EQ(p.ownerActor, f.w().player);
        EXPECT_NE(p.id, 0u);
        // The id map holds indices into the projectile list; the pointer difference from the
        // list's start is this projectile's index.
        EXPECT_EQ(f.w().projectileIds.at(p.id), static_cast<uint64_t>(&p - f.w().projectiles.data()));
    }
}

TEST(WeaponFiring, PatternsPerTick) {
    struct Case {
        const char* name;
        std::vector<TextNode> settings;
        std::vector<std::vector<float>> ticks; // lateral offsets per firing tick
    };
    // An alternated gap of 8 swaps between +4 and -4 on successive ticks. Without a gap the sides
    // are ignored and one shot leaves from the centre; with a gap but no side there is no place to
    // fire from, so the ticks are empty.
    const std::vector<Case> cases = {
        {"alternated",
         {kv("Weapons-gap", "8"), kv("Left-side", "yes"), kv("Right-side", "yes"), kv("Alternated-fire", "yes")},
         {{4.0f}, {-4.0f}, {4.0f}}},
        {"no gap: centred whatever the sides", {kv("Right-side", "yes")}, {{0.0f}, {0.0f}}},
        {"a gap and no side: nothing", {kv("Weapons-gap", "8")}, {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FireFixture f(std::vector<Gun>{{"Gun", "Slug", c.settings}}, 10);
        f.ammo("Slug");
        f.ready();
        size_t seen = 0;
        for (const std::vector<float>& tick : c.ticks) {
            f.fire();
            // The growth of the list since the last tick is the number of shots this tick fired;
            // zero is a valid result.
            ASSERT_EQ(f.w().projectiles.size() - seen, tick.size());
            for (size_t i = 0; i < tick.size(); ++i) {
                EXPECT_NEAR(f.lateral(f.w().projectiles[seen + i]), tick[i], 1e-3f);
            }
            seen = f.w().projectiles.size();
            f.w().clockMs += 14.0;
        }
    }
}

TEST(WeaponFiring, OneByOneSkipsTheDelayWhileNothingFlies) {
    FireFixture f(std::vector<Gun>{{"Single", "Bolt", {kv("Delay", "1000"), kv("One-by-one", "yes")}}});
    f.ammo("Bolt");
    f.ready();
    f.fire();
    f.fire();
    EXPECT_EQ(f.w().projectiles.size(), 1u); // still in flight: the delay holds
    // Clearing the count stands for the shot having ended. The clock has not moved, so the next
    // shot can pass only because One-by-one waives the 1000 ms delay.
    f.hero().shotsInFlight = 0;
    f.fire();
    EXPECT_EQ(f.w().projectiles.size(), 2u);
}

TEST(WeaponFiring, ForcedShotsIgnoreTheDelayAndTurnThePlayer) {
    FireFixture f(std::vector<Gun>{{"Gun", "Slug", {kv("Delay", "1000"), kv("Initial-slope", "-10"), kv("Slope-step", "1")}}}, 5);
    f.ammo("Slug");
    f.ready();
    f.w().surprise.circularShots = 24;
    f.fire();
    // Taken after a normal shot, so the comparison below shows that the forced shot leaves the
    // slope ramp where it was.
    const float slope = f.hero().weapons[0].state.currentSlope;
    EXPECT_EQ(f.w().projectiles.size(), 1u);
    EXPECT_EQ(f.w().surprise.circularShots, 23); // a normal shot counts the circle down too
    // Fired at the same clock time as the shot before, well inside the 1000 ms delay.
    f.fire(true, true);
    EXPECT_EQ(f.w().projectiles.size(), 2u);
    EXPECT_EQ(f.hero().weapons[0].state.currentSlope, slope); // the ramp is frozen
    EXPECT_EQ(f.stock(), 4); // a forced shot is charged only on the last count of the circle
    EXPECT_EQ(f.w().surprise.circularShots, 22);
    EXPECT_EQ(f.hero().direction, 1);
    EXPECT_EQ(f.w().playerMotion.direction, 1);
    EXPECT_EQ(f.w().playerTurn.direction, 1);
    // The ring position is twice the direction plus one, so direction 1 gives 3. The target ring
    // must match it, or the turn would still have a way to go.
    EXPECT_EQ(f.w().playerTurn.ringPosition, 3);
    EXPECT_EQ(f.w().playerTurn.targetRing, 3); // the turn step does not turn it back
    EXPECT_EQ(f.w().playerTurn.tableIndex, 4);

    // On the last count the forced shot is paid for: the stock goes from 4 to 3 as the circle
    // reaches zero.
    f.w().surprise.circularShots = 1;
    f.fire(true, true);
    EXPECT_EQ(f.stock(), 3);
    EXPECT_EQ(f.w().surprise.circularShots, 0);

    f.hero().ammoStocks[0].count = 0;
    f.w().surprise.circularShots = 5;
    f.fire(true, true); // nothing to fire: the circle stops
    EXPECT_EQ(f.w().surprise.circularShots, 0);
}

TEST(WeaponFiring, TripleFireCostsOneUnit) {
    FireFixture f(std::vector<Gun>{{"Twin", "Slug", {kv("Weapons-gap", "10"), kv("Left-side", "yes"), kv("Right-side", "yes")}}});
    f.ammo("Slug");
    f.ready();
    // The surprise needs both its type and the started flag set.
    f.w().surprise.type = 19;
    f.w().surprise.started = true;
    f.w().surprise.tripleFireLevel = 100.0f;
    f.fire();
    // Two guns times three copies make six shots, for one unit instead of the two a normal volley
    // of this pair costs.
    ASSERT_EQ(f.w().projectiles.size(), 6u);
    EXPECT_EQ(f.stock(), 2);
    const int32_t d = f.hero().direction;
    // Six of the 24 headings are a quarter turn, so this steps sideways from the facing; the
    // remainder keeps the sum in range, as 20 + 6 gives 2.
    const Vec2 side = isoDirectionStep((d + 6) % 24, 100.0f);
    const Projectile& left = f.w().projectiles[0];
    // Projectiles 0 and 2 come from the same left gun, one in the side copy and one in the centre
    // copy, so they differ by the sideways step alone.
    const Projectile& centre = f.w().projectiles[2];
    EXPECT_NEAR(left.x - centre.x, side.x, 1e-3f);
    EXPECT_NEAR(left.y - centre.y, side.y, 1e-3f);
    EXPECT_NEAR(f.lateral(centre), 5.0f, 1e-3f);
}

TEST(WeaponFiring, InvisibleOnlyMines) {
    FireFixture f(std::vector<Gun>{{"Twin", "Slug", {}}, {"Layer", "Mine", {}}});
    f.ammo("Slug");
    // The permission belongs to the ammo class, not to the gun that fires it.
    f.ammo("Mine", {kv("Usable-when-invisible", "yes")});
    f.ready();
    f.w().surprise.type = 14;
    f.w().surprise.started = true;
    f.fire();
    EXPECT_TRUE(f.w().projectiles.empty());
    // The refused shot leaves the same lone event as a released trigger and no fire event.
    EXPECT_EQ(f.eventKinds(), std::vector<int32_t>{1});
    ASSERT_FALSE(f.w().messages.entries.empty());
    EXPECT_EQ(f.w().messages.entries.back().text, "NOTE : ONLY MINES CAN BE USED WHILE INVISIBLE");
    EXPECT_EQ(f.w().messages.entries.back().kind, 8);
    EXPECT_EQ(f.w().messages.entries.back().x, 100.0f);
    EXPECT_EQ(f.w().messages.entries.back().y, 110.0f);
    EXPECT_EQ(f.w().messages.entries.back().durationMs, 2000.0);

    ASSERT_TRUE(f.w().selectWeapon(1));
    f.fire();
    EXPECT_EQ(f.w().projectiles.size(), 1u);
}

TEST(WeaponFiring, SelectionEventsAndTheSwitchAwayFromAnEmptyWeapon) {
    FireFixture f(std::vector<Gun>{{"Twin", "Slug", {}}, {"Single", "Bolt", {}}});
    f.ammo("Slug");
    f.ammo("Bolt");
    f.ready();
    // Choosing the weapon already in hand succeeds without an event, and index 2 is past the two
    // guns, so it is refused just as quietly.
    EXPECT_TRUE(f.w().selectWeapon(0));
    EXPECT_FALSE(f.w().selectWeapon(2));
    EXPECT_TRUE(f.eventKinds().empty());

    f.hero().ammoStocks[0].count = 0;
    f.fire(); // switches to the loaded weapon and fires it in the same call
    EXPECT_EQ(f.hero().currentWeapon, 1u);
    // Kind 4 marks the switch and 0 the shot; they must come in this order, since the new weapon
    // fires after it is selected.
    EXPECT_EQ(f.eventKinds(), (std::vector<int32_t>{1, 4, 0}));
    ASSERT_EQ(f.w().projectiles.size(), 1u);
    EXPECT_EQ(f.w().projectiles[0].classIndex, f.classIndex("Bolt"));

    f.w().events.clear();
    // Both stocks are now empty, so there is no weapon left to switch to.
    f.hero().ammoStocks[1].count = 0;
    f.fire(); // nothing loaded: the empty click
    EXPECT_EQ(f.eventKinds(), (std::vector<int32_t>{1, 2}));
    f.w().events.clear();
    f.fire(false);
    EXPECT_EQ(f.eventKinds(), std::vector<int32_t>{1});
    EXPECT_EQ(f.w().projectiles.size(), 1u);
}

TEST(WeaponFiring, StartOffsets) {
    struct Case {
        const char* name;
        std::vector<TextNode> gun;
        uint32_t viewFlags;
        std::optional<int32_t> length; // none: drawn
    };
    // A body size of 10 gives a drawn length from 0 to 79. The last case sets the demo flag as
    // well, to show that the gun's own distance takes precedence; its 42.7 is cut to 42, not
    // rounded.
    const std::vector<Case> cases = {
        {"drawn below bodySize x 8", {}, 0, std::nullopt},
        {"the demo's 300", {}, kViewDemoPlayback, 300},
        {"Start-distance wins", {kv("Start-distance", "42.7")}, kViewDemoPlayback, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FireFixture f(std::vector<Gun>{{"Gun", "Slug", c.gun}}, 3, {kv("Bounding-box-size", "10")});
        f.ammo("Slug");
        f.ready();
        if (c.viewFlags != 0) {
            f.w().view = WorldView{};
            f.w().view->flags2 = c.viewFlags;
        }
        // A copy of the generator predicts the length without using up the world's own draw, so it
        // must be taken before the shot.
        NativeRandomState random = f.w().nativeRandoms[0];
        const int32_t length = c.length ? *c.length : static_cast<int32_t>(random.draw() % 80u);
        f.fire();
        ASSERT_EQ(f.w().projectiles.size(), 1u);
        const Vec2 offset = isoDirectionStep(static_cast<int32_t>(f.hero().facingDirection()), static_cast<float>(length));
        EXPECT_EQ(f.w().projectiles[0].x, 300.0f + offset.x);
        EXPECT_EQ(f.w().projectiles[0].y, 300.0f + offset.y);
        if (!c.length) {
            // Equal counters show that the shot made one draw from this generator, the same as the
            // copy. An extra draw would shift the random numbers that follow.
            EXPECT_EQ(f.w().nativeRandoms[0].counter, random.counter);
        }
    }
}

TEST(WeaponFiring, CarrierRules) {
    struct Case {
        const char* name;
        std::vector<TextNode> more;
        bool carried;
    };
    // A shot gets a carrier when its class has body graphics. Being invisible takes the carrier
    // away, unless the class also has a create statement, which needs an actor to run on.
    const std::vector<Case> cases = {
        {"body graphics", {kv("gaf-name", "OBJECT/AMMO/SLUG.GAF"), kv("gaf-index", "1")}, true},
        {"invisible", {kv("gaf-name", "OBJECT/AMMO/SLUG.GAF"), kv("gaf-index", "1"), kv("invisible", "yes")}, false},
        {"invisible with CREATE",
         {kv("gaf-name", "OBJECT/AMMO/SLUG.GAF"), kv("gaf-index", "1"), kv("invisible", "yes"),
          textAssign("create", {"Slug"})},
         true},
        {"no graphics", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FireFixture f(std::vector<Gun>{{"Gun", "Slug", {}}});
        f.ammo("Slug", {}, c.more);
        // The bank is there in all cases, so the one without graphics lacks a carrier because its
        // class names no bank.
        f.banks["COMMON/DATA/OBJECT/AMMO/SLUG.GAF"] = writeBodyBank(24);
        f.banks["OBJECT/AMMO/SLUG.GAF"] = writeBodyBank(24);
        f.ready();
        const size_t before = f.w().actors.size();
        f.fire();
        ASSERT_EQ(f.w().projectiles.size(), 1u);
        const Projectile& p = f.w().projectiles[0];
        EXPECT_EQ(p.carrier.has_value(), c.carried);
        if (!c.carried) {
            continue;
        }
        ASSERT_EQ(f.w().actors.size(), before + 1);
        const ActorState& body = f.w().actors[*p.carrier];
        // The carrier starts hidden and without a behaviour of its own, although its behaviour
        // flag is set.
        EXPECT_FALSE(body.visible);
        EXPECT_FALSE(body.hasBehaviour);
        EXPECT_TRUE(body.behaviourFlag);
        EXPECT_TRUE(body.altitudeSet);
        EXPECT_EQ(body.direction, static_cast<int32_t>(f.hero().facingDirection()));
        // Maps the carrier's actor index back to its projectile, here the first in the list.
        EXPECT_EQ(f.w().carriedProjectiles.at(*p.carrier), 0u);
        EXPECT_EQ(f.content.objects[*p.carrier].owner, std::optional<uint32_t>(static_cast<uint32_t>(f.w().player)));
    }
}

TEST(WeaponFiring, DeferredFireKeepsTheLastRequest) {
    FireFixture f(std::vector<Gun>{{"Gun", "Slug", {}}});
    f.ammo("Slug");
    f.ready();
    // While this is set, a fire request is stored instead of carried out.
    f.w().deferFire = true;
    f.fire(false);
    // Differs from the first request in its trigger and its final argument, so the values read
    // back show that the later request replaced the earlier one.
    f.w().fireWeapon(f.w().player, true, false, ContentPosition{1, 2}, true, 2);
    ASSERT_TRUE(f.w().deferredFire.has_value());
    EXPECT_TRUE(f.w().deferredFire->trigger);
    EXPECT_EQ(f.w().deferredFire->slopeFrozen, 2);
    // The shooter counts as having fired in this step although no projectile exists yet.
    EXPECT_TRUE(f.hero().firedThisStep);
    EXPECT_TRUE(f.w().projectiles.empty());
}

} // namespace
} // namespace kavel
