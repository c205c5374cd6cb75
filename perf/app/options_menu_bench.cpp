// The frame rebuilds the option rows every frame on the video and advanced video pages: the cost of
// one rebuild with the default options, over a window of the dummy video driver.

#include "app/app.h"
#include "app/menus/options_page.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace kavel {
namespace {

void rebuildPage(benchmark::State& state, int page) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    auto app = std::make_unique<App>();
    app->window = SDL_CreateWindow("options bench", 0, 0, 1280, 960, 0);
    app->optionsPageId = page;
    buildOptionsMenu(*app);
    for (auto _ : state) {
        buildOptionsMenu(*app);
        benchmark::DoNotOptimize(app->menu.optionLabels.data());
    }
    SDL_DestroyWindow(app->window);
    app->window = nullptr;
    app.reset();
    SDL_Quit();
}

void BM_BuildOptionsMenuVideo(benchmark::State& state) {
    rebuildPage(state, kOptionsVideo);
}
BENCHMARK(BM_BuildOptionsMenuVideo);

void BM_BuildOptionsMenuAdvancedVideo(benchmark::State& state) {
    rebuildPage(state, kOptionsAdvancedVideo);
}
BENCHMARK(BM_BuildOptionsMenuAdvancedVideo);

} // namespace
} // namespace kavel
