#pragma once

// The levels of the generated sample world as the tests and benchmarks read them: the folder the
// build writes the world to, and a level read the way the game reads it, into a live world. The
// level list is the generator's catalogue (levels_catalogue.h).

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "world/content_readings/native_tiles.h"
#include "world/game_world.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel::sample_levels {

// sample-world under KAVEL_BINARY_DIR, or under the working folder (the build folder) without it.
inline std::filesystem::path sampleWorldDir() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world";
}

// The extracted form, every file loose.
inline std::filesystem::path sampleWorldTree() {
    return sampleWorldDir() / "tree";
}

inline ContentFileReader storeReader(const ResourceStore& store) {
    return [&store](const std::string& path, std::vector<uint8_t>& bytes) { return store.read(path, bytes); };
}

// The terrain of a level: its map with the terrain metadata of the .3DI and .3DX files beside it,
// and the native tiles of the same two files.
inline bool loadLevelTerrain(const ResourceStore& store, const std::string& levelPath, Level& level,
                             NativeTileSections& tiles, std::string& error) {
    const std::string base = levelPath.substr(0, levelPath.rfind('.'));
    std::vector<uint8_t> map, placements, text;
    if (!store.read(levelPath, map) || !store.read(base + ".3DI", placements) || !store.read(base + ".3DX", text)) {
        error = "cannot read the terrain files of " + levelPath;
        return false;
    }
    if (!loadLevelMap(map, level) || !loadTerrainMetadata(placements, text, level)) {
        error = "cannot decode the terrain of " + levelPath;
        return false;
    }
    return loadNativeTiles(placements, text, tiles, error);
}

// A level as the application holds it: terrain, content and the world loaded from them. The world
// reads its banks from the store as it plays: the store outlives it.
struct LoadedLevel {
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
};

inline bool loadLevel(const ResourceStore& store, const std::string& levelPath, LoadedLevel& out, std::string& error) {
    const ContentFileReader reader = storeReader(store);
    NativeTileSections tiles;
    if (!loadLevelTerrain(store, levelPath, out.level, tiles, error) ||
        !loadSceneContent(reader, levelPath, out.content, error)) {
        return false;
    }
    out.world->nativeTiles = std::move(tiles);
    out.world->resourceReader = reader;
    return out.world->load(out.content, out.level, error, 1);
}

} // namespace kavel::sample_levels
