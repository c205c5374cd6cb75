// The contact search of a moving body: candidates over the cell grid, the segment query, the graph
// bodies ahead of a move and the two small tests of a moving circle.

#include "world/motion/body_contacts.h"

#include "infra_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

struct Bodies : InfraWorld {
    // Four bodies of size 4: two near (100, 100), one far away, one built after the refresh.
    void build() {
        ContentSetBuilder set;
        set.addClass("THING", "Crate");
        for (const ContentPosition at : {ContentPosition{100, 100}, ContentPosition{110, 101},
                                         ContentPosition{400, 400}, ContentPosition{100, 100}}) {
            set.addObject("Crate", at.x, at.y);
        }
        load(set, 10, 20);
        for (ActorState& actor : world.actors) {
            actor.bodySize = 4.0f;
            actor.visible = true;
        }
        world.rebuildActorCellGrid();
    }
};

TEST(BodyCandidates, WithoutAGridEveryActorIsACandidate) {
    Bodies b;
    ASSERT_NO_FATAL_FAILURE(b.build());
    b.world.cells.cellHeads.clear();
    EXPECT_EQ(b.world.collectBodyCandidates({100, 100}, {101, 100}, 1.0f, false),
              (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST(BodyCandidates, NearbyPresentActorsAndActorsBuiltAfterTheRefresh) {
    Bodies b;
    ASSERT_NO_FATAL_FAILURE(b.build());
    GameWorld& w = b.world;
    w.actors.pop_back();
    w.refreshPresentActors();
    ASSERT_EQ(w.presenceCount, 3u);
    w.actors.emplace_back();
    w.actors.back().bodySize = 4.0f;
    EXPECT_EQ(w.collectBodyCandidates({90, 100}, {105, 100}, 2.0f, false), (std::vector<uint64_t>{0, 1, 3}));
    // Not present at the refresh: no longer a candidate.
    w.presence[1] = 0;
    EXPECT_EQ(w.collectBodyCandidates({90, 100}, {105, 100}, 2.0f, false), (std::vector<uint64_t>{0, 3}));
}

TEST(BodyCandidates, TheSegmentQuerySkipsTheAskerAndThePlayerWhenAsked) {
    Bodies b;
    ASSERT_NO_FATAL_FAILURE(b.build());
    GameWorld& w = b.world;
    w.refreshPresentActors();
    w.player = 1;
    w.actors[3].alive = false;
    EXPECT_TRUE(w.bodyBlocksSegment(0, {60, 104}, {150, 104}, 2.0f, false, false));
    EXPECT_FALSE(w.bodyBlocksSegment(0, {60, 104}, {150, 104}, 2.0f, true, false));
    EXPECT_TRUE(w.bodyBlocksSegment(1, {60, 100}, {150, 100}, 2.0f, true, true));
    EXPECT_FALSE(w.bodyBlocksSegment(0, {60, 200}, {150, 200}, 2.0f, false, true));
}

TEST(MoveGeometry, ACircleCrossingAWholeLine) {
    Vec2 contact;
    // Vertical line at x = 10: the centre touches one radius short of it, anywhere along it.
    ASSERT_TRUE(segmentCrossesAxisLine({0, 0}, {20, 10}, 2.0f, {10, 100}, {10, 200}, contact));
    EXPECT_FLOAT_EQ(contact.x, 10.0f);
    EXPECT_FLOAT_EQ(contact.y, 4.0f);
    ASSERT_TRUE(segmentCrossesAxisLine({0, 20}, {0, -20}, 2.0f, {5, 0}, {6, 9}, contact)) << "horizontal at y = 0";
    EXPECT_FLOAT_EQ(contact.y, 0.0f);
    EXPECT_FALSE(segmentCrossesAxisLine({0, 0}, {11, 0}, 2.0f, {10, -5}, {10, 5}, contact)) << "short of the margin";
}

TEST(MoveGeometry, ASweptCircleAgainstABoxKeepsTheSideNearestTheEnd) {
    const std::optional<Vec2> touch = sweptCircleBoxTouch({0, 0}, {20, 0}, 2.0f, {10, -5}, {30, 5});
    ASSERT_TRUE(touch);
    EXPECT_FLOAT_EQ(touch->x, 10.0f);
    EXPECT_FLOAT_EQ(touch->y, 0.0f);
    // At the corner both sides touch equally: the later side wins.
    const std::optional<Vec2> corner = sweptCircleBoxTouch({0, 0}, {9, 9}, 2.0f, {10, 10}, {20, 20});
    ASSERT_TRUE(corner);
    EXPECT_FLOAT_EQ(corner->x, 10.0f);
    EXPECT_FLOAT_EQ(corner->y, 10.0f);
    EXPECT_FALSE(sweptCircleBoxTouch({0, 0}, {1, 0}, 2.0f, {10, 10}, {20, 20}));
    EXPECT_TRUE(isFiniteVector({1, 2}));
    EXPECT_FALSE(isFiniteVector({std::numeric_limits<float>::infinity(), 0}));
}

TEST(MoveBlockers, GraphBodiesAheadOfTheMove) {
    NativeNavGraph graph;
    const uint64_t self = graph.insert(7, {96, 96, 104, 104});
    graph.insert(8, {120, 96, 128, 104}); // ahead
    graph.insert(9, {60, 96, 68, 104});   // behind
    graph.insert(10, {120, 196, 128, 204}); // aside
    EXPECT_EQ(collectMoveBlockers(graph, self, {130, 100, kNavNoObject}, 4.0f), std::vector<uint64_t>{8});
    EXPECT_TRUE(collectMoveBlockers(graph, 99, {130, 100, kNavNoObject}, 4.0f).empty());
}

} // namespace
} // namespace kavel
