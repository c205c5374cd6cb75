// Capture of a world checkpoint and its two validators, on UNDERGROUND/T1U1 and on a large open
// map crowded with 1,000, 2,500 and 5,000 actors of the sample classes (the tick benchmark's
// crowd). The counter time_per_actor shows whether the cost grows linearly.

#include "persist/checkpoint/checkpoint_validation.h"
#include "persist/checkpoint/world_checkpoint.h"
#include "persist/played_levels.h"

#include <benchmark/benchmark.h>

namespace kavel {
namespace {

using bench_levels::Loaded;

void report(benchmark::State& state, const GameWorld& world) {
    state.counters["actors"] = static_cast<double>(world.actors.size());
    state.counters["time_per_actor"] = benchmark::Counter(
        static_cast<double>(world.actors.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Capture(benchmark::State& state) {
    Loaded loaded;
    if (!bench_levels::loadPlayedRangeLevel(state, loaded)) {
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
    if (!bench_levels::loadPlayedRangeLevel(state, loaded)) {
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
