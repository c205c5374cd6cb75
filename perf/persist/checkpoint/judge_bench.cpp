// The writer's judgement of a capture (GameWorld::judgeCheckpoint: the restore's checks without the
// commit) beside the capture it judges, both on the game thread at every save. range(0): 0 for
// UNDERGROUND/T1U1 after a second of play, 1 for the level at the token limit of one-statement
// decor placements on the largest map as loaded, 2 for the largest map with the world's 100,000
// actors after a second of play. Reads the sample world the build generates (run from the build
// folder, or set KAVEL_BINARY_DIR).

#include "bench_runs.h"
#include "content/content_loading.h"
#include "content/terrain_metadata.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "sample_world/bench_levels.h"
#include "world/records/state_ranges.h"
#include "writers/content_shapes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace kavel {
namespace {

using bench_levels::kStep;
using bench_levels::Loaded;

bool loadTokenLimit(Loaded& out, std::string& error) {
    // The world reads its banks through the shape as it plays: kept for the process.
    static const ContentShape shape = tokenLimitOneStatementDecorShape(kTerrainMaxColumns, kTerrainMaxRows);
    out.level.width = kTerrainMaxColumns;
    out.level.height = kTerrainMaxRows;
    out.level.pixelWidth = kTerrainMaxColumns * 64;
    out.level.pixelHeight = kTerrainMaxRows * 32;
    out.world->resourceReader = shape.reader();
    return loadSceneContent(shape.reader(), shape.levelPath, out.content, error) &&
           out.world->load(out.content, out.level, error, 1);
}

bool prepare(benchmark::State& state, Loaded& loaded) {
    const ResourceStore* store = bench_levels::sampleStore();
    std::string error;
    bool ok = false;
    int ticks = 60;
    switch (state.range(0)) {
    case 0:
        ok = store != nullptr && bench_levels::loadSample(*store, loaded, error);
        break;
    case 1:
        ok = loadTokenLimit(loaded, error);
        ticks = 0;
        break;
    default:
        ok = store != nullptr &&
             bench_levels::loadLargest(*store, static_cast<int64_t>(state_ranges::kActors), loaded, error);
        break;
    }
    if (!ok) {
        state.SkipWithError(("level: " + error).c_str());
        return false;
    }
    for (int i = 0; i < ticks; ++i) {
        loaded.world->tick(kStep, WorldInput{});
    }
    state.counters["objects"] = static_cast<double>(loaded.content.objects.size());
    return true;
}

// The token-limit level and the 100,000 actors only at full sizes.
void levels(benchmark::internal::Benchmark* bench) {
    bench->Arg(0);
    if (benchFullSizes()) {
        bench->Arg(1)->Arg(2);
    }
}

void BM_JudgeCapture(benchmark::State& state) {
    Loaded loaded;
    if (!prepare(state, loaded)) {
        return;
    }
    const WorldCheckpoint capture = loaded.world->captureCheckpoint();
    std::string error;
    for (auto _ : state) {
        if (!loaded.world->judgeCheckpoint(capture, error)) {
            state.SkipWithError(("judge: " + error).c_str());
            return;
        }
    }
}
BENCHMARK(BM_JudgeCapture)->Apply(levels)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(2.0));

void BM_Capture(benchmark::State& state) {
    Loaded loaded;
    if (!prepare(state, loaded)) {
        return;
    }
    for (auto _ : state) {
        WorldCheckpoint capture = loaded.world->captureCheckpoint();
        benchmark::DoNotOptimize(capture);
    }
}
BENCHMARK(BM_Capture)->Apply(levels)->Unit(benchmark::kMillisecond)->MinTime(benchMinTime(2.0));

} // namespace
} // namespace kavel
