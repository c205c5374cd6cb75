// Harmless ammunition set off by large movers: the sweep, the queue and its processing.

#include "world/interactions/path_kills.h"

#include "contact_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// Checks how a moving body sets off harmless ammunition in its way. The sweep is tested alone
// first, as plain geometry that yields a point or nothing. MineField then places a player, a tank
// and some mines; load must come before drive, because the actors exist only from then on. Each
// drive lets the world add victim and killer pairs to pathKills, and processQueuedKills later
// destroys the victims and empties the queue.
TEST(PathKillSweep, MeetsWhatTheMoveCrossesNearItsEnd) {
    const NavPointD p{0.0, 0.0};
    const NavPointD q{100.0, 0.0};
    EXPECT_FALSE(pathKillSweep(p, p, 4.0, {0.0, 0.0}, 4.0));
    EXPECT_FALSE(pathKillSweep(p, q, 4.0, {50.0, 20.0}, 4.0)) << "beside the path";
    EXPECT_FALSE(pathKillSweep(p, q, 4.0, {50.0, 0.0}, 4.0)) << "crossed, but too far from the end";
    const std::optional<NavPointD> near = pathKillSweep(p, q, 4.0, {98.0, 1.0}, 4.0);
    ASSERT_TRUE(near);
    // d = |C − Q| − 2; the point is Q + ((d − s) / d)(C − Q).
    const double d = std::hypot(-2.0, 1.0) - 2.0;
    // Here d = √5 - 2, about 0.236, and s = 4, so the factor is about -15.94. Times -2 this puts x
    // near 131.9, beyond the end of the move.
    EXPECT_NEAR((*near)[0], 100.0 + (d - 4.0) / d * -2.0, 1e-9);
    // The centre lies exactly 2 from the end, so d is 0 and the formula would divide by zero. The
    // result is then the end point itself.
    const std::optional<NavPointD> exact = pathKillSweep(p, q, 2.0, {102.0, 0.0}, 2.0);
    ASSERT_TRUE(exact);
    EXPECT_EQ((*exact)[0], 100.0);
}

struct MineField : ContactFixture {
    size_t hero = 0;
    size_t tank = 0;

    explicit MineField(float tankSize = 4.0f) {
        addClass("THING", "Tank", {sizeStatement(tankSize)});
        // Damage 0 is what makes this ammunition harmless. Size 3 is large enough to be set off,
        // while the Pebble at 1.9 is not.
        addClass("AMMO", "Mine", {sizeStatement(3.0f), textBlock("type", {"ammo"}, {textAssign("damage", {"0"})})});
        addClass("AMMO", "Pebble", {sizeStatement(1.9f), textBlock("type", {"ammo"}, {textAssign("damage", {"0"})})});
        hero = place("Hero", 100.0f, 400.0f, "player");
        tank = place("Tank", 400.0f, 100.0f, "patrol");
    }

    void load() {
        loadOrFail();
        // The flag is set by hand after loading; without it the tank sets off nothing.
        world->actors[tank].hasBehaviour = true;
    }

    void drive(uint64_t mover, float u0, float v0, float u1, float v1) {
        world->queuePathKills(mover, pixelOf(u0, v0), pixelOf(u1, v1));
    }

    std::vector<uint64_t> victims() const {
        std::vector<uint64_t> out;
        for (const PathKill& kill : world->pathKills) {
            out.push_back(kill.victim);
        }
        return out;
    }
};

TEST(PathKills, OnlyLargeMoversSetOffLargeCandidates) {
    MineField small(1.9f);
    small.place("Mine", 498.0f, 100.0f);
    small.load();
    small.drive(small.tank, 400, 100, 500, 100);
    EXPECT_TRUE(small.world->pathKills.empty());

    MineField pebbles;
    pebbles.place("Pebble", 498.0f, 100.0f);
    pebbles.load();
    // The pebble is listed as a candidate all the same, so its size is judged when a move is
    // queued and not when the level loads.
    EXPECT_TRUE(pebbles.world->actors[2].pathKillCandidate);
    pebbles.drive(pebbles.tank, 400, 100, 500, 100);
    EXPECT_TRUE(pebbles.world->pathKills.empty());

    MineField still;
    still.place("Mine", 498.0f, 100.0f);
    still.load();
    still.world->actors[still.tank].hasBehaviour = false;
    still.drive(still.tank, 400, 100, 500, 100);
    EXPECT_TRUE(still.world->pathKills.empty()) << "a body that neither patrols, seeks nor tracks";
}

