/*
 * Performs one tick of the program, from polled events to the world step. processTick takes a
 * snapshot of the menu, screen and overlays, passes each event through routeEvent to a single
 * owner (exit sequence, demo, presentation screen, menu or game), and then handles whatever is
 * held down. Only when no demo or screen is in charge, the window has focus, the game is not
 * paused and the player is alive does it build a WorldInput and step the world. Weapon choices are
 * collected in TickState during the events, while movement and fire are read from the device state
 * afterwards. Several flags in App, such as fireLatched, inputArmed and controllerHeld, keep a
 * control that was already down from acting on a new owner.
 */
#include "app/input/tick_input.h"

#include "app/input/aim_assist.h"
#include "app/app.h"
#include "app/program/application.h"
#include "app/input/controller_tick.h"
#include "app/screens/demo_playback.h"
#include "app/input/menu_input.h"
#include "app/model/inventory_lines.h"
#include "app/input/options_input.h"
#include "app/session/save_game.h"
#include "app/session/scene_step.h"
#include "app/screens/screens.h"
#include "world/records/world_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kavel {

namespace {

// The visible lines of the inventory list.
constexpr size_t kInventoryVisibleLines = 9;
constexpr int kInformationVisibleRows = 9;

// The arrow key of each steering action: forward, reverse, left, right.
constexpr SDL_Scancode kActionArrows[4] = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,
                                           SDL_SCANCODE_RIGHT};

// A player index outside the actor list counts as not alive, so callers need no range check of
// their own.
bool playerAlive(const App& app) {
    return app.world.player < app.world.actors.size() && app.world.actors[app.world.player].alive;
}

// These types refresh lastInputMs in routeEvent. Releases are not among them, so letting go of a
// key does not count as activity.
bool isInputEvent(uint32_t type) {
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

bool isFocusEvent(const SDL_Event& event, uint8_t which) {
    return event.type == SDL_WINDOWEVENT && event.window.event == which;
}

size_t inventoryLineCount(const App& app) {
    if (app.world.player >= app.world.actors.size()) {
        return 0;
    }
    return buildInventoryLines(app.world.actors[app.world.player], app.options.hudLanguage).size();
}

void scrollInventory(App& app, int delta) {
    app.inventory.scroll(delta, inventoryLineCount(app), kInventoryVisibleLines);
}

// With the mouse inactive and the last stick aim at zero, buildLiveWorldInput sets no aim of its
// own until the mouse moves or the stick is pushed.
void resetAimState(App& app) {
    app.controller.aimActive = false;
    app.mouseAimActive = false;
    app.lastStickAim = Vec2{};
    app.aimAssistOffset = Vec2{};
    app.aimAssistTarget = -1;
    app.aimAssistLock = -1;
}

// What one call remembers from its start and gathers on the way.
struct TickState {
    float viewWidth = 640.0f;
    float viewHeight = 480.0f;
    int menuPage = 0;
    int menuCursor = 0;
    bool inventoryOpen = false;
    bool automapOpen = false;
    bool paused = false;
    bool debugPage = false;
    int screenKind = kScreenNone;
    // Net sum of the next and previous presses and the wheel: two presses of E and one of Q in a
    // tick give 1.
    int weaponCycle = 0;
    int weaponSlot = -1; // the number key pressed last in this call, -1 none
    // Limits a screen to one action per tick, shared between the events and the held-fire check in
    // processTick.
    bool screenActed = false;
    bool demoEnded = false; // input ended the demo: the call stops without a world step
};

// Step 1: the view size and the snapshots the cues compare with.
TickState beginTick(App& app) {
    TickState state;
    if (app.window != nullptr) {
        SDL_GetWindowSize(app.window, &app.gfx.windowWidth, &app.gfx.windowHeight);
    }
    // A window size of zero is raised to 1 so that neither division can fail.
    const float aspect = static_cast<float>(std::max(app.gfx.windowWidth, 1)) /
                         static_cast<float>(std::max(app.gfx.windowHeight, 1));
    // The view always covers at least 640 x 480 and grows along the longer side: a 1920 x 1080
    // window gives about 853 x 480, a 600 x 800 window 640 x about 853.
    state.viewWidth = std::max(480.0f * aspect, 640.0f);
    state.viewHeight = std::max(640.0f / aspect, 480.0f);
    state.menuPage = app.menu.page;
    state.menuCursor = app.menu.cursor;
    state.inventoryOpen = app.inventory.open;
    state.automapOpen = app.world.automapOpen;
    state.paused = app.paused;
    state.debugPage = app.menu.page >= 6 && app.menu.page <= 8;
    state.screenKind = app.screen.kind;
    return state;
}

// A screen is armed only after this has been false once, so the press that led to the screen
// cannot also dismiss it.
bool confirmHeld(const App& app) {
    if (app.controller.anyInputHeld()) {
        return true;
    }
    int count = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&count);
    for (const SDL_Scancode code : {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER,
                                    SDL_SCANCODE_ESCAPE}) {
        if (code < count && keys[code] != 0) {
            return true;
        }
    }
    return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
}

