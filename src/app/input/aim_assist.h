#pragma once

// The pad's aim on the view: the aim assist that snaps the stick's aim to a visible enemy, and where
// the crosshair goes.

#include "world/math/vec2.h"

namespace kavel {

struct App;
struct WorldInput;

// Margin in logical pixels that keeps a target inside the view's edges.
inline constexpr float kAimAssistEdgeMargin = 24.0f;
// Distance of the stick's crosshair from the view centre, in logical pixels.
inline constexpr float kCrosshairDistance = 120.0f;

// The cone of an aim-assist option 1..4 around the aim, in radians; 0 for option 0 or any other.
float aimAssistCone(int option);
// Runs after the live WorldInput is built: may replace its aim by the offset of a visible enemy and
// keeps the App's assist offset, target and lock. `stickAims` tells whether the right stick aims
// this tick.
void updateAimAssist(App& app, WorldInput& input, bool stickAims);
// Where the crosshair is in logical view coordinates; false when none is shown.
bool crosshairPosition(const App& app, Vec2& out);

} // namespace kavel
