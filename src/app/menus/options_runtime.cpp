/*
 * Puts a set of preferences into effect and keeps the running program, the options in memory and
 * the options file in step. Start-up and menu commits share applyOptionsRuntime, which stops at
 * its first failing step. commitOptions surrounds it with a display snapshot taken before and a
 * file write after, and goes back to the previous set if either fails. Volume changes take the
 * same road, so each one is validated and saved. Notices wait in app.menuNotice until
 * showMenuNotice finds a menu page free to show them.
 */
#include "app/menus/options_runtime.h"

#include "app/menus/options_page.h"
#include "persist/options_file.h"
#include "persist/refused_file.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kavel {

std::string refusedOptionsKeptStatus(const std::filesystem::path& keptAt) {
    // The copy sits beside the options file: its name says where; standard error has the path.
    return "Options saved.\nOld file kept as\n" + keptAt.filename().string();
}

// The full stop after the reason is added here, so the reason should come without one.
std::string refusedOptionsStartNotice(const std::string& reason) {
    return "Options file not used:\n" + reason + ".\nUsing defaults.";
}

void showMenuNotice(App& app) {
    // A notice that cannot be shown yet stays queued, because only the last line of this function
    // empties it.
    if (app.menuNotice.empty() || app.menu.page == 0 || app.screen.kind != kScreenNone || app.demoActive) {
        return;
    }
    // The status line shares its rows with the selected entry's description.
    app.menu.status = app.hud.fitMenuNotice(app.menuNotice);
    app.menuNotice.clear();
}

namespace {

constexpr const char* kOptionsNotSavedStatus = "Could not save options";
// Desktop fullscreen, 0x1001, contains this bit too, so a test against it means either kind of
// fullscreen. Telling the kinds apart takes the wider kFullscreenBits mask.
constexpr uint32_t kExclusiveFullscreenBits = SDL_WINDOW_FULLSCREEN;

// Mode 1 gives 0x1, mode 2 gives 0x1001 and the windowed modes 0 and 3 give 0. The result is both
// handed to SDL and compared with the window's masked flags afterwards.
uint32_t targetFullscreenBits(int mode) {
    return mode == 1 ? kExclusiveFullscreenBits : mode == 2 ? kFullscreenBits : 0u;
}

// Returns a copy because SDL keeps the text in a buffer that later SDL calls may overwrite, and a
// rollback makes several before the message is reported.
std::string sdlErrorText() {
    const char* text = SDL_GetError();
    return text != nullptr ? text : std::string();
}

// The result is false even when the window was restored, so a failing step can return this call
// directly. The message stays that of the step that failed, with a failed rollback only appended.
bool rollbackDisplay(SDL_Window* window, const DisplaySnapshot& snapshot, WindowPlacement& placement,
                     const std::string& message, std::string& error) {
    const bool restored = restoreDisplayState(window, snapshot, placement);
    error = message;
    if (!restored) {
        error += " (display rollback failed)";
    }
    return false;
}

// Type 0 keeps the language chosen at start-up.
std::string spokenLanguage(int voiceType, const std::string& startupLanguage) {
    // Type 2 is French whatever the start-up language, and type 0 is French only if the start-up
    // language was; every other case is English.
    return voiceType == 2 || (voiceType == 0 && startupLanguage == "FRENCH") ? "FRENCH" : "ENGLISH";
}

// The reference points into the set passed in, so reading and writing pick the same field, and it
// must not be used after that set is moved or destroyed.
float& volumeOfPage(GameOptions& options, int pageId) {
    if (pageId == kOptionsMusicVolume) {
        return options.musicVolume;
    }
    return pageId == kOptionsEffectsVolume ? options.effectsVolume : options.voicesVolume;
}

// The settings go back to the previous set after the window was restored; its own failure has
// nothing left to fall back to.
void applyFallback(App& app, const DisplaySnapshot& snapshot, const GameOptions& fallback) {
    if (app.window != nullptr) {
        restoreDisplayState(app.window, snapshot, app.windowPlacement);
    }
    std::string scratch;
    // No size is applied, since the snapshot has already restored it. The error goes into a
    // scratch string so that the caller can still report the original failure.
    applyOptionsRuntime(app, fallback, scratch, false, nullptr);
}

// Writes the options file. A file refused at start-up is kept beside it first (keptAt names the
// copy); when it cannot be kept, nothing is written. On failure status says why, and so does
// standard error.
bool persistOptions(App& app, const GameOptions& options, std::filesystem::path& keptAt, std::string& status) {
    const std::filesystem::path path(app.optionsFilePath);
    const auto failed = [&](const std::string& reason) {
        std::fprintf(stderr, "options: could not save %s: %s\n", app.optionsFilePath.c_str(), reason.c_str());
        status = std::string(kOptionsNotSavedStatus) + ": " + reason;
        return false;
    };
    // A bare file name has no parent, and asking for an empty folder path to be created would be
    // an error.
    if (path.has_parent_path()) {
        std::error_code failedFolder;
        std::filesystem::create_directories(path.parent_path(), failedFolder);
        // The error code is tested and not the return value, because create_directories also
        // returns false when the folder already exists.
        if (failedFolder) {
            return failed(failedFolder.message());
        }
    }
    std::string error;
    if (app.refusedOptionsFile.refused) {
        // Answers true while the file is still unreadable as options. It reads into a throwaway
        // set, so the options in force are not touched, and hands the file's identity back through
        // the second parameter.
        const RefusedFileJudge judge = [](const std::filesystem::path& file, FileIdentity& identity) {
            GameOptions scratch;
            std::string reason;
            return !readOptionsFile(file.string(), scratch, reason, &identity);
        };
        if (!keepRefusedFile(path, app.refusedOptionsFile, judge, keptAt, error)) {
            std::fprintf(stderr, "options: the refused options file %s could not be kept (%s); not written\n",
                         app.optionsFilePath.c_str(), error.c_str());
            status = std::string(kOptionsNotSavedStatus) + ": the refused file could not be kept (" + error + ")";
            return false;
        }
    }
    if (!writeOptionsFile(app.optionsFilePath, options, error)) {
        return failed(error);
    }
    return true;
}

} // namespace