void noteRedraw(App& app, const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            // The count is only ever raised here, so a pending request for two frames survives a
            // later event that asks for one.
            app.redrawFrames = std::max(app.redrawFrames, 2);
            break;
        default:
            app.redrawFrames = std::max(app.redrawFrames, 1);
            break;
        }
    } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F1) {
        app.redrawFrames = std::max(app.redrawFrames, 1);
    }
}

void handleFocus(App& app, const SDL_Event& event) {
    if (isFocusEvent(event, SDL_WINDOWEVENT_FOCUS_LOST)) {
        app.windowFocused = false;
        // Whatever is pressed while focus changes must not act afterwards: screens have to be
        // armed again, an attached pad counts as held, and fire waits for a release.
        app.screen.inputArmed = false;
        resetOptionsRepeat(app);
        app.menuStickX = 0;
        app.menuStickY = 0;
        resetAimState(app);
        app.controllerHeld = app.controller.isAttached();
        app.fireLatched = true;
        // The check is essential, because without an edit in progress leaveOptionsEdit would go
        // one options page up instead.
        if (app.optionsEditMode != kOptionsEditNone) {
            leaveOptionsEdit(app);
        }
    } else if (isFocusEvent(event, SDL_WINDOWEVENT_FOCUS_GAINED)) {
        app.windowFocused = true;
        app.screen.inputArmed = false;
        app.controllerHeld = app.controller.isAttached();
        app.fireLatched = true;
    }
}

int informationScrollStep(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        return event.key.keysym.sym == SDLK_UP ? -1 : event.key.keysym.sym == SDLK_DOWN ? 1 : 0;
    }
    if (event.type == SDL_MOUSEWHEEL) {
        // Only the direction is used, so a fast wheel turn still scrolls a single line per event.
        const int y = wheelSteps(event.wheel);
        return y > 0 ? -1 : y < 0 ? 1 : 0;
    }
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        const int button = event.cbutton.button;
        return button == SDL_CONTROLLER_BUTTON_DPAD_UP ? -1 : button == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? 1 : 0;
    }
    return 0;
}

// The death screen stands over a level that can still be played again: its restart key (R, or A
// on the pad) restarts the level instead of going on to GAME OVER like any other input.
bool restartsFromDeathScreen(const App& app, const SDL_Event& event) {
    if (app.screen.kind != kScreenDeath || playerAlive(app)) {
        return false;
    }
    if (event.type == SDL_KEYDOWN) {
        // The key passes through the bindings first, so an R key bound to a steering action gives
        // 0 and does not restart.
        return remapKeyCode(app.options, event.key.keysym.sym, static_cast<int32_t>(event.key.keysym.scancode)) ==
               SDLK_r;
    }
    return event.type == SDL_CONTROLLERBUTTONDOWN && event.cbutton.button == SDL_CONTROLLER_BUTTON_A;
}

// A presentation screen owns the event.
void handleScreenEvent(App& app, TickState& state, const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        app.quitRequested = 1;
    } else if (isFocusEvent(event, SDL_WINDOWEVENT_FOCUS_LOST)) {
        app.screen.focusLost = true;
    } else if (isFocusEvent(event, SDL_WINDOWEVENT_FOCUS_GAINED)) {
        app.screen.focusLost = false;
    }
    // A fresh press, a wheel turn or a pad button scrolls at once; the system's key repeats have
    // to wait out the scroll interval.
    if (app.screen.kind == kScreenInformation && !app.screen.focusLost) {
        const bool immediate = event.type == SDL_MOUSEWHEEL || event.type == SDL_CONTROLLERBUTTONDOWN ||
                               (event.type == SDL_KEYDOWN && event.key.repeat == 0);
        scrollInformationScreen(app, informationScrollStep(event), shellTicksMs(), immediate);
    }
    // Acting needs an armed screen with focus and happens once per tick, so two presses polled
    // together cannot skip two screens.
    if (!state.screenActed && !app.screen.focusLost && app.screen.inputArmed && screenEventActs(app, event)) {
        state.screenActed = true;
        if (restartsFromDeathScreen(app, event)) {
            app.restartRequested = true;
        } else {
            actOnScreen(app);
        }
    }
}

