// The cost of the tick's path-search budget: four searches advanced by 16 node pops each, with the
// body blocker the tick gives them, on the sample world's UNDERGROUND/T1U1 while the searches run
// (a finished search starts again). Reads the sample world the build generates (run from the build
// folder, or set KAVEL_BINARY_DIR).

#include "ai/navigation/navigation_search.h"
#include "sample_world/bench_levels.h"
#include "sample_world/sample_level_loading.h"
#include "world/game_world.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <utility>

namespace kavel {
namespace {

constexpr uint64_t kPopsPerSearch = 16;
constexpr size_t kSearches = 4;
constexpr uint64_t kNodeLimit = 2048;

void BM_SearchBudget(benchmark::State& state) {
    const ResourceStore* store = bench_levels::sampleStore();
    sample_levels::LoadedLevel loaded;
    std::string error = "cannot open it";
    // Read without the animated terrain, as this benchmark has always read it: the tile bodies of
    // those pieces would change what the searches meet.
    if (store == nullptr ||
        !sample_levels::loadLevel(*store, "UNDERGROUND/T1U1.3DG", loaded, error, {.animatedTerrain = false})) {
        state.SkipWithError(("sample world: " + error).c_str());
        return;
    }
    GameWorld& world = *loaded.world;
    const Level& level = loaded.level;
    const float w = static_cast<float>(level.width * 64);
    const float h = static_cast<float>(level.height * 32);
    // Four searches across the level, each from one corner region to the opposite one.
    const std::array<std::pair<ContentPosition, ContentPosition>, kSearches> routes = {{
        {{0.2f * w, 0.2f * h}, {0.8f * w, 0.8f * h}},
        {{0.8f * w, 0.2f * h}, {0.2f * w, 0.8f * h}},
        {{0.5f * w, 0.15f * h}, {0.5f * w, 0.85f * h}},
        {{0.15f * w, 0.5f * h}, {0.85f * w, 0.5f * h}},
    }};
    const uint64_t seeker = world.player;
    const NavigationSearchBlocker blocker = [&world, seeker](ContentPosition from, ContentPosition to, float radius) {
        return world.bodyBlocksSegment(seeker, from, to, radius, false, false);
    };
    std::array<NavigationSearch, kSearches> searches;
    for (size_t i = 0; i < kSearches; ++i) {
        searches[i] = NavigationSearch(level, routes[i].first, routes[i].second, 24.0f, kNodeLimit);
    }
    uint64_t restarts = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kSearches; ++i) {
            const NavigationSearchResult& result = searches[i].advance(level, blocker, kPopsPerSearch);
            if (result.state != NavigationSearchState::Running) {
                state.PauseTiming();
                searches[i] = NavigationSearch(level, routes[i].first, routes[i].second, 24.0f, kNodeLimit);
                ++restarts;
                state.ResumeTiming();
            }
        }
    }
    state.counters["restarts"] = static_cast<double>(restarts);
}
BENCHMARK(BM_SearchBudget)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