// Without a window only the placement is filled in and the other fields keep their zeros.
DisplaySnapshot takeDisplaySnapshot(SDL_Window* window, const WindowPlacement& placement) {
    DisplaySnapshot snapshot;
    snapshot.placement = placement;
    if (window == nullptr) {
        return snapshot;
    }
    snapshot.flags = SDL_GetWindowFlags(window);
    if (SDL_GetWindowDisplayMode(window, &snapshot.displayMode) != 0) {
        snapshot.displayMode = SDL_DisplayMode{};
    }
    SDL_GetWindowPosition(window, &snapshot.x, &snapshot.y);
    SDL_GetWindowSize(window, &snapshot.width, &snapshot.height);
    return snapshot;
}

bool restoreDisplayState(SDL_Window* window, const DisplaySnapshot& snapshot, WindowPlacement& placement) {
    if (window == nullptr) {
        return false;
    }
    // Fullscreen is left first because SDL sizes a fullscreen window from its display mode; the
    // size and position set below are meant for the ordinary window.
    bool restored = SDL_SetWindowFullscreen(window, 0) == 0;
    // The call stands to the left of && so that it runs even after an earlier failure; the other
    // way round, the short circuit would skip it.
    restored = SDL_SetWindowDisplayMode(window, &snapshot.displayMode) == 0 && restored;
    const bool wasFullscreen = (snapshot.flags & kExclusiveFullscreenBits) != 0;
    // A snapshot taken in fullscreen holds the fullscreen geometry, so the ordinary window's size
    // and position come from the saved placement when there is one.
    if (wasFullscreen && snapshot.placement.valid) {
        SDL_SetWindowSize(window, snapshot.placement.width, snapshot.placement.height);
        SDL_SetWindowPosition(window, snapshot.placement.x, snapshot.placement.y);
    } else {
        SDL_SetWindowSize(window, snapshot.width, snapshot.height);
        SDL_SetWindowPosition(window, snapshot.x, snapshot.y);
    }
    // The border has to be set before fullscreen is entered again, since SDL does not change it on
    // a fullscreen window.
    SDL_SetWindowBordered(window, (snapshot.flags & SDL_WINDOW_BORDERLESS) == 0 ? SDL_TRUE : SDL_FALSE);
    if (wasFullscreen) {
        restored = SDL_SetWindowFullscreen(window, snapshot.flags & kFullscreenBits) == 0 && restored;
    }
    placement = snapshot.placement;
    return restored;
}

