#pragma once

// A small world for the infrastructure tests: content from the content writer, a bare level of the
// given map size and one default actor per object.

#include <gtest/gtest.h>

#include <string>

#include "content/content_loading.h"
#include "content/level.h"
#include "world/game_world.h"
#include "writers/content_writer.h"

namespace kavel {

struct InfraWorld {
    SceneContent content;
    Level level;
    GameWorld world;

    // Call through ASSERT_NO_FATAL_FAILURE.
    void load(const ContentSetBuilder& set, int32_t width = 8, int32_t height = 8) {
        std::string error;
        ASSERT_TRUE(loadSceneContent(set.reader(), set.levelPath, content, error)) << error;
        level.width = width;
        level.height = height;
        world.content = &content;
        world.level = &level;
        world.actors.resize(content.objects.size());
        // The settings the tick reads, as a built actor has them; the rest stays default.
        for (uint64_t a = 0; a < content.objects.size(); ++a) {
            world.readActorSettings(world.actors[a], content.objects[a]);
        }
        world.rebuildActorCellGrid();
    }

    ContentPosition& position(uint64_t actor) { return content.objects[actor].position; }
};

} // namespace kavel
