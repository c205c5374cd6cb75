// The per-tick input step in a real window on the test's display. Events the step reads from its
// queue are pushed; keys and buttons it reads as held states are pressed through the X server's
// test extension (xdotool), since only real input reaches SDL's keyboard and mouse state.

#include "app/input/tick_input.h"

#include "app/app_window.h"
#include "app/model/demo_record.h"
#include "world/records/world_input.h"
#include "writers/demo_writer.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kavel {
namespace {

// Presses or releases through the X server, then lets SDL see it and drops the events it queued.
// xdotool returns once the server has acted on it; a round trip on the window's own connection then
// brings every event that caused.
void xdotool(const std::string& command) {
    // A fatal assertion leaves this helper alone, not the test that called it. The non-zero exit
    // status of a failed xdotool command is reported here together with the command.
    ASSERT_EQ(std::system(("xdotool " + command).c_str()), 0) << command;
    SDL_SysWMinfo info;
    // SDL checks the version stored in the struct before filling it in, so it has to be set ahead
    // of the query.
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info), SDL_TRUE) << SDL_GetError();
    // The x11 member of the union holds a valid display only under this subsystem, so the check
    // comes before XSync.
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // False keeps the events that arrive in Xlib's queue. True would discard them, and SDL would
    // not learn of the press.
    XSync(info.info.x11.display, False);
    // Pumping updates SDL's held-key and button state; flushing then removes the queued events but
    // leaves that state as it is. Without the flush a key held for one case would also arrive as a
    // key press in a later tick.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Pushing such an event does not change what SDL_GetKeyboardState reports, so it suits commands
// read from the queue but not held controls. Key code and scan code are both filled in because
// bindings are stored as scan codes while the default commands are named by key codes.
SDL_Event keyEvent(SDL_Keycode key, SDL_Scancode scan, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scan;
    return event;
}

SDL_Event windowEvent(SDL_WindowEventID id) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = static_cast<uint8_t>(id);
    return event;
}

// A positive y is a turn away from the user; the weapon test expects 1 to step to the next weapon
// and -1 to step back.
SDL_Event wheelEvent(int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return event;
}

// Compares the end of the path, so the folder the sounds were loaded from does not matter. The
// queue is emptied by resetState, so a match comes from the case being run.
bool voiceQueued(const App& app, const std::string& file) {
    for (const VoiceCue& cue : app.audio.voices.cues) {
        if (cue.path.ends_with(file)) {
            return true;
        }
    }
    return false;
}

// One window serves a whole test, and the table tests run many cases in it. A case therefore goes
// through resetState, its own setup, then tick or a direct call, and its checks read the app
// afterwards.
struct TickInput : test::AppWindow {
    void SetUp() override {
        openApp(800, 600);
        // The X server sends key presses to the focused window, so the window must be in front and
        // hold the focus before a key is pressed through xdotool.
        SDL_RaiseWindow(app->window);
        SDL_SetWindowInputFocus(app->window);
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(app->window, &x, &y);
        // xdotool takes screen coordinates, so the window's position is added to 400, 300, the
        // middle of the 800x600 window. Mouse buttons pressed later then land inside it.
        xdotool("mousemove " + std::to_string(x + 400) + " " + std::to_string(y + 300));
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        app->fireLatched = false;
        app->mouseAimActive = false;
    }

    // The state a case starts from: playing, nothing open, no voice queued.
    void resetState() {
        app->paused = false;
        app->menu = GameMenu{};
        app->inventory = InventoryScroll{};
        // The map can be toggled but not set, so an unconditional call would open it whenever the
        // last case had left it closed.
        if (app->world.automapOpen) {
            app->world.toggleAutomap();
        }
        // A running countdown makes the tick ignore the command keys, so one left over would
        // silence the cases that follow.
        app->world.levelEndCountdownMs = 0.0;
        app->windowFocused = true;
        app->fireLatched = false;
        app->restartRequested = false;
        app->helpPanelVisible = false;
        app->quitRequested = 0;
        app->redrawFrames = 0;
        app->pendingPlayerDirection = -1;
        // Brings back the default key bindings, which several cases overwrite. The speed mode, the
        // current weapon and debugInfoPrint are not reset here; tests that depend on them set,
        // read or check them on their own.
        app->options = GameOptions{};
        app->audio.voices.clear();
        app->world.playerActor().alive = true;
        app->world.playerActor().money = 100000;
    }

