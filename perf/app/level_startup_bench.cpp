// The level-load half of the start-up, in process, on the sample world's archives with
// `--play --shot` into tmpfs: one whole session per iteration, with the start-up's own phase
// functions, split finer than bench_app_startup does: the level load (`loadStartLevel`), the
// session music, the scripted options with the first screen, and the first frame (the main loop
// up to the shot). Counters are ms per session. Needs a display and the dummy audio driver: run it
// under tests/render/with_display.sh from the build folder (or set KAVEL_BINARY_DIR). One session
// per process gives a fresh process's figures: run the program several times. The page faults of
// the level load and of the first frame are counted too (minor faults, in the whole process).

#include "app/app.h"
#include "app/program/application.h"
#include "app/program/benchmark_launch.h"
#include "app/program/main_loop.h"

#include "bench_app.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

using perf::msBetween;
using perf::QuietOutput;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct LevelPhases {
    double level = 0;
    double music = 0;
    double firstScreen = 0;
    double firstFrame = 0;
    double levelFaults = 0;
    double frameFaults = 0;
    double levelCpu = 0;
    double frameCpu = 0;
};

// CPU time of the calling thread in ms: the session's own work, whatever the machine's load; the
// driver's rasterizer threads are not in it.
double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Page faults of the process so far: each first touch of a page costs one, and on a virtual
// machine that backs its memory lazily a fault can cost as much as copying megabytes.
double minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

bool sessionOnce(const std::vector<std::string>& args, LevelPhases& phases) {
    const QuietOutput quiet;
    SessionSetup setup;
    if (prepareSession(args, false, setup)) {
        return false;
    }
    auto app = std::make_unique<App>();
    if (startSession(*app, setup)) {
        return false;
    }
    const double faultsStarted = minorFaults();
    const double cpuStarted = threadCpuMs();
    const Clock::time_point started = Clock::now();
    if (loadStartLevel(*app, setup)) {
        return false;
    }
    const Clock::time_point loaded = Clock::now();
    const double faultsLoaded = minorFaults();
    const double cpuLoaded = threadCpuMs();
    startSessionMusic(*app, setup);
    const Clock::time_point music = Clock::now();
    runScriptedOptions(*app, setup);
    chooseFirstScreen(*app, setup);
    const Clock::time_point chosen = Clock::now();
    const double faultsChosen = minorFaults();
    const double cpuChosen = threadCpuMs();
    MainLoopState loop = startMainLoop(setup.options);
    runMainLoop(*app, loop);
    const Clock::time_point drawn = Clock::now();
    const double faultsDrawn = minorFaults();
    const double cpuDrawn = threadCpuMs();
    BenchmarkLaunch launch;
    const int code = shutdownSession(*app, setup, launch);

    phases.level += msBetween(started, loaded);
    phases.music += msBetween(loaded, music);
    phases.firstScreen += msBetween(music, chosen);
    phases.firstFrame += msBetween(chosen, drawn);
    phases.levelFaults += faultsLoaded - faultsStarted;
    phases.frameFaults += faultsDrawn - faultsChosen;
    phases.levelCpu += cpuLoaded - cpuStarted;
    phases.frameCpu += cpuDrawn - cpuChosen;
    return code == 0 && !app->renderFailed;
}

void BM_LevelStartup(benchmark::State& state) {
    LevelPhases phases;
    perf::runStartupSessions(state, "ostra-level",
                             [&](const std::vector<std::string>& args) { return sessionOnce(args, phases); });
    const auto perSession = [](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
    state.counters["level_ms"] = perSession(phases.level);
    state.counters["music_ms"] = perSession(phases.music);
    state.counters["screen_ms"] = perSession(phases.firstScreen);
    state.counters["frame_ms"] = perSession(phases.firstFrame);
    state.counters["level_faults"] = perSession(phases.levelFaults);
    state.counters["frame_faults"] = perSession(phases.frameFaults);
    state.counters["level_cpu_ms"] = perSession(phases.levelCpu);
    state.counters["frame_cpu_ms"] = perSession(phases.frameCpu);
}
BENCHMARK(BM_LevelStartup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
} // namespace kavel
