/*
 * Loads a level in two stages: everything that can fail is built in local objects, then the
 * finished level, content, scene, HUD and world are moved into app together. A failed load
 * therefore leaves the running level's data in place, and a validation run stops before the
 * commit. The same path serves new levels, level transitions, saved games and restarts, which
 * differ in the saved state and flags passed in. A load without saved state records the level's
 * starting state, and restarting later restores that record unless a retry session path is set.
 * The tile pictures are packed into one bordered atlas that the map drawing cuts its tiles from.
 */
#include "app/session/level_load.h"

#include "app/app.h"
#include "app/session/save_game.h"
#include "app/session/scene_step.h"
#include "app/session/screen_helpers.h"
#include "app/screens/screens.h"
#include "content/content_loading.h"
#include "content/property_readers.h"
#include "content/terrain_metadata.h"
#include "content/text_format.h"
#include "persist/save/save_catalog.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/native_tiles.h"
#include "world/gameplay/saving_zones.h"

#include <SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kavel {

namespace {

// Levels can also load without a GL context: the loading screen is then skipped, the texture limit
// falls back to a constant and no atlas texture is made.
bool glContextCurrent() {
    return SDL_GL_GetCurrentContext() != nullptr;
}

// The loading screen goes away on every return, whatever the outcome.
struct LoadingScope {
    App& app;
    ~LoadingScope() { app.loadingActive = false; }
};

// Scales 0..31 to 0..255 with integer division, so both ends are exact: 31 gives 255 and 16 gives
// 131.
uint8_t expandChannel(uint32_t fiveBits) {
    return static_cast<uint8_t>(fiveBits * 255u / 31u);
}

} // namespace

// Rounds the row count up, so 33 tiles at 32 per row need two rows. No tiles still give one row,
// which keeps the atlas from having zero height. The 64-bit result lets the caller compare it with
// the texture limit before it is narrowed to int.
int64_t tileAtlasHeight(size_t tileCount, int tilesPerRow) {
    if (tilesPerRow <= 0) {
        return 0;
    }
    const auto perRow = static_cast<uint64_t>(tilesPerRow);
    const uint64_t rows = std::max<uint64_t>(1, (static_cast<uint64_t>(tileCount) + perRow - 1) / perRow);
    return static_cast<int64_t>(rows * static_cast<uint64_t>(kTileAtlasCellHeight));
}

int32_t maxTextureSide() {
    if (!glContextCurrent()) {
        return kTileAtlasFallbackLimit;
    }
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? side : kTileAtlasFallbackLimit;
}

// Places tile i in column i % tilesPerRow and row i / tilesPerRow, each inside a cell with a
// one-texel border. The border repeats the tile's edge pixels, so sampling just past the edge
// picks up the same colour instead of a neighbouring tile.
TileAtlas buildTileAtlas(const std::vector<LevelTile>& tiles, int tilesPerRow) {
    TileAtlas atlas;
    if (tilesPerRow <= 0) {
        return atlas;
    }
    atlas.width = tilesPerRow * kTileAtlasCellWidth;
    atlas.height = static_cast<int>(tileAtlasHeight(tiles.size(), tilesPerRow));
    atlas.pixels.assign(static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height) * 4, 0);
    const auto perRow = static_cast<size_t>(tilesPerRow);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const LevelTile& tile = tiles[i];
        // A tile whose size and pixel count disagree leaves its cell transparent. The cell stays
        // reserved, so the indices of the tiles after it do not shift.
        if (tile.width <= 0 || tile.height <= 0 ||
            tile.pixels.size() != static_cast<size_t>(tile.width) * static_cast<size_t>(tile.height)) {
            continue;
        }
        const size_t cellX = (i % perRow) * kTileAtlasCellWidth;
        const size_t cellY = (i / perRow) * kTileAtlasCellHeight;
        // Running from -1 to kTileHeight covers the border rows as well. The clamp makes them read
        // the nearest real row and also stretches the last row of a tile that is shorter than the
        // cell. Row -1 lands on cellY and row 0 on cellY + 1.
        for (int j = -1; j <= kTileHeight; ++j) {
            const int sy = std::clamp(j, 0, tile.height - 1);
            uint8_t* row = atlas.pixels.data() +
                           ((cellY + 1 + static_cast<size_t>(j + 1) - 1) * static_cast<size_t>(atlas.width)) * 4;
            for (int k = -1; k <= kTileWidth; ++k) {
                const int sx = std::clamp(k, 0, tile.width - 1);
                const uint16_t colour =
                    tile.pixels[static_cast<size_t>(sy) * static_cast<size_t>(tile.width) + static_cast<size_t>(sx)];
                uint8_t* out = row + (cellX + 1 + static_cast<size_t>(k + 1) - 1) * 4;
                // The colour holds five bits each of red, green and blue, with red highest, so
                // 0x7C00 becomes (255, 0, 0). Transparency compares the whole 16-bit value with
                // the tile's key colour, before any expansion.
                out[0] = expandChannel((colour >> 10) & 31u);
                out[1] = expandChannel((colour >> 5) & 31u);
                out[2] = expandChannel(colour & 31u);
                out[3] = colour == tile.keyColor ? 0 : 255;
            }
        }
    }
    return atlas;
}

