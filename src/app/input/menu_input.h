#pragma once

// The menus' share of the per-tick input step: keys, mouse, wheel and pad on an open menu, the
// pad-to-key table, the debug key, the held scrolling of the controls page and the menu cues.

#include <cstdint>
#include <utility>

union SDL_Event;
struct SDL_MouseWheelEvent;

namespace kavel {

struct App;

// The cursor moves at most this often while a scroll key is held.
inline constexpr uint64_t kMenuScrollRepeatMs = 100;

// A held scroll key's step of the controls page or the information screen: true when the list may
// move now (at once when `immediate`, else once the last step is kMenuScrollRepeatMs old); a step
// taken starts the wait again.
bool takeScrollStep(App& app, uint64_t nowMs, bool immediate);
// The wheel's rows, up positive, whichever way the system turns it.
int wheelSteps(const SDL_MouseWheelEvent& wheel);
// A window position relative to the centred 640 x 480 menu canvas.
std::pair<float, float> menuCanvasPointer(const App& app, int windowX, int windowY);
// The key that moves or chooses on any menu page for a pad button (A Return, B and Start Escape,
// the D-pad the arrows); 0 for the other buttons.
int32_t menuNavigationKey(int button);

// With a menu page open, pointer events hand the highlight to the mouse; Up and Down take it back.
void noteMenuPointer(App& app, const SDL_Event& event);
// The key code a controller button stands for (0 none): the menu table while a page is open (the
// D-pad's up and down too while the inventory is open), else Escape, restart and the bound command
// actions.
int32_t controllerButtonKeyCode(const App& app, int button);
// Replaces a controller button press by a press of its key (scan code 0); other events and buttons
// without a key stay as they are.
void translateControllerButton(const App& app, SDL_Event& event);
// Losing focus in play pauses behind the game menu; no fire carries over. True for a focus loss.
bool handleMenuFocusLoss(App& app, const SDL_Event& event);
// F2 with the debug pages on: the debug commander over the game. True when it took the press.
bool handleDebugKey(App& app, const SDL_Event& event);
// Escape in play with the automap closed: the main menu off a game, the game menu in one.
void openMenuFromEscape(App& app);
// An event while a menu page is open (not a quit).
void handleMenuEvent(App& app, const SDL_Event& event);
// After the events: the controls page scrolls while Up or Down (key or D-pad) is held.
void scrollHeldControlsPage(App& app);

// What the cues compare against: the menu as it was when the step began.
struct MenuCueSnapshot {
    int page = 0;
    int cursor = 0;
};
// The menu's opening voice, its selection click and the fade when it closes back into play. True
// when the menu just opened (no other opening cue of the step plays then).
bool playMenuCues(App& app, const MenuCueSnapshot& before);

} // namespace kavel
