// Positions and body sizes that content writes as far as a float reaches enter the world within
// the range table's bounds, and no move takes a body beyond them.

#include "world_fixture.h"

#include "world/records/state_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kavel {
namespace {

using state_ranges::kBodySize;
using state_ranges::kPosition;

TEST(PositionRange, ContentEntersWithinTheRange) {
    WorldFixture f;
    f.set.addClass("FX", "Puff").statements = {textAssign("behaviour", {"fixed"}), textBlock("type", {"fx"}, {})};
    f.set.addClass("THING", "Chimney").statements = {
        textBlock("create", {}, {textAssign("Name", {"Puff"}), textAssign("Offset", {"3e38", "-3.4e38"})})};
    f.set.addClass("THING", "Door").statements = {textAssign("Bounding-box-size", {"3e9"}),
                                                  textBlock("type", {"gate"}, {textAssign("Delay", {"100"})})};
    f.addPlayer();
    f.set.addObject("Chimney", 3e38f, 3e38f);
    f.set.addObject("Door", -3e38f, 5.0f);
    f.set.addObject("Chimney", 5.0f, 3.4e38f);
    f.set.addPath(7, {{3.4e38f, -3.4e38f}, {10.0f, 10.0f}});
    f.loadOrFail();
    GameWorld& w = *f.world;

    const std::vector<ContentPosition> placed = {{kPosition, kPosition}, {-kPosition, 5.0f}, {5.0f, kPosition}};
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(f.content.objects.at(i + 1).position.x, placed[i].x) << i;
        EXPECT_EQ(f.content.objects.at(i + 1).position.y, placed[i].y) << i;
    }
    // A CREATE spot off the level spawns nothing, however far off it is.
    EXPECT_EQ(f.content.objects.size(), 4u);
    EXPECT_EQ(f.content.paths.at(0).points.at(0).x, kPosition);
    EXPECT_EQ(f.content.paths.at(0).points.at(0).y, -kPosition);
    EXPECT_EQ(f.content.paths.at(0).points.at(1).x, 10.0f);

    // The gate's square is built from a size that fits an int.
    const ActorState& door = w.actors.at(2);
    EXPECT_EQ(door.bodySize, kBodySize);
    ASSERT_TRUE(door.navBox.has_value());
    for (const float v : *door.navBox) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(PositionRange, NoMoveTakesABodyBeyondTheRange) {
    WorldFixture f;
    f.set.addClass("THING", "Crate");
    f.addPlayer();
    f.set.addObject("Crate", 300.0f, 300.0f);
    f.loadOrFail();
    GameWorld& w = *f.world;
    const float far = std::numeric_limits<float>::max();
    for (const ContentPosition step : {ContentPosition{far, far}, ContentPosition{-far, 0.0f}, ContentPosition{0.0f, -far}}) {
        for (int i = 0; i < 3; ++i) {
            w.moveBody(1, step.x, step.y, false, nullptr);
            const ContentPosition at = f.content.objects[1].position;
            EXPECT_TRUE(std::fabs(at.x) <= kPosition && std::fabs(at.y) <= kPosition) << at.x << ", " << at.y;
        }
    }
}

} // namespace
} // namespace kavel
