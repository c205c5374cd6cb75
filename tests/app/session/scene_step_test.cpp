// The scene animation step, the frame sounds and the camera over the sample level loaded into an
// App without a window: the drawable size is set by hand.

#include "app/app.h"
#include "app/session/level_load.h"
#include "app/session/scene_step.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Camera, animation clock, sound cues, held-item cursors and scene feedback are exercised by
// calling their step functions directly on one loaded App. Each fixture test gets a freshly loaded
// level, sets the few fields its function reads, calls it and checks what it wrote back to the App
// or its world. The sound path runs in two stages: body graphics events are collected into
// frameSoundCues, then dispatchFrameSounds consumes them. The plain SceneSoundCues test needs no
// level, since it only converts an event value.
struct SceneStep : ::testing::Test {
    std::unique_ptr<App> app = std::make_unique<App>();

    void SetUp() override {
        const fs::path tree = sample_levels::sampleWorldTree();
        ASSERT_TRUE(app->resources.open(tree.string())) << app->resources.error;
        ::testing::internal::CaptureStdout();
        const bool loaded = loadLevelData(*app, "UNDERGROUND/T1U1.3DG", nullptr, false, false, false, -1, nullptr,
                                          false);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << app->loadError;
        app->gfx.drawableWidth = 800;
        app->gfx.drawableHeight = 600;
    }

    // A channel of an actor other than the player, shown by the scene.
    size_t shownChannel() const {
        // The owner is checked against the actor count before it is used as an index. When no
        // channel qualifies the channel count is returned, so callers must check the result with
        // ASSERT_LT before using it.
        for (size_t i = 0; i < app->scene.channels.size(); ++i) {
            const SceneRenderer::Channel& channel = app->scene.channels[i];
            if (channel.detached == 0 && channel.owner != app->world.player && channel.owner < app->world.actors.size() &&
                app->world.actors[channel.owner].alive && app->world.actors[channel.owner].visible) {
                return i;
            }
        }
        return app->scene.channels.size();
    }
};

TEST_F(SceneStep, CameraRectangleFollowsTheDrawableAndTheShake) {
    const ContentPosition player = app->world.playerPosition();
    struct Case {
        int drawableWidth;
        int drawableHeight;
        float width;
        float height;
    };
    // Drawables narrower than 4:3 keep a width of 640 and grow in height, so 800 x 800 gives 640 x
    // 640. Wider ones keep a height of 480, so 1920 x 1080 gives about 853 x 480. A drawable of 0
    // x 0 gives 640 x 640 rather than dividing by zero.
    for (const Case& c : {Case{800, 800, 640.0f, 640.0f}, Case{1920, 1080, 480.0f * 16.0f / 9.0f, 480.0f},
                          Case{800, 600, 640.0f, 480.0f}, Case{0, 0, 640.0f, 640.0f}}) {
        app->gfx.drawableWidth = c.drawableWidth;
        app->gfx.drawableHeight = c.drawableHeight;
        const CameraRect rect = cameraRectangle(*app);
        EXPECT_FLOAT_EQ(rect.width, c.width) << c.drawableWidth;
        EXPECT_FLOAT_EQ(rect.height, c.height) << c.drawableWidth;
        // The rectangle is centred on the player and is not held inside the level's edges.
        EXPECT_FLOAT_EQ(rect.left, player.x - c.width / 2.0f);
        EXPECT_FLOAT_EQ(rect.top, player.y - c.height / 2.0f);
    }

    app->gfx.drawableWidth = 800;
    app->gfx.drawableHeight = 800;
    app->world.surprise.shakeMs = 14.0f;
    app->world.surprise.shakeOffset = {3.0f, -2.0f};
    updateCamera(*app);
    ASSERT_TRUE(app->world.view.has_value());
    // The view origin is the negated left edge of the rectangle with the shake added, cut towards
    // zero to a whole number; 320 is half of the 640 view.
    EXPECT_EQ(app->world.view->originX, static_cast<int32_t>(-(player.x - 320.0f + 3.0f)));
    EXPECT_EQ(app->world.view->originY, static_cast<int32_t>(-(player.y - 320.0f - 2.0f)));
    EXPECT_EQ(app->world.view->width, 640);
    EXPECT_EQ(app->world.view->height, 640);
    EXPECT_TRUE(app->world.view->culling);
    EXPECT_EQ(app->world.view->flags2, 0u);
    // The same view is updated again, which shows that the flag follows demoActive on each call.
    app->demoActive = true;
    updateCamera(*app);
    EXPECT_EQ(app->world.view->flags2, kViewDemoPlayback);
}

TEST_F(SceneStep, WithoutAReadySceneOnlyTheChannelsMove) {
    app->sceneReady = false;
    app->world.view.reset();
    updateCamera(*app);
    EXPECT_FALSE(app->world.view.has_value());

    // No elapsed time could give a negative step count, so finding -1 afterwards shows that the
    // call left the field alone.
    app->sceneAnimationSteps = -1.0;
    advanceSceneAnimation(*app, 1000.0 / 60.0, app->world.clockMs + 1000.0 / 60.0);
    EXPECT_EQ(app->sceneAnimationSteps, -1.0);
    EXPECT_FALSE(app->renderFailed);
}

