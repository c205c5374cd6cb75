// The level-start checkpoint in the shell: a fresh load keeps it, a saved level loads back into the
// state it holds, a restart returns to the start, and a checkpoint of another level is refused with
// the playing level left in place.

#include "app/session/level_load.h"
#include "app/session/scene_step.h"

#include "app/app_window.h"
#include "persist/checkpoint/restore_fixture.h"

#include <string>

namespace kavel {
namespace {

using checkpoint_test::checkpointDigest;
using LevelStartInShell = test::AppWindow;

const char* const kLevel = "UNDERGROUND/T1U1.3DG";

bool loadQuietly(App& app, const std::string& level, const SavedLevel* saved) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const bool ok = loadLevelData(app, level, saved, false, false, true, -1, nullptr, false);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return ok;
}

// Driving forward and firing, with the scene animated after every tick as the loop does.
void play(App& app, int ticks) {
    WorldInput input;
    input.thrust = 1.0f;
    input.turn = 0.3f;
    input.fire = true;
    for (int i = 0; i < ticks; ++i) {
        app.world.tick(1.0f / 60.0f, input);
        advanceSceneAndHud(app, 1000.0 / 60.0);
        feedSceneBackToWorld(app);
        app.world.events.clear();
    }
}

// The loader hands every body a pool handle again from the session's pool, so handles, generations
// and the generation counter are left out; everything else a restore takes over is compared.
uint64_t stateDigest(WorldCheckpoint c) {
    for (ActorState& a : c.actors) {
        a.generation = 0;
        a.poolHandle = 0;
        a.ownerGeneration = 0;
    }
    for (Projectile& p : c.projectiles) {
        p.generation = 0;
        p.poolHandle = 0;
    }
    for (HeldItem& item : c.heldItems) {
        item.actor.poolHandle = 0;
        item.actor.generation = 0;
    }
    c.actorPool.reset();
    c.nextActorGeneration = 0;
    return checkpointDigest(c);
}


SavedLevel captureLevel(App& app) { return SavedLevel{app.world.captureCheckpoint(), app.scene.captureRenderState()}; }

TEST_F(LevelStartInShell, AFreshLoadKeepsItsStartAndASavedLoadGivesTheSavedStateBack) {
    openApp();
    ASSERT_TRUE(app->levelStart.has_value());
    const SavedLevel start = *app->levelStart;
    EXPECT_EQ(checkpointDigest(start.world), checkpointDigest(app->world.captureCheckpoint()));
    EXPECT_EQ(start.render, app->scene.captureRenderState());

    // The start restored into a fresh load of the level.
    play(*app, 30);
    ASSERT_TRUE(loadQuietly(*app, kLevel, &start)) << app->loadError;
    EXPECT_EQ(stateDigest(app->world.captureCheckpoint()), stateDigest(start.world));
    EXPECT_EQ(app->scene.captureRenderState(), start.render);

    // A state taken in play comes back whole, and the kept start is not replaced by it.
    play(*app, 90);
    const SavedLevel played = captureLevel(*app);
    ASSERT_NE(checkpointDigest(played.world), checkpointDigest(start.world));
    play(*app, 20);
    ASSERT_TRUE(loadQuietly(*app, kLevel, &played)) << app->loadError;
    EXPECT_EQ(stateDigest(app->world.captureCheckpoint()), stateDigest(played.world));
    EXPECT_EQ(app->scene.captureRenderState(), played.render);
    ASSERT_TRUE(app->levelStart.has_value());
    EXPECT_EQ(checkpointDigest(app->levelStart->world), checkpointDigest(start.world));
    EXPECT_EQ(app->levelStartPath, kLevel);
}

TEST_F(LevelStartInShell, RestartGoesBackToTheStart) {
    openApp();
    ASSERT_TRUE(app->levelStart.has_value());
    const uint64_t start = stateDigest(app->levelStart->world);
    const uint64_t kept = checkpointDigest(app->levelStart->world);
    play(*app, 120);
    ASSERT_NE(stateDigest(app->world.captureCheckpoint()), start);
    app->inGame = false;

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(restartLevel(*app)) << app->loadError;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(stateDigest(app->world.captureCheckpoint()), start);
    EXPECT_EQ(app->scene.captureRenderState(), app->levelStart->render);
    EXPECT_EQ(checkpointDigest(app->levelStart->world), kept);
    EXPECT_TRUE(app->inGame);

    // Restarting twice in a row gives the same world.
    play(*app, 30);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(restartLevel(*app)) << app->loadError;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(stateDigest(app->world.captureCheckpoint()), start);
}

TEST_F(LevelStartInShell, ACheckpointOfAnotherLevelFailsTheLoadAndKeepsThePlayingLevel) {
    openApp();
    ASSERT_TRUE(loadQuietly(*app, "CAVE/T1C1.3DG", nullptr)) << app->loadError;
    const SavedLevel other = *app->levelStart;
    ASSERT_TRUE(loadQuietly(*app, kLevel, nullptr)) << app->loadError;
    play(*app, 30);
    const uint64_t playing = checkpointDigest(app->world.captureCheckpoint());
    const uint64_t start = checkpointDigest(app->levelStart->world);

    EXPECT_FALSE(loadQuietly(*app, kLevel, &other));
    EXPECT_EQ(app->loadError, "checkpoint content does not match this level");
    EXPECT_EQ(app->content.levelPath, kLevel);
    EXPECT_EQ(app->world.content, &app->content);
    EXPECT_EQ(checkpointDigest(app->world.captureCheckpoint()), playing);
    EXPECT_EQ(checkpointDigest(app->levelStart->world), start);
    EXPECT_EQ(app->levelStartPath, kLevel);

    // A render part that does not fit the level fails the load with the renderer's reason.
    SavedLevel broken = *app->levelStart;
    broken.render.objectCount += 1;
    EXPECT_FALSE(loadQuietly(*app, kLevel, &broken));
    EXPECT_EQ(app->loadError, "saved render channels do not match scene");
    EXPECT_EQ(checkpointDigest(app->world.captureCheckpoint()), playing);
}

} // namespace
} // namespace kavel