bool applyDisplayMode(SDL_Window* window, int mode, int width, int height, bool applySize, WindowPlacement& placement,
                      std::string& error) {
    if (window == nullptr || mode < 0 || mode > 3) {
        error = "Invalid display mode";
        return false;
    }
    const DisplaySnapshot snapshot = takeDisplaySnapshot(window, placement);
    const bool wasFullscreen = (snapshot.flags & kExclusiveFullscreenBits) != 0;
    const bool wantFullscreen = mode == 1 || mode == 2;
    const uint32_t current = snapshot.flags & kFullscreenBits;
    const uint32_t target = targetFullscreenBits(mode);
    // Compares fullscreen bits only. Going from mode 0 to mode 3 therefore counts as no change,
    // and the border call further down makes the difference.
    const bool modeChanges = current != target;

    SDL_DisplayMode closest{};
    // SDL may answer with a larger mode than the one asked for, so anything but an exact match is
    // refused. This happens before the window is touched, which is why it returns without a
    // rollback.
    if (mode == 1) {
        const int display = SDL_GetWindowDisplayIndex(window);
        SDL_DisplayMode wanted{};
        wanted.w = width;
        wanted.h = height;
        if (display < 0 || SDL_GetClosestDisplayMode(display, &wanted, &closest) == nullptr || closest.w != width ||
            closest.h != height) {
            error = "Resolution unavailable in Fullscreen; choose a supported resolution first";
            return false;
        }
    }

    // The window's geometry is remembered only on the way from windowed to fullscreen. Switching
    // between the two fullscreen kinds keeps the older placement, which would otherwise be
    // overwritten with the fullscreen size.
    if (!wasFullscreen && wantFullscreen) {
        placement = WindowPlacement{snapshot.x, snapshot.y, snapshot.width, snapshot.height, true};
    } else if (wasFullscreen && modeChanges && SDL_SetWindowFullscreen(window, 0) != 0) {
        return rollbackDisplay(window, snapshot, placement, sdlErrorText(), error);
    }

    // Borderless fullscreen takes the desktop's size, so the requested one is not expected there.
    bool checkSize = applySize && mode != 2;
    if (wantFullscreen) {
        // The display mode is chosen before fullscreen is entered, so that the window goes
        // straight to the wanted resolution.
        if (mode == 1 && (modeChanges || applySize) && SDL_SetWindowDisplayMode(window, &closest) != 0) {
            return rollbackDisplay(window, snapshot, placement, sdlErrorText(), error);
        }
        if ((modeChanges || applySize) && SDL_SetWindowFullscreen(window, target) != 0) {
            return rollbackDisplay(window, snapshot, placement, sdlErrorText(), error);
        }
    } else {
        SDL_SetWindowBordered(window, mode != 3 ? SDL_TRUE : SDL_FALSE);
        if (wasFullscreen && placement.valid) {
            // Leaving fullscreen puts the window back where it was before.
            SDL_SetWindowPosition(window, placement.x, placement.y);
            if (applySize) {
                SDL_SetWindowSize(window, width, height);
            } else {
                SDL_SetWindowSize(window, placement.width, placement.height);
                checkSize = false;
            }
        } else if (applySize) {
            SDL_SetWindowSize(window, width, height);
        }
    }

    // SDL_SetWindowSize returns nothing, so reading the size back is the only way to learn that
    // the request was not granted.
    if (checkSize) {
        int grantedWidth = 0;
        int grantedHeight = 0;
        SDL_GetWindowSize(window, &grantedWidth, &grantedHeight);
        if (grantedWidth != width || grantedHeight != height) {
            return rollbackDisplay(window, snapshot, placement, "Display size unavailable", error);
        }
    }

    const uint32_t flags = SDL_GetWindowFlags(window);
    const bool borderless = (flags & SDL_WINDOW_BORDERLESS) != 0;
    // Asks the window what it really became. The border is compared only in windowed modes, where
    // it separates mode 0 from mode 3.
    if ((flags & kFullscreenBits) != target || (!wantFullscreen && borderless != (mode == 3))) {
        return rollbackDisplay(window, snapshot, placement, "Display mode unavailable", error);
    }
    // Stores the geometry the window ended up with. In fullscreen the placement is left alone, as
    // it still describes the window to return to.
    if (!wantFullscreen) {
        WindowPlacement now;
        SDL_GetWindowPosition(window, &now.x, &now.y);
        SDL_GetWindowSize(window, &now.width, &now.height);
        now.valid = true;
        placement = now;
    }
    error.clear();
    return true;
}