// Voice type 2 selects French, 0 follows the language of the audio data, and any other value means
// English.
const char* voiceLanguageName(const GameOptions& options, bool audioFrench) {
    return options.voiceType == 2 || (options.voiceType == 0 && audioFrench) ? "FRENCH" : "ENGLISH";
}

// Progress does not move backwards during a load: a call with 0.2 after 0.25 keeps 0.25. The bar
// is redrawn only when its whole step out of 325 changes, so many small advances cost few draws.
// Pumping events on each call keeps the window responsive while the load blocks the main loop.
void setLoadingProgress(App& app, float progress, float stepEnd) {
    if (!app.loadingActive) {
        return;
    }
    app.loadingProgress = std::max(progress, app.loadingProgress);
    app.loadingStepEnd = stepEnd;
    SDL_PumpEvents();
    const auto step = static_cast<int>(app.loadingProgress * 325.0f);
    if (step != app.loadingDrawnStep) {
        app.loading.draw(app.gfx, app.loadingProgress);
        app.loadingDrawnStep = step;
    }
}

// Each successful read moves the bar by 1/2000 but not past the end of the current stage. The
// stage from 0.05 to 0.2 thus fills after about 300 reads and then waits for the next stage.
bool readResourceWithProgress(App& app, const std::string& name, std::vector<uint8_t>& bytes) {
    const bool ok = app.resources.read(name, bytes);
    if (ok && app.loadingActive) {
        setLoadingProgress(app, std::min(app.loadingProgress + 1.0f / 2000.0f, app.loadingStepEnd),
                           app.loadingStepEnd);
    }
    return ok;
}

