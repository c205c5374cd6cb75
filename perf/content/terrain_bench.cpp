// Terrain loading and the per-tick terrain queries.
#include "content/level.h"
#include "writers/level_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace kavel {
namespace {

// A maze of ground diamonds with gaps, water and obstacles: walls nearly everywhere.
LevelDescription wallDenseLevel(int32_t width, int32_t height, size_t maxPlacements = SIZE_MAX) {
    LevelDescription d = makeLevelDescription(width, height, 0);
    const uint16_t ground = terrainObject(d, "GROUND");
    const uint16_t water = terrainObject(d, "WATER");
    const uint16_t obstacle = terrainObject(d, "OBSTACLE");
    // A fixed seed gives the same map on each run for the same dimensions.
    std::mt19937 random(1234);
    for (int32_t r = 0; r + 2 < height; ++r) {
        // Odd rows start one column further right, which staggers the diamonds like a chessboard.
        // The bounds c + 1 < width and r + 2 < height keep back the last column and the last two
        // rows.
        for (int32_t c = r % 2; c + 1 < width && d.placements.size() < maxPlacements; c += 2) {
            // Of ten values, 0 to 5 give ground, 6 water and 7 an obstacle; 8 and 9 leave a gap,
            // so about a fifth of the cells stay empty.
            const unsigned pick = random() % 10;
            if (pick < 6) {
                placeObject(d, c, r, ground);
            } else if (pick == 6) {
                placeObject(d, c, r, water);
            } else if (pick == 7) {
                placeObject(d, c, r, obstacle);
            }
        }
    }
    return d;
}

// Builds the level in memory from the written placements and text. The dimensions are set before
// loadTerrainMetadata is called, as in the timed load below. There is no benchmark state here to
// report to, so a failure aborts.
Level loadLevel(const LevelDescription& d) {
    Level level;
    level.width = d.width;
    level.height = d.height;
    if (!loadTerrainMetadata(writePlacements(d), writeTerrainText(d), level)) {
        std::abort();
    }
    return level;
}

void BM_LoadLargestMapMetadata(benchmark::State& state) {
    // A map this size offers 1,046,529 cells to wallDenseLevel, about a fifth of which remain
    // gaps.
    const LevelDescription d = wallDenseLevel(1024, 2048, 1000000);
    const ByteVector placements = writePlacements(d);
    const ByteVector text = writeTerrainText(d);
    size_t edges = 0;
    for (auto _ : state) {
        // A fresh level per iteration keeps one load from building on the last; its destruction is
        // therefore part of the measured time.
        Level level;
        level.width = d.width;
        level.height = d.height;
        if (!loadTerrainMetadata(placements, text, level)) {
            state.SkipWithError("load failed");
            return;
        }
        edges = level.collisionEdges.size();
        benchmark::DoNotOptimize(level.collisionEdgeTree.data());
    }
    state.counters["placements"] = static_cast<double>(d.placements.size());
    state.counters["edges"] = static_cast<double>(edges);
}
BENCHMARK(BM_LoadLargestMapMetadata)->Unit(benchmark::kMillisecond);

// Times the two tree builds alone, on one level loaded beforehand, to separate their cost from
// reading placements and text.
void BM_BuildBothTreesLargestMap(benchmark::State& state) {
    Level level = loadLevel(wallDenseLevel(1024, 2048, 1000000));
    for (auto _ : state) {
        buildTerrainBoxTree(level);
        buildCollisionEdgeTree(level);
        benchmark::DoNotOptimize(level.collisionEdgeTree.data());
    }
    state.counters["edges"] = static_cast<double>(level.collisionEdges.size());
    state.counters["boxes"] = static_cast<double>(level.terrainBoxOrder.size());
}
BENCHMARK(BM_BuildBothTreesLargestMap)->Unit(benchmark::kMillisecond);

// A start point and a displacement, not an end point: the target is x + dx, y + dy.
struct Move {
    float x, y, dx, dy;
};

// Start points on walkable ground, random directions of the given length.
std::vector<Move> movesOn(const Level& level, float length, size_t count) {
    std::mt19937 random(99);
    // A map cell spans 64 units across and 32 down, so the 90 by 180 level covers 5760 by 5760
    // units.
    std::uniform_real_distribution<float> x(0, static_cast<float>(level.width * 64));
    std::uniform_real_distribution<float> y(0, static_cast<float>(level.height * 32));
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    std::vector<Move> moves;
    while (moves.size() < count) {
        const float px = x(random), py = y(random);
        // Draws points until one is on ground and a zero-length segment there is clear with the
        // same 8 that the timed calls pass. The level must contain such points, since the loop
        // ends only when count of them are found.
        if (!level.isGroundAt(px, py) || !level.isSegmentClear(px, py, px, py, 8)) {
            continue;
        }
        const float a = angle(random);
        // Only the start was tested. The move may run into a wall or leave the map, which is how
        // the benchmarks get a mix of free and blocked moves.
        moves.push_back({px, py, std::cos(a) * length, std::sin(a) * length});
    }
    return moves;
}

// Loaded on first use and then shared, read-only, by the segment and sweep benchmarks, so both
// query the same walls.
const Level& denseLevel() {
    static const Level level = loadLevel(wallDenseLevel(90, 180));
    return level;
}

void BM_SegmentClear(benchmark::State& state) {
    const Level& level = denseLevel();
    const std::vector<Move> moves = movesOn(level, static_cast<float>(state.range(0)), 4096);
    size_t i = 0;
    size_t clear = 0;
    for (auto _ : state) {
        // The mask wraps the index because there are exactly 4096 moves, a power of two: i = 4096
        // gives move 0 again. Changing the count means changing the mask.
        const Move& m = moves[i++ & 4095];
        clear += level.isSegmentClear(m.x, m.y, m.x + m.dx, m.y + m.dy, 8);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["clear%"] = 100.0 * static_cast<double>(clear) / static_cast<double>(state.iterations());
    state.counters["edges"] = static_cast<double>(level.collisionEdges.size());
}
BENCHMARK(BM_SegmentClear)->Arg(2)->Arg(200);

void BM_SweepCircle(benchmark::State& state) {
    const Level& level = denseLevel();
    const std::vector<Move> moves = movesOn(level, static_cast<float>(state.range(0)), 4096);
    const bool slide = state.range(1) != 0;
    size_t i = 0;
    size_t obstructed = 0;
    SweepContacts contacts;
    for (auto _ : state) {
        const Move& m = moves[i++ & 4095];
        // Contacts are requested only when not sliding, so the two settings of slide compare a
        // sweep that collects contacts with one that slides and passes no contact list.
        const MoveResult r = level.sweepCircle(m.x, m.y, m.dx, m.dy, 8, slide ? nullptr : &contacts, slide);
        obstructed += r.obstructed;
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["blocked%"] = 100.0 * static_cast<double>(obstructed) / static_cast<double>(state.iterations());
}
// Each pair is the move length and the slide switch: short and long moves, each without and with
// sliding.
BENCHMARK(BM_SweepCircle)->Args({4, 0})->Args({4, 1})->Args({100, 0})->Args({100, 1});

// A blocked sweep on maps of growing size with the same local walls: the contact and slide passes
// scan every edge, so the time grows with the edge count if that scan dominates.
void BM_SweepBlockedByMapSize(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    // Twice as many rows as columns makes the map square in units: size 40 gives 2560 by 2560.
    const Level level = loadLevel(wallDenseLevel(size, 2 * size));
    std::vector<Move> blocked;
    for (const Move& m : movesOn(level, 40, 20000)) {
        // Keeps moves that start in the top-left 40 by 80 cells, the whole of the smallest map,
        // and that a plain sweep reports as obstructed. Larger maps thus add edges far from the
        // starts without widening the area swept.
        if (m.x < 40 * 64 && m.y < 80 * 32 && level.sweepCircle(m.x, m.y, m.dx, m.dy, 8, nullptr, false).obstructed) {
            blocked.push_back(m);
        }
        if (blocked.size() == 1024) {
            break;
        }
    }
    size_t i = 0;
    SweepContacts contacts;
    for (auto _ : state) {
        // Uses a remainder and not a mask, because the 20000 candidates may yield fewer than 1024
        // blocked moves: on the widest map only about one start in 41 falls inside the region.
        const Move& m = blocked[i++ % blocked.size()];
        benchmark::DoNotOptimize(level.sweepCircle(m.x, m.y, m.dx, m.dy, 8, &contacts, true));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["edges"] = static_cast<double>(level.collisionEdges.size());
}
BENCHMARK(BM_SweepBlockedByMapSize)->Arg(40)->Arg(90)->Arg(256);

} // namespace
} // namespace kavel
