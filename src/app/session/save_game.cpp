/*
 * Writes saves and retry sessions, lists saved sessions and loads them back. A save is captured
 * from the world on the calling thread, then judged and written by runSaveTask, either inline or
 * through std::async. Background saves and retry writes share the single slot app.saveFuture,
 * which pollSaveTasks must empty before another can start; it also answers the saving zone. The
 * session list has its own future and a generation number, so a scan overtaken by a change is
 * discarded. Loading validates every level in the file before the current one replaces the playing
 * level.
 */
#include "app/session/save_game.h"

#include "app/app.h"
#include "app/session/level_load.h"
#include "app/shell_utils.h"
#include "content/tga.h"
#include "persist/save/save_container.h"
#include "persist/save/save_folders.h"
#include "persist/save/save_thumbnail.h"
#include "world/records/saving_zone.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include <GL/gl.h>
#include <SDL.h>
#include <sys/stat.h>

namespace kavel {

namespace {

constexpr uint64_t kThumbnailFileLimitBytes = 1u << 20;

// A zero wait polls without blocking the frame. The future must be valid, so callers check valid()
// first, and a deferred task would never count as ready, which is why the tasks here are launched
// with std::launch::async.
bool isReady(const auto& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Steps shared by both save forms: the level key, the captured level with the price taken off,
// the saving terminal's status line cleared when the save answers a zone, and what the save task
// judges it by. The judgement itself runs in the task, on the save as prepared for writing, with
// the restore's own checks, so that nothing is reported saved that its load would refuse; the
// game thread only takes what the load fixed. worldRefused is set when the scene cannot be
// captured as a save holds it.
bool buildSave(App& app, int64_t price, bool clearStatus, SaveData& save, SaveJudge& judge, std::string& error,
               bool& worldRefused) {
    save.currentLevel = toUpperPath(app.content.levelPath);
    SavedLevel level;
    if (!captureSaveState(app, level, error)) {
        worldRefused = true; // the scene cannot be captured as a save holds it
        return false;
    }
    // The price is taken from the captured copy, not from app.world, so a refusal at this point
    // leaves the running game's money alone.
    if (!chargeSavePrice(level, price, error)) {
        return false;
    }
    if (clearStatus) {
        level.world.statusText.clear();
    }
    // The judge's inputs are gathered here because runSaveTask is given no App to look them up in.
    judge.world = makeCheckpointJudgeContext(app.world);
    judge.render = app.scene.renderChannelLayout();
    // The retry record may be replaced while the task runs: the task keeps the one it was given.
    judge.restart = app.levelStart.level;
    judge.restartJudged = app.levelStartJudged;
    save.levels.clear();
    // The map holds just this level, under the same key as currentLevel; loadSaveGame looks the
    // level up by that key and refuses a file where it is absent.
    save.levels.emplace(save.currentLevel, std::move(level));
    save.restartCheckpoint.reset();
    return true;
}

// A task's word on the level-start record counts while the record is still the one it judged.
void takeRestartVerdict(App& app, const SaveResult& result, const std::shared_ptr<const SavedLevel>& judged) {
    // Pointers are compared, not contents: if levelStart was replaced while the task ran, its
    // pointer differs and the old verdict must not mark the new record as judged.
    if (result.restartJudged && judged != nullptr && judged == app.levelStart.level) {
        app.levelStartJudged = true;
    }
}

void queueSavedVoice(App& app) {
    app.audio.queueVoice(kSavedVoiceName, kSavedVoiceDelayMs, kSavedVoiceSpacingMs, kSavedVoiceTimeoutMs);
}

void printSaveOutcome(bool ok, const std::string& text) {
    std::printf("save %s: %s\n", ok ? "complete" : "failed", text.c_str());
    std::fflush(stdout);
}

// On the saved-sessions page the cursor rests on "Back", the last row: below a short list sits a
// spacer, and while the scan runs the first row only says so.
void putCursorOnBack(GameMenu& menu) {
    if (menu.page == static_cast<int>(MenuPage::SavedSessions)) {
        menu.cursor = static_cast<int>(menu.buildItems().size()) - 1;
    }
}

void showCatalogStatus(App& app, std::string text) {
    if (app.menu.page == static_cast<int>(MenuPage::SavedSessions)) {
        app.menu.status = std::move(text);
    }
}

void takeCatalogResult(App& app, SaveCatalogResult result, const std::string& slotPath, const std::string& profile) {
    // A result for an older generation, another slot or another profile is dropped.
    // catalogRefreshWanted then stays set, so refreshSaveCatalog goes on to start a new scan.
    if (result.generation != app.catalogGeneration || result.slotPath != slotPath || result.profile != profile) {
        return;
    }
    // The count is taken before the entries are moved out of the result.
    app.menu.sessionCount = static_cast<int>(result.entries.size());
    app.catalogEntries = std::move(result.entries);
    app.menu.sessionLabels = std::move(result.labels);
    app.menu.sessionDescriptions = std::move(result.details);
    app.catalogRefreshWanted = false;
    app.menu.catalogLoading = false;
    putCursorOnBack(app.menu);
    if (app.menu.page == static_cast<int>(MenuPage::SavedSessions)) {
        if (!result.error.empty()) {
            app.menu.status = "Cannot read saved sessions: " + result.error;
        } else if (app.catalogEntries.empty()) {
            app.menu.status = "No saved session.";
        } else {
            app.menu.status.clear();
        }
    }
}

void loadThumbnailTexture(App& app, const std::string& path) {
    struct stat info{};
    // lstat does not follow a symbolic link, so a link fails the regular-file test. The size is
    // checked before reading, so that a file over 1 MiB (1 << 20 = 1048576 bytes) is not pulled
    // into memory.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) > kThumbnailFileLimitBytes) {
        return;
    }
    std::vector<uint8_t> bytes;
    // The size is tested again on the bytes actually read, as the file can grow after lstat.
    if (!readLooseFile(path, bytes) || bytes.size() > kThumbnailFileLimitBytes) {
        return;
    }
    RgbaImage image;
    // createTexture is told the fixed thumbnail size, so a picture of other dimensions must not
    // reach it: its pixel buffer would not match. Each early return leaves the texture at 0, and
    // drawSaveThumbnail then draws nothing.
    if (!decodeTga(bytes, image) || image.width != uint32_t{kThumbnailWidth} ||
        image.height != uint32_t{kThumbnailHeight}) {
        return;
    }
    app.catalogThumbnailTexture = app.gfx.createTexture(image.pixels.data(), kThumbnailWidth, kThumbnailHeight, false);
}

bool loadedPlayerAlive(const App& app) {
    return app.world.player < app.world.actors.size() && app.world.actors[app.world.player].alive;
}

} // namespace

// When the world itself was refused, the detailed reason goes to stderr and the zone gets a fixed
// text; other errors, such as an unaffordable price, are passed on as they are.
std::string zoneSaveFailureReason(bool worldRefused, const std::string& error) {
    if (!worldRefused) {
        return error;
    }
    std::fprintf(stderr, "save refused: %s\n", error.c_str());
    return std::string(kZoneSaveRefusedReason);
}

std::string currentSaveProfile(const App& app) {
    return app.options.activeSaveProfile();
}

// True from the launch until pollSaveTasks collects the result, so a task that has finished but
// was not collected still occupies the slot. saveTaskRunning is the narrower test, true only while
// work is going on.
bool saveTaskPending(const App& app) {
    return app.saveFuture.valid();
}

bool saveTaskRunning(const App& app) {
    return app.saveFuture.valid() && !isReady(app.saveFuture);
}

bool catalogTaskPending(const App& app) {
    return app.catalogFuture.valid();
}

// The scene is brought in line with the content and actors first, so the render state belongs to
// the same moment as the world checkpoint. `out` is assigned only at the end and keeps its old
// value on failure.
bool captureSaveState(App& app, SavedLevel& out, std::string& error) {
    if (!app.scene.sync(app.content, error)) {
        return false;
    }
    app.scene.syncActorBindings(app.world.actors);
    SavedLevel level;
    level.world = app.world.captureCheckpoint();
    level.render = app.scene.captureRenderState();
    out = std::move(level);
    return true;
}

// Saves on the calling thread and returns once the outcome is known. It does not answer the saving
// zone; pollSaveTasks does that for its own calls.
bool saveGameNow(App& app, int64_t price, std::string& error, bool* worldRefused) {
    bool ignored = false;
    bool& refused = worldRefused != nullptr ? *worldRefused : ignored;
    refused = false;
    if (app.demoActive) {
        error = kDemoCannotBeSavedText;
        return false;
    }
    auto save = std::make_unique<SaveData>();
    auto judge = std::make_unique<SaveJudge>();
    if (!buildSave(app, price, app.world.savingZone.saveRequest.has_value(), *save, *judge, error, refused)) {
        return false;
    }
    std::vector<uint8_t> thumbnail;
    // Only the default slot gets a thumbnail; for another slot path the vector stays empty.
    if (app.slotIsDefault) {
        thumbnail = captureThumbnail(app);
    }
    // Kept apart because judge is moved into the task call, and takeRestartVerdict still needs the
    // record that was judged.
    const std::shared_ptr<const SavedLevel> restart = judge->restart;
    // The background save's own body, run here.
    const SaveResult result = runSaveTask(app.saveMutex, std::move(save), std::move(judge), std::move(thumbnail),
                                          app.saveSlotPath, currentSaveProfile(app), app.slotIsDefault);
    takeRestartVerdict(app, result, restart);
    if (!result.ok) {
        error = result.error;
        refused = result.worldRefused;
        return false;
    }
    app.lastSaveText = result.path;
    clearSaveCatalog(app);
    error.clear();
    return true;
}

// True only means the task was started. Whether the save was written is learned later, when
// pollSaveTasks collects the future.
bool startAsyncSave(App& app, int64_t price, std::string& error, bool* worldRefused) {
    bool ignored = false;
    bool& refused = worldRefused != nullptr ? *worldRefused : ignored;
    refused = false;
    if (saveTaskPending(app)) {
        // Replacing an unfinished task's future would block until it ends.
        error = "A save is already in progress";
        return false;
    }
    try {
        auto save = std::make_unique<SaveData>();
        auto judge = std::make_unique<SaveJudge>();
        if (!buildSave(app, price, true, *save, *judge, error, refused)) {
            return false;
        }
        std::vector<uint8_t> thumbnail;
        if (app.slotIsDefault) {
            thumbnail = captureThumbnail(app);
        }
        // Must be stored before judge is moved into the task; pollSaveTasks compares it with the
        // record then in force.
        app.saveTaskRestart = judge->restart;
        app.saveFuture = std::async(std::launch::async, runSaveTask, std::ref(app.saveMutex), std::move(save),
                                    std::move(judge), std::move(thumbnail), app.saveSlotPath,
                                    currentSaveProfile(app), app.slotIsDefault);
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

bool startAsyncRetry(App& app, std::string& error) {
    if (saveTaskPending(app)) {
        error = "A save is already in progress";
        return false;
    }
    if (!app.levelStart) {
        error = "No retry session";
        return false;
    }
    try {
        // Judged in the task, as the load would, against the level it was taken from; a record
        // judged already is not judged again.
        std::shared_ptr<const CheckpointJudgeContext> judge;
        // A null judge tells the task that the record was already judged. Otherwise the context
        // comes from app.world, so this has to run while the level the record belongs to is still
        // loaded.
        if (!app.levelStartJudged) {
            judge = std::make_shared<const CheckpointJudgeContext>(makeCheckpointJudgeContext(app.world));
        }
        app.saveTaskRestart = app.levelStart.level;
        app.saveFuture = std::async(std::launch::async, runRetryTask, app.saveSlotPath, currentSaveProfile(app),
                                    app.levelStartPath, app.levelStart.level, std::move(judge));
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

// Collects a finished task or, with the slot free, starts the save a zone has requested. Returns
// true only when a save was carried out inside this call, successful or not; background work gives
// false throughout.
bool pollSaveTasks(App& app, bool background) {
    if (saveTaskPending(app)) {
        if (!isReady(app.saveFuture)) {
            return false;
        }
        SaveResult result;
        // get() rethrows what the task threw, which is turned into a failed result here. It also
        // leaves the future invalid, and that frees the slot for the next save.
        try {
            result = app.saveFuture.get();
        } catch (const std::exception& failure) {
            result = SaveResult{};
            result.error = failure.what();
        }
        takeRestartVerdict(app, result, app.saveTaskRestart);
        app.saveTaskRestart.reset();
        // A retry write answers no saving zone, so its failure is only logged; the in-memory
        // levelStart still serves a restart.
        if (result.fromRetryTask) {
            if (!result.ok) {
                std::fprintf(stderr, "Could not store default retry session: %s (in-memory retry retained)\n",
                             result.error.c_str());
            }
            return false;
        }
        app.world.finishZoneSave(result.ok, result.ok ? std::string() : zoneSaveFailureReason(result.worldRefused,
                                                                                             result.error));
        if (result.ok) {
            app.lastSaveText = result.path;
            // Clearing marks the list as out of date and the refresh starts the scan. This works
            // only after get(), since refreshSaveCatalog does nothing while a save is pending.
            clearSaveCatalog(app);
            refreshSaveCatalog(app, false);
            queueSavedVoice(app);
            printSaveOutcome(true, result.path);
        } else {
            printSaveOutcome(false, result.error);
        }
        return false;
    }
    // The request is not cleared when its background task starts; the pending branch above keeps
    // it from being started twice.
    if (app.demoActive || !app.world.savingZone.saveRequest) {
        return false;
    }
    const int64_t price = app.world.savingZone.saveRequest->price;
    std::string error;
    bool worldRefused = false;
    if (background) {
        // With no task started there will be no result to collect, so the zone has to be answered
        // at once.
        if (!startAsyncSave(app, price, error, &worldRefused)) {
            app.world.finishZoneSave(false, zoneSaveFailureReason(worldRefused, error));
            std::fprintf(stderr, "save failed: %s\n", error.c_str());
        }
        return false;
    }
    const bool ok = saveGameNow(app, price, error, &worldRefused);
    app.world.finishZoneSave(ok, ok ? error : zoneSaveFailureReason(worldRefused, error));
    if (ok) {
        queueSavedVoice(app);
        printSaveOutcome(true, app.lastSaveText);
    } else {
        printSaveOutcome(false, error);
    }
    return true;
}

// Waiting first guarantees that pollSaveTasks finds the future ready. It then takes the collecting
// branch and returns, so no new save starts during shutdown.
void finishSaveTaskAtShutdown(App& app) {
    if (!saveTaskPending(app)) {
        return;
    }
    app.saveFuture.wait();
    pollSaveTasks(app, true);
}

// Writes the level-start record to disk in the background. If a save holds the slot the write is
// skipped, not queued, and the record stays in memory only.
void storeRetrySession(App& app) {
    if (!app.retryEnabled || app.demoActive || !app.levelStart || app.levelStartPath == kDemoLevelKey ||
        saveTaskPending(app)) {
        return;
    }
    std::string error;
    if (!startAsyncRetry(app, error)) {
        std::fprintf(stderr, "Could not start retry save: %s (in-memory retry retained)\n", error.c_str());
    }
    // Cleared even when the start failed: the record in memory did not come from a session file.
    // Noting the profile stops refreshRetrySession from looking on disk for it.
    app.retrySessionPath.clear();
    app.retryProfile = currentSaveProfile(app);
}

// Makes levelStart belong to the active profile. A record already in memory for that profile wins;
// otherwise the old one is dropped and the profile's stored session is read.
void refreshRetrySession(App& app) {
    if (saveTaskPending(app) || app.saveSlotPath.empty()) {
        return;
    }
    const std::string profile = currentSaveProfile(app);
    if (app.levelStart && app.levelStartProfile == profile) {
        app.retryProfile = profile;
        return;
    }
    // retryProfile remembers that this profile was already looked up. It is set before the read,
    // so a profile with no usable session is not read from disk again on each call.
    if (app.retryProfile == profile) {
        return;
    }
    app.retryProfile = profile;
    app.levelStart.reset();
    app.levelStartPath.clear();
    app.levelStartProfile.clear();
    app.retrySessionPath.clear();

    SaveData save;
    std::string error;
    if (!loadRetrySession(app.saveSlotPath, profile, save, error)) {
        return;
    }
    const auto level = save.levels.find(save.currentLevel);
    if (level == save.levels.end()) {
        return;
    }
    const WorldCheckpoint& world = level->second.world;
    // A checkpoint with no living player, or one already on its way to another level, is no place
    // to restart from. levelStart was reset above and stays empty.
    if (world.playerIndex >= world.actors.size() || !world.actors[static_cast<size_t>(world.playerIndex)].alive ||
        world.pendingTransition) {
        return;
    }
    app.levelStartPath = save.currentLevel;
    app.levelStartProfile = profile;
    app.levelStart = level->second;
    // The record comes from a file and has not been judged in this session, so the next save or
    // retry task judges it.
    app.levelStartJudged = false;
    app.retrySessionPath = retrySessionPath(app.saveSlotPath, profile).string();
}

// Empties the list and marks it for a new scan, but starts none; refreshSaveCatalog does that.
// Raising the generation makes a scan already under way obsolete.
void clearSaveCatalog(App& app) {
    ++app.catalogGeneration;
    app.catalogRefreshWanted = true;
    app.catalogEntries.clear();
    app.menu.sessionLabels.clear();
    app.menu.sessionDescriptions.clear();
    app.menu.catalogLoading = true;
    app.menu.sessionCount = 0;
    app.menu.selectedSession = -1;
    app.gfx.destroyTexture(app.catalogThumbnailTexture);
    app.catalogThumbnailTexture = 0;
    // The path goes together with the texture; left in place, drawSaveThumbnail would take the
    // picture as already loaded and show nothing.
    app.catalogThumbnailPath.clear();
    putCursorOnBack(app.menu);
}

void refreshSaveCatalog(App& app, bool force) {
    const std::string slotPath = app.saveSlotPath;
    const std::string profile = currentSaveProfile(app);
    if (slotPath == app.catalogSlotPath && profile == app.catalogProfile) {
        // A forced refresh clears only when none is wanted yet. Otherwise repeated forced calls
        // would keep raising the generation and discard each scan before its result could be used.
        if (force && !app.catalogRefreshWanted) {
            clearSaveCatalog(app);
        }
    } else {
        clearSaveCatalog(app);
        app.catalogSlotPath = slotPath;
        app.catalogProfile = profile;
    }
    // The scan would list the folder a pending save is about to change.
    if (saveTaskPending(app)) {
        return;
    }
    if (catalogTaskPending(app)) {
        // Only one scan runs at a time: replacing the future of an unfinished one would block
        // until it ended.
        if (!isReady(app.catalogFuture)) {
            return;
        }
        SaveCatalogResult result;
        try {
            result = app.catalogFuture.get();
        } catch (const std::exception&) {
            // The complement of a number never equals it, so takeCatalogResult is certain to drop
            // the failed scan, and the code below starts another if there is a slot path.
            result.generation = ~app.catalogGeneration;
        }
        takeCatalogResult(app, std::move(result), slotPath, profile);
    }
    if (slotPath.empty()) {
        app.catalogRefreshWanted = false;
        app.menu.catalogLoading = false;
    }
    if (!app.catalogRefreshWanted) {
        return;
    }
    try {
        // The generation is copied into the task, so its result can be matched later. The
        // resources and the mutex go by reference and must outlive the scan. catalogRefreshWanted
        // stays set until a matching result arrives.
        app.catalogFuture = std::async(std::launch::async, runCatalogTask, std::cref(app.resources),
                                       std::ref(app.saveMutex), slotPath, profile, app.catalogGeneration);
    } catch (const std::exception& failure) {
        // The wish is dropped so that a failing start is not repeated on every call.
        app.catalogRefreshWanted = false;
        app.menu.catalogLoading = false;
        showCatalogStatus(app, std::string("Cannot start saved-session refresh: ") + failure.what());
    }
}

// Reads the drawn frame for the save's picture. The result is empty without a window, with a menu
// page open or with a drawable of no size, so a save can go without one.
std::vector<uint8_t> captureThumbnail(App& app) {
    if (app.window == nullptr || app.menu.page != 0) {
        return {};
    }
    // Read now: nothing may have drawn since the window last changed size.
    int width = 0;
    int height = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(app.window, &width, &height);
    SDL_GetWindowSize(app.window, &windowWidth, &windowHeight);
    if (width <= 0 || height <= 0) {
        return {};
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    GLint readBuffer = GL_BACK;
    GLint packAlignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glReadBuffer(GL_BACK);
    // The buffer has exactly width * 3 bytes a row. With the usual alignment of 4, a width of 101
    // would make GL write 304 bytes for a row of 303 and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // Both settings are put back, so later GL code finds the state it had before the capture.
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return thumbnailFromDrawable(rgb, width, height, windowWidth, windowHeight);
}

// Menu rows and catalogEntries share their index, so a cursor beyond the entries, such as on
// "Back", shows no picture.
void drawSaveThumbnail(App& app) {
    if (app.menu.page != static_cast<int>(MenuPage::SavedSessions) || app.menu.cursor < 0 ||
        static_cast<size_t>(app.menu.cursor) >= app.catalogEntries.size()) {
        return;
    }
    std::filesystem::path file = app.catalogEntries[static_cast<size_t>(app.menu.cursor)].path;
    const std::string path = file.replace_extension(".tga").string();
    // The picture is loaded once for each change of path. The path is recorded before the attempt,
    // so a missing or unusable file is not tried again every frame.
    if (path != app.catalogThumbnailPath) {
        app.gfx.destroyTexture(app.catalogThumbnailTexture);
        app.catalogThumbnailTexture = 0;
        app.catalogThumbnailPath = path;
        loadThumbnailTexture(app, path);
    }
    if (app.catalogThumbnailTexture == 0) {
        return;
    }
    app.gfx.beginQuads(app.catalogThumbnailTexture, false, nullptr);
    // The corners run from (8, 150) to (232, 318), which makes the picture 224 by 168.
    app.gfx.emitQuad(8.0f, 150.0f, 0.0f, 0.0f, 232.0f, 150.0f, 1.0f, 0.0f, 232.0f, 318.0f, 1.0f, 1.0f, 8.0f, 318.0f,
                     0.0f, 1.0f);
    app.gfx.endQuads();
}

// Loads a save, or the current slot when path is empty. The load that replaces the playing level
// comes last, after the other levels and the restart checkpoint have passed as validate-only
// loads, so an earlier failure leaves the game as it was.
bool loadSaveGame(App& app, const std::string& path) {
    const std::string file = path.empty() ? app.saveSlotPath : path;
    SaveData save;
    std::string error;
    if (!readSaveFile(file, save, error)) {
        app.loadError = error;
        app.loadErrorInSave = true;
        return false;
    }
    // Every other level is only checked against the game data; the save keeps the current one.
    for (auto level = save.levels.begin(); level != save.levels.end();) {
        if (level->first == save.currentLevel) {
            ++level;
            continue;
        }
        if (!loadLevelData(app, level->first, &level->second, false, true, false, -1, nullptr, false)) {
            return false;
        }
        // erase returns the next iterator, so the loop advances without touching the removed
        // element. In the end only the current level is left.
        level = save.levels.erase(level);
    }
    const auto current = save.levels.find(save.currentLevel);
    if (current == save.levels.end()) {
        app.loadError = "Save has no current level.";
        app.loadErrorInSave = true;
        return false;
    }
    if (save.restartCheckpoint &&
        !loadLevelData(app, save.currentLevel, &*save.restartCheckpoint, false, true, false, -1, nullptr, false)) {
        return false;
    }
    if (!loadLevelData(app, save.currentLevel, &current->second, false, false, true, -1, nullptr, false)) {
        return false;
    }
    app.levelStart = std::move(save.restartCheckpoint);
    // Without a stored checkpoint the loaded state itself becomes the restart point, but only with
    // a living player; otherwise levelStart stays empty.
    if (!app.levelStart && loadedPlayerAlive(app)) {
        app.levelStart = current->second;
    }
    // Either was restored by the loads above.
    app.levelStartJudged = true;
    app.levelStartPath = save.currentLevel;
    app.levelStartProfile = currentSaveProfile(app);
    app.retrySessionPath.clear();
    app.inGame = true;
    app.fireLatched = true;
    app.scoreRecorded = false;
    std::printf("loaded save: %s\n", file.c_str());
    std::fflush(stdout);
    return true;
}

// The dots step every 350 ms and repeat after 1050: 0 gives one, 350 two, 700 three and 1050 one
// again.
std::string savingIndicatorText(uint64_t nowMs) {
    return "Saving" + std::string(static_cast<size_t>((nowMs / 350) % 3 + 1), '.');
}

void drawSavingIndicator(App& app, float viewWidth, float viewHeight, uint64_t nowMs) {
    // The retry write shares the task slot but is no save the player asked for.
    if (!saveTaskRunning(app) || !app.world.savingZone.saveRequest) {
        return;
    }
    app.hud.drawTextLines(app.gfx, savingIndicatorText(nowMs), viewWidth / 2.0f - 42.0f, viewHeight - 38.0f, 4,
                          160.0f, false);
}

} // namespace kavel