// Returns true when the level was committed or, with validateOnly, when all checks up to the
// commit passed. Even a failed or validating call releases the playing scene's textures, resets
// the aim assist and sets loadError, so the message has meaning only after a false return.
// placeAtStart marks a level transition: the player goes to the map's start position even when
// saved state was restored.
bool loadLevelData(App& app, const std::string& levelPath, const SavedLevel* saved, bool placeAtStart,
                   bool validateOnly, bool showBriefing, int difficulty, const PlayerCarry* carry,
                   bool wellDoneVoice) {
    LoadingScope loadingScope{app};
    // Both readers capture app by reference. The direct one is also stored in the new world as its
    // resource reader, so app must outlive that world; the counting one drives the progress bar
    // and is used only during this call.
    const ContentFileReader direct = [&app](const std::string& name, std::vector<uint8_t>& bytes) {
        return app.resources.read(name, bytes);
    };
    const ContentFileReader counting = [&app](const std::string& name, std::vector<uint8_t>& bytes) {
        return readResourceWithProgress(app, name, bytes);
    };

    // The playing scene keeps its decoded banks and makes its textures again when it next draws.
    app.scene.releaseTextures(app.gfx);
    app.aimAssistOffset = Vec2{};
    app.aimAssistTarget = -1;
    app.aimAssistLock = -1;

    // Set in advance as a general message for returns that have no text of their own, such as a
    // path without an extension.
    app.loadError = "Could not load level resources: " + levelPath;
    app.loadErrorInSave = false;

    app.loadingActive = false;
    // A loading screen that cannot be loaded is reported and then ignored. loadingActive stays
    // false, which turns the later progress calls into no-ops.
    if (app.window != nullptr && glContextCurrent()) {
        std::string error;
        if (app.loading.load(direct, error)) {
            app.loading.advanceSpinner(true);
            app.loadingActive = true;
            app.loadingProgress = 0.0f;
            app.loadingDrawnStep = -1;
            setLoadingProgress(app, 0.0f, 0.05f);
        } else {
            std::fprintf(stderr, "loading screen: %s\n", error.c_str());
        }
    }

    Level level;
    SceneContent content;
    std::vector<uint8_t> mapBytes;
    if (!app.resources.read(levelPath, mapBytes)) {
        app.loadError = "Missing level: " + levelPath;
        std::fprintf(stderr, "level not found: %s\n", levelPath.c_str());
        return false;
    }
    if (!loadLevelMap(mapBytes, level)) {
        app.loadError = "Invalid level: " + levelPath;
        std::fprintf(stderr, "level parse failed: %s\n", levelPath.c_str());
        return false;
    }
    // The atlas is built after the point where nothing may fail: a level it cannot hold fails here,
    // so the data check refuses it too.
    if (tileAtlasHeight(level.tiles.size(), kTileAtlasPerRow) > maxTextureSide()) {
        app.loadError = "Too many tiles for the tile atlas: " + levelPath;
        return false;
    }
    const size_t dot = levelPath.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    // The terrain files share the map's path up to its last dot, so "A/B.EXT" leads to "A/B.3DI"
    // and "A/B.3DX".
    const std::string base = levelPath.substr(0, dot);
    std::vector<uint8_t> placements;
    std::vector<uint8_t> terrainText;
    if (!app.resources.read(base + ".3DI", placements) || !app.resources.read(base + ".3DX", terrainText) ||
        !loadTerrainMetadata(placements, terrainText, level)) {
        app.loadError = "Missing or invalid terrain: " + base + ".3DI / .3DX";
        std::fprintf(stderr, "terrain metadata missing or invalid for %s\n", levelPath.c_str());
        return false;
    }
    std::printf("level %s: %d tiles, %dx%d map, %d layers, %zu collision edges\n", levelPath.c_str(),
                static_cast<int>(level.tiles.size()), level.width, level.height, level.layerCount,
                level.collisionEdges.size());

    std::string error;
    NativeTileSections tiles;
    if (!loadNativeTiles(placements, terrainText, tiles, error) ||
        !loadAnimatedTerrain(tiles, levelPath, counting, error)) {
        app.loadError = error;
        return false;
    }

    setLoadingProgress(app, 0.05f, 0.2f);
    if (!loadSceneContent(counting, levelPath, content, error)) {
        app.loadError = error;
        std::fprintf(stderr, "content load failed: %s\n", error.c_str());
        return false;
    }
    std::printf("content: %zu classes, %zu objects, %zu paths, %zu diagnostics\n", content.classes.size(),
                content.objects.size(), content.paths.size(), content.diagnostics.size());
    std::fflush(stdout);
    for (const std::string& line : content.diagnostics) {
        std::fprintf(stderr, "content: %s\n", line.c_str());
    }
    setLoadingProgress(app, 0.2f, 0.3f);

    SceneRenderer scene;
    scene.phaseDriven = true;
    scene.reactorEffects = app.options.reactorFx;
    scene.groundDetails = app.options.groundDetails;
    scene.shadows = app.options.shadows;
    HudRenderer hud;

    // The HUD resources are looked up by the first folder of the level path, or by the whole path
    // if it has no separator.
    const size_t slash = levelPath.find_first_of("/\\");
    const std::string worldName = slash == std::string::npos ? levelPath : levelPath.substr(0, slash);

    GameWorld world;
    world.nativeTiles = std::move(tiles);
    world.playerName = app.options.playerName;
    world.messages.setSavePromptLanguage(app.options.hudLanguage);
    hud.language = app.options.hudLanguage == 2 ? 2 : 1;
    world.resourceReader = direct;
    world.bodyGraphicsBanks.clear();
    world.explosionAnimations.clear();

    int chosenDifficulty = difficulty;
    // A negative difficulty means none was asked for: the running level's is kept, or the option
    // is used when no level is ready. The clamp guards the conversion to unsigned, where -1 would
    // turn into a huge value.
    if (chosenDifficulty < 0) {
        chosenDifficulty = app.sceneReady ? app.world.difficulty.level : app.options.difficulty;
    }
    if (!world.load(content, level, error, static_cast<uint32_t>(std::max(chosenDifficulty, 0)))) {
        app.loadError = error;
        return false;
    }

    // Taken from the content and not from the world, so it still holds the map's own start
    // position after a checkpoint has moved the player.
    ContentPosition start;
    if (world.player < content.objects.size()) {
        start = content.objects[world.player].position;
    }

    // loadErrorInSave tells the caller that the saved state was refused, as opposed to the level's
    // own files.
    if (saved != nullptr && !world.restoreCheckpoint(saved->world, error)) {
        app.loadError = error;
        app.loadErrorInSave = true;
        return false;
    }

    // Applies when the player stays where the save left them. On a transition the player is moved
    // to the start instead, so the zone at the saved position does not matter.
    if (saved != nullptr && !placeAtStart) {
        settleSavingZoneAfterLoad(world);
    }
    // Applied after the restore, which would otherwise be able to overwrite what the player brings
    // along.
    if (carry != nullptr) {
        world.applyPlayerCarry(*carry);
    }

    setLoadingProgress(app, 0.3f, 0.7f);

    // Each stage runs only if the one before it succeeded, so error still holds the first failure
    // at the end. The saved render state goes in last for the scene, once its content and terrain
    // exist to receive it.
    bool renderersReady = scene.load(content, counting, error);
    if (renderersReady && world.nativeTiles) {
        renderersReady = scene.loadTerrain(*world.nativeTiles, error, world.nativeRandoms[1]);
    }
    if (renderersReady && saved != nullptr) {
        renderersReady = scene.restoreRenderState(saved->render, error);
        app.loadErrorInSave = !renderersReady;
    }
    if (renderersReady) {
        renderersReady = hud.loadResources(counting, worldName, error);
    }
    if (!renderersReady) {
        std::fprintf(stderr, "gameplay load failed: %s\n", error.c_str());
        app.loadError = error;
        scene.clear(app.gfx);
        return false;
    }

    // Validation ends before the first step that reads or replaces the running world. The local
    // scene is cleared explicitly, as on the failure paths, while the context is at hand.
    if (validateOnly) {
        scene.clear(app.gfx);
        setLoadingProgress(app, 1.0f, 1.0f);
        return true;
    }

    // Needs the outgoing world's pool, so it must run before app.world is replaced. It is also the
    // last step that can fail.
    if (!world.reconstructNativePoolForReplacement(app.world.nativePoolReplacementContext(), error,
                                                   saved != nullptr)) {
        app.loadError = error;
        app.loadErrorInSave = saved != nullptr;
        scene.clear(app.gfx);
        return false;
    }

    // Swapping with an empty vector gives the memory back at once, which clear() would not do.
    // This happens before the atlas, another large buffer, is built.
    std::vector<uint8_t>().swap(mapBytes);
    std::vector<uint8_t>().swap(placements);
    std::vector<uint8_t>().swap(terrainText);
    setLoadingProgress(app, 0.75f, 0.85f);

    // From here on nothing fails: the new level is committed whole.
    if (placeAtStart) {
        world.placePlayer(start.x, start.y);
    }
    bool wellDoneStarted = false;
    if (wellDoneVoice) {
        app.audio.playWellDoneVoice();
        wellDoneStarted = true;
    }

    TileAtlas atlas = buildTileAtlas(level.tiles, kTileAtlasPerRow);
    const bool withGl = glContextCurrent();
    // The old texture can be destroyed only while a context is current, but the handle is zeroed
    // either way so that no stale name is drawn with.
    if (app.foregroundTexture != 0 && withGl) {
        app.gfx.destroyTexture(app.foregroundTexture);
    }
    app.foregroundTexture = 0;
    app.foregroundWidth = atlas.width;
    app.foregroundHeight = atlas.height;
    if (withGl) {
        app.foregroundTexture = app.gfx.createTexture(atlas.pixels.data(), atlas.width, atlas.height, false);
    }

    // A save task reads the level and the scene's banks until it ends.
    if (app.saveFuture.valid()) {
        app.saveFuture.wait();
    }
    // The old scene is cleared before the move replaces it. From here on the calls use app.content
    // and app.level, because the local objects have been moved from.
    app.scene.clear(app.gfx);
    app.level = std::move(level);
    app.content = std::move(content);
    app.scene = std::move(scene);
    app.scene.loadEffectBanks(app.content);
    hud.prepareLevelMap(app.level);
    if (placeAtStart) {
        // A level transition keeps the held items' animations running.
        hud.heldItemAnimations = std::move(app.hud.heldItemAnimations);
        hud.heldItemBanks = std::move(app.hud.heldItemBanks);
        hud.heldItemGeneration = app.hud.heldItemGeneration;
        // A moved-from container may hold anything, so both are emptied before app.hud.clear
        // below. That way the clear cannot touch banks the new HUD now owns.
        app.hud.heldItemAnimations.clear();
        app.hud.heldItemBanks.clear();
    }
    if (withGl) {
        app.hud.clear(app.gfx);
    }
    app.hud = std::move(hud);

    app.deathSequenceStarted = false;
    app.returnToMainMenu = false;
    app.returnToExtras = false;
    app.paused = false;
    app.inventory = InventoryScroll{};
    app.menu = GameMenu{};
    app.menu.debugEnabled = app.debug;
    app.menu.slidesAvailable = app.slidesAvailable;
    app.frameSoundCues.clear();

    app.world = std::move(world);
    // The world was loaded against the local content and level, which end with this function. Its
    // pointers are redirected to the copies in app, or they would dangle after the return.
    app.world.content = &app.content;
    app.world.level = &app.level;
    app.world.classNames = ClassNameIndex{};
    app.world.markAllActorsDirty();

    // Needs the new content and the new world's cells, so it has to follow both moves.
    app.hud.mapMarkers.rebuild(app.content, app.world.cells);
    app.hud.mapMarkersBuilt = true;

    resetPresentationScreen(app.screen);
    app.audio.engine.stopVoice(app.screenVoice);
    app.screenVoice = 0;

    // New levels and transitions show the briefing text, or the level banner if the text is empty
    // or showBriefing is off. A resumed save shows either one only when showBriefing is set and
    // the player is alive.
    bool briefing = true;
    if (saved != nullptr && !placeAtStart) {
        briefing = showBriefing && app.world.player < app.world.actors.size() &&
                   app.world.actors[app.world.player].alive;
    }
    if (briefing) {
        std::string text = showBriefing ? loadPresentationText(app, levelTextName(levelPath, app.voiceLanguage)) : "";
        if (!text.empty()) {
            enterScreen(app, kScreenBriefing, std::move(text));
        } else {
            postLevelBanner(app.world);
        }
    }

    for (const std::string& line : app.world.diagnostics) {
        std::fprintf(stderr, "gameplay: %s\n", line.c_str());
    }

    const ContentPosition position = app.world.playerPosition();
    app.playerPosition = Vec2{position.x, position.y};
    if (app.world.player < app.world.actors.size()) {
        // The remainder keeps the sign of a negative direction in C++, so -5 stays -5 and the
        // correction turns it into 19, within 0..23.
        const int32_t direction = app.world.actors[app.world.player].direction % 24;
        app.playerHeading = direction < 0 ? direction + 24 : direction;
    }
    app.sceneReady = true;
    updateCamera(app);
    setLoadingProgress(app, 0.9f, 0.99f);

    // Captured once the level is fully in place. A load from saved state leaves the existing
    // record alone, so its caller has to set the matching one. The path is stored in upper case
    // because sessionLevelName compares it in that form, and clearing the retry path makes
    // restartLevel use this record.
    if (saved == nullptr) {
        // Restart and the retry session go back to this state.
        app.levelStart = SavedLevel{app.world.captureCheckpoint(), app.scene.captureRenderState()};
        app.levelStartJudged = false;
        app.levelStartPath = toUpperPath(app.content.levelPath);
        app.levelStartProfile = app.options.activeSaveProfile();
        app.retrySessionPath.clear();
    }

    // A sound bank that fails to load does not fail the level: the result and error text are
    // ignored, and the audio messages go to stderr.
    if (app.audio.engine.device != 0) {
        std::string scratch;
        const NativeTileSections* layer = app.world.nativeTiles ? &*app.world.nativeTiles : nullptr;
        app.audio.loadSoundBank(app.content, counting,
                                voiceLanguageName(app.options, app.voiceLanguage == "FRENCH"), scratch, layer, "");
        for (const std::string& line : app.audio.messages) {
            std::fprintf(stderr, "audio: %s\n", line.c_str());
        }
    }

    setLoadingProgress(app, 1.0f, 1.0f);
    std::vector<uint8_t>().swap(atlas.pixels);
    // The voice was started before the slow commit work and is cleared only now, after the sound
    // bank has loaded.
    if (wellDoneStarted) {
        app.audio.clearWellDoneVoice();
    }
    return true;
}

