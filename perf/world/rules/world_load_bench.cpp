// GameWorld::load on sample-world levels: the first level and the largest one. Reads the sample
// world the build generates (run from the build folder, or set KAVEL_BINARY_DIR). The counters give
// the resident memory the loaded world adds and the process's peak, in MiB: the reservations of
// 100000 actors and objects must stay address space, never touched pages.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "sample_world/sample_world_dir.h"
#include "world/game_world.h"
#include "world/content_readings/native_tiles.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct LevelInputs {
    Level level;
    SceneContent content;
    NativeTileSections sections;
};

const ResourceStore* sampleStore() {
    static ResourceStore store;
    static const bool opened = store.open(sample_levels::sampleWorldTree().string());
    return opened ? &store : nullptr;
}

bool readLevel(const ResourceStore& store, const std::string& levelPath, LevelInputs& out) {
    const ContentFileReader reader = [&store](const std::string& path, std::vector<uint8_t>& bytes) {
        return store.read(path, bytes);
    };
    const std::string base = levelPath.substr(0, levelPath.rfind('.'));
    std::vector<uint8_t> map, placements, text;
    std::string error;
    return store.read(levelPath, map) && store.read(base + ".3DI", placements) && store.read(base + ".3DX", text) &&
           loadLevelMap(map, out.level) && loadTerrainMetadata(placements, text, out.level) &&
           loadNativeTiles(placements, text, out.sections, error) &&
           loadSceneContent(reader, levelPath, out.content, error);
}

void BM_WorldLoad(benchmark::State& state, const char* levelPath) {
    const ResourceStore* store = sampleStore();
    if (store == nullptr) {
        state.SkipWithError("cannot open the sample world (run from the build folder)");
        return;
    }
    const ContentFileReader reader = [store](const std::string& path, std::vector<uint8_t>& bytes) {
        return store->read(path, bytes);
    };
    double added = 0.0;
    size_t objects = 0;
    for (auto _ : state) {
        // Terrain and content are read afresh, outside the timing: the world keeps pointers to both.
        state.PauseTiming();
        auto inputs = std::make_unique<LevelInputs>();
        if (!readLevel(*store, levelPath, *inputs)) {
            state.SkipWithError("cannot read the level");
            return;
        }
        auto world = std::make_unique<GameWorld>();
        world->nativeTiles = std::move(inputs->sections);
        world->resourceReader = reader;
        const double before = residentMiB();
        state.ResumeTiming();
        std::string error;
        if (!world->load(inputs->content, inputs->level, error, 1)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        added = residentMiB() - before;
        objects = inputs->content.objects.size();
        world.reset();
        inputs.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["world_MiB"] = added;
    state.counters["peak_MiB"] = peakMiB();
}

BENCHMARK_CAPTURE(BM_WorldLoad, T1U1, "UNDERGROUND/T1U1.3DG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorldLoad, T2H2, "HITEK/T2H2.3DG")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
