/*
 * Builds the progress text of a run and the options it plays with, and holds the two values shared
 * across the program. The scene total in the text comes from the size of the scene table in the
 * header.
 */
#include "bench/benchmark_scenes.h"

namespace kavel {

bool benchmarkWindowClosed = false;
std::string benchmarkStatusText;

std::string benchmarkStatusLine(size_t sceneIndex, std::string_view map, int64_t step, int64_t warmupSteps,
                                int64_t totalSteps) {
    // sceneIndex counts from zero, so index 0 of seven scenes shows as 1/7.
    std::string line = std::to_string(sceneIndex + 1) + "/" + std::to_string(benchmarkScenes.size()) + " ";
    line += map;
    line += step < warmupSteps ? " WARMUP " : " TEST ";
    // Whole-number division rounds down: step 250 of 660 gives 25000 / 660 = 37. A total of zero
    // or less shows 0 and skips the division.
    line += std::to_string(totalSteps > 0 ? step * 100 / totalSteps : 0);
    line += "%  B: CANCEL";
    return line;
}

// The preset is filled in first, so a field that the copying below leaves out keeps its benchmark
// value.
GameOptions makeBenchmarkOptions(const GameOptions* user) {
    GameOptions options;
    options.width = 640;
    options.height = 480;
    options.vsync = false;
    options.frameCap = 0;
    options.groundDetails = false;
    options.music = false;
    options.fpsCounter = true;
    options.playerName = "Benchmark";
    if (user == nullptr) {
        return options;
    }
    // Only what changes the picture; pacing, audio, controls and the session stay the preset's.
    options.width = user->width;
    options.height = user->height;
    options.windowMode = user->windowMode;
    options.gamma = user->gamma;
    options.spriteFiltering = user->spriteFiltering;
    options.hudAspect = user->hudAspect;
    options.shadows = user->shadows;
    options.reactorFx = user->reactorFx;
    options.groundDetails = user->groundDetails;
    options.vignette = user->vignette;
    options.crt = user->crt;
    options.crtRetro = user->crtRetro;
    options.crtBright = user->crtBright;
    options.fxaa = user->fxaa;
    options.smaa = user->smaa;
    options.bloom = user->bloom;
    options.sharpen = user->sharpen;
    return options;
}

} // namespace kavel
