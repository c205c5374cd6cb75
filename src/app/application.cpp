/*
 * Takes a run from its command line to its exit code. runApplication first has prepareSession
 * settle the arguments and find the game data, then builds the App, lets startSession open
 * resources, video, controller and audio, starts the music and ends in shutdownSession. The two
 * start-up steps return an optional int: a value is the exit code and ends the run at once, an
 * empty one means carry on. SessionSetup carries the parsed options and the resolved data folder
 * between them. Check mode leaves startSession before SDL is initialised, so it needs no display.
 */
#include "app/application.h"

#include "app/app.h"
#include "app/user_files.h"
#include "import/fingerprint.h"
#include "import/first_run/first_run_window.h"
#include "import/manifest.h"
#include "import/prepare_data.h"
#include "persist/atomic_file.h"
#include "persist/options_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <SDL.h>

namespace kavel {

namespace {

namespace fs = std::filesystem;

// Looks only at the environment, so it can be asked before SDL_Init has chosen a driver.
bool headlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// A variable set to an empty string counts as unset, so it can't replace a default with an empty
// path.
const char* nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Starting values for the parser: the data folder is the executable's own unless an environment
// variable names another.
GameCommandLine commandLineDefaults() {
    GameCommandLine defaults;
    defaults.dataDir = executableDirectory();
    // The later variable wins.
    for (const char* name : {"KAVEL_DATA_DIR", "OSTRA_DATA_DIR"}) {
        if (const char* value = nonEmptyEnvironment(name)) {
            defaults.dataDir = value;
        }
    }
    defaults.optionsFile = defaultOptionsPath();
    defaults.saveFile = defaultSaveSlotPath();
    return defaults;
}

// Start-up failed after SDL came up: what is open is closed in reverse before the session ends.
int endStartup(App& app) {
    // The graphics go down while their window still exists, and SDL_Quit comes last because the
    // calls before it still need SDL. Both window pointers are cleared so that neither outlives
    // the window.
    app.audio.engine.close();
    app.controller.close();
    app.gfx.shutdown();
    if (app.window != nullptr) {
        SDL_DestroyWindow(app.window);
        app.window = nullptr;
        app.gfx.window = nullptr;
    }
    SDL_Quit();
    return 1;
}

} // namespace

// The console always gets the message. The box waits for someone to dismiss it, so check mode and
// headless video drivers go without; SDL allows it before SDL_Init, which is when startSession
// calls this.
void reportGameDataError(bool checkMode, const std::string& message) {
    std::fprintf(stderr, "Game data: %s\n", message.c_str());
    if (!checkMode && !headlessVideo()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Ostra game data", message.c_str(), nullptr);
    }
}

std::optional<int> prepareSession(const std::vector<std::string>& args, bool resumed, SessionSetup& setup) {
    // SDL expects this call before SDL_Init in a program that supplies its own entry point.
    SDL_SetMainReady();
    // args[0] is the program name, so this matches only when --licenses is the sole argument; in
    // any other combination it goes to the parser.
    if (args.size() == 2 && args[1] == "--licenses") {
        std::fputs(licenseNotices().c_str(), stdout);
        return 0;
    }

    ParsedCommandLine parsed = parseGameCommandLine(args, commandLineDefaults());
    if (parsed.action == CommandLineAction::fail) {
        std::fputs(parsed.text.c_str(), stderr);
        return 1;
    }
    if (parsed.action == CommandLineAction::help) {
        std::fputs(parsed.text.c_str(), stdout);
        return 0;
    }
    setup.options = std::move(parsed.options);
    // Applied after parsing, so a resumed run's overrides replace what the command line set.
    if (resumed) {
        applyResumedOverrides(setup.options);
    }
    const GameCommandLine& o = setup.options;

    std::fprintf(stderr, "Checking game data in %s...\n", o.dataDir.c_str());
    const std::string importRoot = importRootDirectory(executableDirectory());
    DataLocation location;
    std::string error;
    // This runs before startSession loads the controller mappings, which is why the variant with a
    // screen is handed the mapping file itself.
    const bool prepared = o.checkData ? prepareData(o.dataDir, importRoot, location, error, {})
                                      : prepareDataWithScreen(o.dataDir, importRoot, location, error, o.controllerMap);
    if (!prepared) {
        std::fprintf(stderr, "Game data: %s\n", error.c_str());
        return 1;
    }
    // Later steps read this resolved folder, not o.dataDir, which is only where the search began.
    setup.dataDir = location.resourceDir;
    return std::nullopt;
}

std::optional<int> startSession(App& app, const SessionSetup& setup) {
    const GameCommandLine& o = setup.options;
    app.debug = o.debug;
    app.menu.debugEnabled = app.debug;

    if (!app.resources.open(setup.dataDir)) {
        reportGameDataError(o.checkData, app.resources.error);
        return 1;
    }
    std::vector<uint8_t> slide;
    // Reading the first slide serves as the test for the whole set; its bytes are dropped when the
    // function returns.
    app.slidesAvailable = app.resources.read("slides/slide-001.tga", slide);
    app.menu.slidesAvailable = app.slidesAvailable;

    if (o.checkData) {
        return checkGameData(app, setup);
    }

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    // X11 picks the visual when the window is made: every GL attribute goes before it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    // Mappings go in before ensureOpen below, because SDL reports a joystick as a game controller
    // only if it has a mapping for it. The argument 1 makes SDL close the stream.
    if (o.has("--controller-map")) {
        SDL_RWops* mapping = SDL_RWFromFile(o.controllerMap.c_str(), "rb");
        if (SDL_GameControllerAddMappingsFromRW(mapping, 1) < 0) {
            std::fprintf(stderr, "controller mapping failed: %s\n", SDL_GetError());
            SDL_Quit();
            return 1;
        }
    }

    // A writer killed mid-write leaves its temporary file beside the user files.
    removeStaleTemporaryFiles(executableDirectory());
    // Comes before the options are read, so that the read sees whatever this step leaves at
    // o.optionsFile.
    copyOlderUserFiles(o.optionsFile, o.saveFile, o.has("--load-save"));

    app.optionsFilePath = o.optionsFile;
    std::string error;
    if (!readOptionsFile(app.optionsFilePath, app.options, error)) {
        std::fprintf(stderr, "options: %s; defaults retained\n", error.c_str());
    }

    app.controller.ensureOpen();

    // --load-save beats --save-file when both are given, and either one makes the slot a
    // non-default one.
    app.saveSlotPath = o.has("--load-save") ? o.loadSave : o.saveFile;
    app.slotIsDefault = !o.has("--save-file") && !o.has("--load-save");

    app.voiceLanguage = o.audioLanguage;
    // Has to follow readOptionsFile, which would otherwise overwrite it. Without the switch the
    // voice type from the options stays.
    if (o.has("--audio-language")) {
        app.options.voiceType = o.audioLanguage == "FRENCH" ? 2 : 1;
    }
    app.pendingPlayerDirection = o.dir;
    app.debugStep = o.step;

    std::printf("data dir: %s (rsc=%s)\n", setup.dataDir.c_str(), app.resources.archivesInUse() ? "yes" : "no");
    std::fflush(stdout);

    app.window = SDL_CreateWindow("Ostra (native port, WIP)", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  app.options.width, app.options.height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // A null window short-circuits the test, so gfx.init always gets a real one. From here on a
    // failure must go through endStartup, as there is more to close than SDL.
    if (app.window == nullptr || !app.gfx.init(app.window)) {
        std::fprintf(stderr, "GL init failed: %s\n", SDL_GetError());
        return endStartup(app);
    }

    // Sound is optional: a failed open is reported and start-up still succeeds.
    if (!o.mute) {
        const AudioFormat format{static_cast<uint32_t>(app.options.rate), static_cast<uint32_t>(app.options.bits),
                                 static_cast<uint32_t>(app.options.channels)};
        if (!app.audio.engine.open(format, error)) {
            std::fprintf(stderr, "audio unavailable: %s; continuing silently\n", error.c_str());
        } else {
            app.audio.engine.setMasterVolume(o.volume);
            const char* driver = SDL_GetCurrentAudioDriver();
            const std::string driverName = driver != nullptr ? driver : "unknown";
            std::fprintf(stderr, "audio: backend=%s, %d Hz, %d bit, %d channels, volume=%.0f%%, language=%s\n",
                         driverName.c_str(), app.options.rate, app.options.bits, app.options.channels,
                         static_cast<double>(o.volume) * 100.0, app.voiceLanguage.c_str());
            // These SDL backends open without error yet give no audible sound, so the log explains
            // the silence.
            if (driverName == "dummy" || driverName == "disk") {
                std::fputs("audio: this test backend does not play through speakers; unset SDL_AUDIODRIVER for "
                           "desktop playback\n",
                           stderr);
            }
        }
    }
    return std::nullopt;
}

// Returns the process exit code of a check run, which startSession passes straight on: 1 when a
// file fails, else 0.
int checkGameData([[maybe_unused]] App& app, const SessionSetup& setup) {
    std::string error;
    if (!checkImportedFiles(setup.dataDir, error, {})) {
        std::fprintf(stderr, "Game data: %s\n", error.c_str());
        return 1;
    }
    // Levels are verified by loading them into the App; none is listed before the level loader.
    const std::vector<std::string> verifiedLevels;
    std::printf("Verified %zu level(s).\n", verifiedLevels.size());
    return 0;
}

void startSessionMusic(App& app, const SessionSetup& setup) {
    const GameCommandLine& o = setup.options;
    // Set ahead of the early return, so the music state learns the choice even when no device is
    // open.
    app.audio.music.setSessionEnabled(!o.noMusic);
    // SDL never hands out 0 as an opened device's id; here it means muted or failed audio.
    if (o.noMusic || app.audio.engine.device == 0) {
        return;
    }
    char track[32];
    // Two digits at least: 7 gives track07.wav. Without --music-track, track02.wav only serves to
    // probe the folders below.
    std::snprintf(track, sizeof track, "track%02d.wav", o.has("--music-track") ? o.musicTrack : 2);

    std::string folder;
    if (o.has("--music-dir")) {
        folder = o.musicDir;
    } else {
        folder = (fs::path(setup.dataDir) / "music").string();
        const std::string besideExecutable = pathBesideExecutable("music");
        std::error_code status;
        // The folder beside the executable is used only if it has the track and the data folder
        // lacks it; an explicit --music-dir is never second-guessed.
        if (!isRegularFile((fs::path(folder) / track).string(), status) &&
            isRegularFile((fs::path(besideExecutable) / track).string(), status)) {
            folder = besideExecutable;
        }
    }

    std::string error;
    if (o.has("--music-track")) {
        const std::string file = (fs::path(folder) / track).string();
        if (app.audio.playMusicFile(file, error)) {
            std::printf("music: %s%s\n", file.c_str(), " (fixed override)");
            return;
        }
    } else if (app.audio.playCdPlaylist(folder, error)) {
        std::printf("music: %s%s\n", folder.c_str(), " (native CD playlist)");
        return;
    }
    // Reached only when the chosen file or the playlist failed to play, so error holds that
    // attempt's reason.
    app.audio.playNativeTheme(static_cast<uint32_t>(o.musicTheme));
    std::fprintf(stderr, "music: %s; using native WAV theme %d\n", error.c_str(), o.musicTheme);
}

int runApplication(int argc, char** argv, BenchmarkLaunch& launch, bool resumed) {
    const std::vector<std::string> args(argv, argv + argc);
    SessionSetup setup;
    if (const std::optional<int> code = prepareSession(args, resumed, setup)) {
        return *code;
    }
    // Built only once prepareSession lets the run go on, so help, licences and bad arguments never
    // create an App.
    auto app = std::make_unique<App>();
    if (const std::optional<int> code = startSession(*app, setup)) {
        return *code;
    }
    startSessionMusic(*app, setup);
    return shutdownSession(*app, setup, launch);
}

} // namespace kavel
