// The pad in the per-tick input step, in a real window on the test's display: SDL virtual pads
// whose buttons and axes reach the step through SDL's own events and state.

#include "app/input/controller_tick.h"
#include "app/input/tick_input.h"

#include "app/app_window.h"
#include "world/records/world_input.h"

#include <vector>

namespace kavel {
namespace {

// Attaches virtual game controllers to SDL and checks how their buttons and axes reach the menu,
// the world input and a waiting screen. A Pad writes raw values into its virtual device, a tick
// makes SDL take them in and runs the input step, and the tests read the outcome from the shared
// app. Two tests go around the full step and call applyMenuStick or buildLiveWorldInput directly.
// A newly opened pad is held back through controllerHeld until it is released, so most tests start
// with openFirstPad, which leaves the in-game menu open.
struct Pad {
    int index = -1;
    SDL_Joystick* joystick = nullptr;
    // SDL's instance id stays with the device while it is attached, whereas a device index can
    // shift when another one goes. Controller events carry this id in their which field.
    SDL_JoystickID id = -1;

    void attach() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        id = SDL_JoystickInstanceID(joystick);
        // Released triggers rest at the bottom of the joystick range.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    }
    void button(int which, bool down) const {
        SDL_JoystickSetVirtualButton(joystick, which, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void axis(int which, Sint16 value) const { SDL_JoystickSetVirtualAxis(joystick, which, value); }
};

// Owns up to two virtual pads on top of the app window. A test attaches the pads it needs, and
// TearDown copes with those left unattached.
struct ControllerTick : test::AppWindow {
    void SetUp() override {
        // Without this hint SDL drops button presses and axis moves while no window of the program
        // has keyboard focus, which a test window may lack.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        openApp(800, 600);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // Events queued while the window and the controller subsystem started would otherwise be
        // taken in by the first tick.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        app->fireLatched = false;
        app->mouseAimActive = false;
        app->windowFocused = true;
    }
    void TearDown() override {
        // The app lets go of its controller first, then the test's own joystick handles are
        // closed, and only then are the devices detached. The base TearDown comes last because the
        // app is still used here.
        app->controller.close();
        for (Pad* pad : {&first, &second}) {
            if (pad->joystick != nullptr) {
                SDL_JoystickClose(pad->joystick);
            }
        }
        while (SDL_NumJoysticks() > 0) {
            // Device indices close up after a removal, so index 0 is the next device on each pass.
            SDL_JoystickDetachVirtual(0);
        }
        test::AppWindow::TearDown();
    }

    // One step after the pads' state was taken in, as the frame before it would have.
    void tick() {
        // Setting a virtual button or axis only stores the value. This update copies it into SDL's
        // joystick state and queues the matching events, so it has to run before the step.
        SDL_GameControllerUpdate();
        processTick(*app);
    }

    // The first pad opened in play: the game menu comes up, and the pad acts again once released.
    void openFirstPad() {
        first.attach();
        tick();
        ASSERT_TRUE(app->controller.isActiveInstance(first.id));
        tick();
        ASSERT_FALSE(app->controllerHeld);
    }

    Pad first;
    Pad second;
};

// The pad is attached by hand instead of through openFirstPad, because B must already be down in
// the tick that opens it.
TEST_F(ControllerTick, PadAddedInPlayOpensTheGameMenuAndIsIgnoredUntilReleased) {
    ASSERT_EQ(app->menu.page, 0);
    first.attach();
    first.button(SDL_CONTROLLER_BUTTON_B, true); // held across the change: would close the menu
    tick();
    ASSERT_TRUE(app->controller.isActiveInstance(first.id));
    EXPECT_EQ(app->menu.page, static_cast<int>(MenuPage::InGame));
    EXPECT_TRUE(app->paused);
    EXPECT_TRUE(app->controllerHeld);
    EXPECT_TRUE(app->fireLatched);

    // A fresh press of the held pad changes nothing either.
    first.button(SDL_CONTROLLER_BUTTON_A, true);
    tick();
    first.button(SDL_CONTROLLER_BUTTON_A, false);
    tick();
    EXPECT_EQ(app->menu.page, static_cast<int>(MenuPage::InGame));
    EXPECT_EQ(app->pendingMenuCommand, 0);
    EXPECT_TRUE(app->controllerHeld);

    // A is already up, so letting go of B leaves the pad at rest and ends the hold. The next press
    // of B is then a new one and counts.
    first.button(SDL_CONTROLLER_BUTTON_B, false);
    tick();
    EXPECT_FALSE(app->controllerHeld);
    first.button(SDL_CONTROLLER_BUTTON_B, true);
    tick();
    EXPECT_EQ(app->menu.page, 0); // B cancels the game menu: back to the game
    EXPECT_FALSE(app->paused);
}

TEST_F(ControllerTick, SecondPadIsIgnored) {
    openFirstPad();
    ASSERT_EQ(app->menu.page, static_cast<int>(MenuPage::InGame));
    const int cursor = app->menu.cursor;
    second.attach();
    tick();
    EXPECT_TRUE(app->controller.isActiveInstance(first.id));
    EXPECT_FALSE(app->controllerHeld); // no change of pad
    second.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    second.axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
    second.button(SDL_CONTROLLER_BUTTON_A, true);
    tick();
    EXPECT_EQ(app->menu.cursor, cursor);
    EXPECT_EQ(app->menuStickY, 0);
    EXPECT_EQ(app->pendingMenuCommand, 0);

    // The same press from the first pad does move the cursor, which shows that the second pad's
    // was ignored because of its source and not because the menu was deaf.
    first.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    tick();
    EXPECT_EQ(app->menu.cursor, cursor + 1);
}

TEST_F(ControllerTick, LeftStickStepsTheMenuOncePerPush) {
    openFirstPad();
    ASSERT_EQ(app->menu.page, static_cast<int>(MenuPage::InGame));
    const int cursor = app->menu.cursor;
    struct Step {
        Sint16 value;
        int direction;
        int cursor; // relative to the start
    };
    // The stick engages at a higher value than the one it lets go at. 20000 steps down, and 15000
    // and 19000 keep that push without another step. 9000 releases it, 12000 is too weak to engage
    // again, and 18500 steps to 2. Past -9999, which counts as released, -20000 steps back up to
    // 1.
    const Step steps[] = {
        {20000, 1, 1}, {15000, 1, 1}, {19000, 1, 1},   {9000, 0, 1}, {12000, 0, 1},
        {18500, 1, 2}, {-9999, 0, 2}, {-20000, -1, 1}, {0, 0, 1},
    };
    for (const Step& s : steps) {
        first.axis(SDL_CONTROLLER_AXIS_LEFTY, s.value);
        tick();
        EXPECT_EQ(app->menuStickY, s.direction) << s.value;
        EXPECT_EQ(app->menu.cursor, cursor + s.cursor) << s.value;
    }
}

TEST_F(ControllerTick, StickEventsBecomeDpadPressesAndReleases) {
    openFirstPad();
    struct Step {
        int axis;
        Sint16 value;
        uint32_t type; // 0: the event stays an axis event
        int button;
    };
    // The rows run in order and build on the remembered stick direction: 15000 yields nothing only
    // because 20000 came before. Going from -18001 straight to 18001 gives a single event, the
    // press of down, with no release of up between.
    const Step steps[] = {
        {SDL_CONTROLLER_AXIS_LEFTY, 20000, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {SDL_CONTROLLER_AXIS_LEFTY, 15000, 0, 0},
        {SDL_CONTROLLER_AXIS_LEFTY, 9000, SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {SDL_CONTROLLER_AXIS_LEFTY, -18001, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {SDL_CONTROLLER_AXIS_LEFTY, 18001, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {SDL_CONTROLLER_AXIS_LEFTX, -30000, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {SDL_CONTROLLER_AXIS_LEFTX, 0, SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {SDL_CONTROLLER_AXIS_RIGHTX, 30000, 0, 0},
    };
    // Two directions start out held, 4 for left and 1 for another one. The release of left in the
    // LEFTX 0 row must take away 4 alone, so 5 ends as 1.
    app->optionsHeldDirections = 4 | 1;
    for (const Step& s : steps) {
        // applyMenuStick rewrites the event in place, and caxis and cbutton share the storage of
        // the SDL_Event union, so each row needs a fresh one.
        SDL_Event event{};
        event.type = SDL_CONTROLLERAXISMOTION;
        event.caxis.which = first.id;
        event.caxis.axis = static_cast<uint8_t>(s.axis);
        event.caxis.value = s.value;
        applyMenuStick(*app, event, true);
        if (s.type == 0) {
            EXPECT_EQ(event.type, static_cast<uint32_t>(SDL_CONTROLLERAXISMOTION)) << s.value;
            continue;
        }
        EXPECT_EQ(event.type, s.type) << s.value;
        EXPECT_EQ(event.cbutton.which, first.id);
        EXPECT_EQ(event.cbutton.button, s.button) << s.value;
    }
    // Releasing the stick's left clears its own held bit, not the arrow key's.
    EXPECT_EQ(app->optionsHeldDirections, 1);

    // Not while the pad is held, nor for another pad, nor with no menu owning input.
    SDL_Event event{};
    // One event serves all three calls, since an ignored call must leave it as it was. Had any
    // call converted it, the type check at the end would fail.
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = first.id;
    event.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    event.caxis.value = -30000;
    applyMenuStick(*app, event, false);
    event.caxis.which = first.id + 100;
    applyMenuStick(*app, event, true);
    event.caxis.which = first.id;
    app->controllerHeld = true;
    applyMenuStick(*app, event, true);
    EXPECT_EQ(event.type, static_cast<uint32_t>(SDL_CONTROLLERAXISMOTION));
    // The 18001 row left the direction at 1. Had a call taken in -30000, it would now be -1.
    EXPECT_EQ(app->menuStickY, 1);
}

TEST_F(ControllerTick, PadDrivesTheLiveWorldInput) {
    openFirstPad();
    app->menu.close(app->paused);
    ASSERT_EQ(app->menu.page, 0);
    // thrust, turn and fire are the values expected while the pad is not held. With controllerHeld
    // set, the same input must give zero and no fire.
    struct Case {
        const char* name;
        int button; // -1 none
        int axis;   // -1 none
        Sint16 value;
        float thrust, turn;
        bool fire;
    };
    // SDL's vertical axis grows downwards, so a stick pushed up reads as the minimum and gives a
    // thrust of 1. A raw trigger value of -15000 lies about 27 percent of the way up from the
    // minimum, so a partial pull is enough to fire.
    const Case cases[] = {
        {"left stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN, 1.0f, 0.0f, false},
        {"left stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX, 0.0f, 1.0f, false},
        {"d-pad up, bound to forward", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, 1.0f, 0.0f, false},
        {"d-pad left, bound to left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, 0.0f, -1.0f, false},
        {"A, bound to fire", SDL_CONTROLLER_BUTTON_A, -1, 0, 0.0f, 0.0f, true},
        {"right trigger", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -15000, 0.0f, 0.0f, true},
        {"left trigger", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MAX, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool held : {false, true}) {
            if (c.button >= 0) {
                first.button(c.button, true);
            }
            if (c.axis >= 0) {
                first.axis(c.axis, c.value);
            }
            SDL_GameControllerUpdate();
            // The latch is cleared before each build so that fire reflects this case alone;
            // opening a pad sets it.
            app->fireLatched = false;
            app->controllerHeld = held;
            const WorldInput input = buildLiveWorldInput(*app, 0, 640.0f, 480.0f);
            EXPECT_NEAR(input.thrust, held ? 0.0f : c.thrust, 1e-4f) << held;
            EXPECT_NEAR(input.turn, held ? 0.0f : c.turn, 1e-4f) << held;
            EXPECT_EQ(input.fire, held ? false : c.fire) << held;
            if (c.button >= 0) {
                first.button(c.button, false);
            }
            if (c.axis >= 0) {
                // A trigger rests at the minimum and a stick at 0. Putting a trigger back to 0
                // would leave it half pulled for the following cases.
                const bool trigger =
                    c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
                first.axis(c.axis, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
            }
            // The release is taken in here, so the next pass starts from a pad at rest.
            SDL_GameControllerUpdate();
        }
    }
    app->controllerHeld = false;

    // The right stick takes the aim from the mouse and keeps its last direction once released.
    app->mouseAimActive = true;
    first.axis(SDL_CONTROLLER_AXIS_RIGHTY, SDL_JOYSTICK_AXIS_MAX);
    SDL_GameControllerUpdate();
    WorldInput input = buildLiveWorldInput(*app, 0, 640.0f, 480.0f);
    EXPECT_FALSE(app->mouseAimActive);
    EXPECT_TRUE(input.aimPresent);
    EXPECT_NEAR(input.aimX, 0.0f, 1e-4f);
    EXPECT_NEAR(input.aimY, 1.0f, 1e-4f);
    // With the stick centred, the aim can only come from the remembered direction, so aimY stays
    // at 1.
    first.axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    SDL_GameControllerUpdate();
    input = buildLiveWorldInput(*app, 0, 640.0f, 480.0f);
    EXPECT_TRUE(input.aimPresent);
    EXPECT_NEAR(input.aimY, 1.0f, 1e-4f);
    EXPECT_NEAR(app->lastStickAim.y, 1.0f, 1e-4f);
}

// A screen that is not yet armed stays so while a button or a trigger is down, and arms on the
// tick that finds the pad at rest.
TEST_F(ControllerTick, HeldPadButtonKeepsAScreenDisarmed) {
    openFirstPad();
    app->menu.close(app->paused);
    app->screen.kind = kScreenBriefing;
    app->screen.inputArmed = false;
    first.button(SDL_CONTROLLER_BUTTON_X, true);
    tick();
    EXPECT_FALSE(app->screen.inputArmed);
    first.button(SDL_CONTROLLER_BUTTON_X, false);
    // X goes up and the trigger goes down before the same tick, so no step sees the pad at rest in
    // between.
    first.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
    tick();
    EXPECT_FALSE(app->screen.inputArmed);
    first.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    tick();
    EXPECT_TRUE(app->screen.inputArmed);
}

} // namespace
} // namespace kavel