// The error text is also kept in gfx because switchOffUnsupportedEffects shows it later, when this
// call's own error string is gone.
bool setCrtEnabled(Gfx& gfx, bool enable, std::string& error) {
    const bool done = gfx.crt.setEnabled(enable, error);
    if (done) {
        gfx.crtError.clear();
    } else {
        gfx.crtError = error;
    }
    return done;
}

bool applyOptionsRuntime(App& app, const GameOptions& o, std::string& error, bool applySize, bool* displayFailed) {
    if (displayFailed != nullptr) {
        *displayFailed = false;
    }
    AudioEngine& engine = app.audio.engine;
    // With no device open the format is skipped, but the volumes and mix settings below are still
    // handed over.
    if (engine.device != 0) {
        const AudioFormat format{static_cast<uint32_t>(o.rate), static_cast<uint32_t>(o.bits),
                                 static_cast<uint32_t>(o.channels)};
        if (!engine.open(format, error)) {
            return false;
        }
    }
    // Switching a sound group off plays it at volume 0 and leaves its stored volume as it was,
    // ready for when it is switched on again.
    engine.setEffectsVolume(o.effects ? o.effectsVolume : 0.0f);
    engine.setVoicesVolume(o.voices ? o.voicesVolume : 0.0f);
    engine.setMusicVolume(o.musicVolume);

    app.audio.balancedMix = o.balancedMix;
    app.audio.sceneAudio = o.balancedMix && o.sceneAudio;
    engine.setMixSettings(AudioMixSettings{o.balancedMix, o.resampling, o.ambience, o.ducking, o.fxMix});
    app.audio.music.setOptionEnabled(o.music);

    const std::string language = spokenLanguage(o.voiceType, app.voiceLanguage);
    // Samples are loaded again only when the language differs from the one already loaded, so an
    // unrelated change does not reread them.
    if (app.sceneReady && engine.device != 0 && app.audio.language != language) {
        const AudioResourceReader reader = [&app](const std::string& name, std::vector<uint8_t>& bytes) {
            return app.resources.read(name, bytes);
        };
        if (!app.audio.loadVoiceSamples(reader, language, error)) {
            return false;
        }
    }

    app.controller.configure(o.moveSensitivity, o.aimSensitivity, o.deadzone);

    app.gfx.brightness = o.gamma;
    app.gfx.filterMode = o.spriteFiltering;
    app.gfx.hudAspect = o.hudAspect;
    app.scene.reactorEffects = o.reactorFx;
    app.scene.groundDetails = o.groundDetails;
    app.scene.shadows = o.shadows;
    app.hud.language = o.hudLanguage == 2 ? 2 : 1;
    app.world.messages.setSavePromptLanguage(o.hudLanguage);

    if (!applyDisplayMode(app.window, o.windowMode, o.width, o.height, applySize, app.windowPlacement, error)) {
        if (displayFailed != nullptr) {
            *displayFailed = true;
        }
        return false;
    }
    // The real size is read back because it can differ from the options, for example in borderless
    // fullscreen or when the old placement was restored.
    SDL_GetWindowSize(app.window, &app.gfx.windowWidth, &app.gfx.windowHeight);

    // A display that refuses VSync still runs, under the software cap.
    std::string vsyncError;
    if (!app.gfx.setVSync(o.vsync, vsyncError) && !o.vsync) {
        error = vsyncError;
        return false;
    }

    // Bright wins when both looks are set: bright gives 2, retro alone 1, neither 0.
    app.gfx.crt.retroWarm = o.crtBright ? 2 : o.crtRetro ? 1 : 0;
    if (!setCrtEnabled(app.gfx, o.crt, error)) {
        return false;
    }
    if (o.fxaa && o.smaa) {
        error = "Choose FXAA or SMAA";
        return false;
    }
    if (!app.gfx.smaa.setEnabled(o.smaa, error)) {
        return false;
    }
    // Three effects share this one pass, so it is on when at least one is wanted, and the flags
    // below select which of them run.
    if (!app.gfx.sceneFilters.setEnabled(o.fxaa || o.bloom || o.sharpen, error)) {
        return false;
    }
    app.gfx.sceneFilters.useFxaa = o.fxaa ? 1 : 0;
    app.gfx.sceneFilters.useBloom = o.bloom ? 1 : 0;
    app.gfx.sceneFilters.useSharpen = o.sharpen ? 1 : 0;
    error.clear();
    return true;
}