// A key press of the game or the inventory, after the bindings.
void handleGameKey(App& app, TickState& state, int32_t key, bool repeat) {
    const bool alive = playerAlive(app);
    if (key == SDLK_i && !repeat && alive) {
        // The map is closed first, so the inventory does not open on top of it.
        if (app.world.automapOpen) {
            app.world.toggleAutomap();
        }
        app.inventory.toggle(app.paused);
        return;
    }
    // An open inventory swallows every other key. Up and Down accept repeats, so holding them
    // scrolls on.
    if (app.inventory.open) {
        if (key == SDLK_ESCAPE && !repeat) {
            app.inventory.toggle(app.paused);
        } else if (key == SDLK_UP) {
            scrollInventory(app, -1);
        } else if (key == SDLK_DOWN) {
            scrollInventory(app, 1);
        }
        return;
    }
    switch (key) {
    case SDLK_m:
        if (!repeat && !app.paused) {
            app.world.toggleAutomap();
        }
        break;
    case SDLK_ESCAPE:
        // Closing the map ignores the repeat flag, but opening the menu needs a fresh press.
        // Escape held over the map therefore closes it without going on to the menu.
        if (app.world.automapOpen) {
            app.world.toggleAutomap();
        } else if (!repeat) {
            openMenuFromEscape(app);
        }
        break;
    case SDLK_p:
        if (!repeat && alive) {
            // Over an open map this key only closes the map; it takes a second press to pause.
            if (app.world.automapOpen) {
                app.world.toggleAutomap();
            } else {
                app.paused = !app.paused;
            }
        }
        break;
    case SDLK_r:
        // Restart is a request flag and only for a dead player, so repeats of a held key do no
        // harm.
        if (!alive) {
            app.restartRequested = true;
        }
        break;
    case SDLK_q:
        if (!repeat) {
            --state.weaponCycle;
        }
        break;
    case SDLK_e:
        if (!repeat) {
            ++state.weaponCycle;
        }
        break;
    case SDLK_F1:
        if (!repeat) {
            app.debugInfoPrint = !app.debugInfoPrint;
        }
        break;
    case SDLK_F3:
        if (!repeat && app.inGame && !app.paused) {
            app.helpPanelVisible = !app.helpPanelVisible;
            if (app.helpPanelVisible) {
                app.audio.queueVoice("V-HELP.WAV", 0, 1000, 5000);
            }
        }
        break;
    case SDLK_PAGEDOWN:
        if (!repeat && app.inGame && !app.paused) {
            app.world.toggleSpeedMode();
        }
        break;
    default:
        break;
    }
}

