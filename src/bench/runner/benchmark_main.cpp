// The benchmark's entry: the command line, the measuring phase (one App per scene), the reporting
// phase (report files, score line, results screen) and the exit code.

#include "bench/runner/benchmark_runner.h"

#include "app/app.h"
#include "app/input/controller/controller_mappings.h"
#include "app/program/application.h"
#include "app/program/command_line.h"
#include "app/screens/benchmark_results.h"
#include "app/screens/overlays.h"
#include "app/program/user_files.h"
#include "bench/data_lookup.h"
#include "bench/report_html.h"
#include "bench/timing_stats.h"
#include "persist/options_file.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace kavel {

namespace {

constexpr const char* kUsageLines[] = {
    "Ostra benchmark - separate scripted seven-scene performance test",
    "Usage: ostra-bench [OPTION]...",
    "Default: read video settings saved by the game menu in options.cfg beside this binary.",
    "Always uncapped, VSync off; fixed benchmark audio/difficulty and scripted workload.",
    "120 warmup + 1200 measured steps/scene; 1000 points = 60 complete benchmark steps/s.",
    "Compare scores only at matching effective video settings/output resolution.",
    "Results: benchmark-results/RUN/report.html and report.json beside this binary.",
    "Uses existing imported data; never reads/writes game saves or leaderboard.",
    "Esc or controller B cancels; results remain on screen until a button is pressed.",
};

// One line per option the command line accepts.
constexpr OptionHelp kOptionHelp[] = {
    {"--data <folder>", "imported game data; else $OSTRA_DATA_DIR, $KAVEL_DATA_DIR, this binary's folder"},
    {"--default-settings", "ignore menu settings: original 640x480 nearest benchmark preset"},
    {"--options-file <file>", "read another game's options.cfg (video fields only; never writes it)"},
    {"--output <folder>", "where the RUN folders go (default benchmark-results beside this binary)"},
    {"--no-wait", "end without waiting on the results screen or showing an error box"},
    {"--frames <1..36000>", "measured steps per scene: changes the workload, an unscored test run"},
    {"--shot <result.ppm>", "also write the results screen as a PPM picture"},
    {"--controller-map <file>", "add the game controller mappings of this file (SDL's database format)"},
    {"--help", "this help"},
    {"--licenses", "the licences of Ostra and of the libraries it uses"},
};

// An unset variable and an empty one both give an empty string, so the caller needs a single test.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The App of one scene: zero bytes first, then constructed in place; destroyHeapApp undoes both.
// The storage is the plain single-object form that destroyHeapApp's delete frees.
App* newZeroFilledApp() {
    // Plain operator new promises no more than this alignment; a stricter App would need the
    // aligned forms of both new and delete.
    static_assert(alignof(App) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* storage = ::operator new(sizeof(App));
    // This must come before the construction, since afterwards it would wipe out what the
    // constructor had set up.
    std::memset(storage, 0, sizeof(App));
    try {
        return new (storage) App();
    } catch (...) {
        ::operator delete(storage);
        // No App exists when its constructor throws, so the raw storage alone is released and the
        // caller's pointer stays null.
        throw;
    }
}

// Overwrites whatever result held, so a cancelled run (2) whose reporting then fails ends as 1. A
// null report means the message goes to stderr alone.
void reportPhaseError(BenchmarkReport* report, const char* what, int& result) {
    if (report != nullptr) {
        report->error = what;
    }
    std::fprintf(stderr, "BENCH_ERROR %s\n", what);
    result = 1;
}

// A failure can come before the first App exists or halfway through setting up its window, so each
// part needed for drawing is tested, and the null test must come first.
bool canDrawResults(const App* app) {
    return app != nullptr && app->sceneReady && app->window != nullptr && SDL_GL_GetCurrentContext() != nullptr;
}

} // namespace

std::string benchmarkUsageText() {
    std::string text;
    for (const char* line : kUsageLines) {
        text += line;
        text += '\n';
    }
    return text + optionHelpLines(kOptionHelp);
}

// Measuring and reporting have separate try blocks, so a failed or cancelled measurement still
// gets its report and score line. Returns 0 on success, 1 on an error, 2 when cancelled, and 3
// when embedded and the window was closed.
int benchmarkMain(int argc, char** argv, bool embedded) {
    // The flag outlives this call, so a value left by an earlier run in the same process would
    // otherwise skip the results screen and change the exit code.
    benchmarkWindowClosed = false;
    SDL_SetMainReady();

    BenchmarkSettings settings;
    const std::string exeDir = executableDirectory();
    settings.dataDir = exeDir;
    // The later name wins: OSTRA_DATA_DIR replaces KAVEL_DATA_DIR, and either replaces the
    // executable's folder. The command line is parsed afterwards, so --data beats them all.
    for (const char* name : {"KAVEL_DATA_DIR", "OSTRA_DATA_DIR"}) {
        const std::string value = environmentValue(name);
        if (!value.empty()) {
            settings.dataDir = value;
        }
    }
    settings.outputDir = (std::filesystem::path(exeDir) / "benchmark-results").string();
    settings.optionsFile = pathBesideExecutable("options.cfg");

    switch (parseBenchmarkCommandLine(argc, argv, settings)) {
    case BenchmarkCommand::help:
        std::fputs(benchmarkUsageText().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    case BenchmarkCommand::licenses: {
        // The game refuses other options beside this one: it gets the notices request alone.
        char licenses[] = "--licenses";
        // The count passed below is 2 because the closing null isn't an argument; the option sits
        // in a local array since argv entries are writable char pointers.
        char* gameArgs[] = {argv[0], licenses, nullptr};
        BenchmarkLaunch launch;
        return runApplication(2, gameArgs, launch, false);
    }
    case BenchmarkCommand::error:
        return 1;
    case BenchmarkCommand::run:
        break;
    }

    BenchmarkReport report;
    report.startedUtc = utcTimestamp(false);
    report.build = benchmarkBuildId;
    report.measuredSteps = settings.measuredSteps;
    // The value is compared, not the presence of the option, so an explicit "--frames 1200" is
    // still a standard run.
    if (settings.measuredSteps != 1200) {
        report.addNonstandardReason(kReasonCustomSampleCount);
    }
    int result = 0;
    App* app = nullptr;
    // Stays empty until the folder has been created, which tells the reporting phase whether there
    // is anywhere to write.
    std::optional<std::filesystem::path> runFolder;

    try {
        // The data is looked up before the result folder is made, so a failed lookup leaves no new
        // run folder behind.
        const std::string dataDir = findImportedGameData(settings.dataDir);
        runFolder = createBenchmarkResultDirectory(settings.outputDir);

        std::optional<GameOptions> user;
        if (!settings.defaultSettings) {
            user.emplace();
            std::string error;
            if (!readOptionsFile(settings.optionsFile, *user, error)) {
                throw std::runtime_error("Cannot read menu settings: " + error);
            }
            report.settingsPreset = "user";
            // The read can succeed without the file being there, so its existence decides which
            // source the report names.
            report.settingsSource =
                std::filesystem::exists(std::filesystem::path(settings.optionsFile)) ? "game-menu" : "game-defaults";
        }
        // With --default-settings user is empty and a null pointer is passed in place of the
        // menu's options.
        report.options = makeBenchmarkOptions(user ? &*user : nullptr);

        if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            throw std::runtime_error(std::string("SDL initialization failed: ") + SDL_GetError());
        }
        std::string mappingError;
        if (!settings.controllerMap.empty() && !addControllerMappingsFile(settings.controllerMap, mappingError)) {
            throw std::runtime_error("Cannot read controller mappings: " + mappingError);
        }
        const char* platform = SDL_GetPlatform();
        // Assigning a null pointer to a std::string is undefined, hence the fallback to empty
        // text.
        report.platform = platform != nullptr ? platform : "";
        report.cpu = std::to_string(SDL_GetCPUCount()) + " logical CPUs";

        for (size_t index = 0; index < benchmarkScenes.size(); ++index) {
            // The previous scene's App goes before the next is built, so two never exist at once.
            // The last one is kept after the loop, because the results screen is drawn with it.
            destroyHeapApp(app);
            // If building the next App throws, the pointer must not still hold the destroyed one,
            // which the cleanup at the end would destroy again.
            app = nullptr;
            app = newZeroFilledApp();
            initBenchmarkWindow(*app, dataDir, report);
            // False means the user cancelled: the loop stops, but app stays alive so that the
            // partial results can still be shown.
            if (!runBenchmarkScene(*app, benchmarkScenes[index], index, report)) {
                report.error = "Cancelled";
                result = 2;
                break;
            }
        }
        // An exception jumps past this line, and a cancelled run reaches it with the scenes
        // gathered so far.
        report.complete = report.scenes.size() == kBenchmarkSceneCount;
    } catch (const std::exception& failure) {
        reportPhaseError(&report, failure.what(), result);
    }

    try {
        if (runFolder) {
            // Written before the score is printed: if this throws, there is no score line or
            // results screen, and the exit code becomes 1.
            writeBenchmarkReport(*runFolder, report);
        }
        const std::optional<uint32_t> score = benchmarkScore(report);
        if (score) {
            std::printf("OSTRA_BENCH_SCORE %u\n", *score);
        } else {
            std::puts("OSTRA_BENCH_UNSCORED");
        }
        std::fflush(stdout);
        const std::filesystem::path folder = runFolder.value_or(std::filesystem::path());
        if (canDrawResults(app)) {
            const bool shot = !settings.shotPath.empty();
            if (shot) {
                // Swapping leaves the back buffer undefined, so for a screenshot the swap is held
                // back until the picture has been read.
                app->gfx.swapOnPresent = false;
            }
            drawBenchmarkResults(*app, report, folder, embedded, kResultsLabelMainMenu);
            if (shot) {
                glFinish();
                // Restored before the capture can throw, so the App isn't left with presenting
                // switched off.
                app->gfx.swapOnPresent = true;
                if (!writeScreenshot(settings.shotPath, app->gfx.drawableWidth, app->gfx.drawableHeight)) {
                    throw std::runtime_error("Cannot capture benchmark results");
                }
                // Shows the frame whose swap was held back above.
                SDL_GL_SwapWindow(app->window);
            }
            // The screen is skipped with --no-wait or when the window was already closed during
            // the run; a true return from it counts as closing the window too.
            if (settings.wait && !benchmarkWindowClosed &&
                showBenchmarkResults(*app, report, folder, embedded, kResultsLabelMainMenu)) {
                benchmarkWindowClosed = true;
            }
        } else if (!report.error.empty() && settings.wait) {
            // Without a drawable App the box is the one place besides stderr where the user sees
            // the error, and --no-wait leaves it out so that an unattended run can't hang.
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Ostra benchmark", report.error.c_str(), nullptr);
        }
    } catch (const std::exception& failure) {
        // Null because the report may already be on disk, where a changed error text would no
        // longer reach it.
        reportPhaseError(nullptr, failure.what(), result);
    }

    // The App holds an SDL window, so it has to go before SDL_Quit shuts the library down.
    destroyHeapApp(app);
    benchmarkStatusText.clear();
    SDL_Quit();
    // A closed window takes precedence over result here, even over an error or a cancelled run.
    if (embedded && benchmarkWindowClosed) {
        return 3;
    }
    return result;
}

} // namespace kavel