// A retry session path takes priority and goes through the save loader, whose result is returned
// as it is. Otherwise the recorded start state is restored, and without a record the current
// level's path is loaded afresh.
bool restartLevel(App& app) {
    if (!app.retrySessionPath.empty()) {
        return loadSaveGame(app, app.retrySessionPath);
    }
    const bool fromCheckpoint = app.levelStart.has_value() && !app.levelStartPath.empty();
    const std::string path = fromCheckpoint ? app.levelStartPath : app.content.levelPath;
    // The load may replace the record: it restores the one it was given, kept alive here.
    const std::shared_ptr<const SavedLevel> start = app.levelStart.level;
    // The -1 keeps the running level's difficulty. With a null start this counts as a new load, so
    // loadLevelData records a new starting state itself.
    const bool ok = loadLevelData(app, path, start.get(), false, false, true, -1, nullptr, false);
    if (ok) {
        if (start) {
            // Puts the same record back, so further restarts begin from the identical state and
            // not from a capture of a restored one.
            app.levelStart.level = start;
            app.levelStartJudged = true; // the load restored it
        }
        app.scoreRecorded = false;
        app.inGame = true;
        app.fireLatched = true;
    }
    return ok;
}

// Returns the name of the level the start record belongs to, which can differ from the loaded one.
// The looked-up name is cached under its path, so the resources are read again only when that path
// changes.
std::string sessionLevelName(App& app) {
    if (toUpperPath(app.content.levelPath) == app.levelStartPath) {
        return app.content.levelName;
    }
    if (app.levelNameSource != app.levelStartPath) {
        app.levelNameSource = app.levelStartPath;
        app.levelName = savedLevelDisplayName(app.resources, app.levelStartPath);
    }
    return app.levelName;
}

} // namespace kavel
