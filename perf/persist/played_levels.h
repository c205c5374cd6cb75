#pragma once

// The worlds of the save and checkpoint benchmarks, chosen by range(0): 0 for the sample world's
// UNDERGROUND/T1U1, otherwise the shared crowd of that many actors (bench_levels.h).

#include "sample_world/bench_levels.h"
#include "world/game_world.h"

#include <benchmark/benchmark.h>

#include <string>

namespace kavel::bench_levels {

// The level as loaded; skips the case with the reason when it does not load.
inline bool loadRangeLevel(benchmark::State& state, Loaded& loaded) {
    const ResourceStore* store = sampleStore();
    std::string error;
    const bool ok = store != nullptr &&
                    (state.range(0) == 0 ? loadSample(*store, loaded, error) : loadCrowd(*store, state.range(0), loaded, error));
    if (!ok) {
        state.SkipWithError(("level: " + error).c_str());
    }
    return ok;
}

// A second of play first, so that the pool, the cells and the graph hold a running level.
inline bool loadPlayedRangeLevel(benchmark::State& state, Loaded& loaded) {
    if (!loadRangeLevel(state, loaded)) {
        return false;
    }
    for (int i = 0; i < 60; ++i) {
        loaded.world->tick(kStep, WorldInput{});
    }
    return true;
}

} // namespace kavel::bench_levels
