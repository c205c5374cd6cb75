// The loading screen while a level loads: its first load (the picture file's decode) and one
// redraw with the progress moved on, presented on a 1280 x 960 window as the level loader does
// it about thirty times per load. Needs a display: run it under tests/render/with_display.sh from
// the build folder (or set KAVEL_BINARY_DIR).

#include "app/app.h"
#include "bench_app.h"
#include "render/hud/loading_screen.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

App* sharedApp() {
    static const std::unique_ptr<App> app = perf::openBenchApp("loading screen bench", 1280, 960, false);
    return app.get();
}

HudResourceReader storeReader(App& app) {
    return [&app](const std::string& name, std::vector<uint8_t>& bytes) { return app.resources.read(name, bytes); };
}

void BM_LoadingScreenLoad(benchmark::State& state) {
    App* app = sharedApp();
    if (app == nullptr) {
        state.SkipWithError("no window or GL context");
        return;
    }
    const HudResourceReader reader = storeReader(*app);
    for (auto _ : state) {
        LoadingScreen screen;
        std::string error;
        if (!screen.load(reader, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(screen.animation.images.data());
    }
}
BENCHMARK(BM_LoadingScreenLoad)->Unit(benchmark::kMillisecond);

void BM_LoadingScreenRedraw(benchmark::State& state) {
    App* app = sharedApp();
    std::string error;
    if (app == nullptr || !app->loading.load(storeReader(*app), error)) {
        state.SkipWithError("no window, GL context or loading screen");
        return;
    }
    app->gfx.swapOnPresent = true;
    app->loading.draw(app->gfx, 0.0f);
    glFinish();
    float progress = 0.0f;
    for (auto _ : state) {
        progress = progress >= 1.0f ? 0.0f : progress + 1.0f / 325.0f;
        app->loading.draw(app->gfx, progress);
    }
    glFinish();
    app->gfx.swapOnPresent = false;
}
BENCHMARK(BM_LoadingScreenRedraw)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
