/*
 * Runs NavigationSearch on small levels made in memory and checks its results, its stepwise
 * progress and its snapshots. A search is created with start, goal, radius and node limit, then
 * advanced in budgets of node expansions until its state leaves Running; runToEnd does that loop
 * and expectWalkable tests the path against the level. The level and the blocker are passed again
 * on every advance. Snapshots carry the progress of a search, so tests compare them to show that
 * copies, zero budgets and refused restores change nothing.
 */
#include "ai/navigation/navigation_search.h"

#include "content/level.h"
#include "content/terrain_metadata.h"
#include "writers/level_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr float kRadius = 4.0f;

// Ground everywhere, walls on the grid points the predicate picks.
Level buildLevel(int32_t width, int32_t height, const std::function<bool(int32_t, int32_t)>& wall) {
    // Pieces go on alternating columns, even ones in even rows and odd ones in odd rows, so the
    // predicate is asked about these points only.
    LevelDescription d = makeLevelDescription(width, height);
    for (int32_t r = 0; r + 2 < height; ++r) {
        for (int32_t c = r % 2; c + 1 < width; c += 2) {
            placeTerrain(d, c, r, wall(c, r) ? "LEFTWALL" : "GROUND");
        }
    }
    Level level;
    level.width = d.width;
    level.height = d.height;
    EXPECT_TRUE(loadLevelMap(writeLevelMap(d), level));
    EXPECT_TRUE(loadTerrainMetadata(writePlacements(d), writeTerrainText(d), level));
    return level;
}

// A 12 x 12 level with a wall block from the top edge down to y = 288, x 320..512.
Level walledLevel() {
    // With the alternating placement this picks column 6 in even rows and column 5 in odd ones,
    // rows 0 to 6.
    return buildLevel(12, 12, [](int32_t c, int32_t r) { return (c == 5 || c == 6) && r <= 6; });
}

Level openLevel(int32_t size) {
    return buildLevel(size, size, [](int32_t, int32_t) { return false; });
}

const NavigationSearchBlocker kNoBlocker;

NavigationSearchResult runToEnd(NavigationSearch& search, const Level& level,
                                const NavigationSearchBlocker& blocker = kNoBlocker, uint64_t budget = 16) {
    // Starting from the stored result returns a finished search as it is. The round limit keeps a
    // search that never ends from hanging the test; it then comes back as Running and fails the
    // caller's state check.
    NavigationSearchResult result = search.result();
    for (int i = 0; i < 100000 && result.state == NavigationSearchState::Running; ++i) {
        result = search.advance(level, blocker, budget);
    }
    return result;
}

void expectWalkable(const Level& level, ContentPosition start, const NavigationSearchResult& result) {
    ASSERT_EQ(result.state, NavigationSearchState::Found);
    // The path leaves out the start, so the first leg runs from start to the first point and each
    // later one from the point before.
    ContentPosition from = start;
    for (const ContentPosition& to : result.path) {
        EXPECT_TRUE(level.isSegmentClear(from.x, from.y, to.x, to.y, kRadius))
            << from.x << "," << from.y << " -> " << to.x << "," << to.y;
        from = to;
    }
}

TEST(NavigationSearch, VisibleGoalIsFoundWithoutExpanding) {
    const Level level = walledLevel();
    // Both points lie below the wall's end at 288, so the straight line is clear and the path is
    // just the goal.
    NavigationSearch search(level, {100, 320}, {600, 330}, kRadius, 2048);
    EXPECT_EQ(search.result().state, NavigationSearchState::Running);
    const NavigationSearchResult result = search.advance(level, kNoBlocker, 16);
    EXPECT_EQ(result.state, NavigationSearchState::Found);
    ASSERT_EQ(result.path.size(), 1u);
    EXPECT_EQ(result.path[0].x, 600.0f);
    EXPECT_EQ(result.expanded, 0u);
    EXPECT_TRUE(search.snapshot().nodes.empty());
}

