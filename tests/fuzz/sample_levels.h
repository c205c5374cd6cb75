#pragma once

// The levels of the sample world, read once per process, for the targets and seeds that load a
// level into a world: its map, terrain and content, and a world loaded over a copy of it.

#include "content/content_loading.h"
#include "content/level.h"
#include "sample_world/sample_level_loading.h"
#include "sample_world/sample_world.h"
#include "world/content_readings/native_tiles.h"
#include "world/game_world.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavel::fuzzsample {

inline std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The level files of the sample world by upper-case path.
inline const std::map<std::string, std::vector<uint8_t>>& levelFiles() {
    static const std::map<std::string, std::vector<uint8_t>> files = [] {
        SampleWorld world;
        addSampleLevels(world);
        std::map<std::string, std::vector<uint8_t>> byName;
        for (auto& [path, bytes] : world.files) {
            byName[upper(path)] = std::move(bytes);
        }
        return byName;
    }();
    return files;
}

inline bool readLevelFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const auto found = levelFiles().find(upper(path));
    if (found == levelFiles().end()) {
        return false;
    }
    bytes = found->second;
    return true;
}

struct ReadLevel {
    Level level;
    NativeTileSections tiles;
    SceneContent content;
};

// The level read as the game reads it, or null when it does not load; read once per path.
inline const ReadLevel* readLevel(const std::string& levelPath) {
    static std::map<std::string, std::unique_ptr<ReadLevel>> cache;
    const std::string key = upper(levelPath);
    const auto cached = cache.find(key);
    if (cached != cache.end()) {
        return cached->second.get();
    }
    std::unique_ptr<ReadLevel> read;
    if (levelFiles().contains(key)) {
        read = std::make_unique<ReadLevel>();
        std::string error;
        if (!sample_levels::readLevel(readLevelFile, key, read->level, read->tiles, read->content, error)) {
            read.reset();
        }
    }
    // Only names of the sample world are kept, so the cache stays as small as the world.
    if (read != nullptr || levelFiles().contains(key)) {
        return cache.emplace(key, std::move(read)).first->second.get();
    }
    return nullptr;
}

// A world loaded over the content it owns, so that a level's read content is never changed.
struct LoadedWorld {
    SceneContent content;
    GameWorld world;
};

// Loads the level into loaded, which may have served another level before: GameWorld::load puts
// a world back to a fresh one, and the content's object list keeps the room a load reserves.
// Under AddressSanitizer making and freeing that room for each load took most of a run.
inline bool loadWorldInto(LoadedWorld& loaded, const ReadLevel& read, uint32_t difficulty = 1) {
    std::vector<ContentObject> objects = std::move(loaded.content.objects);
    objects.assign(read.content.objects.begin(), read.content.objects.end());
    SceneContent copy = read.content;
    copy.objects = std::move(objects);
    loaded.content = std::move(copy);
    std::string error;
    return sample_levels::loadWorld(readLevelFile, read.tiles, read.level, loaded.content, loaded.world, error,
                                    difficulty);
}

inline std::unique_ptr<LoadedWorld> loadWorld(const ReadLevel& read, uint32_t difficulty = 1) {
    auto loaded = std::make_unique<LoadedWorld>();
    if (!loadWorldInto(*loaded, read, difficulty)) {
        return nullptr;
    }
    return loaded;
}

} // namespace kavel::fuzzsample
