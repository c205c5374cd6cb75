// The first-run window's costs: one frame with the software renderer (dummy video driver) and
// with the accelerated one (a private Xvfb); the window's opening with its first frame; and the
// import of a 256 MiB BIN/CUE through the window's progress callback against no callback, in one
// run. Compare the ratios.

#include "bench_runs.h"
#include "import/first_run/first_run_window.h"
#include "import/first_run/private_x_server.h"
#include "import/bench_disc.h"
#include "import/prepare_data.h"

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using bench_disc::kMiB;

void drawFrames(benchmark::State& state, const char* driver) {
    std::unique_ptr<PrivateXServer> xserver;
    if (std::strcmp(driver, "x11") == 0) {
        xserver = std::make_unique<PrivateXServer>();
        if (!xserver->running()) {
            state.SkipWithError("Xvfb did not start");
            return;
        }
    }
    ::setenv("SDL_VIDEODRIVER", driver, 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, 0);
    SDL_Renderer* renderer = window != nullptr ? createFirstRunRenderer(window) : nullptr;
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer, &info);
        state.SetLabel(info.name);
        SDL_RenderSetLogicalSize(renderer, kFirstRunLogicalWidth, kFirstRunLogicalHeight);
        const FirstRunScreen screen{renderer, "/home/player/games/kavel/original-disc-image.cue", "/opt/ostra/data",
                                    SDL_GetTicks64()};
        const ImportProgress progress{2, "Track 05 of 7", 12 * kMiB, 24 * kMiB, 180 * kMiB, 500 * kMiB};
        for (auto _ : state) {
            drawFirstRunScreen(screen, progress, "", false);
        }
        SDL_DestroyRenderer(renderer);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_FrameSoftware(benchmark::State& state) {
    drawFrames(state, "dummy");
}
void BM_FrameAccelerated(benchmark::State& state) {
    drawFrames(state, "x11");
}
BENCHMARK(BM_FrameSoftware)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameAccelerated)->Unit(benchmark::kMicrosecond);

// The window's opening as a start shows it: window, accelerated renderer, one frame, close, on a
// private Xvfb with the GL library held as the shell holds it. Argument 1: the window's renderer
// (no shaders); 0: SDL's GL renderer with its shaders, for comparison.
void BM_OpenWindowAndFirstFrame(benchmark::State& state) {
    PrivateXServer xserver;
    if (!xserver.running()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || SDL_GL_LoadLibrary(nullptr) != 0) {
        state.SkipWithError(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    const ImportProgress progress{};
    for (auto _ : state) {
        SDL_Window* window =
            SDL_CreateWindow("Ostra - preparing game files", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        SDL_Renderer* renderer = nullptr;
        if (window != nullptr) {
            renderer = state.range(0) != 0 ? createFirstRunRenderer(window)
                                           : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        }
        if (renderer == nullptr) {
            state.SkipWithError(SDL_GetError());
            if (window != nullptr) {
                SDL_DestroyWindow(window);
            }
            break;
        }
        SDL_RenderSetLogicalSize(renderer, kFirstRunLogicalWidth, kFirstRunLogicalHeight);
        const FirstRunScreen screen{renderer, "/home/player/games/kavel/original-disc-image.cue", "/opt/ostra/data",
                                    SDL_GetTicks64()};
        drawFirstRunScreen(screen, progress, "", false);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }
    SDL_GL_UnloadLibrary();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_OpenWindowAndFirstFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import's own benchmark disc, as BIN/CUE only, generated at its first use.
bench_disc::BigDisc& disc() {
    static bench_disc::BigDisc built("first-run-bench", bench_disc::DiscForms::binCue);
    return built;
}

void importOnce(benchmark::State& state, bool throughWindow) {
    const fs::path root = disc().dir.path / "root";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(root, ec);
        std::system(("sync; cat '" + disc().binFolder.string() + "'/* > /dev/null").c_str());
        FirstRunAttempt attempt;
        uint64_t reports = 0;
        ImportProgressCallback callback;
        if (throughWindow) {
            callback = [&](const ImportProgress& report) {
                ++reports;
                return onImportProgress(attempt, report);
            };
        }
        state.ResumeTiming();
        DataLocation location;
        std::string error;
        if (!prepareData(disc().binFolder.string(), root.string(), location, error, callback)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.counters["reports"] = static_cast<double>(reports);
    }
}

void BM_ImportWithoutCallback(benchmark::State& state) {
    importOnce(state, false);
}
void BM_ImportThroughWindowCallback(benchmark::State& state) {
    importOnce(state, true);
}
// The image is read into the cache before each run, so that neither gets the warmer one.
BENCHMARK(BM_ImportWithoutCallback)->Iterations(1)->Repetitions(kavel::benchRepetitions(3))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportThroughWindowCallback)
    ->Iterations(1)
    ->Repetitions(kavel::benchRepetitions(3))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace kavel
