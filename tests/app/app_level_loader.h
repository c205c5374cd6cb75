#pragma once

// Puts a sample-world level into an App as the level loader leaves it: terrain, content, world, a
// synced scene and the level-start record. Needs no window.

#include "app/app.h"
#include "app/session/save_game.h"

#include "sample_world/sample_level_loading.h"

#include <string>

namespace kavel {

using sample_levels::sampleWorldTree;

inline constexpr const char* kSaveTestLevel = "UNDERGROUND/T1U1.3DG";

// Loads the level into the App's own members, so the world points at the App's content.
inline bool loadIntoApp(App& app, const std::string& levelPath, std::string& error) {
    if (app.resources.root.empty() && !app.resources.open(sampleWorldTree().string())) {
        error = app.resources.error;
        return false;
    }
    const ContentFileReader reader = sample_levels::storeReader(app.resources);
    app.level = Level{};
    app.content = SceneContent{};
    app.world = GameWorld{};
    app.scene = SceneRenderer{};
    if (!sample_levels::loadLevelInto(reader, levelPath, app.level, app.content, app.world, error) ||
        !app.scene.load(app.content, reader, error) || !app.world.nativeTiles ||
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
