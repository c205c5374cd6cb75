/*
 * Turns the events of an open options page into option changes. handleOptionsInput clears released
 * directions first, then hands the event to the edit mode in progress or, without one, to
 * navigation. Edits are made on a copy of the options, and the edit mode ends only when
 * commitOptions accepts that copy. Held Left and Right are kept as bits in App: a press steps the
 * row at once and sets a deadline, and repeatHeldOptionsRow, called every tick, takes the further
 * steps. The row those bits belong to is remembered as well, so a hold does not carry over to
 * another row.
 */
#include "app/input/options_input.h"

#include "app/app.h"
#include "app/program/application.h"
#include "app/input/menu_input.h"
#include "app/menus/options_page.h"
#include "app/menus/options_pages.h"
#include "app/menus/options_runtime.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kavel {

namespace {

// The volume bar of the volume pages, on the menu canvas.
constexpr float kBarLeft = 270.0f;
// pointerEvent maps the bar's width of 340 to 0 to 100 percent: x 270 gives 0, x 440 gives 50 and
// x 610 gives 100.
constexpr float kBarRight = 610.0f;
constexpr float kBarTop = 150.0f;
constexpr float kBarBottom = 205.0f;

// A negative page marks the top of the tree, where leaveOptionsEdit goes back to the ordinary
// menu. Otherwise both numbers go to showOptionsPage: leaving page 9, with the entry {2, 6}, shows
// page 2 with the cursor on row 6.
struct PageUp {
    int page;
    int cursor;
};

// Where one page up leads from each sub-page, the cursor on the row that leads back; page 0 closes.
constexpr std::array<PageUp, kOptionsPageCount> kPageUp = {{
    {-1, 0}, {0, 0},  {0, 0}, {0, 0}, {0, 0}, {3, 0}, {3, 0}, {3, 0},  {1, 0},  {2, 6},
    {2, 1},  {10, 4}, {2, 0}, {8, 0}, {8, 0}, {3, 0}, {1, 0}, {12, 1}, {10, 1}, {10, 3},
}};

// Reads the button member of the event union, so the caller must have checked that this is a
// controller button event.
bool fromOpenController(const App& app, const SDL_Event& event) {
    return app.controller.isActiveInstance(event.cbutton.which);
}

// The type test has to come first, because the later terms read a union member that only button
// events fill.
bool isButtonPress(const App& app, const SDL_Event& event, int button) {
    return event.type == SDL_CONTROLLERBUTTONDOWN && fromOpenController(app, event) && event.cbutton.button == button;
}

// The held directions belong to one row: on another row they start again.
void followRepeatRow(App& app, int page, int cursor) {
    // Page 3, row 2 gives 302. The keys stay distinct as long as a page has fewer than 100 rows.
    const int rowKey = page * 100 + cursor;
    if (rowKey != app.optionsRepeatRow) {
        app.optionsHeldDirections = 0;
        app.optionsRepeatAtMs = 0;
        app.optionsRepeatRow = rowKey;
    }
}

// The last character moves `steps` places through the alphabet, wrapping; a character outside the
// alphabet steps as the blank does.
void stepNameLetter(std::string& text, int steps) {
    // An empty name counts as a single blank, so one step up gives "A" and one step down gives
    // ".", the last letter.
    if (text.empty()) {
        text.push_back(' ');
    }
    const size_t found = kNameAlphabet.find(text.back());
    const int position = found == std::string_view::npos ? 0 : static_cast<int>(found);
    const int count = static_cast<int>(kNameAlphabet.size());
    // The remainder of a negative number is negative in C++, hence the second addition: from
    // position 0 one step down is -1, which becomes 65 of 66.
    const int next = ((position + steps) % count + count) % count;
    text.back() = kNameAlphabet[static_cast<size_t>(next)];
}

void appendBlank(std::string& text) {
    if (text.size() < kNameEntryMaxChars) {
        text.push_back(' ');
    }
}

// The guard is needed because pop_back on an empty string is undefined.
void eraseLast(std::string& text) {
    if (!text.empty()) {
        text.pop_back();
    }
}

// Name entry: true when the name was saved into `working`.
bool editName(App& app, const SDL_Event& event, GameOptions& working) {
    // Edits go to a copy, so the comparison at the end can tell a real change from a key that did
    // nothing, such as a blank added to a full name.
    std::string text = app.nameEntryText;
    bool save = false;
    // The help line follows the device in the player's hand.
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        app.nameEntryHelp = kNameEntryPadHelp;
        app.optionsRowsStale = true;
    } else if (event.type == SDL_MOUSEWHEEL || event.type == SDL_MOUSEBUTTONDOWN) {
        app.nameEntryHelp = kNameEntryMouseHelp;
        app.optionsRowsStale = true;
    }
    switch (event.type) {
    case SDL_TEXTINPUT:
        // The text arrives as UTF-8. All bytes of a character outside ASCII are above 126, so such
        // a character is dropped whole rather than leaving fragments in the name.
        for (const char* c = event.text.text; *c != '\0'; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (byte >= 32 && byte <= 126 && text.size() < kNameEntryMaxChars) {
                text.push_back(static_cast<char>(byte));
            }
        }
        break;
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
        case SDLK_LEFT:
            eraseLast(text);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Only a fresh press saves; a Return still held down arrives as repeats and is
            // ignored.
            save = event.key.repeat == 0;
            break;
        case SDLK_RIGHT:
            appendBlank(text);
            break;
        case SDLK_UP:
            stepNameLetter(text, 1);
            break;
        case SDLK_DOWN:
            stepNameLetter(text, -1);
            break;
        default:
            break;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (!fromOpenController(app, event)) {
            break;
        }
        switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            stepNameLetter(text, 1);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            stepNameLetter(text, -1);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            eraseLast(text);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            appendBlank(text);
            break;
        case SDL_CONTROLLER_BUTTON_A:
            save = true;
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEWHEEL:
        // Zero steps must not reach stepNameLetter, which would still add a blank to an empty
        // name.
        if (wheelSteps(event.wheel) != 0) {
            stepNameLetter(text, wheelSteps(event.wheel));
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            save = true;
        } else if (event.button.button == SDL_BUTTON_MIDDLE) {
            appendBlank(text);
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            eraseLast(text);
        }
        break;
    default:
        break;
    }
    if (text != app.nameEntryText) {
        app.nameEntryText = std::move(text);
        app.nameEditedMs = shellTicksMs();
        app.optionsRowsStale = true;
    }
    // By now nameEntryText holds this event's text too, as `text` may have been moved from.
    if (save) {
        working.playerName = app.nameEntryText;
    }
    return save;
}

