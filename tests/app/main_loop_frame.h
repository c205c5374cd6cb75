#pragma once

// One frame of play as the game's main loop runs it, for tests that drive an App without a window.

#include "app/app.h"
#include "app/session/level_transition.h"
#include "app/session/save_game.h"
#include "app/session/scene_step.h"

#include <gtest/gtest.h>

#include <string>

namespace kavel {

inline constexpr float kMainLoopStep = 1.0f / 60.0f;
inline constexpr double kMainLoopStepMs = 1000.0 / 60.0;

// The world's tick, the scene's animation fed back, the save tasks, then a pending level change
// once no task reads the level it leaves.
inline void playMainLoopFrame(App& app, const WorldInput& input) {
    app.world.tick(kMainLoopStep, input);
    advanceSceneAndHud(app, kMainLoopStepMs);
    feedSceneBackToWorld(app);
    std::string error;
    ASSERT_TRUE(app.scene.sync(app.content, error)) << error;
    pollSaveTasks(app, true);
    if (!saveTaskPending(app) && app.world.pendingTransition) {
        const LevelTransition transition = *app.world.pendingTransition;
        ASSERT_TRUE(runLevelTransition(app, transition)) << app.world.statusText;
    }
}

} // namespace kavel
