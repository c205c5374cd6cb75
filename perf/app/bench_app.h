#pragma once

// The shell's benchmarks' common set-up: an App with a real window and GL context on the display,
// the sample world's store open and, where asked, the dummy audio device; and the loader's lines
// kept out of the benchmark's table.

#include "app/app.h"
#include "sample_world/sample_world_dir.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace kavel::perf {

using sample_levels::sampleWorldTree;

// Null when the display, the GL context, the audio device or the sample world is missing. Frames
// drawn are not swapped onto the window.
inline std::unique_ptr<App> openBenchApp(const char* title, int width, int height, bool withAudio) {
    if (withAudio) {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    auto app = std::make_unique<App>();
    app->window =
        SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_OPENGL);
    std::string error;
    if (app->window == nullptr || !app->gfx.init(app->window) ||
        (withAudio && !app->audio.engine.open(AudioFormat{}, error)) ||
        !app->resources.open(sampleWorldTree().string())) {
        return nullptr;
    }
    app->gfx.swapOnPresent = false;
    return app;
}

inline double msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// While it lives, standard output and error go to /dev/null, so that a session's own lines stay
// out of the benchmark's table.
struct QuietOutput {
    int savedOut = ::dup(1);
    int savedErr = ::dup(2);
    QuietOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        const int sink = ::open("/dev/null", O_WRONLY);
        ::dup2(sink, 1);
        ::dup2(sink, 2);
        ::close(sink);
    }
    ~QuietOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        ::close(savedOut);
        ::close(savedErr);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;
};

// Runs `step` with standard output and error sent to /dev/null; returns what it returns.
template <typename Step> bool silenced(Step step) {
    const QuietOutput quiet;
    return step();
}

// A scratch folder for start-up sessions, on tmpfs where the system has one so that the shot's
// write is not a disk's, with its "home" made HOME and the dummy audio driver chosen; and the
// `ostra --play --shot` command line of the sample world's archives into it, `program` first.
// The folder is empty when none could be made; the caller removes it.
struct StartupScratch {
    std::filesystem::path folder;
    std::vector<std::string> args;
};
inline StartupScratch prepareStartupScratch(const char* scratchPrefix, const std::string& program) {
    namespace fs = std::filesystem;
    const fs::path world = sample_levels::sampleWorldDir() / "archives";
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (std::string(scratchPrefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    const fs::path scratch = pattern;
    fs::create_directories(scratch / "home");
    ::setenv("HOME", (scratch / "home").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    return {scratch,
            {program, "--data", world.string(), "--play", "--options-file", (scratch / "options.cfg").string(),
             "--save-file", (scratch / "slot1.kvs").string(), "--shot", (scratch / "shot.ppm").string()}};
}

// One `ostra --play --shot` session of the sample world's archives per iteration, each timed
// whole: `once` (the command line) runs a session and returns false when it did not start.
template <typename Once> void runStartupSessions(benchmark::State& state, const char* scratchPrefix, Once once) {
    const StartupScratch scratch = prepareStartupScratch(scratchPrefix, "ostra");
    if (scratch.folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    for (auto _ : state) {
        const auto begun = std::chrono::steady_clock::now();
        if (!once(scratch.args)) {
            state.SkipWithError("the session did not start (is there a display and a sample world?)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch.folder, ignored);
}

} // namespace kavel::perf