// Binds `value` to `action`, handing the action's old value to any other action that had it.
template <size_t N> void bindSwapping(std::array<int32_t, N>& bindings, size_t action, int32_t value) {
    // Two actions never end up sharing a value through this call. If action 0 has 26 and action 3
    // has 4, binding 4 to action 0 leaves 26 with action 3; if action 0 was cleared, action 3
    // becomes cleared instead.
    const int32_t previous = bindings[action];
    for (size_t other = 0; other < N; ++other) {
        if (other != action && bindings[other] == value) {
            bindings[other] = previous;
        }
    }
    bindings[action] = value;
}

// Modes 1 to 4: true when a binding was captured or cleared.
bool capture(App& app, const SDL_Event& event, GameOptions& working) {
    const int mode = app.optionsEditMode;
    const bool keyPress = event.type == SDL_KEYDOWN;
    const int cursor = app.menu.cursor;
    const bool actionRow = cursor >= 0 && cursor < static_cast<int>(kControlActionCount);
    // The clamp only keeps a negative cursor from turning into a huge index; the rows are still
    // guarded by actionRow.
    const auto action = static_cast<size_t>(std::max(cursor, 0));
    // Delete is handled ahead of the key capture and returns either way, so it clears a binding
    // and can never become one.
    if (keyPress && event.key.keysym.sym == SDLK_DELETE) {
        if (mode == kOptionsEditKey && actionRow) {
            working.keys[action] = 0;
        } else if (mode == kOptionsEditButton && actionRow) {
            // A cleared button is -1 and not 0 as for keys, because 0 is the A button in SDL.
            working.buttons[action] = -1;
        } else if (mode == kOptionsEditMouseFire) {
            working.mouseFire = 0;
        } else if (mode == kOptionsEditMouseThrust) {
            working.mouseThrust = 0;
        } else {
            return false;
        }
        return true;
    }
    if (mode == kOptionsEditKey && keyPress && event.key.repeat == 0 && actionRow) {
        const int32_t scancode = event.key.keysym.scancode;
        // With the debug pages on, F2 opens the debug commander, so it is refused as a binding.
        // Returning false keeps the capture waiting for another key.
        if (app.debug && scancode == SDL_SCANCODE_F2) {
            app.menu.status = kDebugKeyRefused;
            return false;
        }
        bindSwapping(working.keys, action, scancode);
        return true;
    }
    if (mode == kOptionsEditButton && event.type == SDL_CONTROLLERBUTTONDOWN && fromOpenController(app, event) &&
        actionRow) {
        bindSwapping(working.buttons, action, event.cbutton.button);
        return true;
    }
    if ((mode == kOptionsEditMouseFire || mode == kOptionsEditMouseThrust) && event.type == SDL_MOUSEBUTTONDOWN) {
        const int32_t button = event.button.button;
        int32_t& mine = mode == kOptionsEditMouseFire ? working.mouseFire : working.mouseThrust;
        int32_t& other = mode == kOptionsEditMouseFire ? working.mouseThrust : working.mouseFire;
        // Fire and thrust trade buttons: with fire on 1 and thrust on 3, pressing 3 for fire
        // leaves thrust on 1.
        if (other == button) {
            other = mine;
        }
        mine = button;
        return true;
    }
    return false;
}