bool commitOptions(App& app, GameOptions changed) {
    // This is a reference to app.options, so it shows the new set once `changed` has been moved
    // in. Comparisons between old and new have to come before that move.
    const GameOptions& current = app.options;
    // Saves stay under the profile they were made with when the player renames himself.
    changed.saveProfile = current.activeSaveProfile();
    std::string error;
    if (!validateOptions(changed, error)) {
        app.menu.status = error;
        return false;
    }
    // A size is applied only when the size itself was changed. Otherwise a volume change, say,
    // would snap a window resized by hand back to the stored size.
    const bool applySize = changed.width != current.width || changed.height != current.height;

    const DisplaySnapshot snapshot = takeDisplaySnapshot(app.window, app.windowPlacement);
    GameOptions fallback = current;
    if (app.window != nullptr) {
        // Exclusive fullscreen looks up a display mode of exactly this size even when no size is
        // applied, so the fallback carries the window's actual size.
        SDL_GetWindowSize(app.window, &fallback.width, &fallback.height);
    }

    // Applying comes before writing, so a set that fails here does not reach the file.
    if (!applyOptionsRuntime(app, changed, error, applySize, nullptr)) {
        applyFallback(app, snapshot, fallback);
        app.menu.status = "Setting unavailable: " + error;
        return false;
    }
    std::filesystem::path keptAt;
    std::string notSaved;
    const bool wasRefused = app.refusedOptionsFile.refused;
    if (!persistOptions(app, changed, keptAt, notSaved)) {
        applyFallback(app, snapshot, fallback);
        app.menu.status = notSaved;
        return false;
    }

    if (changed.windowMode != current.windowMode) {
        app.resolutionChoices.clear();
    }
    app.options = std::move(changed);
    app.world.playerName = app.options.playerName;
    app.menu.status.clear();
    if (wasRefused) {
        // The file is the game's own from now on: later writes need no copy.
        app.refusedOptionsFile = RefusedFile{};
        app.menuNotice.clear();
        if (!keptAt.empty()) {
            std::fprintf(stderr, "options: refused options file kept as %s\n", keptAt.c_str());
            // Shown on the next frame, after whatever the page that committed puts in the status.
            app.menuNotice = refusedOptionsKeptStatus(keptAt);
        }
    }
    return true;
}