TEST(PathKills, VictimsAreQueuedOnceByDistanceThenIndex) {
    MineField f;
    const size_t tieA = f.place("Mine", 497.0f, 100.0f);
    const size_t tieB = f.place("Mine", 497.0f, 100.0f);
    // Placed last but queued first, although its centre is 3.5 from the end of the move and the
    // others' only 3. The order therefore doesn't follow the plain distance to the end; the two
    // equal mines keep their index order.
    const size_t nearer = f.place("Mine", 503.5f, 100.0f);
    f.load();
    ASSERT_EQ(f.world->pathKillCandidates.size(), 3u);
    f.drive(f.tank, 400, 100, 500, 100);
    EXPECT_EQ(f.victims(), (std::vector<uint64_t>{nearer, tieA, tieB}));
    // The player passing over the same mines in the same tick queues nothing new.
    f.drive(f.hero, 400, 100, 500, 100);
    EXPECT_EQ(f.world->pathKills.size(), 3u);
    // A victim already in the queue keeps its first killer, so the tank stays credited after the
    // player's pass.
    for (const PathKill& kill : f.world->pathKills) {
        EXPECT_EQ(kill.killer, f.tank);
    }
}

TEST(PathKills, ThePlayersFreshMineIsSafeFromThePlayerOnly) {
    MineField f;
    const size_t mine = f.place("Mine", 498.0f, 100.0f);
    f.load();
    GameWorld& w = *f.world;
    Projectile carried;
    carried.carrier = mine;
    carried.ownerActor = f.hero;
    carried.ageMs = 100.0f;
    w.projectiles.push_back(carried);
    f.drive(f.hero, 400, 100, 500, 100);
    EXPECT_TRUE(w.pathKills.empty());
    w.projectiles.back().ageMs = 500.0f;
    f.drive(f.hero, 400, 100, 500, 100);
    EXPECT_EQ(f.victims(), std::vector<uint64_t>{mine});

    // The queue must be emptied before the next drive. The mine is still in it, and the check
    // would otherwise pass on the old entry.
    w.pathKills.clear();
    w.projectiles.back().ageMs = 100.0f;
    f.drive(f.tank, 400, 100, 500, 100);
    EXPECT_EQ(f.victims(), std::vector<uint64_t>{mine});

    // Its hidden blink phase, without a kept box, hides it from everyone.
    w.pathKills.clear();
    w.projectiles.back().blinkReady = true;
    w.projectiles.back().hiddenTimerMs = 5.0f;
    w.projectiles.back().blinkHidden = true;
    f.drive(f.tank, 400, 100, 500, 100);
    EXPECT_TRUE(w.pathKills.empty());
}

TEST(PathKills, ProcessingDestroysLiveVictimsAndCountsThePlayersShot) {
    MineField f;
    const size_t mine = f.place("Mine", 498.0f, 100.0f);
    const size_t gone = f.place("Mine", 300.0f, 300.0f);
    f.load();
    GameWorld& w = *f.world;
    w.actors[f.tank].isEnemy = true;
    Projectile carried;
    carried.carrier = mine;
    carried.ownerActor = f.hero;
    carried.ageMs = 100.0f;
    w.projectiles.push_back(carried);
    // A victim may die between queueing and processing. It stands first in the queue to show that
    // it is skipped and the mine behind it is still handled.
    w.actors[gone].alive = false;
    w.pathKills = {PathKill{gone, f.tank}, PathKill{mine, f.tank}};
    const uint64_t onTarget = w.shotsWithHit;
    w.processQueuedKills();
    EXPECT_TRUE(w.pathKills.empty());
    EXPECT_FALSE(w.actors[mine].alive);
    EXPECT_FALSE(w.projectiles.back().live);
    // The counter rises by one, for the mine the player owned and the enemy tank ran into; the
    // dead victim adds nothing.
    EXPECT_EQ(w.shotsWithHit, onTarget + 1);
}

} // namespace
} // namespace kavel
