// One frame of the intro screen, render and present included, on the sample world's Intro.avi in a
// real 640x480 window: a frame whose movie picture changes (decoded and uploaded) and one that
// shows the picture of the frame before. Needs a display: run it under xvfb-run from the build
// folder (or set KAVEL_BINARY_DIR). No audio device: the screen's own clock places the frames.

#include "app/app.h"
#include "app/program/application.h"
#include "app/session/frame_render.h"
#include "app/screens/screens.h"
#include "bench_app.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>
#include <utility>

namespace kavel {
namespace {

// One App with its window and store for the whole program.
App* sharedApp() {
    static const std::unique_ptr<App> app = [] {
        std::unique_ptr<App> made = perf::openBenchApp("intro bench", 640, 480, false);
        if (made == nullptr) {
            return made;
        }
        made->gfx.swapOnPresent = true;
        SDL_GL_SetSwapInterval(0);
        return startIntro(*made) ? std::move(made) : nullptr;
    }();
    return app.get();
}

// Frames 0..n-1 of the movie by the screen's clock, each one frame period apart.
void runIntroFrames(benchmark::State& state, bool newPicture) {
    App* app = sharedApp();
    if (app == nullptr) {
        state.SkipWithError("no window, GL context or Intro.avi (run under xvfb-run beside sample-world)");
        return;
    }
    const double period = 1000.0 / app->intro.video.framesPerSecond;
    const auto frames = static_cast<int64_t>(app->intro.video.frames.size());
    int64_t frame = 0;
    app->screen.elapsedMs = 0.0;
    render(*app, 1.0f);
    for (auto _ : state) {
        if (newPicture) {
            frame = (frame + 1) % frames;
            app->screen.elapsedMs = (static_cast<double>(frame) + 0.5) * period;
        }
        render(*app, 1.0f);
    }
    if (app->introFrameIndex < 0 || app->screen.kind != kScreenIntro) {
        state.SkipWithError("the intro screen ended");
    }
}

void BM_IntroFrameDecoded(benchmark::State& state) {
    runIntroFrames(state, true);
}
BENCHMARK(BM_IntroFrameDecoded)->Unit(benchmark::kMillisecond);

void BM_IntroFrameReused(benchmark::State& state) {
    runIntroFrames(state, false);
}
BENCHMARK(BM_IntroFrameReused)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kavel
