/*
 * Ties the scene renderer, the HUD, the game audio and the world together around a tick. Sound
 * cues from scene channels and body graphics pile up in app.frameSoundCues, however many animation
 * steps run, until dispatchFrameSounds hands them to the audio in one go. Animation runs up to the
 * world clock, so the world has to tick first. Results return to the world through
 * feedSceneBackToWorld, and the camera reaches it through updateCamera.
 */
#include "app/session/scene_step.h"

#include "app/app.h"
#include "app/session/screen_helpers.h"
#include "render/canvas.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace kavel {

namespace {

// "Time Warp": the scene holds still outside its running phase.
constexpr int32_t kSurpriseTimeWarp = 16;

} // namespace

CameraRect cameraRectangle(const App& app) {
    // canvasSize reads sizes below 2 as 1.
    const CanvasSize view = canvasSize(app.gfx.drawableWidth, app.gfx.drawableHeight);
    const ContentPosition player = app.world.playerPosition();
    CameraRect rect;
    rect.width = view.width;
    rect.height = view.height;
    // With the player at x 1000 in a 640 wide view, left is 1000 - 320 = 680. Nothing clamps it,
    // so near a level's edge the rectangle reaches past the level and left or top can be negative.
    rect.left = player.x - view.width / 2.0f;
    rect.top = player.y - view.height / 2.0f;
    const SurpriseState& surprise = app.world.surprise;
    if (surprise.shakeMs > 0.0f) {
        rect.left += surprise.shakeOffset[0];
        rect.top += surprise.shakeOffset[1];
    }
    return rect;
}

void updateCamera(App& app) {
    if (!app.sceneReady) {
        return;
    }
    const CameraRect rect = cameraRectangle(app);
    WorldView view;
    // The world keeps the origin negated: a left of 680.5 becomes -680, as the cast cuts toward
    // zero.
    view.originX = static_cast<int32_t>(-rect.left);
    view.originY = static_cast<int32_t>(-rect.top);
    view.width = static_cast<int32_t>(rect.width);
    view.height = static_cast<int32_t>(rect.height);
    view.flags1 = 0;
    view.flags2 = app.demoActive ? kViewDemoPlayback : 0;
    view.culling = true;
    app.world.view = view;
}

std::optional<AnimationCursorState> findHeldItemCursor(const App& app, size_t key) {
    const GameWorld& world = app.world;
    if (world.player >= world.actors.size()) {
        return std::nullopt;
    }
    for (const HeldClassEntry& entry : world.actors[world.player].heldClasses) {
        // Object indices are compared only within one level, so an item carried over from another
        // level is not mistaken for the object with the same index here.
        if (!entry.source || !sameLevelPath(entry.source->levelPath, app.content.levelPath)) {
            continue;
        }
        if (entry.source->object.index == key) {
            return app.scene.findChannelCursor(key, static_cast<uint32_t>(entry.source->object.body.sequence));
        }
    }
    return std::nullopt;
}

SceneSoundCue bodyGraphicsCue(const BodyGraphicsEvent& event) {
    SceneSoundCue cue;
    cue.owner = event.actor;
    cue.bankName = event.bodyPath;
    cue.sound = static_cast<int32_t>(event.event.sound);
    cue.kind = event.event.kind == kBodyGraphicsSoundPlay      ? kSceneCueStart
               : event.event.kind == kBodyGraphicsSoundSustain ? kSceneCueRunning
                                                               : kSceneCueStop;
    cue.emitter = event.event.audioIdentity;
    cue.positioned = 0;
    // Bit 16 of a step's flags is its loop flag.
    cue.loop = static_cast<uint8_t>((event.event.frameFlags >> 16) & 1u);
    return cue;
}

void collectSceneSoundCues(App& app) {
    for (SceneSoundCue& cue : app.scene.takeSoundCues()) {
        app.frameSoundCues.push_back(std::move(cue));
    }
}

void collectBodyGraphicsSoundCues(App& app) {
    GameWorld& world = app.world;
    for (const BodyGraphicsEvent& event : world.bodyGraphicsEvents) {
        // The actor stays noted after the event itself is cleared below; the set lasts until
        // dispatchFrameSounds has run the audio update.
        world.bodyGraphicsEmittersHeard.insert(event.actor);
        app.frameSoundCues.push_back(bodyGraphicsCue(event));
    }
    world.bodyGraphicsEvents.clear();
}

void advanceSceneAnimation(App& app, double ms, double worldClockMs) {
    // Cues left from before this step go in first, so they stay ahead of the ones this step
    // produces.
    collectSceneSoundCues(app);
    collectBodyGraphicsSoundCues(app);
    app.scene.phaseDriven = true;
    app.hud.syncHeldItemAnimations(app.world, [&app](size_t key) { return findHeldItemCursor(app, key); });
    app.scene.advance(ms, &app.world.actors, worldClockMs, &app.world.surprise, app.world.revision);
    std::string error;
    if (!app.scene.sync(app.content, error)) {
        std::fprintf(stderr, "render update failed: %s\n", error.c_str());
        app.renderFailed = true;
        return;
    }
    if (!app.sceneReady || !(ms > 0.0)) {
        return;
    }
    // Counts the whole milliseconds the clock crossed, so fractions are not lost between ticks:
    // 16.6 ms ending at 100.2 gives 100 - 83 = 17 steps.
    app.sceneAnimationSteps = std::floor(worldClockMs) - std::floor(worldClockMs - ms);

    const CameraRect rect = cameraRectangle(app);
    EnemyAnimationView view = makeEnemyAnimationView(app, rect.left, rect.top);
    const SurpriseState& surprise = app.world.surprise;
    view.freeze = surprise.isActive(kSurpriseTimeWarp) && surprise.timeWarpPhase != 1 ? 1 : 0;
    app.scene.advancePhase(app.sceneAnimationSteps, &app.world.actors, view, EnemyAnimationPhase::Tick);
    collectSceneSoundCues(app);

    const BodyGraphicsWindow window = makeBodyGraphicsWindow(app, app.viewOrigin.x, app.viewOrigin.y, view.freeze != 0);
    app.world.advanceVisibleBodyGraphics(window, false);
    collectBodyGraphicsSoundCues(app);
}

void dispatchFrameSounds(App& app) {
    collectSceneSoundCues(app);
    collectBodyGraphicsSoundCues(app);
    const std::vector<SceneSoundCue> cues = std::move(app.frameSoundCues);
    app.frameSoundCues.clear();
    app.audio.update(app.world, app.content, cues);
    app.world.bodyGraphicsEmittersHeard.clear();
}

void advanceSceneAndHud(App& app, double ms) {
    advanceSceneAnimation(app, ms, app.world.clockMs);
    app.hud.advance(ms, &app.world);
}

void feedSceneBackToWorld(App& app) {
    for (const auto& [actor, token] : app.scene.collectFinishedAnimations(app.world.actors)) {
        app.world.noteAnimationFinished(actor, token);
    }
    // Asked only after the loop above, so the world has already noted the finished animations when
    // the exhausted actors are gathered.
    for (const uint64_t actor : app.scene.collectExhaustedActors(app.world.actors)) {
        app.world.retireActor(actor);
    }
}

} // namespace kavel
