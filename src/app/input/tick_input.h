#pragma once

// The input half of one fixed step: the SDL events go to whoever owns input (exit show, demo,
// presentation screen, level end, menus, inventory, game), and when the game owns it the live
// keyboard and mouse become one WorldInput and the world advances by one step.

#include <cstdint>
#include <string>

namespace kavel {

struct App;
struct GameOptions;
struct WorldInput;

// The single-precision step every world tick takes.
inline constexpr float kTickSeconds = 1.0f / 60.0f;
inline constexpr double kTickMs = 1000.0 / 60.0;

// Control actions 0..4 are read as held states; 5..11 are commands with a key of their own.
inline constexpr int kHeldActionCount = 5;

// The key code (SDL_Keycode) a command action 5..11 stands for; 0 for any other action.
int32_t commandKeyCode(int action);
// A key press after the bindings: 0 when the key is dropped (a held action, or a command's own key
// that a binding moved elsewhere), the command's key code when the scan code is bound to a command,
// else the key code unchanged. Scan code 0 (a translated button) is never remapped.
int32_t remapKeyCode(const GameOptions& options, int32_t keyCode, int32_t scanCode);
// Whether action 0..4 is held in this keyboard state (SDL_GetKeyboardState), its arrow key included
// for actions 0..3 unless another action owns that arrow's scan code.
bool actionKeyHeld(const GameOptions& options, int action, const uint8_t* keys, int keyCount);
// The weapon slot 0..8 that a key of the number row 1..9 selects, by the key's place (so every
// layout reaches it without Shift); -1 for any other scan code and for a number key that a control
// action binds, which then does that action alone.
int weaponKeySlot(const GameOptions& options, int32_t scanCode);

// One step: events, cues and, when the game owns input, the world tick.
void processTick(App& app);
// The frame drawn last still shows the paused game, so the loop may skip drawing.
bool canReusePausedFrame(const App& app);
// The WorldInput of the live keyboard, mouse and pad, its aim through the aim assist; clears the
// fire latch once fire is released.
WorldInput buildLiveWorldInput(App& app, int weaponCycle, float viewWidth, float viewHeight);
// The world step of a live tick: the "--dir" heading, the camera, the tick, the player's place.
// A player index outside the actors ends the session after the frame ("gameplay failed: ...").
void runWorldStep(App& app, const WorldInput& input);

// One "--walk" step of `step` pixels along (dx, dy); true when the player moved. False for (0, 0).
bool walkPlayerStep(App& app, float dx, float dy, float step);
// The player start object's position, when the content names one.
bool levelPlayerStart(const App& app, float& x, float& y);
// Scrolls the information screen's rows; a held key steps at most every 100 ms.
void scrollInformationScreen(App& app, int delta, uint64_t nowMs, bool immediate);

// "gameplay failed: <what>" on standard error and the session marked failed.
void reportGameplayFailure(App& app, const std::string& what);

} // namespace kavel
