// The menu's frame costs on the machine's GL (run under xvfb-run for Mesa's llvmpipe) with the
// sample world's HUD (run from the build folder, or set KAVEL_BINARY_DIR): one options page drawn,
// and one step of the exit show at 60 Hz, advanced alone and advanced and drawn.

#include "app/model/game_menu.h"
#include "content/content_loading.h"
#include "content/resource_store.h"
#include "render/gfx.h"
#include "render/hud/hud_renderer.h"
#include "sample_world/sample_world_dir.h"

#include <SDL.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Times drawing a filled options page and stepping the exit show, both on one scene that is built
// on first use from the sample world and a window. scene() hands out null when a part of the setup
// failed, and the benchmarks then skip. The exit show's state lives in the shared HudRenderer, so
// it carries on from one iteration to the next, and armShow restarts it between steps once it has
// ended.
constexpr const char* kLevel = "UNDERGROUND/T1U1.3DG";

struct MenuScene {
    SDL_Window* window = nullptr;
    Gfx gfx;
    ResourceStore store;
    HudRenderer hud;
    SceneContent content;
    std::string error;
};

MenuScene* scene() {
    static MenuScene made;
    // The setup fills made in place; both lambdas can name it without a capture because it is
    // static. The result is kept, so a failed setup is not tried again.
    static const bool ready = [] {
        const std::filesystem::path root = sample_levels::sampleWorldTree();
        if (!made.store.open(root.string())) {
            made.error = "cannot open the sample world";
            return false;
        }
        const HudResourceReader reader = [](const std::string& name, std::vector<uint8_t>& bytes) {
            return made.store.read(name, bytes);
        };
        // File loading comes before SDL, so a missing resource ends the setup with no window
        // opened.
        if (!made.hud.loadResources(reader, "UNDERGROUND", made.error) ||
            !loadSceneContent(reader, kLevel, made.content, made.error)) {
            return false;
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            made.error = SDL_GetError();
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        made.window = SDL_CreateWindow("menu bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                       SDL_WINDOW_OPENGL);
        if (made.window == nullptr || !made.gfx.init(made.window)) {
            made.error = SDL_GetError();
            return false;
        }
        made.gfx.swapOnPresent = false;
        return true;
    }();
    return ready ? &made : nullptr;
}

GameMenu optionsPage() {
    GameMenu menu;
    menu.page = static_cast<int>(MenuPage::Options);
    menu.optionsTitle = "Audio";
    for (int i = 0; i < 12; ++i) {
        // Label and description are added in pairs, so both lists hold 12 entries and an index
        // means the same row in each.
        menu.optionLabels.push_back("Option row " + std::to_string(i) + " : value");
        menu.optionDescriptions.push_back("What the option row " + std::to_string(i) +
                                          " changes, in a line long enough to wrap once or twice.");
    }
    menu.cursor = 3;
    menu.sliderValue = 0.62f;
    menu.status = "Settings saved.";
    return menu;
}

void BM_DrawOptionsPage(benchmark::State& state) {
    MenuScene* s = scene();
    if (s == nullptr) {
        state.SkipWithError("menu scene unavailable");
        return;
    }
    // Built outside the loop, so making the strings is not timed.
    GameMenu menu = optionsPage();
    for (auto _ : state) {
        s->gfx.begin2D(640, 480);
        s->hud.drawMenu(s->gfx, menu, false);
        glFinish();
    }
}
BENCHMARK(BM_DrawOptionsPage)->Unit(benchmark::kMicrosecond);

// Re-armed whenever it ends, so every measured step is one of a running show.
void armShow(MenuScene& s) {
    // The banks are loaded only when no show is active. This runs inside the timed loop, so a step
    // that follows an ended show includes that load.
    if (!s.hud.menuExit.active && !s.hud.loadExplosionBanks(s.content)) {
        s.error = "no explosion kind";
    }
}

void BM_ExitShowStep(benchmark::State& state) {
    MenuScene* s = scene();
    // Loads the banks even if an earlier run left a show active, and turns a failure into a
    // skipped benchmark before timing starts.
    if (s == nullptr || !s->hud.loadExplosionBanks(s->content)) {
        state.SkipWithError("exit show unavailable");
        return;
    }
    uint64_t subframes = 0;
    const MenuExitSubframeCallback onSubframe = [&subframes](const std::string&, const GafSubframe&) { ++subframes; };
    for (auto _ : state) {
        armShow(*s);
        s->hud.advanceMenuExit(16, 60, onSubframe);
    }
    // Keeps the compiler from dropping the count, so the callback does real work.
    benchmark::DoNotOptimize(subframes);
}
BENCHMARK(BM_ExitShowStep)->Unit(benchmark::kMicrosecond);

void BM_ExitShowStepDrawn(benchmark::State& state) {
    MenuScene* s = scene();
    if (s == nullptr || !s->hud.loadExplosionBanks(s->content)) {
        state.SkipWithError("exit show unavailable");
        return;
    }
    for (auto _ : state) {
        armShow(*s);
        // An empty callback, so unlike in BM_ExitShowStep no subframes are counted here.
        s->hud.advanceMenuExit(16, 60, {});
        s->gfx.begin2D(640, 480);
        s->hud.drawMenuExit(s->gfx);
        glFinish();
    }
}
BENCHMARK(BM_ExitShowStepDrawn)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
