// The enemy AI inside the real tick on the sample world: the tank patrols, engages, backs off and
// fires; the spider engages along a main direction without walking; the scout
// wanders under the behaviour drive. The player is placed by script each tick, as a replay does.

#include "ai_sample_level.h"
#include "ai/enemy_route.h"
#include "world/math/iso_geometry.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;

struct Milestone : AISampleLevel {
    WorldInput input;

    bool start(const std::string& path) {
        if (!load(path)) {
            return false;
        }
        world->setEnemyAIEnabled(true);
        world->godMode = true; // the player must outlive the shots the tests wait for
        return true;
    }

    void placePlayer(ContentPosition at) {
        input = WorldInput{};
        input.placeDirect = true;
        input.placeX = at.x;
        input.placeY = at.y;
        input.commands = kCommandNoTurn;
    }

    void tick() { world->tick(kStep, input); }

    ContentPosition position(uint64_t actor) const { return content.objects[actor].position; }

    float navDistance(ContentPosition a, ContentPosition b) const { return std::sqrt(isoDistanceSquared(a, b)); }

    // Open ground about `distance` navigation units from the actor, in a clear line from it.
    std::optional<ContentPosition> spotFrom(uint64_t self, float distance) const {
        const bool clearLine = true;
        const ContentPosition from = position(self);
        for (int32_t d = 0; d < 24; ++d) {
            const NativeNavPoint start = navSpacePoint(from.x, from.y);
            const double angle = d * 15.0 * 3.14159265358979323846 / 180.0;
            const double u = start.u + std::sin(angle) * distance;
            const double v = start.v + std::cos(angle) * distance;
            const ContentPosition at{static_cast<float>((u - v) * 0.8944271802902222),
                                     static_cast<float>((u + v) * 0.4472135901451111)};
            if (!level.isGroundAt(at.x, at.y)) {
                continue;
            }
            bool openAround = true;
            for (const float dx : {-40.0f, 40.0f}) {
                for (const float dy : {-20.0f, 20.0f}) {
                    openAround = openAround && level.isGroundAt(at.x + dx, at.y + dy);
                }
            }
            const bool graphBlocked =
                enemyObstacleQuery(*world, self, world->player, navSpacePoint(from.x, from.y),
                                   navSpacePoint(at.x, at.y), {28.0f, 28.0f}, false)
                    .has_value();
            if (openAround && level.isSegmentClear(from.x, from.y, at.x, at.y, 16.0f) && clearLine && !graphBlocked) {
                return at;
            }
        }
        return std::nullopt;
    }
};

TEST(AIMilestone, TheTankPatrolsEngagesBacksOffAndFires) {
    Milestone m;
    ASSERT_TRUE(m.start("UNDERGROUND/T1U1.3DG")) << m.error;
    const uint64_t tank = m.find("Tank");
    ASSERT_LT(tank, m.world->actors.size());

    // Before it has the player in a clear line it drives its patrol loop.
    m.placePlayer(m.position(m.world->player));
    bool patrolling = false;
    for (int i = 0; i < 600 && !patrolling; ++i) {
        m.tick();
        const NativeEnemyRouteState& wander = m.world->actors[tank].enemyAI->wander;
        patrolling = wander.engaged && wander.points.size() >= 2 && m.world->actors[tank].driveCommand == 200;
    }
    EXPECT_TRUE(patrolling);

    // In the open, within "Min-distance": it turns to the player and fires.
    const std::optional<ContentPosition> open = m.spotFrom(tank, 250.0f);
    ASSERT_TRUE(open);
    m.placePlayer(*open);
    bool attacked = false;
    bool fired = false;
    for (int i = 0; i < 1200 && !fired; ++i) {
        m.tick();
        attacked = attacked || (m.world->actors[tank].enemyAI->pursuit.arrival & 4) != 0;
        for (const Projectile& shot : m.world->projectiles) {
            fired = fired || shot.ownerActor == std::optional<uint64_t>(tank);
        }
    }
    EXPECT_TRUE(attacked);
    EXPECT_TRUE(fired);

    // Within half of it: arrival code 7, and it reverses.
    const std::optional<ContentPosition> close = m.spotFrom(tank, 110.0f);
    ASSERT_TRUE(close);
    m.placePlayer(*close);
    bool backedOff = false;
    for (int i = 0; i < 600 && !backedOff; ++i) {
        m.tick();
        const ActorState& actor = m.world->actors[tank];
        backedOff = actor.enemyAI->pursuit.arrival == 7 && actor.driveCommand == 208;
    }
    EXPECT_TRUE(backedOff);
}