// The game (and the inventory over it) owns the event: no menu page is open.
void handleGameEvent(App& app, TickState& state, const SDL_Event& event) {
    // Also receives a quit that arrives while a menu page is open, as routeEvent sends it here.
    switch (event.type) {
    case SDL_QUIT:
        app.quitRequested = 1;
        break;
    case SDL_KEYDOWN: {
        // Digits are tried before the bindings; weaponKeySlot turns down a digit that is bound,
        // which then goes through remapKeyCode like other keys.
        const int slot = weaponKeySlot(app.options, event.key.keysym.scancode);
        if (slot >= 0) {
            // Like 'e' and 'q': one selection per press, none over the inventory.
            if (event.key.repeat == 0 && !app.inventory.open) {
                state.weaponSlot = slot;
            }
            break;
        }
        const int32_t key = remapKeyCode(app.options, event.key.keysym.sym, event.key.keysym.scancode);
        // Zero covers the steering and fire keys, which are not events here but are read as held
        // state in buildLiveWorldInput.
        if (key != 0) {
            handleGameKey(app, state, key, event.key.repeat != 0);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        // Moving the mouse takes the aim back from the stick.
        app.mouseAimActive = true;
        break;
    case SDL_MOUSEWHEEL:
        if (app.inventory.open) {
            scrollInventory(app, -wheelSteps(event.wheel));
        } else {
            state.weaponCycle += wheelSteps(event.wheel);
        }
        break;
    default:
        break;
    }
}

void routeEvent(App& app, TickState& state, const SDL_Event& polled) {
    SDL_Event event = polled;
    noteRedraw(app, event);
    // During the exit sequence a key, a mouse button or a button of the open pad quits at once,
    // and nothing else gets through.
    if (app.exitSequenceActive) {
        const bool openControllerButton =
            event.type == SDL_CONTROLLERBUTTONDOWN && app.controller.isActiveInstance(event.cbutton.which);
        if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN ||
            openControllerButton) {
            app.quitRequested = 1;
        }
        return;
    }
    if (app.controller.handleDeviceEvent(event)) {
        resetForControllerChange(app);
        // A pad was added or removed while a button was being captured, so the capture is
        // abandoned rather than left waiting on the old pad.
        if (app.optionsEditMode == kOptionsEditButton) {
            leaveOptionsEdit(app);
        }
    }
    const bool menuOwnsInput =
        app.menu.page != 0 || app.inventory.open || app.screen.kind == kScreenInformation;
    // Forgetting the stick position while nothing scrolls by it keeps an old deflection from
    // moving the next menu.
    if (!menuOwnsInput) {
        app.menuStickX = 0;
        app.menuStickY = 0;
    }
    applyMenuStick(app, event, menuOwnsInput);
    // A button of another pad, or of one still held from before, acts nowhere.
    if (droppedControllerPress(app, event)) {
        return;
    }
    // Focus has to be updated before the test below, which drops all but quit and window events
    // while the window is in the background.
    handleFocus(app, event);
    if (!app.windowFocused && event.type != SDL_QUIT && event.type != SDL_WINDOWEVENT) {
        return;
    }
    if (isInputEvent(event.type)) {
        app.lastInputMs = shellTicksMs();
    }
    if (app.demoActive) {
        state.demoEnded = handleDemoEvent(app, event);
        return;
    }
    // Uses the screen kind from the start of the tick. A screen that opens or closes during the
    // event loop does not change who owns the remaining events.
    if (state.screenKind != kScreenNone) {
        handleScreenEvent(app, state, event);
        return;
    }
    // While the level-end countdown runs, only a quit is accepted.
    if (app.world.levelEndCountdownMs > 0.0) {
        if (event.type == SDL_QUIT) {
            app.quitRequested = 1;
        }
        return;
    }
    noteMenuPointer(app, event);
    SDL_Event translated = event;
    // The options page must see the event before the pad translation, since it needs real button
    // events to capture a binding.
    if (app.menu.page == static_cast<int>(MenuPage::Options) && handleOptionsInput(app, translated)) {
        return;
    }
    translateControllerButton(app, translated);
    handleMenuFocusLoss(app, translated);
    if (handleDebugKey(app, translated)) {
        return;
    }
    // The page is read again here, because the focus-loss step before it can open the game menu
    // and the same event then belongs to that menu.
    if (app.menu.page == 0 || translated.type == SDL_QUIT) {
        handleGameEvent(app, state, translated);
    } else {
        handleMenuEvent(app, translated);
    }
}

// Compares the snapshot with the state after all events, so at most one cue plays, and only for
// something that opened. The inventory is tested before the pause because its toggle is handed the
// paused flag as well.
void playCues(App& app, const TickState& state) {
    if (playMenuCues(app, MenuCueSnapshot{state.menuPage, state.menuCursor})) {
        return;
    }
    if (state.menuPage != 0 || app.menu.page != 0) {
        return;
    }
    if (!state.inventoryOpen && app.inventory.open) {
        app.audio.playUiSound("V-INVENTORY.WAV", true);
    } else if (!state.automapOpen && app.world.automapOpen) {
        app.audio.queueVoice("V-MAP.WAV", 0, 1000, 5000);
    } else if (!state.paused && app.paused) {
        app.audio.playUiSound("V-PAUSE.WAV", true);
    }
}

// The range check keeps the shift in SDL_BUTTON valid for any stored number; button 3 tests the
// mask 4.
bool mouseButtonDown(uint32_t buttons, int32_t button) {
    return button >= 1 && button <= 5 && (buttons & SDL_BUTTON(static_cast<uint32_t>(button))) != 0;
}

} // namespace