TEST(NavigationSearch, FindsAWayAroundAWall) {
    const Level level = walledLevel();
    const ContentPosition start{200, 100};
    const ContentPosition goal{620, 100};
    ASSERT_FALSE(level.isSegmentClear(start.x, start.y, goal.x, goal.y, kRadius));
    NavigationSearch search(level, start, goal, kRadius, 2048);
    const NavigationSearchResult result = runToEnd(search, level);
    expectWalkable(level, start, result);
    EXPECT_EQ(result.path.back().x, goal.x);
    EXPECT_EQ(result.path.back().y, goal.y);
    // The way leads below the wall's end.
    const float lowest = std::max_element(result.path.begin(), result.path.end(), [](auto a, auto b) {
                             return a.y < b.y;
                         })->y;
    // y grows downwards, so the way must pass a y greater than 288 to get under the wall.
    EXPECT_GT(lowest, 288.0f);
    EXPECT_GT(result.expanded, 10u);
    EXPECT_EQ(search.snapshot().result, result);
}

TEST(NavigationSearch, UnreachableGoalEndsInNoPathOrAtTheNodeLimit) {
    // The goal lies inside a wall block: every segment into it crosses the block's edges.
    const Level small = walledLevel();
    NavigationSearch dry(small, {100, 100}, {416, 150}, kRadius, 2048);
    const NavigationSearchResult noPath = runToEnd(dry, small);
    EXPECT_EQ(noPath.state, NavigationSearchState::NoPath);
    // 576 is the whole grid of 24 by 24, two nodes per level cell each way; the open list runs out
    // before all of them are expanded.
    EXPECT_LT(noPath.expanded, 576u);
    EXPECT_TRUE(noPath.path.empty());

    // This grid has 80 by 80 = 6400 nodes, so the limit of 2048 is met first; at 64 a call, that
    // is 32 calls.
    const Level large = buildLevel(40, 40, [](int32_t c, int32_t r) { return c >= 18 && c <= 22 && r >= 6 && r <= 20; });
    NavigationSearch limited(large, {300, 300}, {1280, 420}, kRadius, 2048);
    const NavigationSearchResult limit = runToEnd(limited, large, kNoBlocker, 64);
    EXPECT_EQ(limit.state, NavigationSearchState::NodeLimit);
    EXPECT_EQ(limit.expanded, 2048u);

    // A node limit of 0 stops at the first advance once the goal is not in sight.
    NavigationSearch none(small, {200, 100}, {620, 100}, kRadius, 0);
    EXPECT_EQ(none.advance(small, kNoBlocker, 16).state, NavigationSearchState::NodeLimit);
}

TEST(NavigationSearch, EqualCostsPopTheLowerNodeFirst) {
    const Level level = openLevel(12);
    // Start on the corner of four cells, goal on the same line: the cells above and below that line
    // are mirror images with equal f. Only the straight segment is blocked.
    const ContentPosition start{192, 96};
    const ContentPosition goal{600, 96};
    // Returns true for the one segment to be blocked. Without it the goal would be in sight and
    // nothing would be expanded. Exact comparison works because both points reach the blocker
    // unchanged.
    const NavigationSearchBlocker direct = [&](ContentPosition from, ContentPosition to, float) {
        return from.x == start.x && from.y == start.y && to.x == goal.x && to.y == goal.y;
    };
    NavigationSearch search(level, start, goal, kRadius, 2048);
    const NavigationSearchResult first = search.advance(level, direct, 1);
    ASSERT_EQ(first.state, NavigationSearchState::Running);
    ASSERT_EQ(first.expanded, 1u);
    const NavigationSearchSnapshot snapshot = search.snapshot();
    EXPECT_EQ(snapshot.nodes.size() >= 9, true);
    for (const NavigationSearchNodeRecord& node : snapshot.nodes) {
        // Ids count row by row: 5 * 24 + 7 = 127, while its mirror in row 6 is 151. Equal costs
        // must be settled by the lower id.
        EXPECT_EQ(node.closed, node.id == 5 * 24 + 7) << node.id; // row 5, column 7 before row 6
    }
    expectWalkable(level, start, runToEnd(search, level, direct));
}

TEST(NavigationSearch, ZeroBudgetChangesNothing) {
    const Level level = walledLevel();
    NavigationSearch search(level, {200, 100}, {620, 100}, kRadius, 2048);
    for (int round = 0; round < 2; ++round) {
        const NavigationSearchSnapshot before = search.snapshot();
        // The snapshot holds the seeded flag, the nodes and the heap, so equality shows that a
        // zero budget does not even seed.
        EXPECT_EQ(search.advance(level, kNoBlocker, 0), before.result);
        EXPECT_EQ(search.snapshot(), before);
        search.advance(level, kNoBlocker, 16); // then again from a seeded, running search
    }
}