TEST_F(SceneStep, WholeMillisecondsTheClockCrossed) {
    // The clock is the time at the end of the step, and the count is the difference of the two
    // floors. Ending at 100 the step began at 83.33, giving 100 - 83 = 17; ending at 116.67 it
    // began just past 100, giving 116 - 100 = 16. The last two cases are consecutive steps from
    // zero, and 16 + 17 = 33 shows that no fraction is lost between frames.
    for (const auto& [clock, whole] : {std::pair{100.0, 17.0}, std::pair{116.67, 16.0}, std::pair{1000.0 / 60.0, 16.0},
                                       std::pair{2.0 * 1000.0 / 60.0, 17.0}}) {
        advanceSceneAnimation(*app, 1000.0 / 60.0, clock);
        EXPECT_EQ(app->sceneAnimationSteps, whole) << clock;
    }
}

TEST(SceneSoundCues, BodyGraphicsEventsBecomeCues) {
    struct Case {
        int32_t kind;
        uint32_t frameFlags;
        int32_t cueKind;
        uint8_t loop;
    };
    // Looping comes from bit 0x10000 of the frame flags alone: 0x10001 loops and 1 does not. An
    // event kind outside the three named ones, here 7, becomes a stop cue.
    for (const Case& c : {Case{kBodyGraphicsSoundPlay, 0x10000, kSceneCueStart, 1},
                          Case{kBodyGraphicsSoundSustain, 0, kSceneCueRunning, 0},
                          Case{kBodyGraphicsSoundStop, 0x10001, kSceneCueStop, 1}, Case{7, 1, kSceneCueStop, 0}}) {
        BodyGraphicsEvent event;
        event.actor = 12;
        event.bodyPath = "cave/data/object/fx/smoke.gaf";
        event.event.kind = c.kind;
        event.event.audioIdentity = kFirstAudioIdentity + 5;
        event.event.frameFlags = c.frameFlags;
        event.event.sound = 3;
        const SceneSoundCue cue = bodyGraphicsCue(event);
        EXPECT_EQ(cue.owner, 12u);
        EXPECT_EQ(cue.bankName, event.bodyPath);
        EXPECT_EQ(cue.sound, 3);
        EXPECT_EQ(cue.kind, c.cueKind) << c.kind;
        EXPECT_EQ(cue.emitter, kFirstAudioIdentity + 5);
        EXPECT_EQ(cue.positioned, 0);
        EXPECT_EQ(cue.loop, c.loop) << c.frameFlags;
    }
}

TEST_F(SceneStep, DispatchHandsEverythingOnAndEmptiesTheLists) {
    BodyGraphicsEvent event;
    event.actor = 4;
    event.event.kind = kBodyGraphicsSoundSustain;
    app->world.bodyGraphicsEvents.push_back(event);
    // A cue already waiting, so the size of 2 after collecting shows that cues are appended rather
    // than replacing the list.
    app->frameSoundCues.push_back(SceneSoundCue{});
    app->world.emitWorldEvent(0, app->world.player, "none");

    collectBodyGraphicsSoundCues(*app);
    EXPECT_TRUE(app->world.bodyGraphicsEmittersHeard.contains(4u));
    EXPECT_EQ(app->frameSoundCues.size(), 2u);
    EXPECT_TRUE(app->world.bodyGraphicsEvents.empty());

    // Emitters heard are noted while collecting and cleared only here, so the next frame starts
    // with an empty set.
    dispatchFrameSounds(*app);
    EXPECT_TRUE(app->frameSoundCues.empty());
    EXPECT_TRUE(app->world.bodyGraphicsEmittersHeard.empty());
    EXPECT_TRUE(app->world.events.empty());
}

TEST_F(SceneStep, HeldItemCursorOnlyForThisLevelsObjects) {
    const size_t index = shownChannel();
    ASSERT_LT(index, app->scene.channels.size());
    const SceneRenderer::Channel& channel = app->scene.channels[index];
    const uint64_t owner = channel.owner;

    HeldClassEntry entry;
    entry.id = 1;
    entry.source.emplace();
    // The actor's index also serves as its index in the level's object list.
    entry.source->object = app->content.objects[owner];
    // The sequence is made to match the channel's, so the differing level path is the only thing
    // that can rule out the cursor in the first check.
    entry.source->object.body.sequence = static_cast<int32_t>(channel.sequence);
    entry.source->levelPath = "CAVE/T1C1.3DG";
    app->world.playerActor().heldClasses.push_back(entry);
    EXPECT_FALSE(findHeldItemCursor(*app, owner).has_value());

    // push_back stored a copy, so the path has to be changed in the player's list and not in
    // entry.
    app->world.playerActor().heldClasses.back().source->levelPath = app->content.levelPath;
    const std::optional<AnimationCursorState> cursor = findHeldItemCursor(*app, owner);
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(*cursor, channel.cursor);
    EXPECT_FALSE(findHeldItemCursor(*app, owner + 1000).has_value());

    // An index one past the last actor means there is no player, and the lookup must give nothing
    // instead of reading beyond the list.
    app->world.player = app->world.actors.size();
    EXPECT_FALSE(findHeldItemCursor(*app, owner).has_value());
}

TEST_F(SceneStep, ExhaustedActorsReachTheWorld) {
    const size_t index = shownChannel();
    ASSERT_LT(index, app->scene.channels.size());
    const uint64_t owner = app->scene.channels[index].owner;
    // An effect body whose animation has run out must be dead in the world after the feedback;
    // shownChannel had picked an actor that was alive.
    app->world.actors[owner].effectBody = true;
    app->scene.channels[index].cursor.number = 0; // its animation has run out

    feedSceneBackToWorld(*app);
    EXPECT_FALSE(app->world.actors[owner].alive);
}

} // namespace
} // namespace kavel
