// The main thread's share of a background save on UNDERGROUND/T1U1 (the captured state and the
// thumbnail read back at 640 x 480), and a frame's main-thread work with a save and a catalog scan
// running beside it and without. Needs a display (run it under xvfb-run) and the sample world.

#include "app/app_level_loader.h"
#include "app/session/save_game.h"
#include "bench_runs.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace kavel {
namespace {

struct BenchSession {
    std::unique_ptr<App> app = std::make_unique<App>();
    std::filesystem::path folder;
    std::string error;

    BenchSession() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavel-save-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error = "mkdtemp failed";
            return;
        }
        folder = pattern;
        app->options.saveProfile = "Bench";
        app->saveSlotPath = (folder / "slot1.kvs").string();
        app->slotIsDefault = true;
        app->retryEnabled = true;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        app->window = SDL_CreateWindow("save bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                       SDL_WINDOW_OPENGL);
        if (app->window == nullptr || !app->gfx.init(app->window)) {
            error = SDL_GetError();
            return;
        }
        if (!loadIntoApp(*app, kSaveTestLevel, error)) {
            return;
        }
        app->gfx.begin2D(640, 480);
        app->gfx.clear(0.2f, 0.3f, 0.4f);
        error.clear();
    }
    ~BenchSession() {
        finishSaveTaskAtShutdown(*app);
        if (app->catalogFuture.valid()) {
            app->catalogFuture.wait();
        }
        app->scene.clear(app->gfx);
        app->gfx.shutdown();
        if (app->window != nullptr) {
            SDL_DestroyWindow(app->window);
        }
        app.reset();
        SDL_Quit();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void BM_SaveMainThreadPart(benchmark::State& state) {
    BenchSession session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    App& app = *session.app;
    for (auto _ : state) {
        SavedLevel level;
        std::string error;
        if (!captureSaveState(app, level, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<uint8_t> thumbnail = captureThumbnail(app);
        benchmark::DoNotOptimize(level);
        benchmark::DoNotOptimize(thumbnail);
    }
}
BENCHMARK(BM_SaveMainThreadPart)->Unit(benchmark::kMillisecond);

// The two halves apart: the captured state, and the read-back with its sampling.
void BM_CaptureSaveState(benchmark::State& state) {
    BenchSession session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    for (auto _ : state) {
        SavedLevel level;
        std::string error;
        captureSaveState(*session.app, level, error);
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_CaptureSaveState)->Unit(benchmark::kMillisecond);

void BM_ThumbnailReadBack(benchmark::State& state) {
    BenchSession session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<uint8_t> thumbnail = captureThumbnail(*session.app);
        benchmark::DoNotOptimize(thumbnail);
    }
}
BENCHMARK(BM_ThumbnailReadBack)->Unit(benchmark::kMillisecond);

// One frame's main-thread work: a world tick, the scene's step, the save and catalog polls, and
// a cleared, presented frame. Argument 1: a save and a catalog scan are kept running.
void BM_FrameWithTasks(benchmark::State& state) {
    BenchSession session;
    if (!session.error.empty()) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    App& app = *session.app;
    const bool tasks = state.range(0) != 0;
    std::fflush(stdout);
    for (auto _ : state) {
        if (tasks && !saveTaskPending(app) && !app.world.savingZone.saveRequest) {
            app.world.actors[app.world.player].money = 1000;
            app.world.savingZone.saveRequest = SaveRequest{0, 0};
        }
        if (tasks && !catalogTaskPending(app)) {
            refreshSaveCatalog(app, true);
        }
        app.world.tick(1.0f / 60.0f, WorldInput{});
        app.scene.advance(1000.0 / 60.0, &app.world.actors, app.world.clockMs, &app.world.surprise, std::nullopt);
        pollSaveTasks(app, true);
        if (catalogTaskPending(app)) {
            refreshSaveCatalog(app, false);
        }
        app.gfx.begin2D(640, 480);
        app.gfx.clear(0.2f, 0.3f, 0.4f);
        app.gfx.present();
    }
}
BENCHMARK(BM_FrameWithTasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(kavel::benchIterations(600));

} // namespace
} // namespace kavel
