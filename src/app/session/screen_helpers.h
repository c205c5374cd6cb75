#pragma once

// Small view and drawing helpers the frame and the scene step share: the HUD rectangle for an
// aspect choice, the two view records of the animation step, the level-end flash, and the two
// presentation helpers a level load needs.

#include "render/hud/hud_text.h"
#include "render/scene/scene_renderer.h"
#include "world/records/body_graphics_state.h"

namespace kavel {

struct App;
struct GameWorld;
struct PresentationScreen;

using HudViewport = HudFrame;
using BodyGraphicsWindow = BodyGraphicsView;

// The HUD canvas of aspect choice `index` fitted and centred in a W x H view; the whole view at
// scale 1 for "Auto" and any index outside the table.
HudViewport hudViewport(float W, float H, int index);

// The logical view (W x H) of the drawable.
std::pair<float, float> logicalView(const Gfx& gfx);

// The body graphics advance around the view; `all` (only the player's animate) while paused, out of
// game or behind a screen other than a running death sequence.
BodyGraphicsWindow makeBodyGraphicsWindow(const App& app, float originX, float originY, bool freeze);
EnemyAnimationView makeEnemyAnimationView(const App& app, float originX, float originY);
// The flashes and the fade of the level end's last 4500 ms, over the whole view.
void drawLevelEndFlash(App& app, double levelEndMs);

// Back to no screen, keeping the typed lines and timers.
void resetPresentationScreen(PresentationScreen& screen);
// The level's name rising from the bottom of the screen.
void postLevelBanner(GameWorld& world);

} // namespace kavel
