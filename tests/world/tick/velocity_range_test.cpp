// The level's velocity bound is held where velocities are written: a body's own drift, an AI
// vehicle's motion step, pushes and contact responses, on the player and on bodies at rest.

#include "ai/ai_motion.h"
#include "world/interactions/world_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;

TextNode prop(std::string name, std::string value) {
    return textAssign(std::move(name), {std::move(value)});
}

// The player and a barrel at rest on open floor; the barrel keeps twice its speed at every step.
struct RangeFixture : WorldFixture {
    static constexpr uint64_t kBarrel = 1;

    RangeFixture() {
        level.layers.assign(6, std::vector<uint32_t>(static_cast<size_t>(level.width * level.height), 0));
        level.layers[0].assign(static_cast<size_t>(level.width * level.height), 1);
        set.addClass("THING", "Barrel").statements = {prop("Bounding-box-size", "10"), prop("Use-inertia", "1"),
                                                      prop("Grip", "2")};
        addPlayer(300, 300);
        set.addObject("Barrel", 700, 500);
        loadOrFail();
        world->setEnemyAIEnabled(false);
    }
    GameWorld& w() { return *world; }
    ActorState& barrel() { return world->actors[kBarrel]; }
    float bound() const { return world->velocityBound; }
};

void expectWithin(const ActorState& actor, float bound) {
    for (const float v : {actor.velocityX, actor.velocityY, actor.thrust}) {
        EXPECT_TRUE(v >= -bound && v <= bound) << v << " beyond " << bound;
    }
}

void expectWithin(const VehicleMotion& motion, float bound) {
    for (const float v : {motion.velocityX, motion.velocityY, motion.thrust}) {
        EXPECT_TRUE(v >= -bound && v <= bound) << v << " beyond " << bound;
    }
}

// A drift whose grip outweighs its friction doubles at every step: it reaches the bound and stays
// there. The steps are short, so the body stays far from the walls meanwhile.
TEST(VelocityRange, AGrowingDriftStopsAtTheBound) {
    RangeFixture f;
    ASSERT_GT(f.bound(), 0.0f);
    ASSERT_TRUE(f.barrel().movable);
    f.barrel().visible = true;
    f.barrel().velocityX = 4.0f;
    f.barrel().hasVelocity = true;
    float fastest = 0.0f;
    for (int i = 0; i < 40; ++i) {
        f.w().advancePassiveBody(RangeFixture::kBarrel, 1e-5f);
        expectWithin(f.barrel(), f.bound());
        fastest = std::max({fastest, std::fabs(f.barrel().velocityX), std::fabs(f.barrel().velocityY)});
    }
    EXPECT_EQ(fastest, f.bound());
}

// Each write of a velocity from outside the body's own step, on the barrel at rest and on the
// player: beyond the bound it is held at the bound, not-a-number becomes 0.
TEST(VelocityRange, WritesOnAnyBodyHoldTheBound) {
    const float huge = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        std::function<void(GameWorld&, uint64_t)> write;
        float expectedX; // as a share of the bound
    };
    const Case cases[] = {
        {"pushes adding up",
         [](GameWorld& w, uint64_t a) {
             w.actors[a].weight = 1e-30f;
             for (int i = 0; i < 400; ++i) {
                 w.pushActor(a, 6);
             }
         },
         1.0f},
        {"contact response",
         [huge](GameWorld& w, uint64_t a) {
             w.setActorVelocity(a, {huge, -huge});
         },
         1.0f},
        {"not a number",
         [](GameWorld& w, uint64_t a) {
             w.setActorVelocity(a, {NAN, NAN});
         },
         0.0f},
    };
    for (const Case& c : cases) {
        for (const bool onPlayer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onPlayer ? " on the player" : " on a body at rest"));
            RangeFixture f;
            const uint64_t a = onPlayer ? f.w().player : RangeFixture::kBarrel;
            f.barrel().movable = true;
            f.w().actors[a].movable = true;
            c.write(f.w(), a);
            const float vx = onPlayer ? f.w().playerMotion.velocityX : f.w().actors[a].velocityX;
            EXPECT_EQ(vx, c.expectedX * f.bound());
            expectWithin(f.w().actors[a], f.bound());
            expectWithin(f.w().playerMotion, f.bound());
        }
    }
}

// An AI vehicle's motion step stores what it computed held within the bound, its thrust included.
TEST(VelocityRange, TheAIMotionStepHoldsTheBound) {
    RangeFixture f;
    ActorState& barrel = f.barrel();
    barrel.velocityX = f.bound() * 4.0f;
    barrel.velocityY = -f.bound() * 4.0f;
    barrel.thrust = f.bound() * 2.0f;
    barrel.motion.thrustMax = f.bound() * 4.0f;
    barrel.motion.useInertia = true;
    moveAIVehicle(f.w(), RangeFixture::kBarrel, ActorMotionCommand{}, kStep, nullptr,
                  f.content.objects[RangeFixture::kBarrel].position, true);
    EXPECT_EQ(f.barrel().velocityX, f.bound());
    EXPECT_EQ(f.barrel().velocityY, -f.bound());
    EXPECT_EQ(f.barrel().thrust, f.bound());
}

} // namespace
} // namespace kavel
