// The original demo on the sample world: the playback cursor over the whole recording, and one demo
// tick (blink, camera, recorded input, world step) on CAVE/DEMO in a real window with the dummy
// audio device. Needs a display: run it under tests/render/with_display.sh from the build folder
// (or set KAVEL_BINARY_DIR).

#include "app/app.h"
#include "app/screens/demo_playback.h"
#include "app/model/demo_record.h"
#include "bench_app.h"
#include "content/resource_store.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

void BM_CursorWholeRecording(benchmark::State& state) {
    ResourceStore store;
    std::vector<uint8_t> bytes;
    DemoCursor cursor;
    std::string error;
    if (!store.open(perf::sampleWorldTree().string()) || !store.read(kDemoRecordingPath, bytes) ||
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
    return perf::silenced([&] { return startOriginalDemo(app); });
}

App* sharedApp() {
    static const std::unique_ptr<App> app = perf::openBenchApp("demo bench", 800, 600, true);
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