void handleEditMode(App& app, const SDL_Event& event) {
    const int mode = app.optionsEditMode;
    // The cancel test runs before any capture, so Escape, B and Start cannot be bound here. The
    // right mouse button cancels only key and button capture; it is a valid choice in the mouse
    // modes and erases a letter in name entry.
    const bool cancel = isButtonPress(app, event, SDL_CONTROLLER_BUTTON_B) ||
                        isButtonPress(app, event, SDL_CONTROLLER_BUTTON_START) ||
                        (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) ||
                        ((mode == kOptionsEditKey || mode == kOptionsEditButton) && event.type == SDL_MOUSEBUTTONDOWN &&
                         event.button.button == SDL_BUTTON_RIGHT);
    if (cancel) {
        leaveOptionsEdit(app);
        return;
    }
    GameOptions working = app.options;
    const bool changed = mode == kOptionsEditName ? editName(app, event, working) : capture(app, event, working);
    if (!changed) {
        return;
    }
    // A refused commit leaves the edit mode open, so the player can try again or cancel.
    if (commitOptions(app, std::move(working))) {
        app.optionsEditMode = kOptionsEditNone;
        SDL_StopTextInput();
        app.optionsRowsStale = true;
    }
}

// Takes only motion and button-down events, since everything that is not a press is read as
// motion.
void pointerEvent(App& app, const SDL_Event& event) {
    const bool press = event.type == SDL_MOUSEBUTTONDOWN;
    const auto [x, y] = press ? menuCanvasPointer(app, event.button.x, event.button.y)
                              : menuCanvasPointer(app, event.motion.x, event.motion.y);
    const bool leftPress = press && event.button.button == SDL_BUTTON_LEFT;
    const bool leftDrag = !press && (event.motion.state & SDL_BUTTON_LMASK) != 0;
    // A drag sets the volume only while the pointer is over the bar, which also keeps the
    // percentage within 0 to 100.
    if (isVolumePage(app.optionsPageId) && (leftPress || leftDrag) && x >= kBarLeft && x <= kBarRight && y >= kBarTop &&
        y <= kBarBottom) {
        setVolumePercent(app, static_cast<int>(std::lround((x - kBarLeft) * 100.0f / (kBarRight - kBarLeft))));
        return;
    }
    // Rows are refreshed before the hit test so that the pointer is compared with the current
    // list. Motion runs the test too, but only a press goes on to activate a row.
    refreshOptionsRows(app);
    if (!app.menu.hitTest(x, y) || !press) {
        return;
    }
    if (event.button.button == SDL_BUTTON_LEFT) {
        activateOptionsRow(app, 1);
    } else if (event.button.button == SDL_BUTTON_RIGHT) {
        activateOptionsRow(app, -1);
    }
}