TEST(NavigationSearch, StartInTheBottomRow) {
    const Level level = walledLevel();
    const ContentPosition start{128, 380}; // row 23 of 24
    NavigationSearch search(level, start, {600, 100}, kRadius, 2048);
    search.advance(level, kNoBlocker, 1);
    const NavigationSearchSnapshot seeded = search.snapshot();
    ASSERT_FALSE(seeded.nodes.empty());
    for (const NavigationSearchNodeRecord& node : seeded.nodes) {
        // Rows are 16 high, so y = 380 falls in row 380 / 16 = 23. A neighbour in row 24 would get
        // an id of 576 or more.
        EXPECT_LT(node.id, 24 * 24);
    }
    expectWalkable(level, start, runToEnd(search, level));
}

TEST(NavigationSearch, InvalidInputGivesAnInvalidSearch) {
    const Level level = walledLevel();
    Level tooWide;
    tooWide.width = 0x8000;
    Level empty;
    empty.width = 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        const Level* level;
        ContentPosition start, goal;
        float radius;
    };
    // The edges are exclusive: 12 cells of 64 by 32 end at 768 and 384, so these very values are
    // already outside.
    const Case cases[] = {
        {"start left of the level", &level, {-1, 10}, {100, 100}, kRadius},
        {"goal past the right edge", &level, {10, 10}, {768, 100}, kRadius},
        {"goal past the bottom", &level, {10, 10}, {100, 384}, kRadius},
        {"start not a number", &level, {nan, 10}, {100, 100}, kRadius},
        {"negative radius", &level, {10, 10}, {100, 100}, -1},
        {"infinite radius", &level, {10, 10}, {100, 100}, std::numeric_limits<float>::infinity()},
        {"level too wide", &tooWide, {10, 10}, {100, 100}, kRadius},
        {"level without width", &empty, {10, 10}, {100, 100}, kRadius},
    };
    for (const Case& c : cases) {
        NavigationSearch search(*c.level, c.start, c.goal, c.radius, 2048);
        EXPECT_EQ(search.result().state, NavigationSearchState::Invalid) << c.name;
        EXPECT_EQ(search.advance(level, kNoBlocker, 16).state, NavigationSearchState::Invalid) << c.name;
        // A rejected search equals a default one, so nothing of the bad input is kept.
        EXPECT_EQ(search.snapshot(), NavigationSearch().snapshot()) << c.name;
        EXPECT_EQ(search.snapshot().gridWidth, 0) << c.name;
    }
    // A checkpoint holding an invalid search restores it.
    NavigationSearch target(level, {200, 100}, {620, 100}, kRadius, 2048);
    // Restoring Invalid succeeds and replaces the running search; being invalid is a state to save
    // and not a broken snapshot.
    EXPECT_TRUE(target.restore(level, NavigationSearch().snapshot()));
    EXPECT_EQ(target.result().state, NavigationSearchState::Invalid);
}

TEST(NavigationSearch, CopiesAreIndependent) {
    const Level level = walledLevel();
    NavigationSearch source(level, {200, 100}, {620, 100}, kRadius, 2048);
    source.advance(level, kNoBlocker, 16);
    const NavigationSearchSnapshot before = source.snapshot();
    NavigationSearch copy = source;
    copy.advance(level, kNoBlocker, 32);
    EXPECT_EQ(source.snapshot(), before);
    NavigationSearch assigned;
    assigned = copy;
    const NavigationSearch& itself = assigned;
    // Self-assignment must keep the progress; a loss would show up in the results compared below.
    assigned = itself;
    runToEnd(assigned, level);
    EXPECT_NE(copy.snapshot(), assigned.snapshot());
    EXPECT_EQ(source.snapshot(), before);
    // source was advanced by 16 and assigned by 48 before their final runs, yet both end the same,
    // so the split into budgets does not affect the result.
    EXPECT_EQ(runToEnd(source, level), assigned.result());
    NavigationSearch moved = std::move(copy);
    EXPECT_EQ(moved.result().state, NavigationSearchState::Running);
}

