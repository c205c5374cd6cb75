// Actors far outside the map, up to infinity, tick with the enemy AI on. The sanitizer build stops
// on a float converted beyond an integer's range or an integer overflow, so ticking through shows
// that every cell, distance and count taken from such positions is well defined; where the
// placement is finite, the AI's routes and the bodies' motion stay finite too.

#include "world/tick/far_positions.h"

#include <gtest/gtest.h>

#include <limits>

namespace kavel {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct FarCase {
    float x;
    float y;
};

const FarCase kCases[] = {{1e9f, 1e9f},   {-1e9f, -1e9f},  {1e9f, -1e9f},        {1e28f, 1e28f},
                          {-1e28f, 1e28f}, {-1e28f, -1e28f}, {kInfinity, kInfinity}, {-kInfinity, -kInfinity},
                          {kInfinity, -kInfinity}, {-kInfinity, 0.0f}};

TEST(FarPositions, ActorsFarOutsideTheMapTickWithTheAIOn) {
    ResourceStore store;
    ASSERT_TRUE(store.open((replay::sampleWorld() / "tree").string())) << replay::sampleWorld();
    for (const char* path : {"UNDERGROUND/T1U1.3DG", "HITEK/T1H1.3DG"}) {
        std::string error;
        for (size_t c = 0; c < std::size(kCases); ++c) {
            const FarCase& far = kCases[c];
            for (const bool withPlayer : {false, true}) {
                SCOPED_TRACE(std::string(path) + " at " + std::to_string(far.x) + ", " + std::to_string(far.y) +
                             (withPlayer ? " with the player" : ""));
                replay::LoadedLevel run;
                ASSERT_TRUE(replay::loadLevel(store, path, run, error)) << error;
                ASSERT_TRUE(far_positions::placeFar(run, 1 + c % 3, far.x, far.y, withPlayer, error)) << error;
                GameWorld& world = *run.world;
                far_positions::tickWithInput(world, 90);
                if (std::isfinite(far.x) && std::isfinite(far.y)) {
                    EXPECT_EQ(far_positions::firstNonFiniteAI(world.actors), world.actors.size());
                }
            }
        }
    }
}

} // namespace
} // namespace kavel