// Each command action from 5 to 11 is represented by one fixed key that handleGameKey understands,
// so a rebound key or a pad button only has to be translated into it. Other actions give 0.
int32_t commandKeyCode(int action) {
    switch (action) {
    case 5:
        return SDLK_e;
    case 6:
        return SDLK_q;
    case 7:
        return SDLK_m;
    case 8:
        return SDLK_i;
    case 9:
        return SDLK_p;
    case 10:
        return SDLK_F3;
    case 11:
        return SDLK_PAGEDOWN;
    default:
        return 0;
    }
}

int32_t remapKeyCode(const GameOptions& options, int32_t keyCode, int32_t scanCode) {
    // Scan code 0 marks a press made from a controller button; it already carries the final key
    // code and must not be remapped.
    if (scanCode == 0) {
        return keyCode;
    }
    // The commands' own keys act only through their bindings.
    int32_t result = keyCode;
    // With the map action (7) bound to the K key, pressing M gives 0 here and pressing K gives
    // SDLK_m in the loop below.
    for (int action = kHeldActionCount; action < static_cast<int>(kControlActionCount); ++action) {
        if (keyCode == commandKeyCode(action)) {
            result = 0;
        }
    }
    for (int action = 0; action < static_cast<int>(kControlActionCount); ++action) {
        // Unbound actions hold 0 and are skipped. Should several actions share a scan code, the
        // last one decides.
        if (options.keys[static_cast<size_t>(action)] > 0 && options.keys[static_cast<size_t>(action)] == scanCode) {
            result = action < kHeldActionCount ? 0 : commandKeyCode(action);
        }
    }
    return result;
}

int weaponKeySlot(const GameOptions& options, int32_t scanCode) {
    // The digits 1 to 9 have consecutive scan codes, so key 3 gives slot 2. The 0 key lies after 9
    // and selects nothing.
    if (scanCode < SDL_SCANCODE_1 || scanCode > SDL_SCANCODE_9) {
        return -1;
    }
    for (const int32_t bound : options.keys) {
        if (bound == scanCode) {
            return -1;
        }
    }
    return scanCode - SDL_SCANCODE_1;
}

bool actionKeyHeld(const GameOptions& options, int action, const uint8_t* keys, int keyCount) {
    if (action < 0 || action >= kHeldActionCount || keys == nullptr) {
        return false;
    }
    const int32_t binding = options.keys[static_cast<size_t>(action)];
    // The key count is checked before the lookup, as a stored scan code may exceed the array SDL
    // returned.
    if (binding > 0 && binding < keyCount && keys[binding] != 0) {
        return true;
    }
    if (action >= 4) {
        return false;
    }
    // The arrows steer beside the bound keys until they are bound themselves: with Left bound to
    // action 4, holding it fires and no longer turns.
    const SDL_Scancode arrow = kActionArrows[action];
    if (arrow >= keyCount || keys[arrow] == 0) {
        return false;
    }
    // An arrow bound to an action belongs to the first action that binds it.
    for (int other = 0; other < static_cast<int>(kControlActionCount); ++other) {
        if (options.keys[static_cast<size_t>(other)] == arrow) {
            return other == action;
        }
    }
    return true;
}

// Records the failure in a flag rather than passing on the exception, so the rest of the tick can
// finish normally.
void reportGameplayFailure(App& app, const std::string& what) {
    std::fprintf(stderr, "gameplay failed: %s\n", what.c_str());
    app.renderFailed = true;
}

// Each condition rules out something that could still change the picture or has to be drawn over
// it. A new overlay that shows during a pause needs a condition here too.
bool canReusePausedFrame(const App& app) {
    return app.paused && app.sceneReady && app.inGame && playerAlive(app) && app.menu.page == 0 &&
           !app.inventory.open && app.screen.kind == kScreenNone && !app.exitSequenceActive &&
           !(app.world.levelEndCountdownMs > 0.0) && !saveTaskRunning(app);
}