// A search mid-way: seeded, running, with closed nodes and a non-trivial heap.
NavigationSearchSnapshot midway(const Level& level) {
    // 40 expansions are enough to have closed nodes and a filled heap and too few to reach the
    // goal, which the resume test asserts before using the snapshot.
    NavigationSearch search(level, {200, 100}, {620, 100}, kRadius, 2048);
    search.advance(level, kNoBlocker, 40);
    return search.snapshot();
}

TEST(NavigationSearch, RestoreResumesAndIgnoresNodeOrder) {
    const Level level = walledLevel();
    const NavigationSearchSnapshot snapshot = midway(level);
    ASSERT_EQ(snapshot.result.state, NavigationSearchState::Running);
    ASSERT_GT(snapshot.open.size(), 3u);
    ASSERT_GT(snapshot.result.expanded, 10u);

    NavigationSearch original;
    ASSERT_TRUE(original.restore(level, snapshot));
    EXPECT_EQ(original.snapshot(), snapshot);
    // The same state with its nodes handed over in another order (and so another map layout).
    NavigationSearchSnapshot shuffled = snapshot;
    std::shuffle(shuffled.nodes.begin(), shuffled.nodes.end(), std::mt19937(5));
    NavigationSearch reordered;
    ASSERT_TRUE(reordered.restore(level, shuffled));
    // Nodes went in shuffled and come out equal to the ordered snapshot, so the order of the input
    // leaves no trace.
    EXPECT_EQ(reordered.snapshot(), snapshot);
    // 200 rounds of 7 allow 1400 expansions, more than the 576 nodes of the grid, so the search
    // ends inside the loop. Comparing after each round shows the step at which two runs part.
    for (int step = 0; step < 200; ++step) {
        const NavigationSearchResult a = original.advance(level, kNoBlocker, 7);
        const NavigationSearchResult b = reordered.advance(level, kNoBlocker, 7);
        ASSERT_EQ(a, b) << step;
        ASSERT_EQ(original.snapshot(), reordered.snapshot()) << step;
        if (a.state != NavigationSearchState::Running) {
            break;
        }
    }
    expectWalkable(level, {200, 100}, original.result());

    // A finished search with its path restores too.
    const NavigationSearchSnapshot found = original.snapshot();
    NavigationSearch again;
    ASSERT_TRUE(again.restore(level, found));
    EXPECT_EQ(again.snapshot(), found);
}

