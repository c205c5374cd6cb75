// The window, context, game data, audio device and options of one benchmark scene's App, and what
// the device really delivered, recorded in the report.

#include "bench/runner/benchmark_runner.h"

#include "app/app.h"
#include "app/menus/options_runtime.h"
#include "bench/timing_stats.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kavel {

namespace {

constexpr float kBenchmarkMasterVolume = 0.7f;

// Needs a current GL context; a null answer becomes a readable word instead of a crash in the
// string constructor.
std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string("unavailable");
}

} // namespace

BenchmarkWindowGate* benchmarkWindowGate = nullptr;

void initBenchmarkWindow(App& app, const std::string& dataDir, BenchmarkReport& report) {
    // Holds nothing without a gate. With one, the lock lasts until this function returns or
    // throws, so no path leaves it taken.
    std::unique_lock<std::mutex> settingUp;
    if (benchmarkWindowGate != nullptr) {
        settingUp = std::unique_lock<std::mutex>(benchmarkWindowGate->lock);
    }
    // SDL reads these attributes when the window and context are created, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    app.options = report.options;
    app.retryEnabled = false; // a benchmark App never stores a retry session

    app.window = SDL_CreateWindow("Ostra benchmark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  app.options.width, app.options.height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (app.window == nullptr || !app.gfx.init(app.window)) {
        throw std::runtime_error(std::string("Graphics initialization failed: ") + SDL_GetError());
    }
    SDL_ShowCursor(0);

    if (!app.resources.open(dataDir)) {
        throw std::runtime_error(app.resources.error);
    }

    std::string error;
    // Missing audio does not stop the run; it only marks it as non-standard.
    if (!app.audio.engine.open(AudioFormat{48000, 32, 2}, error) || app.audio.engine.device == 0) {
        report.addNonstandardReason(kReasonAudioUnavailable);
    }
    app.audio.engine.setMasterVolume(kBenchmarkMasterVolume);
    const char* driver = SDL_GetCurrentAudioDriver();
    report.audioBackend = driver != nullptr ? driver : "unavailable";
    if (driver == nullptr || report.audioBackend == "dummy" || report.audioBackend == "disk") {
        report.addNonstandardReason(kReasonTestAudioBackend);
    }

    bool displayFailed = false;
    bool applied = applyOptionsRuntime(app, app.options, error, true, &displayFailed);
    // One retry, only when the display was what failed, the mode is 0 or 3 and the window has
    // another usable size. Asked for 1920x1080 but given 1600x900, the run goes on with 1600x900.
    if (!applied && displayFailed && (app.options.windowMode == 0 || app.options.windowMode == 3)) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(app.window, &width, &height);
        if (width > 0 && height > 0 && (width != app.options.width || height != app.options.height)) {
            app.options.width = width;
            app.options.height = height;
            std::fprintf(stderr, "benchmark: requested window size unavailable; using %dx%d for this run\n", width,
                         height);
            applied = applyOptionsRuntime(app, app.options, error, false, nullptr);
        }
    }
    if (!applied) {
        throw std::runtime_error("Cannot apply benchmark options: " + error);
    }
    // Written back so the report names the size really used, and a later window set up from the
    // same report asks for that size.
    report.options.width = app.options.width;
    report.options.height = app.options.height;

    // Read after the options are applied, which may change them. The drawable size becomes the
    // reference for pollBenchmarkEvents.
    report.swapInterval = SDL_GL_GetSwapInterval();
    SDL_GL_GetDrawableSize(app.window, &report.drawableWidth, &report.drawableHeight);
    // Any non-zero interval counts, including the -1 SDL uses for adaptive VSync.
    if (app.gfx.vsyncActive || report.swapInterval != 0) {
        report.addNonstandardReason(kReasonDriverVsync);
    }
    // The drawable is measured in pixels: on a high-density display a 640x480 window can have a
    // 1280x960 drawable.
    if (report.settingsPreset == "default" && (report.drawableWidth != 640 || report.drawableHeight != 480)) {
        report.addNonstandardReason(kReasonPresetDrawable);
    }
    report.gpu = glText(GL_RENDERER);
    report.glVersion = glText(GL_VERSION);
    app.controller.ensureOpen();
    if (benchmarkWindowGate != nullptr) {
        // Still under the lock, and reached only on success; a set-up that throws is not counted.
        ++benchmarkWindowGate->windowsReady;
    }
}

} // namespace kavel
