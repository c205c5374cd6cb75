// The menus' share of the per-tick input step.

#include "app/input/menu_input.h"

#include "app/app.h"
#include "app/program/application.h"
#include "app/input/tick_input.h"

#include <SDL.h>

#include <algorithm>

namespace kavel {

namespace {

constexpr int kPaneJump = 10;
// Actions below this are polled by controllerActionHeld, so their bindings make no key event here.
constexpr int32_t kFirstCommandAction = 5;

bool pageOpen(const App& app) {
    return app.menu.page != static_cast<int>(MenuPage::Closed);
}

bool debugPage(int page) {
    return page == static_cast<int>(MenuPage::Debug) || page == static_cast<int>(MenuPage::LevelSelect) ||
           page == static_cast<int>(MenuPage::SurpriseTest);
}

bool playerAlive(const App& app) {
    const GameWorld& world = app.world;
    return world.player < world.actors.size() && world.actors[world.player].alive != 0;
}

bool isKeyPress(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN;
}

// Fixed meanings for the pad in menus: the player's own bindings are not consulted, and 0 means no
// key.
int32_t menuTableKey(const App& app, int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        if (pageOpen(app)) {
            return SDLK_RETURN;
        }
        return playerAlive(app) ? 0 : SDLK_r;
    case SDL_CONTROLLER_BUTTON_X:
        return SDLK_p;
    case SDL_CONTROLLER_BUTTON_Y:
        return SDLK_i;
    case SDL_CONTROLLER_BUTTON_BACK:
        return SDLK_m;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return SDLK_q;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return SDLK_e;
    default:
        return menuNavigationKey(button);
    }
}

// The side list's cursor by a jump, kept on its rows.
void jumpInPane(GameMenu& menu, int delta) {
    const int n = static_cast<int>(menu.buildItems().size());
    // An empty list puts the cursor at 0; the max keeps the upper bound from falling below the
    // lower one, which std::clamp does not allow.
    menu.cursor = std::clamp(menu.cursor + delta, 0, std::max(n - 1, 0));
}

void handleMenuKey(App& app, const SDL_KeyboardEvent& key) {
    GameMenu& menu = app.menu;
    const SDL_Keycode sym = key.keysym.sym;
    const bool upDown = sym == SDLK_UP || sym == SDLK_DOWN;
    // A held key acts once, except that up and down repeat on the debug pages; a held Return
    // therefore can't activate item after item.
    if (key.repeat != 0 && !(upDown && debugPage(menu.page))) {
        return;
    }
    if (debugPage(menu.page)) {
        const bool inPane = menu.page != static_cast<int>(MenuPage::Debug);
        switch (sym) {
        case SDLK_LEFT:
            menu.leaveDebugPane();
            return;
        case SDLK_RIGHT:
            menu.enterDebugPane();
            return;
        case SDLK_TAB:
            if (inPane) {
                menu.leaveDebugPane();
            } else {
                menu.enterDebugPane();
            }
            return;
        case SDLK_PAGEUP:
        case SDLK_PAGEDOWN:
            menu.enterDebugPane();
            // Read again because entering may have changed the page; if it is still Debug, the
            // jump is skipped.
            if (menu.page != static_cast<int>(MenuPage::Debug)) {
                jumpInPane(menu, sym == SDLK_PAGEUP ? -kPaneJump : kPaneJump);
            }
            return;
        case SDLK_HOME:
            menu.cursor = 0;
            return;
        case SDLK_END:
            menu.cursor = std::max(static_cast<int>(menu.buildItems().size()) - 1, 0);
            return;
        default:
            break;
        }
    }
    switch (sym) {
    case SDLK_UP:
        menu.moveCursor(-1);
        break;
    case SDLK_DOWN:
        menu.moveCursor(1);
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        // The command is just stored here; playMenuCues later reads it to choose the sound.
        app.pendingMenuCommand = menu.activate(app.paused);
        break;
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
        app.pendingMenuCommand = menu.cancel(app.paused);
        break;
    default:
        break;
    }
}

bool controllerButtonHeld(const App& app, SDL_GameControllerButton button) {
    return !app.controllerHeld && app.controller.handle != nullptr &&
           SDL_GameControllerGetButton(app.controller.handle, button) != 0;
}

} // namespace

