// Capture of a world checkpoint and its two validators, on UNDERGROUND/T1U1 and on a large open
// map crowded with 1,000, 2,500 and 5,000 actors of the sample classes (the tick benchmark's
// crowd). Reads the sample world the build generates (run from the build folder, or set
// KAVEL_BINARY_DIR). The counter time_per_actor shows whether the cost grows linearly.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "persist/checkpoint/checkpoint_validation.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "world/game_world.h"
#include "world/native_tiles.h"
#include "writers/content_writer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr float kStep = 1.0f / 60.0f;

const ResourceStore* sampleStore() {
    static ResourceStore store;
    static const bool opened = [] {
        const char* binary = std::getenv("KAVEL_BINARY_DIR");
        const std::filesystem::path root =
            std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world" / "tree";
        return store.open(root.string());
    }();
    return opened ? &store : nullptr;
}

struct Loaded {
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
};

bool loadSample(const ResourceStore& store, Loaded& out, std::string& error) {
    const std::string path = "UNDERGROUND/T1U1.3DG";
    std::vector<uint8_t> map, placements, text;
    if (!store.read(path, map) || !store.read("UNDERGROUND/T1U1.3DI", placements) ||
        !store.read("UNDERGROUND/T1U1.3DX", text) || !loadLevelMap(map, out.level) ||
        !loadTerrainMetadata(placements, text, out.level)) {
        error = "terrain";
        return false;
    }
    const ContentFileReader reader = [&store](const std::string& name, std::vector<uint8_t>& bytes) {
        return store.read(name, bytes);
    };
    NativeTileSections sections;
    if (!loadNativeTiles(placements, text, sections, error) || !loadSceneContent(reader, path, out.content, error)) {
        return false;
    }
    out.world->nativeTiles = std::move(sections);
    out.world->resourceReader = reader;
    return out.world->load(out.content, out.level, error, 1);
}

// A crowd on an open map of 200 x 400 cells: the sample's class files, objects written here.
bool loadCrowd(const ResourceStore& store, int64_t actors, Loaded& out, std::string& error) {
    ContentSetBuilder objects;
    objects.levelPath = "BENCH/CROWD.3DG";
    objects.addObject("Kavel", 6400.0f, 6400.0f);
    const char* kinds[] = {"Tank", "Drone", "Barrel", "Turret", "Scout", "Burner", "Energy-Pack", "Money-Bag"};
    for (int64_t i = 1; i < actors; ++i) {
        const float x = 200.0f + 96.0f * static_cast<float>(i % 128);
        const float y = 200.0f + 48.0f * static_cast<float>(i / 128);
        objects.addObject(kinds[i % 8], x, y);
    }
    const std::string base = objects.basePath();
    const ContentFileTexts written = {{base + ".3DO", objects.objectFileText()}, {base + ".3DP", objects.pathFileText()}};
    const ContentFileReader own = contentReaderOver(written);
    const ContentFileReader reader = [&store, own](const std::string& name, std::vector<uint8_t>& bytes) {
        return own(name, bytes) || store.read(name, bytes);
    };
    out.level.width = 200;
    out.level.height = 400;
    out.level.pixelWidth = 200 * 64;
    out.level.pixelHeight = 400 * 32;
    if (!loadSceneContent(reader, objects.levelPath, out.content, error)) {
        return false;
    }
    out.world->resourceReader = reader;
    return out.world->load(out.content, out.level, error, 1);
}


// A second of play first, so that the pool, the cells and the graph hold a running level.
bool prepare(benchmark::State& state, Loaded& loaded) {
    const ResourceStore* store = sampleStore();
    std::string error;
    const bool ok = store != nullptr &&
                    (state.range(0) == 0 ? loadSample(*store, loaded, error) : loadCrowd(*store, state.range(0), loaded, error));
    if (!ok) {
        state.SkipWithError(("level: " + error).c_str());
        return false;
    }
    for (int i = 0; i < 60; ++i) {
        loaded.world->tick(kStep, WorldInput{});
    }
    return true;
}

void report(benchmark::State& state, const GameWorld& world) {
    state.counters["actors"] = static_cast<double>(world.actors.size());
    state.counters["time_per_actor"] = benchmark::Counter(
        static_cast<double>(world.actors.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Capture(benchmark::State& state) {
    Loaded loaded;
    if (!prepare(state, loaded)) {
        return;
    }
    for (auto _ : state) {
        WorldCheckpoint checkpoint = loaded.world->captureCheckpoint();
        benchmark::DoNotOptimize(checkpoint);
    }
    report(state, *loaded.world);
}
BENCHMARK(BM_Capture)->Arg(0)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_Validate(benchmark::State& state) {
    Loaded loaded;
    if (!prepare(state, loaded)) {
        return;
    }
    const WorldCheckpoint checkpoint = loaded.world->captureCheckpoint();
    if (!validateNavigationCheckpoint(checkpoint) || !validateMissileNavigation(checkpoint)) {
        state.SkipWithError("the capture does not validate");
        return;
    }
    for (auto _ : state) {
        bool ok = validateNavigationCheckpoint(checkpoint);
        ok = validateMissileNavigation(checkpoint) && ok;
        benchmark::DoNotOptimize(ok);
    }
    report(state, *loaded.world);
}
BENCHMARK(BM_Validate)->Arg(0)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
