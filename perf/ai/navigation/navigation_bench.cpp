// The navigation core under load: graph upkeep with 5,000 bodies, and path searches on the
// largest sample level (HITEK/T2H2, 80 x 98 cells), read from the sample world the build
// generates; when that is missing, an 80 x 98 level of the same plan is built with the writers.

#include "ai/navigation/navigation_graph.h"
#include "ai/navigation/navigation_search.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "sample_world/sample_world_dir.h"
#include "writers/level_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Times path searches across one shared level, and insert, remove and move calls on a graph
// already filled with boxes. The search benchmarks fetch the level before their loops start, so
// loading it is not timed; one runs a whole search per iteration, the other advances four
// half-done searches a little at a time. Each graph benchmark builds its own seeded load and
// filled graph first. Where work has to be prepared inside the loop, the benchmark runs its own
// clock around the measured calls and reports that time instead.
constexpr int32_t kLevelWidth = 80;
constexpr int32_t kLevelHeight = 98;

// Stops at the first step that fails, and also refuses a level of any other size than 80 x 98, so
// the results stay comparable with the built level. On failure the level may already be partly
// filled.
bool loadSampleLevel(Level& level) {
    ResourceStore store;
    if (!store.open(sample_levels::sampleWorldTree().string())) {
        return false;
    }
    std::vector<uint8_t> map, placements, text;
    return store.read("HITEK/T2H2.3DG", map) && store.read("HITEK/T2H2.3DI", placements) &&
           store.read("HITEK/T2H2.3DX", text) && loadLevelMap(map, level) &&
           loadTerrainMetadata(placements, text, level) && level.width == kLevelWidth &&
           level.height == kLevelHeight;
}

// The sample plan: a walled border, two inner walls and a block of obstacles.
void buildEquivalentLevel(Level& level) {
    const int32_t w = kLevelWidth;
    const int32_t h = kLevelHeight;
    LevelDescription d = makeLevelDescription(w, h);
    for (int32_t r = 0; r + 2 < h; ++r) {
        // Pieces go only where column and row are both even or both odd: row 0 takes columns 0, 2
        // up to 78, row 1 takes 1, 3 up to 77.
        for (int32_t c = r % 2; c + 1 < w; c += 2) {
            // With the stagger, the side limits leave one wall piece at each end of a row: columns
            // 0 and 78 in even rows, 1 and 77 in odd ones.
            const bool border = c < 2 || c > w - 4 || r < 2 || r > h - 5;
            // The first wall covers columns 25 to 27 in rows 19 to 49, the second columns 52 to 54
            // in rows 49 to 78, so a route can pass above or below each.
            const bool inner = (std::abs(c - w / 3) <= 1 && r >= h / 5 && r <= h / 2) ||
                               (std::abs(c - 2 * w / 3) <= 1 && r >= h / 2 && r <= 4 * h / 5);
            // Centred on column 20, row 73; the stagger leaves four pieces, at (20, 72), (19, 73),
            // (21, 73) and (20, 74).
            const bool obstacle = std::abs(c - w / 4) <= 1 && std::abs(r - 3 * h / 4) <= 1;
            placeTerrain(d, c, r, border || inner ? "LEFTWALL" : obstacle ? "OBSTACLE" : "GROUND");
        }
    }
    level.width = w;
    level.height = h;
    loadLevelMap(writeLevelMap(d), level);
    loadTerrainMetadata(writePlacements(d), writeTerrainText(d), level);
}

const Level& largestLevel() {
    // Runs once, on the first call, and the level is never freed, so the returned reference stays
    // valid until the program exits.
    static const Level* level = [] {
        auto* loaded = new Level;
        if (!loadSampleLevel(*loaded)) {
            *loaded = Level();
            buildEquivalentLevel(*loaded);
            std::fprintf(stderr, "sample world not found: using an equivalent 80 x 98 level\n");
        } else {
            std::fprintf(stderr, "level HITEK/T2H2 from %s\n", sample_levels::sampleWorldTree().c_str());
        }
        return loaded;
    }();
    return *level;
}

// Far apart, with walls between: from the top left to the level's open spot at the bottom right.
constexpr ContentPosition kStart{600, 500};
constexpr ContentPosition kGoal{4571, 2841};
constexpr float kBodyRadius = 12.0f;

// Reports every segment as free of bodies, and is built once so that the timed loops do not
// construct a blocker.
const NavigationSearchBlocker& noBodies() {
    static const NavigationSearchBlocker blocker = [](ContentPosition, ContentPosition, float) { return false; };
    return blocker;
}

void BM_SearchNodesPerMillisecond(benchmark::State& state) {
    const Level& level = largestLevel();
    const uint64_t limit = static_cast<uint64_t>(state.range(0));
    uint64_t expanded = 0;
    NavigationSearchState last = NavigationSearchState::Invalid;
    for (auto _ : state) {
        // Construction is timed together with the search. The budget passed to advance is the
        // largest 64-bit value, so the limit given here is what bounds the work.
        NavigationSearch search(level, kStart, kGoal, kBodyRadius, limit);
        const NavigationSearchResult result = search.advance(level, noBodies(), ~uint64_t{0});
        expanded += result.expanded;
        last = result.state;
        benchmark::DoNotOptimize(result.path.data());
    }
    // The rate divides by seconds, hence the 1000: 500,000 nodes in 2 seconds give 500 / 2 = 250
    // nodes per millisecond.
    state.counters["nodes_per_ms"] =
        benchmark::Counter(static_cast<double>(expanded) / 1000.0, benchmark::Counter::kIsRate);
    state.counters["final_state"] = static_cast<double>(static_cast<int>(last));
    state.counters["expanded"] = static_cast<double>(expanded) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SearchNodesPerMillisecond)->Arg(2048)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One tick's budget: 64 pops, as four searches of 16, on searches already under way.