void setVolumePercent(App& app, int percent) {
    const float value = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
    GameOptions changed = app.options;
    float& target = volumeOfPage(changed, app.optionsPageId);
    // Both sides come from the same division, so an exact comparison works for volumes set here.
    // At 100 a step of +5 is clamped to 100, equals the stored 1.0 and returns without writing the
    // file.
    if (value == target) {
        return;
    }
    target = value;
    commitOptions(app, std::move(changed));
    // Set whether or not the commit succeeded, so the rows are due for a refresh in both cases.
    app.optionsRowsStale = true;
}

void stepVolume(App& app, int delta) {
    const float volume = volumeOfPage(app.options, app.optionsPageId) * 100.0f;
    // Rounding keeps float error from losing a percent: 0.35 with a delta of 5 gives 35 + 5 = 40.
    // A volume that is not finite counts as 0, and the clamp keeps the conversion to int in range.
    const long whole = std::isfinite(volume) ? std::lround(std::clamp(volume, -1000.0f, 1000.0f)) : 0;
    setVolumePercent(app, static_cast<int>(whole) + delta);
}

void applyStartupOptions(App& app) {
    std::string error;
    bool displayFailed = false;
    if (applyOptionsRuntime(app, app.options, error, true, &displayFailed)) {
        return;
    }
    std::fprintf(stderr, "options apply: %s\n", error.c_str());

    // A pass that was never reached has not had the chance to fail: its programs are tried first.
    GameOptions& options = app.options;
    // Kept to tell whether an effect was switched off below; without a display failure, only a
    // changed set is applied again.
    const GameOptions before = options;
    std::string probe;
    if (options.crt && !app.gfx.crtWorks()) {
        options.crt = false;
    }
    if (options.smaa && !app.gfx.smaaSupported() && !app.gfx.smaa.build(probe)) {
        options.smaa = false;
    }
    if ((options.fxaa || options.bloom || options.sharpen) && !app.gfx.sceneFiltersAvailable() &&
        !app.gfx.sceneFilters.build(probe)) {
        options.fxaa = false;
        options.bloom = false;
        options.sharpen = false;
    }

    // The display step comes before VSync and the post passes, so the whole set is run again in
    // windowed mode to reach them. A second failure is only printed.
    if (displayFailed) {
        std::fputs("using Windowed mode for this run\n", stderr);
        options.windowMode = 0;
        if (!applyOptionsRuntime(app, options, error, true, nullptr)) {
            std::fprintf(stderr, "window fallback: %s\n", error.c_str());
        }
    } else if (!(options == before)) {
        // The steps after the failed one have not run yet.
        if (!applyOptionsRuntime(app, options, error, true, nullptr)) {
            std::fprintf(stderr, "options apply: %s\n", error.c_str());
        }
    }
}

// Clearing the option also keeps the status from being written again on the next call. If several
// effects go off in one call, the last message is the one that stays.
void switchOffUnsupportedEffects(App& app) {
    GameOptions& options = app.options;
    if (options.crt && !app.gfx.crtWorks()) {
        options.crt = false;
        app.menu.status = "CRT disabled: " + app.gfx.crtError;
    }
    if (options.smaa && !app.gfx.smaaSupported()) {
        options.smaa = false;
        app.menu.status = "SMAA unavailable; disabled for this run.";
    }
    if ((options.fxaa || options.bloom || options.sharpen) && !app.gfx.sceneFiltersAvailable() &&
        !app.gfx.smaaSupported()) {
        options.fxaa = false;
        options.bloom = false;
        options.sharpen = false;
        app.menu.status = "Scene effects unavailable; disabled for this run.";
    }
}

} // namespace kavel
