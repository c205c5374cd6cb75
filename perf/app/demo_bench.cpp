// The original demo on the sample world: the playback cursor over the whole recording, and one demo
// tick (blink, camera, recorded input, world step) on CAVE/DEMO in a real window with the dummy
// audio device. Needs a display: run it under tests/render/with_display.sh from the build folder
// (or set KAVEL_BINARY_DIR).

#include "app/app.h"
#include "app/demo_playback.h"
#include "app/model/demo_record.h"
#include "content/resource_store.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

std::filesystem::path sampleTree() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world" / "tree";
}

void BM_CursorWholeRecording(benchmark::State& state) {
    ResourceStore store;
    std::vector<uint8_t> bytes;
    DemoCursor cursor;
    std::string error;
    if (!store.open(sampleTree().string()) || !store.read(kDemoRecordingPath, bytes) ||
        !readDemoFile(bytes, cursor.records, error)) {
        state.SkipWithError("no sample-world recording");
        return;
    }
    int64_t ticks = 0;
    for (auto _ : state) {
        cursor.nextIndex = 0;
        cursor.elapsedMs = 0.0;
        cursor.ended = false;
        cursor.started = false;
        DemoStep step = cursor.advance(0.0);
        while (!step.ended) {
            step = cursor.advance(kDemoTickMs);
            ++ticks;
        }
        benchmark::DoNotOptimize(step);
    }
    state.SetItemsProcessed(ticks);
    state.counters["records"] = static_cast<double>(cursor.records.size());
    state.SetLabel("advance by one tick until the end flag");
}
BENCHMARK(BM_CursorWholeRecording)->Unit(benchmark::kMicrosecond);

// Starts the demo with the loader's lines sent to /dev/null.
bool quietStart(App& app) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    const int sink = ::open("/dev/null", O_WRONLY);
    ::dup2(sink, 1);
    ::dup2(sink, 2);
    const bool ok = startOriginalDemo(app);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(sink);
    ::close(savedOut);
    ::close(savedErr);
    return ok;
}

App* sharedApp() {
    static std::unique_ptr<App> app;
    static bool tried = false;
    if (tried) {
        return app.get();
    }
    tried = true;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    auto made = std::make_unique<App>();
    made->window = SDL_CreateWindow("demo bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                                    SDL_WINDOW_OPENGL);
    std::string error;
    if (made->window == nullptr || !made->gfx.init(made->window) || !made->audio.engine.open(AudioFormat{}, error) ||
        !made->resources.open(sampleTree().string())) {
        return nullptr;
    }
    made->gfx.swapOnPresent = false;
    app = std::move(made);
    return app.get();
}

void BM_DemoTick(benchmark::State& state) {
    App* app = sharedApp();
    if (app == nullptr || !quietStart(*app)) {
        state.SkipWithError("no App or no demo");
        return;
    }
    int64_t restarts = 0;
    for (auto _ : state) {
        if (!app->demoActive) {
            state.PauseTiming();
            if (!quietStart(*app)) {
                state.SkipWithError(app->loadError.c_str());
                return;
            }
            ++restarts;
            state.ResumeTiming();
        }
        runDemoTick(*app);
    }
    state.counters["restarts"] = static_cast<double>(restarts);
    state.SetLabel("runDemoTick on CAVE/DEMO");
}
BENCHMARK(BM_DemoTick)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kavel
