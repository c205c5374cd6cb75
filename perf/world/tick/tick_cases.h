#pragma once

// The tick benchmark's cases, registered once for each setting of the enemy AI: one world tick on
// the sample world's UNDERGROUND/T1U1, on the shared crowd and on the even crowd of 1,000, 2,500
// and 5,000 actors of the sample classes. The counter time_per_actor shows whether the cost grows
// linearly with the actors.

#include "even_crowd.h"
#include "sample_world/bench_levels.h"
#include "world/game_world.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace kavel::bench_levels {

enum class EnemyAI { off, hunting };

// One tick an iteration, the player turning in a slow circle on the spot: its step and its body
// graphics run in full at every tick. Counters: actors, and time_per_actor.
inline void tickTurningOnTheSpot(benchmark::State& state, GameWorld& world) {
    WorldInput input;
    input.aimPresent = true;
    uint64_t step = 0;
    for (auto _ : state) {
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

inline void runTicks(benchmark::State& state, Loaded& loaded, EnemyAI ai) {
    GameWorld& world = *loaded.world;
    world.setEnemyAIEnabled(ai == EnemyAI::hunting);
    if (ai == EnemyAI::hunting) {
        world.godMode = true; // the hunt goes on for the whole run
    }
    tickTurningOnTheSpot(state, world);
}

inline bool loadSampleAnySize(const ResourceStore& store, int64_t, Loaded& out, std::string& error) {
    return loadSample(store, out, error);
}

// <prefix>SampleLevel, <prefix>Crowd/<actors> and <prefix>EvenCrowd/<actors>, in that order. The
// even crowd has the same classes at one density at every size (the map grows with the crowd): the
// per-actor cost of 5,000 against 1,000 shows what the tick adds per actor beyond its neighbours.
inline bool registerTickCases(const std::string& prefix, EnemyAI ai) {
    struct TickLevel {
        const char* name;
        const char* what; // the skip message's head
        bool (*load)(const ResourceStore&, int64_t, Loaded&, std::string&);
        bool sized;
    };
    static constexpr TickLevel kLevels[] = {{"SampleLevel", "sample world", loadSampleAnySize, false},
                                            {"Crowd", "crowd", loadCrowd, true},
                                            {"EvenCrowd", "even crowd", loadEvenCrowd, true}};
    for (const TickLevel& level : kLevels) {
        benchmark::internal::Benchmark* bench =
            benchmark::RegisterBenchmark((prefix + level.name).c_str(), [ai, level](benchmark::State& state) {
                const ResourceStore* store = sampleStore();
                Loaded loaded;
                std::string error;
                if (store == nullptr || !level.load(*store, level.sized ? state.range(0) : 0, loaded, error)) {
                    state.SkipWithError((std::string(level.what) + ": " + error).c_str());
                    return;
                }
                runTicks(state, loaded, ai);
            });
        if (level.sized) {
            bench->Arg(1000)->Arg(2500)->Arg(5000);
        }
        bench->Unit(benchmark::kMicrosecond);
    }
    return true;
}

} // namespace kavel::bench_levels
