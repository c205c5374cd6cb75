#pragma once

// After every world tick: the scene renderer's animations move on, the sounds that channels and body
// graphics asked for are gathered and handed to the game audio, and the camera tells the world what
// is on screen.

#include "content/gaf_playback.h"

#include <cstddef>
#include <optional>

namespace kavel {

struct App;
struct BodyGraphicsEvent;
struct Gfx;
struct SceneSoundCue;

// The level rectangle on screen, in level pixels.
struct CameraRect {
    float left = 0.0f;
    float top = 0.0f;
    float width = 640.0f;
    float height = 480.0f;
};

// The drawable's logical view centred on the player's object, moved by the screen shake.
CameraRect cameraRectangle(const App& app);
// Stores the camera into the world while a level is ready.
void updateCamera(App& app);

// One tick's animation of ms milliseconds ending at the world clock worldClockMs.
void advanceSceneAnimation(App& app, double ms, double worldClockMs);
// The scene cursor of the channel that shows a held item of this level's object `key`.
std::optional<AnimationCursorState> findHeldItemCursor(const App& app, size_t key);

SceneSoundCue bodyGraphicsCue(const BodyGraphicsEvent& event);
void collectSceneSoundCues(App& app);
void collectBodyGraphicsSoundCues(App& app);
// Hands the frame's cues and the world's events to the game audio; both lists are left empty.
void dispatchFrameSounds(App& app);

// The scene animation and the HUD's clocks by ms up to the world clock.
void advanceSceneAndHud(App& app, double ms);
// Finished animations and exhausted actors go back to the world.
void feedSceneBackToWorld(App& app);

} // namespace kavel