TEST(AIMilestone, TheSpiderEngagesAlongAMainDirectionWithoutWalking) {
    Milestone m;
    ASSERT_TRUE(m.start("HITEK/T1H1.3DG")) << m.error;
    const uint64_t spider = m.find("Spider");
    ASSERT_LT(spider, m.world->actors.size());
    // Let it settle its steering, then find a spot straight along a main direction from it.
    m.placePlayer(m.position(m.world->player));
    m.tick();
    const ContentPosition from = m.position(spider);
    std::optional<ContentPosition> spot;
    for (int32_t d : {6, 0, 12, 18}) {
        const NativeNavPoint start = navSpacePoint(from.x, from.y);
        const double angle = d * 15.0 * 3.14159265358979323846 / 180.0;
        const ContentPosition at{static_cast<float>((start.u + std::sin(angle) * 200.0 - start.v - std::cos(angle) * 200.0) *
                                                    0.8944271802902222),
                                 static_cast<float>((start.u + std::sin(angle) * 200.0 + start.v + std::cos(angle) * 200.0) *
                                                    0.4472135901451111)};
        if (m.level.isGroundAt(at.x, at.y) && m.level.isSegmentClear(from.x, from.y, at.x, at.y, 16.0f)) {
            spot = at;
            break;
        }
    }
    ASSERT_TRUE(spot);
    m.placePlayer(*spot);
    bool engaged = false;
    bool walkedWhileEngaged = false;
    bool fired = false;
    for (int i = 0; i < 1200 && !fired; ++i) {
        m.tick();
        const ActorState& actor = m.world->actors[spider];
        const bool seeking = actor.spiderAI && actor.spiderAI->seek.current.engaged;
        engaged = engaged || seeking;
        walkedWhileEngaged = walkedWhileEngaged || (seeking && actor.driveCommand == 200);
        for (const Projectile& shot : m.world->projectiles) {
            fired = fired || shot.ownerActor == std::optional<uint64_t>(spider);
        }
    }
    EXPECT_TRUE(engaged);
    EXPECT_FALSE(walkedWhileEngaged);
    EXPECT_TRUE(fired);
    EXPECT_EQ(m.world->actors[spider].spiderAI->steering.bodyDirection % 6, 0);
}

TEST(AIMilestone, TheScoutWandersUnderTheBehaviourDrive) {
    Milestone m;
    ASSERT_TRUE(m.start("UNDERGROUND/T1U1.3DG")) << m.error;
    const uint64_t scout = m.find("Scout");
    ASSERT_LT(scout, m.world->actors.size());
    EXPECT_FALSE(m.world->actors[scout].enemySettings.enabled);
    // The player stays far out of its sensor range.
    m.placePlayer(m.position(m.world->player));
    const ContentPosition from = m.position(scout);
    ASSERT_GT(m.navDistance(from, m.position(m.world->player)), 600.0f);
    bool wandered = false;
    for (int i = 0; i < 600; ++i) {
        m.tick();
        wandered = wandered || m.world->actors[scout].wanderTarget.has_value();
    }
    EXPECT_TRUE(wandered);
    EXPECT_FALSE(m.world->actors[scout].avoidOthers);
    EXPECT_GT(m.navDistance(from, m.position(scout)), 10.0f);
}

} // namespace
} // namespace kavel
