// The menu's panel texts are rebuilt every frame on the main thread: their cost on the main menu
// with the default options.

#include "app/app.h"
#include "app/menus/menu_panels.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace kavel {
namespace {

void BM_UpdateMenuPanelsOnTheMainMenu(benchmark::State& state) {
    auto app = std::make_unique<App>();
    app->inGame = false;
    bool paused = false;
    app->menu.open(paused, true);
    for (auto _ : state) {
        updateMenuPanels(*app);
        benchmark::DoNotOptimize(app->menu.controlsText.data());
    }
}
BENCHMARK(BM_UpdateMenuPanelsOnTheMainMenu);

} // namespace
} // namespace kavel
