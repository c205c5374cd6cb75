#pragma once

// The levels of the generated sample world as the tests and benchmarks read them: a level read the
// way the game reads it (the application's level load), into a live world. The level list is the
// generator's catalogue (levels_catalogue.h); the folder is in sample_world_dir.h.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "sample_world/sample_world_dir.h"
#include "world/content_readings/animated_terrain.h"
#include "world/content_readings/native_tiles.h"
#include "world/game_world.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavel::sample_levels {

inline ContentFileReader storeReader(const ResourceStore& store) {
    return [&store](const std::string& path, std::vector<uint8_t>& bytes) { return store.read(path, bytes); };
}

// Where a test reads a level otherwise than the game does.
struct LevelReading {
    uint32_t difficulty = 1;
    // Without it the animated terrain pieces keep no animation from their GAF files, and the world
    // registers no tile bodies for them.
    bool animatedTerrain = true;
};

// The terrain of a level: its map with the terrain metadata of the .3DI and .3DX files beside it,
// and the native tiles of the same two files, their animated pieces completed from the GAF files
// they name unless told otherwise.
inline bool loadLevelTerrain(const ContentFileReader& read, const std::string& levelPath, Level& level,
                             NativeTileSections& tiles, std::string& error, bool animatedTerrain = true) {
    const std::string base = levelPath.substr(0, levelPath.rfind('.'));
    std::vector<uint8_t> map, placements, text;
    if (!read(levelPath, map) || !read(base + ".3DI", placements) || !read(base + ".3DX", text)) {
        error = "cannot read the terrain files of " + levelPath;
        return false;
    }
    if (!loadLevelMap(map, level) || !loadTerrainMetadata(placements, text, level)) {
        error = "cannot decode the terrain of " + levelPath;
        return false;
    }
    return loadNativeTiles(placements, text, tiles, error) &&
           (!animatedTerrain || loadAnimatedTerrain(tiles, levelPath, read, error));
}

// Terrain and content, in the order the game reads them.
inline bool readLevel(const ContentFileReader& read, const std::string& levelPath, Level& level,
                      NativeTileSections& tiles, SceneContent& content, std::string& error,
                      bool animatedTerrain = true) {
    return loadLevelTerrain(read, levelPath, level, tiles, error, animatedTerrain) &&
           loadSceneContent(read, levelPath, content, error);
}

// The world loaded from a level read, as the game loads it. The world reads its banks through
// `read` as it plays, so what `read` reads must outlive it. What the game sets on a world before
// its load (the player's name, the messages' language) the caller sets before this.
inline bool loadWorld(const ContentFileReader& read, NativeTileSections tiles, const Level& level,
                      SceneContent& content, GameWorld& world, std::string& error, uint32_t difficulty = 1) {
    world.nativeTiles = std::move(tiles);
    world.resourceReader = read;
    world.bodyGraphicsBanks.clear();
    return world.load(content, level, error, difficulty);
}

inline bool loadLevelInto(const ContentFileReader& read, const std::string& levelPath, Level& level,
                          SceneContent& content, GameWorld& world, std::string& error, const LevelReading& how = {}) {
    NativeTileSections tiles;
    return readLevel(read, levelPath, level, tiles, content, error, how.animatedTerrain) &&
           loadWorld(read, std::move(tiles), level, content, world, error, how.difficulty);
}

// A level as the application holds it: terrain, content and the world loaded from them. The world
// reads its banks from the store as it plays: the store outlives it.
struct LoadedLevel {
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
};

inline bool loadLevel(const ResourceStore& store, const std::string& levelPath, LoadedLevel& out, std::string& error,
                      const LevelReading& how = {}) {
    return loadLevelInto(storeReader(store), levelPath, out.level, out.content, *out.world, error, how);
}

} // namespace kavel::sample_levels
