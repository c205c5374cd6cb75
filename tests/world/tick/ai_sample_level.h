#pragma once

// A level of the generated sample world, loaded the way the game loads it, for the tests that run
// the enemy AI inside the real tick.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "content/terrain_metadata.h"
#include "world/game_world.h"
#include "world/content_readings/native_tiles.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavel {

inline std::filesystem::path aiSampleTree() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".") / "sample-world" / "tree";
}

struct AISampleLevel {
    ResourceStore store;
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
    std::string error;

    bool load(const std::string& levelPath) {
        if (!store.open(aiSampleTree().string())) {
            error = "no sample world at " + aiSampleTree().string();
            return false;
        }
        const ResourceStore* source = &store;
        const ContentFileReader reader = [source](const std::string& path, std::vector<uint8_t>& bytes) {
            return source->read(path, bytes);
        };
        const std::string base = levelPath.substr(0, levelPath.rfind('.'));
        std::vector<uint8_t> map, placements, text;
        if (!store.read(levelPath, map) || !store.read(base + ".3DI", placements) ||
            !store.read(base + ".3DX", text) || !loadLevelMap(map, level) ||
            !loadTerrainMetadata(placements, text, level)) {
            error = "terrain";
            return false;
        }
        NativeTileSections sections;
        if (!loadNativeTiles(placements, text, sections, error) || !loadSceneContent(reader, levelPath, content, error)) {
            return false;
        }
        world->nativeTiles = std::move(sections);
        world->resourceReader = reader;
        world->messages.language = 1;
        return world->load(content, level, error, 1);
    }

    // The first actor whose class has the name; the actor count when none.
    uint64_t find(const std::string& className) const {
        for (uint64_t a = 0; a < content.objects.size(); ++a) {
            if (content.classes[content.objects[a].classIndex].name == className) {
                return a;
            }
        }
        return content.objects.size();
    }
};

} // namespace kavel
