// Loading every level of the level list from the sample world's archive form, the way the game
// loads a level: map, terrain metadata, native tiles, animated terrain, then the content.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/sample_world.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/native_tiles.h"
#include "writers/rsc_writer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kavel {
namespace {

// Reads a level's three files from a resource store and parses them in turn, and repeats this for
// the whole catalogue in each timed iteration. The files differ only in extension:
// UNDERGROUND/T1U1.3DG brings its .3DI and .3DX along. The && chain stops at the first failure and
// fixes the order, since the animated terrain needs the sections filled by the native tiles. The
// parsed results are dropped on return.
bool loadLevel(const ResourceStore& store, const std::string& levelPath) {
    const ContentFileReader reader = [&store](const std::string& path, std::vector<uint8_t>& out) {
        return store.read(path, out);
    };
    const std::string base = levelPath.substr(0, levelPath.rfind('.'));
    std::vector<uint8_t> map, placements, text;
    if (!store.read(levelPath, map) || !store.read(base + ".3DI", placements) || !store.read(base + ".3DX", text)) {
        return false;
    }
    Level level;
    NativeTileSections sections;
    SceneContent content;
    std::string error;
    return loadLevelMap(map, level) && loadTerrainMetadata(placements, text, level) &&
           loadNativeTiles(placements, text, sections, error) &&
           loadAnimatedTerrain(sections, levelPath, reader, error) &&
           loadSceneContent(reader, levelPath, content, error);
}

void BM_LoadAllLevels(benchmark::State& state) {
    // Static, so the archives are written once however often the benchmark library calls this
    // function; dir must come first, as the next line uses its path.
    static ScopedTempDir dir("level-loading-bench");
    static bool written = [] {
        std::string error;
        return writeSampleWorldArchives(buildSampleWorld(), dir.path, error);
    }();
    ResourceStore store;
    if (!written || !store.open(dir.path.string())) {
        state.SkipWithError("cannot write or open the sample world");
        return;
    }
    // One iteration is the whole catalogue, so divide the time by the "levels" counter for a mean
    // per level.
    for (auto _ : state) {
        for (const SampleLevelSpec& level : sampleLevelCatalogue()) {
            if (!loadLevel(store, level.mapPath())) {
                state.SkipWithError(("cannot load " + level.mapPath()).c_str());
                return;
            }
        }
    }
    state.counters["levels"] = static_cast<double>(sampleLevelCatalogue().size());
}
BENCHMARK(BM_LoadAllLevels)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
