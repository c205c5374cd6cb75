// The cost of the tick's path-search budget: four searches advanced by 16 node pops each, with the
// body blocker the tick gives them, on the sample world's UNDERGROUND/T1U1 while the searches run
// (a finished search starts again). Reads the sample world the build generates (run from the build
// folder, or set KAVEL_BINARY_DIR).

#include "ai/navigation/navigation_search.h"
#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "sample_world/sample_world_dir.h"
#include "world/game_world.h"
#include "world/content_readings/native_tiles.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr uint64_t kPopsPerSearch = 16;
constexpr size_t kSearches = 4;
constexpr uint64_t kNodeLimit = 2048;

struct Loaded {
    ResourceStore store;
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
};

bool loadSample(Loaded& out, std::string& error) {
    const std::filesystem::path root = sample_levels::sampleWorldTree();
    if (!out.store.open(root.string())) {
        error = "no sample world";
        return false;
    }
    const ResourceStore* store = &out.store;
    const ContentFileReader reader = [store](const std::string& name, std::vector<uint8_t>& bytes) {
        return store->read(name, bytes);
    };
    std::vector<uint8_t> map, placements, text;
    if (!store->read("UNDERGROUND/T1U1.3DG", map) || !store->read("UNDERGROUND/T1U1.3DI", placements) ||
        !store->read("UNDERGROUND/T1U1.3DX", text) || !loadLevelMap(map, out.level) ||
        !loadTerrainMetadata(placements, text, out.level)) {
        error = "terrain";
        return false;
    }
    NativeTileSections sections;
    if (!loadNativeTiles(placements, text, sections, error) ||
        !loadSceneContent(reader, "UNDERGROUND/T1U1.3DG", out.content, error)) {
        return false;
    }
    out.world->nativeTiles = std::move(sections);
    out.world->resourceReader = reader;
    return out.world->load(out.content, out.level, error, 1);
}

void BM_SearchBudget(benchmark::State& state) {
    Loaded loaded;
    std::string error;
    if (!loadSample(loaded, error)) {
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