TEST(NavigationSearch, RestoreRefusesBrokenSnapshots) {
    const Level level = walledLevel();
    const NavigationSearchSnapshot good = midway(level);
    NavigationSearch finished(level, {200, 100}, {620, 100}, kRadius, 2048);
    runToEnd(finished, level);
    const NavigationSearchSnapshot done = finished.snapshot();
    ASSERT_EQ(done.result.state, NavigationSearchState::Found);

    // Finds the first node with the wanted closed flag that has, or lacks, a parent; a parent of
    // -1 means none. The node count stands for not found, which the asserts below rule out before
    // the indices are used.
    auto closedIndex = [](const NavigationSearchSnapshot& s, bool closed, bool withParent) {
        for (size_t i = 0; i < s.nodes.size(); ++i) {
            if (s.nodes[i].closed == closed && (s.nodes[i].parent >= 0) == withParent) {
                return i;
            }
        }
        return s.nodes.size();
    };
    const size_t openChild = closedIndex(good, false, true);
    const size_t closedChild = closedIndex(good, true, true);
    ASSERT_LT(openChild, good.nodes.size());
    ASSERT_LT(closedChild, good.nodes.size());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int64_t cells = 24 * 24;

    struct Case {
        const char* name;
        const NavigationSearchSnapshot* base;
        // Gets a fresh copy of base, so node indices taken from good stay right for each case and
        // the order of cases has no effect.
        std::function<void(NavigationSearchSnapshot&)> breakIt;
    };
    const Case cases[] = {
        {"grid width", &good, [](auto& s) { s.gridWidth += 2; }},
        {"grid height", &good, [](auto& s) { s.gridHeight = 12; }},
        {"start outside", &good, [](auto& s) { s.start.x = 768; }},
        {"goal not a number", &good, [=](auto& s) { s.goal.y = nan; }},
        {"negative radius", &good, [](auto& s) { s.radius = -0.5f; }},
        {"expanded past the limit", &good, [](auto& s) { s.nodeLimit = s.result.expanded - 1; }},
        {"state past 4", &good, [](auto& s) { s.result.state = static_cast<NavigationSearchState>(5); }},
        {"negative state", &good, [](auto& s) { s.result.state = static_cast<NavigationSearchState>(-1); }},
        {"path longer than nodes + 1", &done, [](auto& s) { s.result.path.resize(s.nodes.size() + 2, {10, 10}); }},
        {"unseeded with nodes", &good, [](auto& s) { s.seeded = false; }},
        {"unseeded with a path", &good,
         [](auto& s) {
             // Everything else is put back to the unseeded form, so the path is what remains to be
             // refused.
             s.seeded = false;
             s.nodes.clear();
             s.open.clear();
             s.result.expanded = 0;
             s.result.path = {{10, 10}};
         }},
        {"running with a path", &good, [](auto& s) { s.result.path = {{10, 10}}; }},
        {"node id past the grid", &good, [=](auto& s) { s.nodes.back().id = cells; }},
        {"negative node id", &good, [](auto& s) { s.nodes.front().id = -1; }},
        {"node cost not a number", &good, [=](auto& s) { s.nodes[openChild].g = nan; }},
        {"negative node cost", &good, [=](auto& s) { s.nodes[openChild].g = -1; }},
        {"parent below -1", &good, [=](auto& s) { s.nodes[openChild].parent = -2; }},
        {"parent past the grid", &good, [=](auto& s) { s.nodes[openChild].parent = cells; }},
        {"node twice", &good, [=](auto& s) { s.nodes.push_back(s.nodes[openChild]); }},
        {"closed count", &good, [=](auto& s) { s.nodes[openChild].closed = true; }},
        {"parent not recorded", &good,
         [](auto& s) {
             // Looks for the smallest id without a node, then hands it as parent to the first node
             // that has one.
             int64_t missing = 0;
             while (std::any_of(s.nodes.begin(), s.nodes.end(), [&](auto& n) { return n.id == missing; })) {
                 ++missing;
             }
             for (auto& n : s.nodes) {
                 if (n.parent >= 0) {
                     n.parent = missing;
                     break;
                 }
             }
         }},
        {"parent not closed", &good,
         [=](auto& s) {
             s.nodes[closedChild].parent = s.nodes[openChild].id;
             // The raised cost keeps the child dearer than its new parent, so the refusal is about
             // the parent being open.
             s.nodes[closedChild].g = 1e6f;
         }},
        {"parent not cheaper", &good,
         [=](auto& s) {
             for (const auto& p : s.nodes) {
                 if (p.id == s.nodes[openChild].parent) {
                     // Equal cost is already refused: a child has to cost more than its parent.
                     s.nodes[openChild].g = p.g;
                 }
             }
         }},
        {"open f not a number", &good, [=](auto& s) { s.open.back().f = nan; }},
        {"open g above f", &good, [](auto& s) { s.open.back().g = s.open.back().f + 1; }},
        {"open g negative", &good, [](auto& s) { s.open.back().g = -1; }},
        {"open id not recorded", &good, [=](auto& s) { s.open.back().id = cells - 1; }},
        {"heap order", &good, [](auto& s) { std::swap(s.open[0], s.open.back()); }},
        {"path point outside", &done, [](auto& s) { s.result.path.back().y = 400; }},
        {"path point negative", &done, [](auto& s) { s.result.path.front().x = -2; }},
    };
    for (const Case& c : cases) {
        NavigationSearchSnapshot broken = *c.base;
        c.breakIt(broken);
        // Guards the table itself: an entry that changed nothing would be testing the good
        // snapshot.
        ASSERT_NE(broken, *c.base) << c.name;
        // A valid search with other values is the target, so a partial write by the refused
        // restore would show in the snapshot.
        NavigationSearch search(level, {300, 320}, {500, 330}, kRadius, 99);
        const NavigationSearchSnapshot before = search.snapshot();
        EXPECT_FALSE(search.restore(level, broken)) << c.name;
        EXPECT_EQ(search.snapshot(), before) << c.name;
    }
    // Against a level of another size the good snapshot fails too.
    const Level other = openLevel(10);
    NavigationSearch search;
    // A 10 by 10 level has a grid of 20 by 20, which does not match the snapshot's 24 by 24.
    EXPECT_FALSE(search.restore(other, good));
    EXPECT_TRUE(search.restore(level, good));
}

} // namespace
} // namespace kavel