WorldInput buildLiveWorldInput(App& app, int weaponCycle, float viewWidth, float viewHeight) {
    int keyCount = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&keyCount);
    int mouseX = 0;
    int mouseY = 0;
    const uint32_t buttons = SDL_GetMouseState(&mouseX, &mouseY);
    bool held[kHeldActionCount] = {};
    for (int action = 0; action < kHeldActionCount; ++action) {
        // Keys and pad are merged per action, so releasing one device does not end an action the
        // other still holds.
        held[action] = actionKeyHeld(app.options, action, keys, keyCount) || controllerActionHeld(app, action);
    }
    held[4] = held[4] || (app.options.mouseFire != 0 && mouseButtonDown(buttons, app.options.mouseFire));

    WorldInput input;
    // Opposite directions cancel to 0. The mouse button and the stick are added on top with no
    // limit applied here, so the forward key together with mouse thrust gives 2.
    input.thrust = static_cast<float>(held[0]) - static_cast<float>(held[1]);
    if (app.options.mouseThrust != 0 && mouseButtonDown(buttons, app.options.mouseThrust)) {
        input.thrust += 1.0f;
    }
    input.turn = static_cast<float>(held[3]) - static_cast<float>(held[2]);
    const StickState sticks = liveSticks(app, kTickSeconds);
    input.thrust += sticks.moveForward;
    input.turn += sticks.moveSide;
    // The stick takes over from the mouse, and its last direction is kept so that the aim stays
    // put once the stick is let go.
    if (sticks.aiming) {
        app.mouseAimActive = false;
        app.lastStickAim = Vec2{sticks.aimX, sticks.aimY};
    }

    // Fire stays off after a change of input owner until every fire control was released once.
    if (!held[4]) {
        app.fireLatched = false;
    }
    input.fire = held[4] && !app.fireLatched;

    const auto [logicalX, logicalY] =
        app.gfx.windowToLogical(static_cast<float>(mouseX), static_cast<float>(mouseY));
    app.mousePosition = Vec2{logicalX, logicalY};
    input.aimPresent = app.mouseAimActive;
    // The aim is measured from the centre of the view: with a width of 640, a pointer at x 400
    // gives 80.
    input.aimX = app.mousePosition.x - viewWidth / 2.0f;
    input.aimY = app.mousePosition.y - viewHeight / 2.0f;
    // A zero vector stands for a stick that has not aimed since the last reset.
    if (!app.mouseAimActive && !(app.lastStickAim == Vec2{})) {
        input.aimPresent = true;
        input.aimX = app.lastStickAim.x;
        input.aimY = app.lastStickAim.y;
    }
    input.weaponCycle = weaponCycle;
    input.placeDirect = false;
    // Comes last because it needs the finished aim, whether from mouse or stick.
    updateAimAssist(app, input, sticks.aiming);
    return input;
}

void runWorldStep(App& app, const WorldInput& input) {
    try {
        // A negative value means that no direction is waiting to be applied.
        if (app.pendingPlayerDirection >= 0) {
            app.world.setPlayerDirection(app.pendingPlayerDirection);
        }
        updateCamera(app);
        const uint64_t started = app.profiling ? SDL_GetPerformanceCounter() : 0;
        app.world.tick(kTickSeconds, input);
        if (app.profiling) {
            const uint64_t frequency = SDL_GetPerformanceFrequency();
            // Counter ticks become milliseconds: 50,000 ticks at 10,000,000 per second are 5 ms.
            app.lastWorldTickMs = static_cast<double>(SDL_GetPerformanceCounter() - started) * 1000.0 /
                                  static_cast<double>(frequency > 0 ? frequency : 1);
        }
        const ContentPosition position = app.world.playerPosition();
        app.playerPosition = Vec2{position.x, position.y};
        // The heading is brought into 0 to 23 even for negative directions: 30 gives 6 and -5
        // gives 19.
        const int32_t direction = app.world.playerActor().direction % 24;
        app.playerHeading = direction < 0 ? direction + 24 : direction;
    } catch (const std::out_of_range& failure) {
        // Only out_of_range is turned into a recorded failure; other exceptions leave this
        // function.
        reportGameplayFailure(app, failure.what());
    }
}