// An immediate step passes without waiting but still restarts the wait, so the polled scrolling
// does not step again right behind it.
bool takeScrollStep(App& app, uint64_t nowMs, bool immediate) {
    if (!immediate && nowMs < app.scrollNextMs) {
        return false;
    }
    app.scrollNextMs = nowMs + kMenuScrollRepeatMs;
    return true;
}

int wheelSteps(const SDL_MouseWheelEvent& wheel) {
    // Undoing the flip keeps positive meaning away from the user, with natural scrolling on or
    // off.
    return wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
}

std::pair<float, float> menuCanvasPointer(const App& app, int windowX, int windowY) {
    const auto [lx, ly] = app.gfx.windowToLogical(static_cast<float>(windowX), static_cast<float>(windowY));
    const auto [viewWidth, viewHeight] = app.gfx.logicalViewSize();
    // The 640 by 480 canvas sits centred in the view: in one 800 wide, logical x 80 becomes 0, and
    // anything left of it is negative.
    return {lx - (viewWidth - 640.0f) / 2.0f, ly - (viewHeight - 480.0f) / 2.0f};
}

int32_t menuNavigationKey(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return SDLK_RETURN;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_START:
        return SDLK_ESCAPE;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return SDLK_RIGHT;
    default:
        return 0;
    }
}

void noteMenuPointer(App& app, const SDL_Event& event) {
    if (!pageOpen(app)) {
        return;
    }
    switch (event.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        app.menuPointerMode = true;
        break;
    // Other keys leave the pointer mode as it was; moving the cursor by key is what takes over
    // from the mouse.
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_UP || event.key.keysym.sym == SDLK_DOWN) {
            app.menuPointerMode = false;
        }
        break;
    default:
        break;
    }
}

int32_t controllerButtonKeyCode(const App& app, int button) {
    // With the inventory open, D-pad up and down keep their arrow meaning even if the player bound
    // them to a command.
    const bool inventoryScroll = app.inventory.open && (button == SDL_CONTROLLER_BUTTON_DPAD_UP ||
                                                        button == SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    if (pageOpen(app) || inventoryScroll) {
        return menuTableKey(app, button);
    }
    int32_t key = 0;
    if (button == SDL_CONTROLLER_BUTTON_B || button == SDL_CONTROLLER_BUTTON_START) {
        key = SDLK_ESCAPE;
    } else if (button == SDL_CONTROLLER_BUTTON_A && !playerAlive(app)) {
        key = SDLK_r;
    }
    // Runs after the defaults, so a command bound to Start or B replaces Escape.
    for (int32_t action = kFirstCommandAction; action < static_cast<int32_t>(kControlActionCount); ++action) {
        if (app.options.buttons[static_cast<size_t>(action)] == button) {
            key = commandKeyCode(action); // the last binding wins
        }
    }
    return key;
}

void translateControllerButton(const App& app, SDL_Event& event) {
    if (event.type != SDL_CONTROLLERBUTTONDOWN) {
        return;
    }
    const int32_t key = controllerButtonKeyCode(app, event.cbutton.button);
    if (key == 0) {
        return;
    }
    const uint32_t timestamp = event.cbutton.timestamp;
    event = SDL_Event{};
    event.type = SDL_KEYDOWN;
    event.key.timestamp = timestamp;
    event.key.state = SDL_PRESSED;
    event.key.repeat = 0;
    event.key.keysym.sym = key;
    // The key exists only as a key code; readers that match scancodes won't recognise it.
    event.key.keysym.scancode = SDL_SCANCODE_UNKNOWN;
}

bool handleMenuFocusLoss(App& app, const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_FOCUS_LOST) {
        return false;
    }
    app.fireLatched = true;
    // Losing focus is reported as handled even when no menu opens, and the latch is set either
    // way.
    if (app.inGame && !pageOpen(app)) {
        app.menu.open(app.paused, false);
    }
    return true;
}

bool handleDebugKey(App& app, const SDL_Event& event) {
    if (!app.debug || event.type != SDL_KEYDOWN || event.key.repeat != 0 || event.key.keysym.sym != SDLK_F2 ||
        !app.inGame) {
        return false;
    }
    if (app.inventory.open) {
        app.inventory.toggle(app.paused);
    }
    app.menu.openDebugPage(app.paused);
    app.fireLatched = true;
    return true;
}