    // Queues the events in order and runs one tick over them together, so a later event meets the
    // state an earlier one left. An empty list still runs a tick, which is how the world is made
    // to advance. The loop copies each event because SDL_PushEvent takes a non-const pointer.
    void tick(const std::vector<SDL_Event>& events) {
        for (SDL_Event event : events) {
            // SDL returns 1 when the event was queued, 0 when a filter dropped it and a negative
            // value on error, so a plain truth test would accept an error.
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
        processTick(*app);
    }
};

TEST_F(TickInput, HeldControlsBecomeTheWorldInput) {
    struct Case {
        const char* name;
        std::vector<const char*> held; // xdotool key names, or "mouse1"
        // A nullptr here becomes an empty std::function, which tests false in the loop and is
        // skipped.
        std::function<void(App&)> setup;
        float thrust;
        float turn;
        bool fire;
    };
    // Opposite keys cancel out: A gives -1 and D gives 1, so the turn is 0. In the last row Up is
    // the pause key, and a key bound to a command stops working as a built-in movement key, so
    // thrust stays 0.
    const std::vector<Case> cases = {
        {"W", {"w"}, nullptr, 1.0f, 0.0f, false},
        {"S", {"s"}, nullptr, -1.0f, 0.0f, false},
        {"A and D", {"a", "d"}, nullptr, 0.0f, 0.0f, false},
        {"D", {"d"}, nullptr, 0.0f, 1.0f, false},
        {"Up and Left", {"Up", "Left"}, nullptr, 1.0f, -1.0f, false},
        {"Down and Right", {"Down", "Right"}, nullptr, -1.0f, 1.0f, false},
        {"Space", {"space"}, nullptr, 0.0f, 0.0f, true},
        {"mouse fire button", {"mouse1"}, nullptr, 0.0f, 0.0f, true},
        {"mouse thrust button", {"mouse3"}, nullptr, 1.0f, 0.0f, false},
        {"latched fire", {"space"}, [](App& a) { a.fireLatched = true; }, 0.0f, 0.0f, false},
        {"Up bound to pause", {"Up"}, [](App& a) { a.options.keys[9] = SDL_SCANCODE_UP; }, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        if (c.setup) {
            c.setup(*app);
        }
        for (const char* key : c.held) {
            const std::string name = key;
            // "mouse3" becomes "mousedown 3", which is the right button in X numbering, and
            // "space" becomes "keydown space".
            xdotool(name.starts_with("mouse") ? "mousedown " + name.substr(5) : "keydown " + name);
        }
        // Called directly rather than through a tick, so the result shows the held state alone.
        // The keys must still be down at this point; they are released right after, before the
        // checks, so that none is held into the next case.
        const WorldInput input = buildLiveWorldInput(*app, 0, 640.0f, 480.0f);
        for (const char* key : c.held) {
            const std::string name = key;
            xdotool(name.starts_with("mouse") ? "mouseup " + name.substr(5) : "keyup " + name);
        }
        EXPECT_EQ(input.thrust, c.thrust);
        EXPECT_EQ(input.turn, c.turn);
        EXPECT_EQ(input.fire, c.fire);
        EXPECT_FALSE(input.placeDirect);
    }

    // The latch lets go only once fire was released.
    resetState();
    app->fireLatched = true;
    // The call also changes the app: finding no fire control held, it clears the latch. In the
    // "latched fire" case above space was still down, so the latch stayed and blocked the shot.
    EXPECT_FALSE(buildLiveWorldInput(*app, 0, 640.0f, 480.0f).fire);
    EXPECT_FALSE(app->fireLatched);
    xdotool("keydown space");
    EXPECT_TRUE(buildLiveWorldInput(*app, 0, 640.0f, 480.0f).fire);
    xdotool("keyup space");
}

TEST_F(TickInput, KeysMenusAndCues) {
    const SDL_Event e = keyEvent(SDLK_e, SDL_SCANCODE_E);
    const SDL_Event q = keyEvent(SDLK_q, SDL_SCANCODE_Q);
    const SDL_Event m = keyEvent(SDLK_m, SDL_SCANCODE_M);
    const SDL_Event p = keyEvent(SDLK_p, SDL_SCANCODE_P);
    const SDL_Event i = keyEvent(SDLK_i, SDL_SCANCODE_I);
    const SDL_Event escape = keyEvent(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;

    struct Case {
        const char* name;
        std::function<void(App&)> setup;
        std::vector<SDL_Event> events;
        std::function<void(const App&)> check;
    };
    // Events of a row share one tick and the check runs after it. The checks also cover what must
    // not happen, such as a key that closes one thing and then acts a second time.
    const std::vector<Case> cases = {
        {"m opens the map with its cue", nullptr, {m},
         [](const App& a) {
             EXPECT_TRUE(a.world.automapOpen);
             EXPECT_TRUE(voiceQueued(a, "v-map.wav"));
         }},
        {"m while paused", [](App& a) { a.paused = true; }, {m},
         [](const App& a) { EXPECT_FALSE(a.world.automapOpen); }},
        {"Escape closes the map", [](App& a) { a.world.toggleAutomap(); }, {escape},
         [](const App& a) {
             EXPECT_FALSE(a.world.automapOpen);
             // Page 0 shows that the map used up the Escape; otherwise the same press would have
             // opened the game menu as well.
             EXPECT_EQ(a.menu.page, 0);
         }},
        {"p with the map closes it", [](App& a) { a.world.toggleAutomap(); }, {p},
         [](const App& a) {
             EXPECT_FALSE(a.world.automapOpen);
             EXPECT_FALSE(a.paused);
         }},
        {"p pauses with its cue", nullptr, {p},
         [](const App& a) {
             EXPECT_TRUE(a.paused);
             EXPECT_TRUE(voiceQueued(a, "v-pause.wav"));
         }},
        {"i over the pause", [](App& a) { a.paused = true; }, {i},
         [](const App& a) {
             EXPECT_TRUE(a.inventory.open);
             // The inventory remembers whether play was already paused when it opened, so that
             // closing it gives back that state instead of resuming play. The next case closes it
             // again to check this.
             EXPECT_TRUE(a.inventory.pausedBefore);
             EXPECT_TRUE(a.paused);
             EXPECT_TRUE(voiceQueued(a, "v-inventory.wav"));
         }},
        {"i twice restores the pause", [](App& a) { a.paused = true; }, {i, i},
         [](const App& a) {
             EXPECT_FALSE(a.inventory.open);
             EXPECT_TRUE(a.paused);
         }},
        {"inventory open: other keys do nothing", [](App& a) { a.inventory.toggle(a.paused); }, {m, p},
         [](const App& a) {
             // The pause flag is not checked here because opening the inventory has already set
             // it, so it could not tell whether p was ignored.
             EXPECT_FALSE(a.world.automapOpen);
             EXPECT_TRUE(a.inventory.open);
         }},
        {"r when dead", [](App& a) { a.world.playerActor().alive = false; }, {keyEvent(SDLK_r, SDL_SCANCODE_R)},
         [](const App& a) { EXPECT_TRUE(a.restartRequested); }},
        {"r when alive", nullptr, {keyEvent(SDLK_r, SDL_SCANCODE_R)},
         [](const App& a) { EXPECT_FALSE(a.restartRequested); }},
        {"F1 toggles once, redraws always", nullptr,
         {keyEvent(SDLK_F1, SDL_SCANCODE_F1), keyEvent(SDLK_F1, SDL_SCANCODE_F1, true)},
         [](const App& a) {
             // The loop sets the flag to true beforehand. The first press turns it to false; had
             // the repeat toggled it too, it would be true again.
             EXPECT_FALSE(a.debugInfoPrint);
             // Two key events in one tick still leave a count of 1, so the requests are not added
             // up.
             EXPECT_EQ(a.redrawFrames, 1);
         }},
        {"F3 shows the help with its voice", nullptr, {keyEvent(SDLK_F3, SDL_SCANCODE_F3)},
         [](const App& a) {
             EXPECT_TRUE(a.helpPanelVisible);
             EXPECT_TRUE(voiceQueued(a, "v-help.wav"));
         }},
        {"a resize redraws two frames", nullptr, {windowEvent(SDL_WINDOWEVENT_RESIZED)},
         [](const App& a) { EXPECT_EQ(a.redrawFrames, 2); }},
        {"another window event one", nullptr, {windowEvent(SDL_WINDOWEVENT_MOVED)},
         [](const App& a) { EXPECT_EQ(a.redrawFrames, 1); }},
        {"focus loss", nullptr, {windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), p},
         [](const App& a) {
             EXPECT_FALSE(a.windowFocused);
             // Latching on focus loss keeps a fire control that was held at that moment from
             // firing until it has been released.
             EXPECT_TRUE(a.fireLatched);
             // Play stops behind the game menu.
             EXPECT_EQ(a.menu.page, static_cast<int>(MenuPage::InGame));
             // The p follows the focus loss in the same tick. Had it reached the pause command, it
             // would have switched this pause off again.
             EXPECT_TRUE(a.paused);
         }},
        {"the level end only quits", [](App& a) { a.world.levelEndCountdownMs = 1000.0; }, {p, m, quit},
         [](const App& a) {
             EXPECT_FALSE(a.paused);
             EXPECT_FALSE(a.world.automapOpen);
             EXPECT_EQ(a.quitRequested, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        app->debugInfoPrint = true;
        if (c.setup) {
            c.setup(*app);
        }
        tick(c.events);
        c.check(*app);
    }

    // Page Down switches the speed mode.
    resetState();
    // The mode is compared with its value just before the key, since resetState does not set it.
    const bool low = app->world.isLowSpeedMode();
    tick({keyEvent(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)});
    EXPECT_NE(app->world.isLowSpeedMode(), low);

    // 'e', 'q' and the wheel cycle the weapons; a rebound next_weapon takes 'e' over.
    resetState();
    ActorState& player = app->world.playerActor();
    // With a single weapon the next one would be the same one, and the cycling could not be seen.
    ASSERT_GE(player.weapons.size(), 2u);
    const uint64_t first = player.currentWeapon;
    tick({e});
    const uint64_t next = app->world.playerActor().currentWeapon;
    EXPECT_NE(next, first);
    tick({q});
    EXPECT_EQ(app->world.playerActor().currentWeapon, first);
    tick({wheelEvent(1)});
    EXPECT_EQ(app->world.playerActor().currentWeapon, next);
    tick({wheelEvent(-1)});
    EXPECT_EQ(app->world.playerActor().currentWeapon, first);
    // Entry 5 is the next-weapon binding. With X stored there, e no longer moves the selection and
    // x does. The steps from here back to the first e build on each other, so no reset may come
    // between them.
    app->options.keys[5] = SDL_SCANCODE_X;
    tick({e});
    EXPECT_EQ(app->world.playerActor().currentWeapon, first);
    tick({keyEvent(SDLK_x, SDL_SCANCODE_X)});
    EXPECT_EQ(app->world.playerActor().currentWeapon, next);
}

// The number row selects weapon slots while the game owns the keys: a real press of 2 takes the
// player's second weapon, the slot a recorded demo's weapon bit 17 selects.
TEST_F(TickInput, NumberKeysSelectWeaponSlots) {
    resetState();
    ASSERT_GE(app->world.playerActor().weapons.size(), 2u);
    // Fewer than nine weapons are required so that key 9 stands for a slot the player lacks in the
    // table below.
    ASSERT_LT(app->world.playerActor().weapons.size(), 9u);
    ASSERT_EQ(app->world.playerActor().currentWeapon, 0u);
    // The xdotool helper would flush the press it caused, and here the tick has to find that press
    // in the queue. So the command is run directly and followed by the sync alone.
    ASSERT_EQ(std::system("xdotool key 2"), 0);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(app->window, &info), SDL_TRUE) << SDL_GetError();
    XSync(info.info.x11.display, False);
    processTick(*app);
    // Slots count from 0, so key 2 is slot 1. The expected value goes through the demo flag and
    // back, which ties the key to the numbering used in recorded demos.
    EXPECT_EQ(app->world.playerActor().currentWeapon, static_cast<uint64_t>(demoWeaponSlot(demoWeaponFlag(1))));
    tick({keyEvent(SDLK_1, SDL_SCANCODE_1)});
    EXPECT_EQ(app->world.playerActor().currentWeapon, 0u);

    // Where the game does not own the keys, or the press is not one, the slot stays.
    const SDL_Event two = keyEvent(SDLK_2, SDL_SCANCODE_2);
    struct Case {
        const char* name;
        std::function<void(App&)> setup;
        std::vector<SDL_Event> events;
    };
    // Slot 0 is current before each row, so a 2 that got through would show as slot 1.
    const std::vector<Case> cases = {
        {"a held key's repeat", nullptr, {keyEvent(SDLK_2, SDL_SCANCODE_2, true)}},
        {"a slot the player lacks", nullptr, {keyEvent(SDLK_9, SDL_SCANCODE_9)}},
        {"paused", [](App& a) { a.paused = true; }, {two}},
        // Both pause the game; unpaused here, so that only the routing of the key keeps the slot.
        {"the inventory open", [](App& a) { a.inventory.toggle(a.paused); a.paused = false; }, {two}},
        {"the game menu open", [](App& a) { a.menu.open(a.paused, false); a.paused = false; }, {two}},
        {"2 bound to fire", [](App& a) { a.options.keys[4] = SDL_SCANCODE_2; }, {two}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetState();
        if (c.setup) {
            c.setup(*app);
        }
        tick(c.events);
        EXPECT_EQ(app->world.playerActor().currentWeapon, 0u);
    }
    // A number key bound to a command does the command alone.
    resetState();
    app->options.keys[9] = SDL_SCANCODE_2;
    tick({two});
    EXPECT_TRUE(app->paused);
    EXPECT_EQ(app->world.playerActor().currentWeapon, 0u);
}

TEST_F(TickInput, DirectionHoldsForEveryLiveStep) {
    resetState();
    // 29 comes out as direction 5, 24 less, so the pending value is folded into range rather than
    // taken as it stands. It also survives the tick: the three rounds below set it once and expect
    // the same heading.
    app->pendingPlayerDirection = 29;
    for (int i = 0; i < 3; ++i) {
        tick({});
        EXPECT_EQ(app->world.playerActor().direction, 5);
        EXPECT_EQ(app->playerHeading, 5);
    }
    // No live step while paused, or without focus.
    const double clock = app->world.clockMs;
    app->paused = true;
    tick({});
    // Exact comparison is right here, because a skipped step adds nothing to the clock.
    EXPECT_EQ(app->world.clockMs, clock);
    app->paused = false;
    tick({windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_EQ(app->world.clockMs, clock);
    // The focus loss stopped play behind the game menu; the player resumes.
    app->menu.close(app->paused);
    tick({windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
    EXPECT_GT(app->world.clockMs, clock);
    EXPECT_EQ(app->gfx.windowWidth, 800);
}

TEST_F(TickInput, PausedFrameReuseAndTheInformationScreen) {
    resetState();
    EXPECT_FALSE(canReusePausedFrame(*app));
    app->paused = true;
    EXPECT_TRUE(canReusePausedFrame(*app));
    // The flag is set directly because toggling would change the pause as well. Each condition is
    // undone before the next is tried, so a refusal can be traced to one cause.
    app->inventory.open = true;
    EXPECT_FALSE(canReusePausedFrame(*app));
    app->inventory.open = false;
    app->world.levelEndCountdownMs = 10.0;
    EXPECT_FALSE(canReusePausedFrame(*app));

    app->scrollLines.resize(12);
    app->scrollOffset = 0;
    app->scrollNextMs = 0;
    // Nine lines fit on the screen, so 12 lines leave 12 - 9 = 3 as the largest offset, and a step
    // of 5 from 0 stops at 3. The next scroll is then due 100 ms later, at 1100.
    scrollInformationScreen(*app, 5, 1000, false);
    EXPECT_EQ(app->scrollOffset, 3);
    EXPECT_EQ(app->scrollNextMs, 1100u);
    // 1050 is before 1100, so the step is refused; the same call with true as its last argument
    // skips the wait and moves from 3 to 2.
    scrollInformationScreen(*app, -1, 1050, false);
    EXPECT_EQ(app->scrollOffset, 3);
    scrollInformationScreen(*app, -1, 1050, true);
    EXPECT_EQ(app->scrollOffset, 2);
    app->scrollLines.resize(9);
    // With 9 lines nothing is left to scroll, so the old offset of 2 is pulled back to 0 although
    // the step was downwards.
    scrollInformationScreen(*app, 1, 5000, true);
    EXPECT_EQ(app->scrollOffset, 0);
}

TEST(KeyRemapping, BindingsTable) {
    GameOptions options;
    struct Case {
        const char* name;
        int action;    // rebinding of this action, -1 none
        int scanCode;  // to this scan code
        SDL_Keycode key;
        SDL_Scancode pressed;
        int32_t expected;
    };
    // The result is the default key code of the command, whichever key triggered it: with entry 5
    // set to X, pressing x yields SDLK_e and pressing e yields 0, meaning no command. Movement
    // keys such as w also give 0 because they are read as held state. A press without a scan code
    // keeps its key code.
    const Case cases[] = {
        {"default e", -1, 0, SDLK_e, SDL_SCANCODE_E, SDLK_e},
        {"w is held, not a key", -1, 0, SDLK_w, SDL_SCANCODE_W, 0},
        {"plain key", -1, 0, SDLK_z, SDL_SCANCODE_Z, SDLK_z},
        {"rebound next weapon drops e", 5, SDL_SCANCODE_X, SDLK_e, SDL_SCANCODE_E, 0},
        {"rebound next weapon's key", 5, SDL_SCANCODE_X, SDLK_x, SDL_SCANCODE_X, SDLK_e},
        {"Up bound to pause", 9, SDL_SCANCODE_UP, SDLK_UP, SDL_SCANCODE_UP, SDLK_p},
        {"map on z", 7, SDL_SCANCODE_Z, SDLK_z, SDL_SCANCODE_Z, SDLK_m},
        {"translated button", -1, 0, SDLK_ESCAPE, SDL_SCANCODE_UNKNOWN, SDLK_ESCAPE},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one row's rebinding out of the next.
        GameOptions bound = options;
        if (c.action >= 0) {
            bound.keys[static_cast<size_t>(c.action)] = c.scanCode;
        }
        EXPECT_EQ(remapKeyCode(bound, c.key, c.pressed), c.expected) << c.name;
    }
}

TEST(KeyRemapping, NumberRowWeaponSlots) {
    struct Case {
        const char* name;
        int action;       // rebinding of this action, -1 none
        int32_t bound;    // to this scan code
        int32_t pressed;
        int expected;
    };
    // Keys 1 to 9 give slots 0 to 8, and -1 means no slot. SDL numbers the scan code of 0 right
    // after that of 9, so a range one too long would turn it into slot 9. A number bound to any
    // action loses its slot, but binding 4 leaves 3 on slot 2.
    const Case cases[] = {
        {"1", -1, 0, SDL_SCANCODE_1, 0},
        {"9", -1, 0, SDL_SCANCODE_9, 8},
        {"0 selects nothing", -1, 0, SDL_SCANCODE_0, -1},
        {"keypad 1 is not the number row", -1, 0, SDL_SCANCODE_KP_1, -1},
        {"a letter", -1, 0, SDL_SCANCODE_E, -1},
        {"3 bound to forward", 0, SDL_SCANCODE_3, SDL_SCANCODE_3, -1},
        {"3 bound to the map", 7, SDL_SCANCODE_3, SDL_SCANCODE_3, -1},
        {"another number bound", 9, SDL_SCANCODE_4, SDL_SCANCODE_3, 2},
    };
    for (const Case& c : cases) {
        GameOptions options;
        if (c.action >= 0) {
            options.keys[static_cast<size_t>(c.action)] = c.bound;
        }
        EXPECT_EQ(weaponKeySlot(options, c.pressed), c.expected) << c.name;
    }
}

} // namespace
} // namespace kavel
