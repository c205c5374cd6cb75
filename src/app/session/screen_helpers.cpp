/*
 * Turns the App's state into the view records the animation step reads, and handles what surrounds
 * a level: its name banner, the closing flash and fade, and the screen reset. The view records and
 * the flash take their size from logicalView, so they agree on it. Drawing is immediate-mode
 * OpenGL and needs a current context.
 */
#include "app/session/screen_helpers.h"

#include "app/app.h"
#include "render/canvas.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

namespace kavel {

HudViewport hudViewport(float W, float H, int index) {
    return hudCanvasFrame(W, H, index);
}

std::pair<float, float> logicalView(const Gfx& gfx) {
    const CanvasSize view = canvasSize(gfx.drawableWidth, gfx.drawableHeight);
    return {view.width, view.height};
}

BodyGraphicsWindow makeBodyGraphicsWindow(const App& app, float originX, float originY, bool freeze) {
    const auto [W, H] = logicalView(app.gfx);
    BodyGraphicsWindow window;
    window.originX = static_cast<int32_t>(-originX);
    window.originY = static_cast<int32_t>(-originY);
    window.width = static_cast<int32_t>(W);
    window.height = static_cast<int32_t>(H);
    window.skip = freeze;
    // A death screen that has not lost focus does not count as up, so in an unpaused game
    // restricted stays false behind it.
    const bool screenUp = app.screen.kind != kScreenNone &&
                          !(app.screen.kind == kScreenDeath && !app.screen.focusLost);
    window.restricted = app.paused || !app.inGame || screenUp;
    return window;
}

EnemyAnimationView makeEnemyAnimationView(const App& app, float originX, float originY) {
    const auto [W, H] = logicalView(app.gfx);
    EnemyAnimationView view;
    view.x = static_cast<int32_t>(-originX);
    view.y = static_cast<int32_t>(-originY);
    view.width = static_cast<int32_t>(W);
    view.height = static_cast<int32_t>(H);
    view.columns = app.level.width;
    view.rows = app.level.height;
    // Points into the world instead of copying, so the view must not outlive app.world.
    view.cells = &app.world.cells;
    view.freeze = 0;
    view.sceneShown = app.sceneReady ? 1 : 0;
    view.allActors = 0;
    view.savingZone = app.world.savingZone.currentZone;
    return view;
}

namespace {

void coverView(float W, float H, float r, float g, float b, float alpha) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, alpha);
    glBegin(GL_QUADS);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(W, 0.0f);
    glVertex2f(W, H);
    glVertex2f(0.0f, H);
    glEnd();
    // Textured drawing that follows needs texturing back on and a white colour, since the current
    // colour tints textures. Blending stays enabled.
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace

void drawLevelEndFlash(App& app, double levelEndMs) {
    const auto [W, H] = logicalView(app.gfx);
    if (levelEndMs > 2500.0) {
        // Steps last 250 ms: 4500 gives 0, 4250 gives 1 and 2501 gives 7. Only the first frame of
        // a step draws white and plays the sound, so there is one flash per step at any frame
        // rate.
        const auto step = static_cast<int>((4500.0 - levelEndMs) / 250.0);
        if (step == app.levelEndFlashStep) {
            return;
        }
        app.levelEndFlashStep = step;
        app.audio.playUiSound("electric.wav", false);
        coverView(W, H, 1.0f, 1.0f, 1.0f, 255.0f / 256.0f);
        return;
    }
    // From white at 2500 ms through clear to black at 0, along a logarithm.
    const auto v = static_cast<int>(std::log((std::numbers::e - 1.0) * levelEndMs / 2500.0 + 1.0) * -510.0);
    // At 2500 ms the logarithm is 1, v is -510 and c is 255, white; at 0 ms v is 0 and c is -255,
    // black. c passes 0 where the logarithm is one half, near 944 ms, so the white takes longer to
    // clear than the black to close in.
    const int c = -255 - v;
    if (c > 0) {
        coverView(W, H, 1.0f, 1.0f, 1.0f, static_cast<float>(c) / 256.0f);
    } else if (c < 0) {
        coverView(W, H, 0.0f, 0.0f, 0.0f, static_cast<float>(-c) / 256.0f);
    }
}

void resetPresentationScreen(PresentationScreen& screen) {
    screen.kind = kScreenNone;
    screen.text.clear();
    screen.cursor = 0;
    screen.elapsedMs = 0.0;
    screen.focusLost = false;
    screen.skipRequested = false;
}

void postLevelBanner(GameWorld& world) {
    if (world.content == nullptr) {
        return;
    }
    WorldMessage message;
    message.kind = 0;
    message.text = world.content->levelName;
    message.x = 220.0f;
    // The bottom edge of a 480 high layout; the negative drift carries the text upward from there.
    message.y = 480.0f;
    message.drift = -1.0f;
    message.durationMs = 5000.0;
    message.elapsedMs = 0.0;
    message.worldSpace = false;
    message.typewriter = false;
    message.font = 6;
    message.blinkMode = 5;
    message.colour = 0xFFE010;
    message.spot = false;
    message.blink = false;
    message.blinkTimerMs = 10.0;
    message.blinkLevel = 0;
    message.blinkStep = 4;
    message.shownLevel = 255;
    world.messages.push(std::move(message));
}

} // namespace kavel
