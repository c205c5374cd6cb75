#pragma once

// The pad's share of the per-tick input step: what a change of pad resets, the left stick as a
// D-pad in the menus, the presses dropped, the hold that waits for a full release, and the pad's
// part of the live WorldInput.

#include "app/input/controller/controller_input.h"

union SDL_Event;

namespace kavel {

struct App;

// Left-stick deflections of the menus' D-pad: beyond the first a direction is pushed, within the
// second it is released, in between it keeps what it was.
inline constexpr int kMenuStickPush = 18000;
inline constexpr int kMenuStickRelease = 9999;

// A different pad (or a remap) makes all input stale: latches, holds, the menu stick and the aim
// state reset, a screen disarms, and play stops behind the game menu.
void resetForControllerChange(App& app);
// While a menu owns input, an axis event of the left stick becomes a D-pad press or release of
// the open pad when its direction changes; any other event stays as it is.
void applyMenuStick(App& app, SDL_Event& event, bool menuOwnsInput);
// A button press of another pad, or of the open one while it is held over from before.
bool droppedControllerPress(const App& app, const SDL_Event& event);
// With the window focused, the hold ends once nothing on the pad is held.
void releaseControllerHold(App& app);

// Whether the pad holds action 0..4 (fire: its button or the right trigger); never while held.
bool controllerActionHeld(const App& app, int action);
// The sticks of this tick for the player's heading; zeros while the pad is held.
StickState liveSticks(App& app, float step);

} // namespace kavel
