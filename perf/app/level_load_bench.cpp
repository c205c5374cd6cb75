// The level loader and one tick of the shell outside rendering, on the sample world's first level,
// in a real window with the dummy audio device open. Needs a display: run it under xvfb-run from
// the build folder (or set KAVEL_BINARY_DIR). The tick's parts are measured one by one after
// scripted ticks with fire held have woken the enemies; the goal of the whole is 1 ms.

#include "app/app.h"
#include "app/session/level_load.h"
#include "app/session/scene_step.h"
#include "app/input/tick_input.h"
#include "bench_app.h"
#include "bench_runs.h"
#include "world/records/world_input.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kavel {
namespace {

const char* const kLevel = "UNDERGROUND/T1U1.3DG";

// One App with its window, store and audio device for the whole program; its level output is
// dropped so that the benchmark's table stays readable.
App* sharedApp() {
    static const std::unique_ptr<App> app = perf::openBenchApp("level load bench", 800, 600, true);
    return app.get();
}

bool quietLoad(App& app, bool validateOnly) {
    return perf::silenced(
        [&] { return loadLevelData(app, kLevel, nullptr, false, validateOnly, false, -1, nullptr, false); });
}

void forgetSounds(App& app) {
    app.audio.clips.clear();
    app.audio.banks.clear();
    app.audio.parsedBanks.clear();
}

void BM_LoadFirst(benchmark::State& state) {
    App* app = sharedApp();
    if (app == nullptr) {
        state.SkipWithError("no window, GL context or audio device");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        forgetSounds(*app);
        state.ResumeTiming();
        if (!quietLoad(*app, false)) {
            state.SkipWithError(app->loadError.c_str());
            return;
        }
    }
}
BENCHMARK(BM_LoadFirst)->Unit(benchmark::kMillisecond)->Iterations(kavel::benchIterations(5));

void BM_Reload(benchmark::State& state) {
    App* app = sharedApp();
    if (app == nullptr || !quietLoad(*app, false)) {
        state.SkipWithError("no App");
        return;
    }
    for (auto _ : state) {
        if (!quietLoad(*app, false)) {
            state.SkipWithError(app->loadError.c_str());
            return;
        }
    }
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond)->Iterations(kavel::benchIterations(5));

void BM_ValidateOnly(benchmark::State& state) {
    App* app = sharedApp();
    if (app == nullptr) {
        state.SkipWithError("no App");
        return;
    }
    for (auto _ : state) {
        if (!quietLoad(*app, true)) {
            state.SkipWithError(app->loadError.c_str());
            return;
        }
    }
}
BENCHMARK(BM_ValidateOnly)->Unit(benchmark::kMillisecond)->Iterations(kavel::benchIterations(5));

// A freshly loaded level after two seconds of ticks: the enemies have seen the player and woken.
App* awakeApp() {
    static bool prepared = false;
    App* app = sharedApp();
    if (app == nullptr) {
        return nullptr;
    }
    if (!prepared) {
        if (!quietLoad(*app, false)) {
            return nullptr;
        }
        const WorldInput input;
        for (int i = 0; i < 120; ++i) {
            updateCamera(*app);
            app->world.tick(kTickSeconds, input);
            advanceSceneAndHud(*app, kTickMs);
            dispatchFrameSounds(*app);
            feedSceneBackToWorld(*app);
        }
        app->fireLatched = false;
        prepared = true;
    }
    return app;
}

enum class TickPart { whole, input, scene, sounds, feedback };

void BM_Tick(benchmark::State& state) {
    App* app = awakeApp();
    if (app == nullptr) {
        state.SkipWithError("no App");
        return;
    }
    const auto part = static_cast<TickPart>(state.range(0));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const double clockBefore = app->world.clockMs;
    for (auto _ : state) {
        if (part == TickPart::whole || part == TickPart::input) {
            processTick(*app);
        }
        if (part == TickPart::whole || part == TickPart::scene) {
            advanceSceneAndHud(*app, kTickMs);
        }
        if (part == TickPart::whole || part == TickPart::sounds) {
            dispatchFrameSounds(*app);
            app->audio.playDueVoices();
            app->audio.updateMusic();
        }
        if (part == TickPart::whole || part == TickPart::feedback) {
            feedSceneBackToWorld(*app);
        }
    }
    size_t awake = 0;
    for (const uint64_t id : app->world.activeSet) {
        awake += id < app->world.actors.size() && app->world.actors[id].alive ? 1 : 0;
    }
    state.counters["active"] = static_cast<double>(awake);
    state.counters["worldMsPerIteration"] =
        (app->world.clockMs - clockBefore) / static_cast<double>(state.iterations());
    state.SetLabel(part == TickPart::whole    ? "whole tick"
                   : part == TickPart::input  ? "processTick with its world step"
                   : part == TickPart::scene  ? "advanceSceneAnimation and the HUD"
                   : part == TickPart::sounds ? "dispatchFrameSounds, voices, music"
                                              : "feedback to the world");
}

double percentile(const std::vector<double>& values, double p) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const auto at = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[at];
}

BENCHMARK(BM_Tick)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kavel::benchIterations(600))
    ->Repetitions(kavel::benchRepetitions(20))
    ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.5); })
    ->ComputeStatistics("p95", [](const std::vector<double>& v) { return percentile(v, 0.95); })
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace kavel