void BM_TickSearchBudget(benchmark::State& state) {
    const Level& level = largestLevel();
    const ContentPosition starts[4] = {{600, 500}, {4400, 600}, {700, 2700}, {2500, 1500}};
    // Searches already advanced by a budget of 200, kept unchanged as the starting point to which
    // finished ones return.
    std::vector<NavigationSearch> prototypes;
    for (const ContentPosition& start : starts) {
        NavigationSearch search(level, start, kGoal, kBodyRadius, 2048);
        search.advance(level, noBodies(), 200);
        prototypes.push_back(search);
    }
    std::vector<NavigationSearch> running = prototypes;
    double seconds = 0.0;
    for (auto _ : state) {
        // Finished searches are put back before the clock starts, so the copying is not counted
        // and all four have work to do.
        for (size_t i = 0; i < running.size(); ++i) {
            if (running[i].result().state != NavigationSearchState::Running) {
                running[i] = prototypes[i];
            }
        }
        const auto begin = std::chrono::steady_clock::now();
        for (NavigationSearch& search : running) {
            benchmark::DoNotOptimize(search.advance(level, noBodies(), 16).expanded);
        }
        const auto end = std::chrono::steady_clock::now();
        const double spent = std::chrono::duration<double>(end - begin).count();
        seconds += spent;
        state.SetIterationTime(spent);
    }
    const double perTick = seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // A tick of 167 microseconds gives 0.000167 / 0.0167 * 100 = 1 percent.
    state.counters["percent_of_16.7ms_step"] = perTick / 0.0167 * 100.0;
}
BENCHMARK(BM_TickSearchBudget)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Graph upkeep with 5,000 bodies spread over a level's navigation space.
struct GraphLoad {
    // The fixed seed makes each new load repeat the same sequence of boxes and steps.
    std::mt19937 random{42};
    std::uniform_real_distribution<float> u{0.0f, 6400.0f};
    std::uniform_real_distribution<float> v{-2900.0f, 3500.0f};
    std::uniform_real_distribution<float> size{16.0f, 64.0f};
    std::uniform_real_distribution<float> step{-6.0f, 6.0f};

    NativeNavObstacle box() {
        const float u0 = u(random);
        const float v0 = v(random);
        const float s = size(random);
        return NativeNavObstacle{u0, v0, u0 + s, v0 + s};
    }
};

constexpr int kObjects = 5000;
constexpr int kBatch = 500;

NativeNavGraph filledGraph(GraphLoad& load, std::vector<uint64_t>& indices) {
    NativeNavGraph graph;
    for (int i = 0; i < kObjects; ++i) {
        // Keeps the index that the graph returns, since remove and move take that index.
        indices.push_back(graph.insert(static_cast<uint64_t>(i), load.box()));
    }
    return graph;
}

void BM_GraphInsert(benchmark::State& state) {
    GraphLoad load;
    std::vector<uint64_t> indices;
    NativeNavGraph graph = filledGraph(load, indices);
    std::vector<NativeNavObstacle> boxes(kBatch);
    std::vector<uint64_t> added(kBatch);
    for (auto _ : state) {
        // Boxes are drawn before the clock starts, so random number generation is not timed.
        for (NativeNavObstacle& b : boxes) {
            b = load.box();
        }
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            added[static_cast<size_t>(i)] = graph.insert(1, boxes[static_cast<size_t>(i)]);
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        // Removing the batch off the clock brings the graph back to 5,000 bodies, so it does not
        // grow from one iteration to the next.
        for (uint64_t index : added) {
            graph.remove(index);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_GraphInsert)->UseManualTime();

void BM_GraphRemove(benchmark::State& state) {
    GraphLoad load;
    std::vector<uint64_t> indices;
    NativeNavGraph graph = filledGraph(load, indices);
    std::vector<uint64_t> added(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            added[static_cast<size_t>(i)] = graph.insert(1, load.box());
        }
        // Shuffled so that the bodies are not removed in the order they were inserted.
        std::shuffle(added.begin(), added.end(), load.random);
        const auto begin = std::chrono::steady_clock::now();
        for (uint64_t index : added) {
            graph.remove(index);
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_GraphRemove)->UseManualTime();

// Bodies moving a few units per tick, as they do in play.
void BM_GraphMove(benchmark::State& state) {
    GraphLoad load;
    std::vector<uint64_t> indices;
    NativeNavGraph graph = filledGraph(load, indices);
    size_t next = 0;
    for (auto _ : state) {
        const uint64_t index = indices[next];
        // Takes the bodies in turn, returning to the first after the last.
        next = (next + 1) % indices.size();
        const NativeNavGraphObject& o = graph.objects[index];
        const float du = load.step(load.random);
        const float dv = load.step(load.random);
        // Both edges shift by the same amount, so the box keeps its size: with du = 3, 100 to 120
        // becomes 103 to 123. The two random draws are part of the time measured here.
        graph.move(index, NativeNavObstacle{o.uMin + du, o.vMin + dv, o.uMax + du, o.vMax + dv});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GraphMove);

} // namespace
} // namespace kavel
