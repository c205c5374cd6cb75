/*
 * Takes the program from its command line through start-up into the main loop and on to shutdown.
 * The stages run in a fixed order, because each uses what the earlier ones left in the session
 * setup or the App. The stages that can end the program return an optional exit code, and an empty
 * one means go on. A file-wide record of SDL references spans the first two stages and must be
 * dropped on each of their ways out.
 */
#include "app/program/application.h"

#include "app/app.h"
#include "app/input/controller/controller_mappings.h"
#include "app/program/main_loop.h"
#include "app/session/level_load.h"
#include "app/menus/menu_actions.h"
#include "app/menus/options_runtime.h"
#include "app/session/save_game.h"
#include "app/session/scene_step.h"
#include "app/screens/screens.h"
#include "app/input/tick_input.h"
#include "app/program/user_files.h"
#include "world/math/directions.h"
#include "import/fingerprint.h"
#include "import/first_run/first_run_window.h"
#include "import/manifest.h"
#include "import/prepare_data.h"
#include "persist/atomic_file.h"
#include "persist/options_file.h"
#include "persist/save/save_folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

#include <SDL.h>

namespace kavel {

namespace {

namespace fs = std::filesystem;

// These two SDL drivers show nothing on a screen, so nobody could see or close a message box.
bool headlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// A variable set to an empty string counts as unset. The pointer belongs to the environment and
// must not be freed.
const char* nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The parser starts from these values. A directory from the environment replaces the executable's
// own.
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

// The first-run window and the game window open one after the other. The shell holds its own
// reference to SDL video, the controllers and the GL library across that gap, so the X connection,
// the controller scan and the GL driver are set up once, not twice. SDL counts each.
struct ShellVideoHold {
    // Each flag stands for one successful SDL call and so for one release owed. Releasing without
    // it would take away a reference that the session holds.
    bool events = false;
    bool video = false;
    bool glLibrary = false;
    bool controllers = false;
};
ShellVideoHold shellVideoHold;

// True when video came up. A failure here is left to the first-run window, which reports it in
// its own words.
bool holdVideoForSession() {
    // A failure here is only recorded. SDL's video subsystem brings up events itself, so video
    // alone decides the result.
    shellVideoHold.events = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    shellVideoHold.video = true;
    return true;
}

void holdGlLibraryForSession() {
    // SDL can load the GL library only once video is up, so this follows a successful
    // holdVideoForSession. A failure leaves its flag false and is not reported.
    shellVideoHold.glLibrary = SDL_GL_LoadLibrary(nullptr) == 0;
    shellVideoHold.controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

// Drops the shell's references; what the session opened itself stays open.
void releaseVideoHold() {
    // The GL library goes before video, because SDL unloads it through the video driver.
    if (shellVideoHold.glLibrary) {
        SDL_GL_UnloadLibrary();
    }
    if (shellVideoHold.controllers) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    if (shellVideoHold.video) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (shellVideoHold.events) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // Clearing the record makes a second call do nothing, so the exits can call this without
    // knowing what is held.
    shellVideoHold = {};
}

// Start-up failed after SDL came up: what is open is closed in reverse before the session ends.
int endStartup(App& app) {
    app.audio.engine.close();
    app.controller.close();
    closeGraphicsAndSdl(app);
    return 1;
}

} // namespace

// SDL reads these attributes when it creates a GL window and its context, so this must run before
// SDL_CreateWindow. The reset clears whatever an earlier window asked for.
void requestGameGlAttributes() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

void reportGameDataError(bool checkMode, const std::string& message) {
    std::fprintf(stderr, "Game data: %s\n", message.c_str());
    // The box waits for a click, so a check run or a headless driver gets only the line on
    // standard error.
    if (!checkMode && !headlessVideo()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Ostra game data", message.c_str(), nullptr);
    }
}

// An empty result means go on. Otherwise the number is the exit code: 0 after the notices or the
// help text, 1 after a failure. The options are filled in before the data is looked for, and the
// data directory only once the data is ready.
std::optional<int> prepareSession(const std::vector<std::string>& args, bool resumed, SessionSetup& setup) {
    // Tells SDL that the program supplies its own main, which has to happen before SDL is
    // initialised.
    SDL_SetMainReady();
    // Matches only when it is the sole argument; with others beside it, the parser decides.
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
    // Applied after the parse, so the overrides work on the finished options.
    if (resumed) {
        applyResumedOverrides(setup.options);
    }
    const GameCommandLine& o = setup.options;

    std::fprintf(stderr, "Checking game data in %s...\n", o.dataDir.c_str());
    const std::string importRoot = importRootDirectory(executableDirectory());
    DataLocation location;
    std::string error;
    releaseVideoHold(); // one left by a session that ended early
    std::unique_ptr<FirstRunJob> started;
    // A data check takes no video at all. If video fails, the job stays empty and
    // prepareDataWithScreen is called without one.
    if (!o.checkData && holdVideoForSession()) {
        // The check of data in place runs on the window's worker while the GL library loads.
        started = startFirstRunWorker(o.dataDir, importRoot);
        holdGlLibraryForSession();
    }
    // Ownership of the running job passes to prepareDataWithScreen, so started is empty
    // afterwards.
    const bool prepared = o.checkData ? prepareData(o.dataDir, importRoot, location, error, {})
                                      : prepareDataWithScreen(o.dataDir, importRoot, location, error, o.controllerMap,
                                                              std::move(started));
    if (!prepared) {
        releaseVideoHold();
        // A mapping file that cannot be read is no fault of the game data.
        const bool dataFault = !error.starts_with(kControllerMappingFailed);
        std::fprintf(stderr, "%s%s\n", dataFault ? "Game data: " : "", error.c_str());
        return 1;
    }
    if (shellVideoHold.video) {
        // Quitting video used to empty the queue: the game must not see the first-run window's
        // focus, mouse or close events as its own.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // The directory that was found may differ from the one asked for in the options. The later
    // stages read from this one.
    setup.dataDir = location.resourceDir;
    return std::nullopt;
}

// Needs a setup from a prepareSession that returned empty. Options are read before the window and
// audio are opened, because they hold the window size and the sound format. On failure it gives up
// the SDL hold itself, so the caller only returns the code.
std::optional<int> startSession(App& app, const SessionSetup& setup) {
    const GameCommandLine& o = setup.options;
    app.debug = o.debug;
    app.menu.debugEnabled = app.debug;

    if (!app.resources.open(setup.dataDir)) {
        releaseVideoHold();
        reportGameDataError(o.checkData, app.resources.error);
        return 1;
    }
    std::vector<uint8_t> slide;
    // Only whether the first slide can be read matters here; its bytes are dropped.
    app.slidesAvailable = app.resources.read("slides/slide-001.tga", slide);
    app.menu.slidesAvailable = app.slidesAvailable;

    // A data check ends here, before any window, user file or audio device is touched.
    if (o.checkData) {
        releaseVideoHold();
        return checkGameData(app, setup);
    }

    // Adds the session's own references to video and controllers. Dropping the shell's hold later
    // therefore leaves both running.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        releaseVideoHold();
        return 1;
    }
    // Video may have stayed up since the first-run window: its renderer's attributes must not carry over.
    requestGameGlAttributes();

    std::string mappingError;
    // The file is read only when the option was given. No window or audio is open yet, so a
    // failure needs just the hold released and SDL shut down.
    if (o.has("--controller-map") && !addControllerMappingsFile(o.controllerMap, mappingError)) {
        std::fprintf(stderr, "%.*s%s\n", static_cast<int>(kControllerMappingFailed.size()),
                     kControllerMappingFailed.data(), mappingError.c_str());
        releaseVideoHold();
        SDL_Quit();
        return 1;
    }

    // A writer killed mid-write leaves its temporary file beside the user files.
    removeStaleTemporaryFiles(executableDirectory());
    // Comes before the options are read, so an options file put in place here takes effect in this
    // run.
    copyOlderUserFiles(o.optionsFile, o.saveFile, o.has("--load-save"));

    app.optionsFilePath = o.optionsFile;
    std::string error;
    FileIdentity optionsIdentity;
    // A refused options file does not stop the start. The game runs on defaults, and the file's
    // identity is kept together with a notice for the menu.
    if (!readOptionsFile(app.optionsFilePath, app.options, error, &optionsIdentity)) {
        std::fprintf(stderr, "options: %s; defaults retained\n", error.c_str());
        // A player started from a desktop never sees standard error.
        app.refusedOptionsFile = RefusedFile{true, optionsIdentity};
        app.menuNotice = refusedOptionsStartNotice(error);
    }

    app.controller.ensureOpen();

    // A save named by "--load-save" also becomes the slot for later saves and wins over
    // "--save-file". The slot counts as the default only when neither option is given.
    app.saveSlotPath = o.has("--load-save") ? o.loadSave : o.saveFile;
    app.slotIsDefault = !o.has("--save-file") && !o.has("--load-save");
    // Saves killed mid-write leave their temporary and pending files in the save folders.
    removeStaleSaveFiles(app.saveSlotPath);

    app.voiceLanguage = o.audioLanguage;
    // Without the option the voice type from the options file stands. With it, "FRENCH" gives 2
    // and any other language gives 1.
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
    // The window holds the GL library and SDL_Init holds video now.
    releaseVideoHold();
    // The graphics are not initialised on a null window. The hold is already gone by now, so
    // endStartup has only the session's own parts to close.
    if (app.window == nullptr || !app.gfx.init(app.window)) {
        std::fprintf(stderr, "GL init failed: %s\n", SDL_GetError());
        return endStartup(app);
    }

    if (!o.mute) {
        const AudioFormat format{static_cast<uint32_t>(app.options.rate), static_cast<uint32_t>(app.options.bits),
                                 static_cast<uint32_t>(app.options.channels)};
        // A failed audio device is no reason to stop: the game goes on silently, and
        // startSessionMusic tests for a device before it plays.
        if (!app.audio.engine.open(format, error)) {
            std::fprintf(stderr, "audio unavailable: %s; continuing silently\n", error.c_str());
        } else {
            app.audio.engine.setMasterVolume(o.volume);
            const char* driver = SDL_GetCurrentAudioDriver();
            const std::string driverName = driver != nullptr ? driver : "unknown";
            // The volume is a fraction, so 0.8 is printed as 80%.
            std::fprintf(stderr, "audio: backend=%s, %d Hz, %d bit, %d channels, volume=%.0f%%, language=%s\n",
                         driverName.c_str(), app.options.rate, app.options.bits, app.options.channels,
                         static_cast<double>(o.volume) * 100.0, app.voiceLanguage.c_str());
            if (driverName == "dummy" || driverName == "disk") {
                std::fputs("audio: this test backend does not play through speakers; unset SDL_AUDIODRIVER for "
                           "desktop playback\n",
                           stderr);
            }
        }
    }

    // Comes last, after the window exists and audio has been tried.
    applyStartupOptions(app);
    return std::nullopt;
}

// Checks the imported files first, then loads each chosen level, and stops at the first failure
// with exit code 1. It runs without a window or audio, so nothing on this path may need them.
int checkGameData(App& app, const SessionSetup& setup) {
    std::string error;
    if (!checkImportedFiles(setup.dataDir, error, {})) {
        std::fprintf(stderr, "Game data: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> levels =
        setup.options.checkDataAll ? debugLevelPaths() : std::vector<std::string>{setup.options.level};
    for (const std::string& level : levels) {
        if (!loadLevelData(app, level, nullptr, false, true, false, -1, nullptr, false)) {
            // Writes out the buffered lines for the levels already verified, so they come before
            // the error when both streams go to one place.
            std::fflush(stdout);
            std::fprintf(stderr, "Game data is incomplete or invalid: %s\nResolved directory: %s\n",
                         app.loadError.c_str(), setup.dataDir.c_str());
            return 1;
        }
        std::printf("Game data verified for %s: %s\n", level.c_str(), setup.dataDir.c_str());
    }
    std::printf("Verified %zu level(s).\n", levels.size());
    std::fflush(stdout);
    return 0;
}

// Needs the window and graphics from startSession. After a failure everything is closed through
// endStartup, and the caller must not use the App again.
std::optional<int> loadStartLevel(App& app, const SessionSetup& setup) {
    const GameCommandLine& o = setup.options;
    // With "--load-save" the save is loaded and the level option is not used here.
    if (o.has("--load-save") ? loadSaveGame(app, o.loadSave)
                             : loadLevelData(app, o.level, nullptr, false, false, false, -1, nullptr, false)) {
        return std::nullopt;
    }
    // Loading a save can also fail outside the save file itself. That case goes to the game data
    // report below.
    if (o.has("--load-save") && app.loadErrorInSave) {
        // The game data is fine: the save file is what the player must look at.
        std::fprintf(stderr, "Could not load save %s: %s\n", o.loadSave.c_str(), app.loadError.c_str());
    } else {
        reportGameDataError(false, "Incomplete or invalid game resources in " + setup.dataDir + ": " +
                                       app.loadError + ". Restore resources from your original disc image.");
    }
    return endStartup(app);
}

namespace {

void printPlace(const char* label, Vec2 position) {
    // A cell is 64 units wide and 32 high, so world (320, 240) prints as cell (5.0, 7.5).
    std::printf("%s: world (%.0f, %.0f) = cell (%.1f, %.1f)\n", label, static_cast<double>(position.x),
                static_cast<double>(position.y), static_cast<double>(position.x / 64.0f),
                static_cast<double>(position.y / 32.0f));
}

// The "--simulate-ms" ticks, each as the main loop runs one with empty input (fire held with
// "--fire"). False when the session failed on the way.
// "--write-save": the game saved at once into the named file, the slot and history untouched.
void writeDebugCheckpoint(App& app, const std::string& path) {
    // The slot path and its default mark are swapped for the duration of the save. Both are put
    // back before the result is tested, so a failed save restores them too.
    const std::string slot = std::exchange(app.saveSlotPath, path);
    const bool history = std::exchange(app.slotIsDefault, false);
    std::string error;
    const bool saved = saveGameNow(app, 0, error);
    app.saveSlotPath = slot;
    app.slotIsDefault = history;
    if (!saved) {
        std::fprintf(stderr, "save failed: %s\n", error.c_str());
        // Marks the session as failed through the same flag that simulateTicks sets when the scene
        // cannot be synchronised.
        app.renderFailed = true;
        return;
    }
    std::printf("wrote debug checkpoint: %s\n", path.c_str());
}

bool simulateTicks(App& app, const GameCommandLine& o, const SimulatedTickHook& afterTick) {
    // Sixty ticks to the second, rounded down: 1000 ms give 60 ticks, 100 ms give 6 and 10 ms give
    // none.
    const int ticks = o.simulateMs * 60 / 1000;
    WorldInput input;
    input.fire = o.fire;
    for (int i = 0; i < ticks; ++i) {
        // The order of the steps matters. The world ticks first, the scene is then matched to it
        // and advanced, and what the scene produces goes back to the world for the next tick.
        updateCamera(app);
        app.world.tick(kTickSeconds, input);
        std::string error;
        if (!app.scene.sync(app.content, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            app.renderFailed = true;
            return false;
        }
        advanceSceneAndHud(app, kTickMs);
        if (app.renderFailed) {
            return false;
        }
        dispatchFrameSounds(app);
        feedSceneBackToWorld(app);
        pollSaveTasks(app, false);
        // The hook may be empty. It gets the number of ticks finished so far, counted from 1.
        if (afterTick) {
            afterTick(app, i + 1);
        }
    }
    return true;
}

} // namespace

// A start is plain when none of these options is given. Others, such as "--money" or
// "--music-track", leave it plain.
bool isPlainStart(const GameCommandLine& o) {
    for (const char* option : {"--load-save", "--write-save", "--menu", "--play", "--shot", "--profile-frames",
                               "--simulate-ms", "--walk", "--player", "--dir", "--inventory", "--map", "--pause"}) {
        if (o.has(option)) {
            return false;
        }
    }
    return true;
}

// Applies the scripted options in a fixed order: place, walk, animate, turn, money, map, simulate,
// damage, pause, inventory, save. Each step works on the state left by the ones before it, so
// moving one changes the result of a command line that combines them.
void runScriptedOptions(App& app, const SessionSetup& setup, const SimulatedTickHook& afterTick) {
    const GameCommandLine& o = setup.options;
    try {
        if (app.sceneReady) {
            float x = 0.0f;
            float y = 0.0f;
            // The position comes from the option, else from the level's own start, else from a
            // fixed point.
            if (o.has("--player")) {
                app.playerPosition = Vec2{o.player.first, o.player.second};
                printPlace("player override", app.playerPosition);
            } else if (levelPlayerStart(app, x, y)) {
                app.playerPosition = Vec2{x, y};
                printPlace("player start from .3DO", app.playerPosition);
            } else {
                app.playerPosition = Vec2{320.0f, 240.0f};
            }
        } else {
            loadStoryPicture(app);
        }
        // A loaded save has already placed the player, so the position is forced only when
        // "--player" asks for it.
        if (!o.has("--load-save") || o.has("--player")) {
            app.world.placePlayer(app.playerPosition.x, app.playerPosition.y);
        }
        updateCamera(app);

        if (o.walk > 0) {
            const auto [dx, dy] = o.walkDir;
            std::printf("walking %d steps dir (%.1f, %.1f) from (%.0f, %.0f)\n", o.walk, static_cast<double>(dx),
                        static_cast<double>(dy), static_cast<double>(app.playerPosition.x),
                        static_cast<double>(app.playerPosition.y));
            const int32_t direction = nearestDirectionByAngle(dx, dy);
            // Directions run from 0 to 23. A result of 24 or more leaves the heading as it is.
            if (direction < 24) {
                app.playerHeading = direction;
                app.world.setPlayerDirection(direction);
            }
            // Stops early once a step has failed, so the walk may be shorter than asked.
            for (int i = 0; i < o.walk && !app.renderFailed; ++i) {
                walkPlayerStep(app, dx, dy, 3.0f);
            }
            std::printf("player after walk: world (%.0f, %.0f) = cell (%.1f, %.1f), dir %d\n",
                        static_cast<double>(app.playerPosition.x), static_cast<double>(app.playerPosition.y),
                        static_cast<double>(app.playerPosition.x / 64.0f),
                        static_cast<double>(app.playerPosition.y / 32.0f), app.playerHeading);
        }

        advanceSceneAnimation(app, o.animMs, app.world.clockMs + o.animMs);
        app.hud.advance(o.animMs, &app.world);

        // Comes after the walk, so an explicit direction wins over the heading the walk set.
        if (o.has("--dir")) {
            app.world.setPlayerDirection(o.dir);
        }
        if (o.has("--money")) {
            // Reads the whole carry, changes the money and writes it back, which keeps the other
            // carried values.
            PlayerCarry carry = app.world.capturePlayerCarry();
            carry.money = o.money;
            app.world.applyPlayerCarry(carry);
        }
        if (o.map) {
            app.world.toggleAutomap();
        }
        if (o.simulateMs > 0 && !app.renderFailed) {
            simulateTicks(app, o, afterTick);
        }

        // Read back from the world, because the simulated ticks may have moved or turned the
        // player since the placement.
        const ContentPosition position = app.world.playerPosition();
        app.playerPosition = Vec2{position.x, position.y};
        const ActorState& player = app.world.playerActor();
        // Brings the direction into 0 to 23. The remainder of a negative number is negative in
        // C++, hence the added 24: -1 gives 23 and 25 gives 1.
        app.playerHeading = ((player.direction % 24) + 24) % 24;
        std::printf("gameplay: shots=%llu destroyed=%llu pickups=%llu energy=%.0f shield=%.0f actors=%zu\n",
                    static_cast<unsigned long long>(app.world.shotsFired),
                    static_cast<unsigned long long>(app.world.actorsDestroyed),
                    static_cast<unsigned long long>(app.world.pickupsTaken), static_cast<double>(player.energy),
                    static_cast<double>(player.shield), app.world.actors.size());

        // Dealt after the status line, which therefore shows energy and shield from before the
        // damage. It also precedes the inventory step, which opens only for a living player.
        app.world.dealDamage(app.world.player, o.damage, std::nullopt, false, false);

        app.paused = o.pause;
        // A toggle would open a closed map, so it is called only when the map is open.
        if ((o.pause || o.inventory) && app.world.automapOpen) {
            app.world.toggleAutomap();
        }
        if (o.inventory && app.world.playerActor().alive) {
            // app.paused is already set from "--pause", so the inventory remembers that state and
            // restores it on closing.
            app.inventory.toggle(app.paused);
        }
        // Saving comes last, so the file holds the effects of all the steps above.
        if (o.has("--write-save")) {
            writeDebugCheckpoint(app, o.writeSave);
        }
    } catch (const std::out_of_range& failure) {
        reportGameplayFailure(app, failure.what());
    }
    std::fflush(stdout);
}

// Runs after the scripted options, since the sound state set here depends on the pause and screen
// they left behind.
void chooseFirstScreen(App& app, const SessionSetup& setup) {
    const GameCommandLine& o = setup.options;
    const bool plain = isPlainStart(o);
    // Runs that only capture, measure or simulate get no retry. A start with just "--map" is not
    // plain, yet keeps it.
    app.retryEnabled = plain || !(o.has("--shot") || o.has("--profile-frames") || o.has("--walk") ||
                                  o.has("--simulate-ms") || o.has("--write-save"));
    // At most one branch runs. A plain start or "--menu main" enters the main menu, a direct start
    // into a level stores the retry session, and any other "--menu" value opens that menu.
    if (plain || o.menu == "main") {
        enterMainMenuAtStart(app);
    } else if (app.retryEnabled && !o.has("--load-save") && !o.has("--menu")) {
        storeRetrySession(app);
    } else if (o.has("--menu")) {
        openGameMenuAtStart(app, o.menu);
    }
    const bool screenUp = app.screen.kind != kScreenNone;
    // While a screen is up, sound stops only on lost focus and app.paused is not looked at.
    // Otherwise it stops when a running game is paused.
    app.audio.engine.setPaused(screenUp ? app.screen.focusLost : app.paused && app.inGame);
    if (!app.inGame) {
        app.audio.engine.stopAllVoices(0);
    }
    if (plain) {
        startStory(app);
    }
}

void startSessionMusic(App& app, const SessionSetup& setup) {
    const GameCommandLine& o = setup.options;
    // Set before the early return, so the choice is recorded even when there is no audio device.
    app.audio.music.setSessionEnabled(!o.noMusic);
    if (o.noMusic || app.audio.engine.device == 0) {
        return;
    }
    char track[32];
    // The number is padded to two digits, so 7 gives "track07.wav". Without a chosen track, track
    // 2 only serves to test which folder holds the music.
    std::snprintf(track, sizeof track, "track%02d.wav", o.has("--music-track") ? o.musicTrack : 2);

    std::string folder;
    // A folder named by the option is taken as it is, without looking for the track in it.
    if (o.has("--music-dir")) {
        folder = o.musicDir;
    } else {
        folder = (fs::path(setup.dataDir) / "music").string();
        const std::string besideExecutable = pathBesideExecutable("music");
        std::error_code status;
        // The folder beside the executable is used only when the data folder lacks the track and
        // that one has it. Otherwise the data folder stays, even without music.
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
    // Reached when the chosen track or the playlist could not be played; error still holds the
    // reason for the message below.
    app.audio.playNativeTheme(static_cast<uint32_t>(o.musicTheme));
    std::fprintf(stderr, "music: %s; using native WAV theme %d\n", error.c_str(), o.musicTheme);
}

// Runs one whole session and returns its exit code. A stage that returns a code has already closed
// what it opened, so the code is passed straight on. The App lives until this function returns,
// which keeps it valid through shutdownSession.
int runApplication(int argc, char** argv, BenchmarkLaunch& launch, bool resumed) {
    const std::vector<std::string> args(argv, argv + argc);
    SessionSetup setup;
    if (const std::optional<int> code = prepareSession(args, resumed, setup)) {
        return *code;
    }
    auto app = std::make_unique<App>();
    if (const std::optional<int> code = startSession(*app, setup)) {
        return *code;
    }
    if (const std::optional<int> code = loadStartLevel(*app, setup)) {
        return *code;
    }
    startSessionMusic(*app, setup);
    // Comes before chooseFirstScreen, so a stored retry session starts from the state the options
    // have produced.
    runScriptedOptions(*app, setup);
    chooseFirstScreen(*app, setup);
    MainLoopState loop = startMainLoop(setup.options);
    runMainLoop(*app, loop);
    return shutdownSession(*app, setup, launch);
}

} // namespace kavel
