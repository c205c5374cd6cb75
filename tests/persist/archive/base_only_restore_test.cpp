// A vehicle standing as its base comes back from a save as the game had it. Content alone cannot
// tell a tank placed with "Only-base", which hunts like any tank, from a two-piece tank whose top
// was destroyed, whose split wrote "Only-base" into its own statements: the save keeps the flag.

#include "archive_fixture.h"

#include "world/interactions/world_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

namespace kavel::archive_test {
namespace {

constexpr size_t kGun = 1;        // a turret placed as a base
constexpr size_t kGuardTank = 2;  // a tank with "Only-base" in its class: it hunts
constexpr size_t kTwinTurret = 3; // two-piece, its top destroyed before the save
constexpr size_t kTwinTank = 4;   // two-piece, its top destroyed before the save

struct BaseLevel : WorldFixture {
    BaseLevel() {
        for (ContentClassSpec& cls : set.commonClassFiles["THING"].classes) {
            if (cls.name == "Hero") {
                cls.statements.push_back(textAssign("behaviour", {"player"}));
            }
        }
        const auto vehicle = [this](const std::string& name, const std::string& word, const std::string& only,
                                    const std::string& twoPieces) {
            set.addClass("THING", name).statements = {
                textAssign("Sub-type", {word}), textAssign("Only-base", {only}),
                textAssign("Two-pieces", {twoPieces}), textAssign("Bounding-box-size", {"16"}),
                textBlock("type", {"seeker"}, {textAssign("Target", {"Hero"}), textAssign("Sensor-Range", {"200"})}),
                textBlock("type", {"guardian"}, {textAssign("Range", {"80"})}),
                textBlock("Energy", {}, {textAssign("Initial", {"30"})})};
        };
        vehicle("Gun", "turret", "yes", "no");
        vehicle("Guard-Tank", "tank", "yes", "no");
        vehicle("Twin-Turret", "turret", "no", "yes");
        vehicle("Twin-Tank", "tank", "no", "yes");
        addPlayer(600.0f, 600.0f);
        float x = 100.0f;
        for (const char* name : {"Gun", "Guard-Tank", "Twin-Turret", "Twin-Tank"}) {
            set.addObject(name, x, 100.0f, "Patrol Seeker Guardian");
            x += 100.0f;
        }
        loadOrFail();
        world->setEnemyAIEnabled(false);
    }
    GameWorld& w() { return *world; }
};

auto standing(const GameWorld& w, size_t i) {
    const ActorState& a = w.actors[i];
    return std::tuple(a.baseOnly, a.isEnemy, a.behaviour, a.enemyAI != nullptr, a.enemySettings, a.energy);
}

TEST(BaseOnlyRestore, EachBaseComesBackAsTheGameHadIt) {
    BaseLevel live;
    GameWorld& w = live.w();
    ASSERT_TRUE(w.actors[kGun].baseOnly);
    ASSERT_FALSE(w.actors[kGuardTank].baseOnly);
    ASSERT_TRUE(w.actors[kGuardTank].isEnemy);
    ASSERT_TRUE(w.actors[kGuardTank].enemyAI);
    for (const size_t twin : {kTwinTurret, kTwinTank}) {
        ASSERT_TRUE(w.actors[twin].isEnemy);
        w.destroyActor(twin, w.player);
        ASSERT_TRUE(w.actors[twin].alive);
        ASSERT_TRUE(w.actors[twin].baseOnly);
        // The split leaves the guard flag; only the movement and the pursuit go.
        ASSERT_TRUE(w.actors[twin].behaviour.guardian);
    }
    const WorldCheckpoint capture = w.captureCheckpoint();
    WorldCheckpoint decoded;
    ASSERT_EQ(decodeError(encode(capture), kSaveFormatVersion, decoded), "");

    for (const WorldCheckpoint* c : std::array<const WorldCheckpoint*, 2>{&capture, &decoded}) {
        SCOPED_TRACE(c == &capture ? "the capture itself" : "the decoded save");
        BaseLevel fresh;
        std::string error;
        ASSERT_TRUE(fresh.w().restoreCheckpoint(*c, error)) << error;
        for (const size_t i : {kGun, kGuardTank, kTwinTurret, kTwinTank}) {
            EXPECT_EQ(standing(fresh.w(), i), standing(w, i)) << "actor " << i;
        }
        EXPECT_EQ(fresh.w().countLiveEnemies(), w.countLiveEnemies());
        EXPECT_EQ(fresh.w().lastEnemyBonusPaid, w.lastEnemyBonusPaid);
        // The tank still counts: destroying it leaves the level without enemies.
        fresh.w().destroyActor(kGuardTank, fresh.w().player);
        EXPECT_EQ(fresh.w().countLiveEnemies(), 0u);
        EXPECT_TRUE(fresh.w().lastEnemyBonusPaid);
    }

    // A save of version 40 keeps no base flag: every turret or tank whose content says "Only-base"
    // stands as a base, as that version's restores gave it, and keeps its guard flag.
    WorldCheckpoint older;
    ASSERT_EQ(decodeError(writeAt(40, capture, transferWorldCheckpoint), 40, older), "");
    EXPECT_FALSE(older.baseOnlyRecorded);
    BaseLevel fresh;
    std::string error;
    ASSERT_TRUE(fresh.w().restoreCheckpoint(older, error)) << error;
    for (const size_t i : {kGun, kGuardTank, kTwinTurret, kTwinTank}) {
        const ActorState& a = fresh.w().actors[i];
        EXPECT_TRUE(a.baseOnly) << "actor " << i;
        EXPECT_FALSE(a.isEnemy) << "actor " << i;
        EXPECT_EQ(a.behaviour.mode, kMovementFixed) << "actor " << i;
        EXPECT_TRUE(a.behaviour.guardian) << "actor " << i;
        EXPECT_FALSE(a.enemyAI) << "actor " << i;
    }
}

} // namespace
} // namespace kavel::archive_test