void processTick(App& app) {
    TickState state = beginTick(app);

    // Arming comes before polling, judged on the key state left by the previous tick, so a fresh
    // press in this tick can already act on the screen.
    if (state.screenKind != kScreenNone && app.windowFocused && !confirmHeld(app)) {
        app.screen.inputArmed = true;
    }
    releaseControllerHold(app);

    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        routeEvent(app, state, event);
        // Input has ended the demo, so the rest of the queue is left for the next tick and no step
        // is taken.
        if (state.demoEnded) {
            return;
        }
    }
    // The held checks follow the event loop so that a release polled in this tick stops the
    // scrolling at once.
    repeatHeldOptionsRow(app);
    scrollHeldControlsPage(app);
    releaseControllerHold(app);

    if (app.demoActive) {
        runDemoTick(app);
        return;
    }

    if (state.screenKind != kScreenNone) {
        if (state.screenKind == kScreenInformation && app.windowFocused && !app.screen.focusLost) {
            int count = 0;
            const uint8_t* keys = SDL_GetKeyboardState(&count);
            // A pad still counted as held is treated as absent, so a direction pressed before the
            // screen appeared does not scroll it.
            SDL_GameController* pad = app.controllerHeld ? nullptr : app.controller.handle;
            const bool up = (SDL_SCANCODE_UP < count && keys[SDL_SCANCODE_UP] != 0) ||
                            (pad != nullptr && SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0);
            const bool down = (SDL_SCANCODE_DOWN < count && keys[SDL_SCANCODE_DOWN] != 0) ||
                              (pad != nullptr && SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0);
            // Up wins over Down. Passing false makes a held key wait for the scroll interval, as
            // its first step was taken by the event.
            scrollInformationScreen(app, up ? -1 : down ? 1 : 0, shellTicksMs(), false);
        }
        const bool heldFireActs = !state.screenActed && app.windowFocused && !app.screen.focusLost &&
                                  app.screen.inputArmed && !app.controllerHeld && state.screenKind != kScreenInformation;
        // Lets a fire control that is held, without a new event, move the screen on, unless an
        // event already did so in this tick.
        if (heldFireActs && app.controller.fireDown(SDL_CONTROLLER_BUTTON_A)) {
            actOnScreen(app);
        }
        return;
    }

    // Cues play before the early return below, or the pause cue would never be heard.
    playCues(app, state);

    if (!app.windowFocused || app.paused || !playerAlive(app)) {
        return;
    }
    // A number key selects its slot before the step, as a recorded demo's weapon bit does; a slot
    // the player lacks is refused by the world.
    if (state.weaponSlot >= 0) {
        app.world.selectWeapon(static_cast<uint32_t>(state.weaponSlot));
    }
    const WorldInput input = buildLiveWorldInput(app, state.weaponCycle, state.viewWidth, state.viewHeight);
    runWorldStep(app, input);
}

// Walks `step` units along (dx, dy) whatever the length of that vector: (3, 4) with step 10 asks
// for a move of (6, 8). A zero vector does nothing and returns false.
bool walkPlayerStep(App& app, float dx, float dy, float step) {
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f)) {
        return false;
    }
    try {
        const Vec2 from = app.playerPosition;
        // Adding and then subtracting the start is not redundant: it yields the distance as
        // rounded at this position, which can differ slightly from the plain product at large
        // coordinates.
        app.world.walkPlayer((from.x + dx / length * step) - from.x, (from.y + dy / length * step) - from.y);
        const ContentPosition now = app.world.playerPosition();
        // An exact comparison is enough, since a fully blocked walk leaves the position unchanged.
        const bool moved = now.x != from.x || now.y != from.y;
        app.playerPosition = Vec2{now.x, now.y};
        return moved;
    } catch (const std::out_of_range& failure) {
        reportGameplayFailure(app, failure.what());
        return false;
    }
}

// Leaves x and y untouched when it returns false, so the caller must test the result before using
// them.
bool levelPlayerStart(const App& app, float& x, float& y) {
    const std::optional<uint32_t> start = app.content.playerObject;
    if (!start || *start >= app.content.objects.size()) {
        return false;
    }
    x = app.content.objects[*start].position.x;
    y = app.content.objects[*start].position.y;
    return true;
}

void scrollInformationScreen(App& app, int delta, uint64_t nowMs, bool immediate) {
    // The zero test must come first, because takeScrollStep restarts the wait whenever it grants a
    // step.
    if (delta == 0 || !takeScrollStep(app, nowMs, immediate)) {
        return;
    }
    const auto rows = static_cast<int64_t>(app.scrollLines.size());
    // The last offset still fills the window: 25 lines allow 0 to 16, and 9 or fewer do not scroll
    // at all.
    const int64_t last = rows < kInformationVisibleRows + 1 ? 0 : rows - kInformationVisibleRows;
    // The sum is formed in 64 bits so that it cannot overflow before it is clamped.
    app.scrollOffset = static_cast<int>(std::clamp<int64_t>(int64_t{app.scrollOffset} + delta, 0, last));
}

} // namespace kavel
