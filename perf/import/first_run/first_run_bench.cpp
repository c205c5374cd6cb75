// The first-run window's costs: one frame with the software renderer (dummy video driver) and
// with the accelerated one (a private Xvfb); the window's opening with its first frame; and the
// import of a 256 MiB BIN/CUE through the window's progress callback against no callback, in one
// run. Compare the ratios.

#include "bench_runs.h"
#include "import/first_run/first_run_window.h"
#include "import/first_run/private_x_server.h"
#include "import/prepare_data.h"
#include "writers/import_fixtures.h"
#include "writers/rsc_writer.h"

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

constexpr size_t kMiB = 1024 * 1024;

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

std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint64_t value = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        value ^= value << 13;
        value ^= value >> 7;
        value ^= value << 17;
        std::memcpy(&bytes[i], &value, 8);
    }
    return bytes;
}

// The disc of the import's own benchmark: archives of 64 and 8 MiB, a 16 MiB intro and seven
// 24 MiB CD tracks, generated once per process.
struct BigDisc {
    ScopedTempDir dir{"first-run-bench"};
    fs::path folder = dir.path / "bincue";

    BigDisc() {
        GameDiscFiles files;
        files.dataArchive = writeRscArchive(std::vector<RscWriterEntry>{{"BIG.DAT", 0, noise(64 * kMiB - 64, 1)}});
        files.slideArchive = writeRscArchive(std::vector<RscWriterEntry>{{"SLIDE.DAT", 0, noise(8 * kMiB - 64, 2)}});
        files.intro = noise(16 * kMiB, 3);
        for (int track = 2; track <= 8; ++track) {
            files.audio.push_back({track, noise(24 * kMiB, static_cast<uint32_t>(track + 10)), 0});
        }
        fs::create_directories(folder);
        writeGameDiscBinCue(folder, files, "game");
    }
};

BigDisc& disc() {
    static BigDisc built;
    return built;
}

void importOnce(benchmark::State& state, bool throughWindow) {
    const fs::path root = disc().dir.path / "root";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(root, ec);
        std::system(("sync; cat '" + disc().folder.string() + "'/* > /dev/null").c_str());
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
        if (!prepareData(disc().folder.string(), root.string(), location, error, callback)) {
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
