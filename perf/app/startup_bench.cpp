// The program's start-up split into its phases, in process, on the sample world's archives with
// `--play --shot` into tmpfs: data preparation, the store, SDL and GL (with the dummy audio
// device), the level load and the first frame, then the shutdown. Each iteration is one whole
// session; the phases are counters in ms per session. A process of its own pays more (loading,
// first GL context): bench_app_startup_exec times that from exec to the first game frame. Needs a
// display: run it under tests/render/with_display.sh from the build folder (or set
// KAVEL_BINARY_DIR).

#include "app/app.h"
#include "app/program/application.h"
#include "app/program/benchmark_launch.h"
#include "app/program/main_loop.h"

#include "content/resource_store.h"

#include "bench_app.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

using perf::msBetween;
using perf::QuietOutput;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Phases {
    double preparation = 0;
    double store = 0;
    double sdlAndGl = 0;
    double level = 0;
    double firstFrame = 0;
    double shutdown = 0;
};

// One session from the command line to "bye"; false when a phase failed.
bool startOnce(const std::vector<std::string>& args, Phases& phases) {
    const QuietOutput quiet;
    SessionSetup setup;
    const Clock::time_point begun = Clock::now();
    if (prepareSession(args, false, setup)) {
        return false;
    }
    const Clock::time_point prepared = Clock::now();
    {
        // The session opens its own store first thing: this open, alone, is that share of it.
        ResourceStore store;
        if (!store.open(setup.dataDir)) {
            return false;
        }
    }
    const Clock::time_point opened = Clock::now();
    auto app = std::make_unique<App>();
    if (startSession(*app, setup)) {
        return false;
    }
    const Clock::time_point started = Clock::now();
    if (loadStartLevel(*app, setup)) {
        return false;
    }
    const Clock::time_point loaded = Clock::now();
    startSessionMusic(*app, setup);
    runScriptedOptions(*app, setup);
    chooseFirstScreen(*app, setup);
    MainLoopState loop = startMainLoop(setup.options);
    runMainLoop(*app, loop);
    const Clock::time_point drawn = Clock::now();
    BenchmarkLaunch launch;
    const int code = shutdownSession(*app, setup, launch);
    const Clock::time_point ended = Clock::now();

    phases.preparation += msBetween(begun, prepared);
    phases.store += msBetween(prepared, opened);
    phases.sdlAndGl += std::max(0.0, msBetween(opened, started) - msBetween(prepared, opened));
    phases.level += msBetween(started, loaded);
    phases.firstFrame += msBetween(loaded, drawn);
    phases.shutdown += msBetween(drawn, ended);
    return code == 0 && !app->renderFailed;
}

void BM_StartupPhases(benchmark::State& state) {
    Phases phases;
    perf::runStartupSessions(state, "ostra-startup",
                             [&](const std::vector<std::string>& args) { return startOnce(args, phases); });
    const auto perSession = [](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
    state.counters["data_ms"] = perSession(phases.preparation);
    state.counters["store_ms"] = perSession(phases.store);
    state.counters["sdl_gl_ms"] = perSession(phases.sdlAndGl);
    state.counters["level_ms"] = perSession(phases.level);
    state.counters["frame_ms"] = perSession(phases.firstFrame);
    state.counters["shutdown_ms"] = perSession(phases.shutdown);
}
// As many sessions as --benchmark_min_time asks (the figures: --benchmark_min_time=10).
BENCHMARK(BM_StartupPhases)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace kavel