// Shared by the first press and the auto-repeat, so a held direction does exactly what repeated
// presses would.
void stepRow(App& app, int direction) {
    if (isVolumePage(app.optionsPageId)) {
        stepVolume(app, direction);
    } else {
        activateOptionsRow(app, direction);
    }
}

// A pad press is first rewritten as a key press in the caller's event, so one switch serves both
// devices. fromPad keeps the source, which can no longer be read from the event and decides which
// held bit is set.
void navigate(App& app, SDL_Event& event) {
    bool fromPad = false;
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        if (!fromOpenController(app, event)) {
            return;
        }
        const SDL_Keycode key = menuNavigationKey(event.cbutton.button);
        if (key == 0) {
            return;
        }
        SDL_Event rewritten{};
        rewritten.type = SDL_KEYDOWN;
        rewritten.key.timestamp = event.cbutton.timestamp;
        rewritten.key.state = SDL_PRESSED;
        rewritten.key.keysym.sym = key;
        event = rewritten;
        fromPad = true;
    }
    switch (event.type) {
    case SDL_MOUSEWHEEL:
        if (isVolumePage(app.optionsPageId)) {
            stepVolume(app, wheelSteps(event.wheel));
        } else {
            refreshOptionsRows(app);
            // wheelSteps is positive upwards while rows count downwards: two steps up move the
            // cursor by -2.
            app.menu.moveCursor(-wheelSteps(event.wheel));
        }
        return;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
        pointerEvent(app, event);
        return;
    case SDL_KEYDOWN:
        break;
    default:
        return;
    }
    // The system's key repeats are dropped; repeating is done by repeatHeldOptionsRow, at the same
    // pace for keys and pad.
    if (event.key.repeat != 0) {
        return;
    }
    const SDL_Keycode key = event.key.keysym.sym;
    const int page = app.optionsPageId;
    const int cursor = app.menu.cursor;
    if ((key == SDLK_LEFT || key == SDLK_RIGHT) && isRepeatingOptionsRow(page, cursor)) {
        followRepeatRow(app, page, cursor);
        const bool left = key == SDLK_LEFT;
        // Keys and pad have separate bits, so letting go of the arrow key does not end a repeat
        // the D-pad still holds.
        app.optionsHeldDirections |= fromPad ? (left ? kOptionsHeldLeftPad : kOptionsHeldRightPad)
                                             : (left ? kOptionsHeldLeftKey : kOptionsHeldRightKey);
        app.optionsRepeatAtMs = shellTicksMs() + kOptionsRepeatMs;
    } else {
        // Any other fresh key press, or Left and Right on a row that does not repeat, ends a
        // running repeat.
        resetOptionsRepeat(app);
    }
    switch (key) {
    case SDLK_LEFT:
        stepRow(app, -1);
        break;
    case SDLK_RIGHT:
        stepRow(app, 1);
        break;
    case SDLK_UP:
    case SDLK_DOWN:
        refreshOptionsRows(app);
        app.menu.moveCursor(key == SDLK_UP ? -1 : 1);
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        activateOptionsRow(app, 1);
        break;
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
        leaveOptionsEdit(app);
        break;
    default:
        break;
    }
}

} // namespace

void resetOptionsRepeat(App& app) {
    app.optionsHeldDirections = 0;
    app.optionsRepeatAtMs = 0;
    // No row with a non-negative page and cursor has the key -1, so the next followRepeatRow
    // starts afresh.
    app.optionsRepeatRow = -1;
}

