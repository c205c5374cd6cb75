// The aim assist's cost per tick, option 2 with the stick aiming: on the sample world's
// UNDERGROUND/T1U1, and on the open map that the world-tick benchmark crowds with 1,000 to 5,000
// actors, once from the player's start (no actor in view: the scan alone) and once with the player
// placed amid the crowd (the sight lines of the actors in view too). A virtual pad is open, as the
// assist runs only with one. Reads the sample world the build generates (run from the build
// folder, or set KAVEL_BINARY_DIR).

#include "app/input/aim_assist.h"
#include "app/app.h"
#include "sample_world/bench_levels.h"
#include "world/records/world_input.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>
#include <string>

namespace kavel {
namespace {

using bench_levels::Loaded;

bool openPad(App& app) {
    static const bool ready = [] {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            return false;
        }
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        return SDL_JoystickAttachVirtualEx(&desc) >= 0;
    }();
    app.controller.ensureOpen();
    return ready && app.controller.isAttached();
}

// The loaded level moved into an App, as the level loader leaves it.
std::unique_ptr<App> appWith(Loaded& loaded) {
    auto app = std::make_unique<App>();
    app->level = std::move(loaded.level);
    app->content = std::move(loaded.content);
    app->world = std::move(*loaded.world);
    app->world.content = &app->content;
    app->world.level = &app->level;
    app->gfx.windowWidth = 800;
    app->gfx.windowHeight = 600;
    app->options.aimAssist = 2;
    app->sceneReady = true;
    return app;
}

void runAssist(benchmark::State& state, App& app) {
    if (!openPad(app)) {
        state.SkipWithError(("no virtual pad: " + std::string(SDL_GetError())).c_str());
        return;
    }
    uint64_t step = 0;
    uint64_t targeted = 0;
    for (auto _ : state) {
        // The stick sweeps round so that the cone meets different actors.
        WorldInput input;
        input.aimPresent = true;
        input.aimX = (step & 8) != 0 ? 1.0f : -1.0f;
        input.aimY = (step & 4) != 0 ? 0.5f : -0.5f;
        updateAimAssist(app, input, true);
        benchmark::DoNotOptimize(input);
        targeted += app.aimAssistTarget >= 0 ? 1 : 0;
        ++step;
    }
    state.counters["actors"] = static_cast<double>(app.world.actors.size());
    state.counters["targeted"] = static_cast<double>(targeted) / static_cast<double>(step > 0 ? step : 1);
}

void BM_AimAssistSampleLevel(benchmark::State& state) {
    const ResourceStore* store = bench_levels::sampleStore();
    Loaded loaded;
    std::string error;
    if (store == nullptr || !bench_levels::loadSample(*store, loaded, error)) {
        state.SkipWithError(("sample world: " + error).c_str());
        return;
    }
    const std::unique_ptr<App> app = appWith(loaded);
    runAssist(state, *app);
}
BENCHMARK(BM_AimAssistSampleLevel)->Unit(benchmark::kMicrosecond);

void crowd(benchmark::State& state, bool amid) {
    const ResourceStore* store = bench_levels::sampleStore();
    Loaded loaded;
    std::string error;
    if (store == nullptr || !bench_levels::loadCrowd(*store, state.range(0), loaded, error)) {
        state.SkipWithError(("crowd: " + error).c_str());
        return;
    }
    const std::unique_ptr<App> app = appWith(loaded);
    if (amid && app->world.player < app->content.objects.size()) {
        // Among the crowd's first rows, with dozens of actors in view.
        app->content.objects[app->world.player].position = ContentPosition{2000.0f, 600.0f};
    }
    runAssist(state, *app);
}

void BM_AimAssistCrowdFromStart(benchmark::State& state) {
    crowd(state, false);
}
BENCHMARK(BM_AimAssistCrowdFromStart)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_AimAssistCrowdAmid(benchmark::State& state) {
    crowd(state, true);
}
BENCHMARK(BM_AimAssistCrowdAmid)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
