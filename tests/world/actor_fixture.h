#pragma once

// A world over content written with ContentSetBuilder, for the tests of actor construction.

#include "content/content_loading.h"
#include "world/game_world.h"
#include "writers/content_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {

struct ActorFixture {
    ContentSetBuilder set;
    SceneContent content;
    GameWorld world;

    // Loads the content and points the world at it; the player is object `player`.
    void load(uint64_t player = 0) {
        std::string error;
        ASSERT_TRUE(loadSceneContent(set.reader(), set.levelPath, content, error)) << error;
        world.content = &content;
        world.player = player;
    }

    ActorState build(size_t object) {
        ActorState actor;
        world.instantiateActor(actor, content.objects.at(object));
        return actor;
    }

    const ContentObject& object(size_t index) const { return content.objects.at(index); }
};

} // namespace kavel
