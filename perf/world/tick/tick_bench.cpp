// The cost of one world tick with the enemy AI off: on the sample world's UNDERGROUND/T1U1, and on a
// large open map crowded with 1,000, 2,500 and 5,000 actors of the sample classes, written with the
// content writers. Reads the sample world the build generates (run from the build folder, or set
// KAVEL_BINARY_DIR). The counter time_per_actor shows whether the cost grows linearly with the actors.

#include "even_crowd.h"
#include "sample_world/bench_levels.h"
#include "world/game_world.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

using bench_levels::kStep;
using bench_levels::Loaded;
using bench_levels::loadCrowd;
using bench_levels::loadEvenCrowd;
using bench_levels::loadSample;
using bench_levels::sampleStore;

void runTicks(benchmark::State& state, Loaded& loaded) {
    GameWorld& world = *loaded.world;
    world.setEnemyAIEnabled(false);
    WorldInput input;
    input.aimPresent = true;
    uint64_t step = 0;
    for (auto _ : state) {
        // A slow circle on the spot: the player turns and its body graphics run every tick.
        input.aimX = (step & 256) != 0 ? 1.0f : -1.0f;
        input.aimY = (step & 128) != 0 ? 0.5f : -0.5f;
        world.tick(kStep, input);
        world.events.clear();
        world.bodyGraphicsEvents.clear();
        ++step;
    }
    state.counters["actors"] = static_cast<double>(world.actors.size());
    state.counters["time_per_actor"] = benchmark::Counter(
        static_cast<double>(world.actors.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TickSampleLevel(benchmark::State& state) {
    const ResourceStore* store = sampleStore();
    Loaded loaded;
    std::string error;
    if (store == nullptr || !loadSample(*store, loaded, error)) {
        state.SkipWithError(("sample world: " + error).c_str());
        return;
    }
    runTicks(state, loaded);
}
BENCHMARK(BM_TickSampleLevel)->Unit(benchmark::kMicrosecond);

void BM_TickCrowd(benchmark::State& state) {
    const ResourceStore* store = sampleStore();
    Loaded loaded;
    std::string error;
    if (store == nullptr || !loadCrowd(*store, state.range(0), loaded, error)) {
        state.SkipWithError(("crowd: " + error).c_str());
        return;
    }
    runTicks(state, loaded);
}
BENCHMARK(BM_TickCrowd)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same classes at one density at every size (the map grows with the crowd): the per-actor cost
// of 5,000 against 1,000 shows what the tick adds per actor beyond its neighbours.
void BM_TickEvenCrowd(benchmark::State& state) {
    const ResourceStore* store = sampleStore();
    Loaded loaded;
    std::string error;
    if (store == nullptr || !loadEvenCrowd(*store, state.range(0), loaded, error)) {
        state.SkipWithError(("even crowd: " + error).c_str());
        return;
    }
    runTicks(state, loaded);
}
BENCHMARK(BM_TickEvenCrowd)->Arg(1000)->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