// Rows not named here step once per press, however long the key is held. On a volume page the row
// does not matter.
bool isRepeatingOptionsRow(int pageId, int row) {
    return (pageId == kOptionsVideo && row == 1) || (pageId == kOptionsSensitivity && row >= 0 && row <= 2) ||
           isVolumePage(pageId);
}

bool handleOptionsInput(App& app, SDL_Event& event) {
    bool release = false;
    // Releases are noted before any other test, even during an edit, so a direction let go there
    // does not stay marked as held.
    if (event.type == SDL_KEYUP && event.key.keysym.sym == SDLK_LEFT) {
        app.optionsHeldDirections &= ~kOptionsHeldLeftKey;
        release = true;
    } else if (event.type == SDL_KEYUP && event.key.keysym.sym == SDLK_RIGHT) {
        app.optionsHeldDirections &= ~kOptionsHeldRightKey;
        release = true;
    } else if (event.type == SDL_CONTROLLERBUTTONUP && fromOpenController(app, event)) {
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT) {
            app.optionsHeldDirections &= ~kOptionsHeldLeftPad;
            release = true;
        } else if (event.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
            app.optionsHeldDirections &= ~kOptionsHeldRightPad;
            release = true;
        }
    }
    if (event.type == SDL_QUIT || event.type == SDL_WINDOWEVENT || event.type == SDL_CONTROLLERDEVICEADDED ||
        event.type == SDL_CONTROLLERDEVICEREMOVED) {
        return false;
    }
    // A button used on this page may still be down when play resumes; the latch keeps it from
    // firing until it is released.
    app.fireLatched = true;
    if (release) {
        return true;
    }
    if (app.optionsEditMode != kOptionsEditNone) {
        handleEditMode(app, event);
    } else {
        navigate(app, event);
    }
    return true;
}

// Does one thing per call: during an edit it only ends the edit and stays on the page, and the
// next call goes one page up.
void leaveOptionsEdit(App& app) {
    resetOptionsRepeat(app);
    if (app.optionsEditMode != kOptionsEditNone) {
        app.optionsEditMode = kOptionsEditNone;
        SDL_StopTextInput();
        app.menu.status.clear();
        app.optionsRowsStale = true;
        return;
    }
    const int page = std::clamp(app.optionsPageId, 0, kOptionsPageCount - 1);
    const PageUp up = kPageUp[static_cast<size_t>(page)];
    app.fireLatched = true;
    if (up.page < 0) {
        // The menu page that opened the options takes the cursor back; the option rows stay as they are.
        app.menu.back(app.paused);
        return;
    }
    showOptionsPage(app, up.page, up.cursor);
}

std::string percentText(float value) {
    const float scaled = value * 100.0f;
    // Infinite and NaN values would have no defined rounding, so they read as "0". The clamp below
    // keeps lround within a 32-bit long: 25000.0 gives "1000000".
    if (!std::isfinite(scaled)) {
        return "0";
    }
    return std::to_string(std::lround(std::clamp(scaled, -1.0e6f, 1.0e6f)));
}

void repeatHeldOptionsRow(App& app) {
    const int page = app.optionsPageId;
    const int cursor = app.menu.cursor;
    // The hold is forgotten, not suspended, when focus, page, mode or row no longer fit; a new
    // press is needed to repeat again.
    if (!app.windowFocused || app.menu.page != static_cast<int>(MenuPage::Options) ||
        app.optionsEditMode != kOptionsEditNone || !isRepeatingOptionsRow(page, cursor)) {
        resetOptionsRepeat(app);
        return;
    }
    followRepeatRow(app, page, cursor);
    const uint64_t now = shellTicksMs();
    if (app.optionsHeldDirections == 0 || now < app.optionsRepeatAtMs) {
        return;
    }
    // Counted from now rather than from the old deadline, so a late tick gives one step and no
    // burst: due at 1000 but run at 1010, the next step is due at 1160.
    app.optionsRepeatAtMs = now + kOptionsRepeatMs;
    // Left wins when both directions are held.
    stepRow(app, (app.optionsHeldDirections & (kOptionsHeldLeftKey | kOptionsHeldLeftPad)) != 0 ? -1 : 1);
}

} // namespace kavel