void openMenuFromEscape(App& app) {
    // The second argument is true outside a game; handleMenuFocusLoss passes false because it
    // opens the menu only in one.
    app.menu.open(app.paused, !app.inGame);
    app.fireLatched = true;
}

// Turns input for an open menu into cursor and page moves or a pending command. The latch is set
// for each event, even one the menu ignores.
void handleMenuEvent(App& app, const SDL_Event& event) {
    GameMenu& menu = app.menu;
    app.fireLatched = true;
    // This page scrolls at a limited rate: the wheel and a first key press step at once, key
    // repeats wait. The return also covers a refused step, which would otherwise still move the
    // cursor further down.
    if (menu.page == static_cast<int>(MenuPage::Controls)) {
        int step = 0;
        if (isKeyPress(event) && event.key.keysym.sym == SDLK_UP) {
            step = -1;
        } else if (isKeyPress(event) && event.key.keysym.sym == SDLK_DOWN) {
            step = 1;
        } else if (event.type == SDL_MOUSEWHEEL) {
            step = -wheelSteps(event.wheel);
        }
        if (step != 0) {
            // For a wheel event the first test settles it, so the key fields of the union are not
            // read.
            if (takeScrollStep(app, shellTicksMs(), event.type == SDL_MOUSEWHEEL || event.key.repeat == 0)) {
                menu.moveCursor(step);
            }
            if (event.type != SDL_MOUSEWHEEL) {
                app.menuPointerMode = false;
            }
            return;
        }
    }
    switch (event.type) {
    case SDL_KEYDOWN:
        handleMenuKey(app, event.key);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN: {
        const auto [x, y] = event.type == SDL_MOUSEMOTION ? menuCanvasPointer(app, event.motion.x, event.motion.y)
                                                          : menuCanvasPointer(app, event.button.x, event.button.y);
        // hitTest comes first so that plain motion reaches it too; a left press on a hit is what
        // activates.
        if (menu.hitTest(x, y) && event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            app.pendingMenuCommand = menu.activate(app.paused);
        }
        break;
    }
    case SDL_MOUSEWHEEL:
        // On a debug page the wheel belongs to the side list, entered first when it has items.
        if (debugPage(menu.page) && !menu.debugPaneItems().empty()) {
            menu.enterDebugPane();
        }
        menu.moveCursor(-wheelSteps(event.wheel));
        break;
    default:
        break;
    }
}

// Covers holding, which the pad sends no repeats for. It shares scrollNextMs with handleMenuEvent,
// so key repeats and this polling together give one step per interval.
void scrollHeldControlsPage(App& app) {
    if (app.menu.page != static_cast<int>(MenuPage::Controls) || !app.windowFocused) {
        return;
    }
    const uint8_t* keys = SDL_GetKeyboardState(nullptr);
    const bool up = keys[SDL_SCANCODE_UP] != 0 || controllerButtonHeld(app, SDL_CONTROLLER_BUTTON_DPAD_UP);
    const bool down = keys[SDL_SCANCODE_DOWN] != 0 || controllerButtonHeld(app, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    if ((up || down) && takeScrollStep(app, shellTicksMs(), false)) {
        app.menu.moveCursor(up ? -1 : 1);
    }
}

// Compares the menu with a snapshot that must be taken before the input is handled; true means the
// menu opened and its sound was requested.
bool playMenuCues(App& app, const MenuCueSnapshot& before) {
    const bool wasOpen = before.page != static_cast<int>(MenuPage::Closed);
    if (!wasOpen && pageOpen(app)) {
        app.audio.playUiSound("V-MENU.WAV", true);
        return true;
    }
    if (!wasOpen) {
        return false;
    }
    if (app.options.menuSounds && (app.menu.cursor != before.cursor || app.pendingMenuCommand != kMenuCommandNone)) {
        app.audio.playUiSound("select.wav", false);
    }
    // Closing to resume play gets the fade; a stored command other than resume, or leaving from a
    // debug page, does not.
    const bool backToPlay = app.pendingMenuCommand == kMenuCommandNone || app.pendingMenuCommand == kMenuCommandResume;
    if (!pageOpen(app) && !debugPage(before.page) && app.inGame && app.screen.kind == 0 && backToPlay) {
        app.audio.playFadeSound();
    }
    return false;
}

} // namespace kavel
