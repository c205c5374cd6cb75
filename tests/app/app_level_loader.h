#pragma once

// Puts a sample-world level into an App as the level loader leaves it: terrain, content, world, a
// synced scene and the level-start record. Needs no window.

#include "app/app.h"
#include "app/session/save_game.h"

#include "content/content_loading.h"
#include "content/terrain_metadata.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/native_tiles.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kavel {

inline std::filesystem::path sampleWorldTree() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world" / "tree";
}

inline constexpr const char* kSaveTestLevel = "UNDERGROUND/T1U1.3DG";

// Loads the level into the App's own members, so the world points at the App's content.
inline bool loadIntoApp(App& app, const std::string& levelPath, std::string& error) {
    if (app.resources.root.empty() && !app.resources.open(sampleWorldTree().string())) {
        error = app.resources.error;
        return false;
    }
    const ContentFileReader reader = [&app](const std::string& path, std::vector<uint8_t>& bytes) {
        return app.resources.read(path, bytes);
    };
    const std::string base = levelPath.substr(0, levelPath.rfind('.'));
    std::vector<uint8_t> map, placements, text;
    app.level = Level{};
    app.content = SceneContent{};
    app.world = GameWorld{};
    app.scene = SceneRenderer{};
    if (!app.resources.read(levelPath, map) || !app.resources.read(base + ".3DI", placements) ||
        !app.resources.read(base + ".3DX", text) || !loadLevelMap(map, app.level) ||
        !loadTerrainMetadata(placements, text, app.level)) {
        error = "cannot read the terrain of " + levelPath;
        return false;
    }
    NativeTileSections sections;
    if (!loadNativeTiles(placements, text, sections, error) ||
        !loadAnimatedTerrain(sections, levelPath, reader, error) ||
        !loadSceneContent(reader, levelPath, app.content, error)) {
        return false;
    }
    app.world.nativeTiles = std::move(sections);
    app.world.resourceReader = reader;
    if (!app.world.load(app.content, app.level, error, 1) || !app.scene.load(app.content, reader, error) ||
        !app.world.nativeTiles ||
        !app.scene.loadTerrain(*app.world.nativeTiles, error, NativeRandomState{})) {
        return false;
    }
    app.scene.loadEffectBanks(app.content);
    if (!app.scene.sync(app.content, error)) {
        return false;
    }
    app.sceneReady = true;
    app.levelStartPath = kSaveTestLevel;
    SavedLevel start;
    if (!captureSaveState(app, start, error)) {
        return false;
    }
    app.levelStart = std::move(start);
    app.levelStartProfile = currentSaveProfile(app);
    return true;
}

} // namespace kavel
