#pragma once

// A level of the generated sample world, loaded the way the game loads it, for the tests that run
// the enemy AI inside the real tick.

#include "content/content_loading.h"
#include "content/level.h"
#include "content/resource_store.h"
#include "sample_world/sample_level_loading.h"
#include "world/game_world.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kavel {

struct AISampleLevel {
    ResourceStore store;
    Level level;
    SceneContent content;
    std::unique_ptr<GameWorld> world = std::make_unique<GameWorld>();
    std::string error;

    bool load(const std::string& levelPath) {
        const std::filesystem::path tree = sample_levels::sampleWorldTree();
        if (!store.open(tree.string())) {
            error = "no sample world at " + tree.string();
            return false;
        }
        world->messages.language = 1;
        return sample_levels::loadLevelInto(sample_levels::storeReader(store), levelPath, level, content, *world, error);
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
