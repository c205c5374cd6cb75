// The controller input object over SDL's virtual game controllers: opening, hot-plugging, the
// button, trigger and release queries, and the sticks through the dead zone, the response curve
// and the aim's rotation limit.
#include "app/input/controller/controller_input.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kavel {
namespace {

// A stick vector is limited to length 1, and the part beyond the dead zone is stretched over what
// is left: (length - zone) / (1 - zone). The output so starts at 0 on the edge and still reaches 1
// at full deflection, with its direction kept.
TEST(ControllerInputTest, RadialDeadZone) {
    struct Case {
        int x, y;
        float deadZone;
        float ex, ey;
    };
    const float half = (1.0f - 0.22f) / (1.0f - 0.22f); // full deflection maps to 1
    // The diagonal pushes both axes to the limit, a length of 1.414, and comes out as 1 along 45
    // degrees. A dead zone of 2.0 would swallow the whole stick without the limit of 0.95.
    const Case cases[] = {
        {0, 0, 0.22f, 0, 0},
        {7000, 0, 0.22f, 0, 0},  // inside: 0.2136
        {0, -7208, 0.22f, 0, 0}, // on the edge counts as inside
        {32767, 0, 0.22f, half, 0},
        {-32768, 0, 0.22f, -1, 0}, // -32768 is limited to -1
        {0, 32767, 0.0f, 0, 1},
        {16384, 0, 0.0f, 16384.0f / 32767.0f, 0},
        {32767, 32767, 0.22f, 0.70710678f, 0.70710678f}, // beyond full deflection keeps its direction
        {32767, 0, 2.0f, 1, 0},                          // clamped to 0.95: full deflection is still outside
    };
    for (const Case& c : cases) {
        const StickAxes v = applyRadialDeadZone(c.x, c.y, c.deadZone);
        EXPECT_NEAR(v.x, c.ex, 1e-4f) << c.x << ", " << c.y;
        EXPECT_NEAR(v.y, c.ey, 1e-4f) << c.x << ", " << c.y;
    }
    // Halfway between the edge and full deflection maps to one half.
    const StickAxes mid = applyRadialDeadZone(static_cast<int>(std::lround(0.61 * 32767)), 0, 0.22f);
    EXPECT_NEAR(mid.x, 0.5f, 1e-3f);
}

constexpr float kPi = 3.14159265358979323846f;

float degrees(float radians) {
    return radians * 180.0f / kPi;
}

// A raw axis value at a fraction of full deflection.
int raw(double fraction) {
    return static_cast<int>(std::lround(fraction * 32767.0));
}

// The length left by the dead zone is raised to the power 100 / sensitivity: 100 leaves it linear,
// 50 squares it, so 0.5 becomes 0.25, and 10 gives the tenth power. Full deflection stays 1
// whatever the exponent.
TEST(ControllerInputTest, MoveStickThroughDeadZoneAndResponseCurve) {
    struct Case {
        const char* name;
        int sensitivity;
        int deadZone;
        double deflection; // of the left stick, pushed up
        float length;
    };
    const Case cases[] = {
        {"20 % inside the default dead zone", 100, 22, 0.20, 0.0f},
        {"half past the dead zone, linear", 100, 22, 0.61, 0.5f},
        {"half past the dead zone, sensitivity 50", 50, 22, 0.61, 0.25f},
        {"full deflection, sensitivity 50", 50, 22, 1.0, 1.0f},
        {"full deflection, sensitivity 10", 10, 22, 1.0, 1.0f},
        {"no dead zone, sensitivity 10", 10, 0, 0.5, std::pow(0.5f, 10.0f)},
    };
    for (const Case& c : cases) {
        ControllerInput input;
        input.moveSensitivity = c.sensitivity;
        input.deadZonePercent = c.deadZone;
        RawSticks sticks;
        // SDL's y axis grows downwards, so a push up is negative, while moveForward is positive
        // for up.
        sticks.leftY = -raw(c.deflection);
        const StickState state = input.filterSticks(sticks, 1.0f / 60.0f, 0, false);
        EXPECT_NEAR(state.moveForward, c.length, 1e-3f) << c.name;
        EXPECT_EQ(state.moveSide, 0.0f) << c.name;
        EXPECT_FALSE(state.aiming) << c.name;
    }
    // The curve keeps the direction: right and down give positive side and negative forward.
    ControllerInput input;
    input.moveSensitivity = 50;
    RawSticks sticks;
    // Each axis gets 0.61 x 0.7071, so the vector as a whole is 0.61 long. That becomes 0.5 and
    // then 0.25, which is split over the two axes again; a curve applied to each axis separately
    // would give other numbers.
    sticks.leftX = raw(0.61 * std::sqrt(0.5));
    sticks.leftY = raw(0.61 * std::sqrt(0.5));
    const StickState state = input.filterSticks(sticks, 1.0f / 60.0f, 0, false);
    EXPECT_NEAR(state.moveSide, 0.25f * std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(state.moveForward, -0.25f * std::sqrt(0.5f), 1e-3f);
}

// The cases show a turn speed of 9 degrees per second for each point of sensitivity, so 10 turns
// 90 degrees per second, or 1.5 per tick of 1/60 s. At 100 the aim is on the stick at once. A
// heading step is 15 degrees, so heading 6 lies at 135 - 90 = 45.
TEST(ControllerInputTest, AimRotationLimit) {
    // Heading 0 points at 135 degrees; the stick points along +x (0 degrees).
    struct Case {
        const char* name;
        int sensitivity;
        float step;
        int heading;
        float angle; // degrees after one tick
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The step is made usable before it scales the turn: a bad value gives no turn, and a long one
    // is cut to 0.1 s, which at sensitivity 10 is 9 degrees, from 135 to 126. Without the cut, a
    // single stalled frame would carry the aim all the way to the stick.
    const Case cases[] = {
        {"10 at 1/60 s turns 1.5 degrees", 10, 1.0f / 60.0f, 0, 133.5f},
        {"50 at 1/60 s turns 7.5 degrees", 50, 1.0f / 60.0f, 0, 127.5f},
        {"100 follows the stick", 100, 1.0f / 60.0f, 0, 0.0f},
        {"not a number counts as 0", 10, nan, 0, 135.0f},
        {"infinity counts as 0", 10, inf, 0, 135.0f},
        {"a negative step counts as 0", 10, -1.0f, 0, 135.0f},
        {"a long step counts as 0.1 s", 10, 5.0f, 0, 126.0f},
        {"heading 6 starts at 45 degrees", 10, 1.0f / 60.0f, 6, 43.5f},
        {"no heading starts at the stick", 10, 1.0f / 60.0f, -1, 0.0f},
    };
    for (const Case& c : cases) {
        ControllerInput input;
        input.aimSensitivity = c.sensitivity;
        RawSticks sticks;
        sticks.rightX = 32767;
        const StickState state = input.filterSticks(sticks, c.step, c.heading, false);
        EXPECT_TRUE(state.aiming) << c.name;
        EXPECT_TRUE(input.aimActive) << c.name;
        EXPECT_NEAR(degrees(input.aimAngle), c.angle, 1e-3f) << c.name;
        EXPECT_NEAR(degrees(std::atan2(state.aimY, state.aimX)), c.angle, 1e-3f) << c.name;
        // The aim handed out is a direction of length 1, taken from the limited angle and not from
        // the stick.
        EXPECT_NEAR(std::hypot(state.aimX, state.aimY), 1.0f, 1e-4f) << c.name;
    }

    // The turn goes on from where it is, the short way round through 180 degrees, and stops at the stick.
    ControllerInput input;
    input.aimSensitivity = 10;
    RawSticks sticks;
    sticks.rightX = -32767;
    sticks.rightY = -raw(0.01); // just above 180 degrees
    input.filterSticks(sticks, 1.0f / 60.0f, 0, false);
    // The stick is at -179.43 degrees, 45.57 from 135 by way of 180 but over 314 the other way. A
    // first tick in the wrong direction would give 133.5.
    EXPECT_NEAR(degrees(input.aimAngle), 136.5f, 1e-3f);
    // 40 ticks of 1.5 degrees are 60, more than the 44 that remain, so the turn has to stop on the
    // stick instead of passing it. The angle also has to wrap at 180 to match the negative value
    // expected.
    for (int tick = 0; tick < 40; ++tick) {
        input.filterSticks(sticks, 1.0f / 60.0f, 0, false);
    }
    const float stickAngle = degrees(std::atan2(-0.01f, -1.0f));
    EXPECT_NEAR(degrees(input.aimAngle), stickAngle, 1e-2f);
    // The stick centred drops the aim; the next deflection starts at the heading again.
    StickState centred = input.filterSticks(RawSticks{}, 1.0f / 60.0f, 0, false);
    EXPECT_FALSE(centred.aiming);
    EXPECT_FALSE(input.aimActive);
    EXPECT_EQ(centred.aimX, 0.0f);
    sticks = RawSticks{};
    sticks.rightX = 32767;
    // Heading 12 is 135 - 12 x 15 = -45, and one tick towards the stick at 0 gives -43.5.
    input.filterSticks(sticks, 1.0f / 60.0f, 12, false);
    EXPECT_NEAR(degrees(input.aimAngle), -43.5f, 1e-3f);
    // The mouse taking the aim over restarts it from the heading too.
    input.filterSticks(sticks, 1.0f / 60.0f, 0, true);
    // Had the turn gone on, it would be at -42; restarting at heading 0 gives 135 - 1.5.
    EXPECT_NEAR(degrees(input.aimAngle), 133.5f, 1e-3f);
    // Inside the dead zone the stick does not aim.
    sticks.rightX = raw(0.2);
    EXPECT_FALSE(input.filterSticks(sticks, 1.0f / 60.0f, 0, false).aiming);
}

// configure() limits the sensitivities to 10..100 and the dead zone to 0..95, and the limited
// values decide whether anything changed. An aim sensitivity of 150 becomes 100, which a new
// object already holds, so the aim is kept. The move sensitivity has no part in the aim and does
// not drop it.
TEST(ControllerInputTest, ConfigureClampsAndDropsTheAimOnlyWhenItsSettingsChange) {
    struct Case {
        const char* name;
        int move, aim, deadZone;
        int expectMove, expectAim, expectDeadZone;
        bool aimKept;
    };
    const Case cases[] = {
        {"same settings", 100, 100, 22, 100, 100, 22, true},
        {"move sensitivity only", 40, 100, 22, 40, 100, 22, true},
        {"move sensitivity clamped", 5, 100, 22, 10, 100, 22, true},
        {"aim sensitivity clamped to the same", 100, 150, 22, 100, 100, 22, true},
        {"aim sensitivity", 100, 60, 22, 100, 60, 22, false},
        {"aim sensitivity clamped", 100, 0, 22, 100, 10, 22, false},
        {"dead zone", 100, 100, 30, 100, 100, 30, false},
        {"dead zone clamped high", 100, 100, 200, 100, 100, 95, false},
        {"dead zone clamped low", 100, 100, -4, 100, 100, 0, false},
    };
    for (const Case& c : cases) {
        ControllerInput input;
        input.aimActive = true;
        input.configure(c.move, c.aim, c.deadZone);
        EXPECT_EQ(input.moveSensitivity, c.expectMove) << c.name;
        EXPECT_EQ(input.aimSensitivity, c.expectAim) << c.name;
        EXPECT_EQ(input.deadZonePercent, c.expectDeadZone) << c.name;
        EXPECT_EQ(input.aimActive, c.aimKept) << c.name;
    }
}

int attachPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    return SDL_JoystickAttachVirtualEx(&desc);
}

// Instance ids stay with a pad, but SDL_JoystickDetachVirtual() takes a device index, and those
// move down when an earlier pad goes. Gives -1 for a pad that is no longer there.
int indexOf(SDL_JoystickID id) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            return i;
        }
    }
    return -1;
}

// Handles every pending device event; true when one of them changed the open controller.
bool pumpDeviceEvents(ControllerInput& input) {
    bool changed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        // The handler stands left of the || so that it still runs once changed is true; the other
        // way round, later events would be taken from the queue unhandled.
        changed = input.handleDeviceEvent(event) || changed;
    }
    return changed;
}

// Starts and quits the controller subsystem around each test and detaches the virtual pads left
// over, so none carries over to the next. A test's ControllerInput is a local and is gone before
// TearDown runs.
class ControllerInputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        while (SDL_NumJoysticks() > 0) {
            SDL_JoystickDetachVirtual(0);
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
};

TEST_F(ControllerInputDeviceTest, OpensTheFirstControllerAndFollowsHotPlugging) {
    ControllerInput input;
    input.ensureOpen();
    EXPECT_EQ(input.handle, nullptr);
    EXPECT_TRUE(input.allReleased());
    EXPECT_FALSE(input.isActiveInstance(0));

    ASSERT_GE(attachPad(), 0) << SDL_GetError();
    EXPECT_TRUE(pumpDeviceEvents(input)); // the first controller opens on its arrival
    ASSERT_NE(input.handle, nullptr);
    const SDL_JoystickID first = SDL_JoystickGetDeviceInstanceID(0);
    EXPECT_TRUE(input.isActiveInstance(first));

    ASSERT_GE(attachPad(), 0);
    const SDL_JoystickID second = SDL_JoystickGetDeviceInstanceID(1);
    // Marks the aim so that a needless reopening would show: a change of controller drops it, as
    // the detach further down does.
    input.aimActive = true;
    EXPECT_FALSE(pumpDeviceEvents(input)); // a second one changes nothing
    EXPECT_TRUE(input.aimActive);
    EXPECT_TRUE(input.isActiveInstance(first));
    EXPECT_FALSE(input.isActiveInstance(second));

    SDL_JoystickDetachVirtual(indexOf(first));
    EXPECT_TRUE(pumpDeviceEvents(input)); // the open one goes: the other takes its place
    EXPECT_FALSE(input.aimActive);
    EXPECT_TRUE(input.isActiveInstance(second));

    SDL_JoystickDetachVirtual(indexOf(second));
    EXPECT_TRUE(pumpDeviceEvents(input));
    EXPECT_EQ(input.handle, nullptr);

    SDL_Event other{};
    other.type = SDL_KEYDOWN;
    EXPECT_FALSE(input.handleDeviceEvent(other));
    input.close();
    input.close();
    EXPECT_EQ(input.handle, nullptr);
}

TEST_F(ControllerInputDeviceTest, AllReleasedLooksAtButtonsTriggersAndSticks) {
    const int index = attachPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    // A second handle on the same pad, for setting its virtual state; the input object opens its
    // own. It outlives the detaching of the pad and is closed separately at the end.
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    ControllerInput input;
    input.ensureOpen();
    ASSERT_NE(input.handle, nullptr);

    struct Case {
        const char* name;
        int button; // -1: none
        int axis;   // -1: none
        Sint16 value;
        bool released;
    };
    // 8192 still counts as released: -16380 comes out as 8194 and is over it. For the sticks 7000
    // is 0.21 of full deflection and 9000 is 0.27, on either side of the default dead zone of
    // 0.22.
    const Case cases[] = {
        {"nothing", -1, -1, 0, true},
        {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, false},
        {"right shoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, -1, 0, false},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, false},
        // A virtual trigger spans the whole joystick range: -16384 is 8192 of the controller's.
        {"left trigger at the threshold", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -16384, true},
        {"left trigger above it", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -16380, false},
        {"right trigger above it", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, false},
        {"left stick inside the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTX, 7000, true},
        {"left stick outside", -1, SDL_CONTROLLER_AXIS_LEFTY, -9000, false},
        {"right stick outside", -1, SDL_CONTROLLER_AXIS_RIGHTX, 9000, false},
    };
    for (const Case& c : cases) {
        if (c.button >= 0) {
            SDL_JoystickSetVirtualButton(pad, c.button, SDL_PRESSED);
        }
        if (c.axis >= 0) {
            SDL_JoystickSetVirtualAxis(pad, c.axis, c.value);
        }
        // Virtual values reach the device state only at an update, so each change needs one before
        // a query.
        SDL_JoystickUpdate();
        EXPECT_EQ(input.allReleased(), c.released) << c.name;
        if (c.button >= 0) {
            SDL_JoystickSetVirtualButton(pad, c.button, SDL_RELEASED);
        }
        if (c.axis >= 0) {
            // A trigger rests at the bottom of its range; 0 would leave it half pulled and spoil
            // the check below and the cases after.
            const bool trigger =
                c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            SDL_JoystickSetVirtualAxis(pad, c.axis, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
        }
        SDL_JoystickUpdate();
        EXPECT_TRUE(input.allReleased()) << c.name;
    }

    // A wider dead zone takes the stick in; a detached controller holds nothing.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -9000);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    SDL_JoystickUpdate();
    // 9000 is 0.27 of full deflection, inside 0.30, so the B button alone keeps this from being
    // released; letting it go then proves that the stick is ignored.
    input.deadZonePercent = 30;
    EXPECT_FALSE(input.allReleased());
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_RELEASED);
    SDL_JoystickUpdate();
    EXPECT_TRUE(input.allReleased());
    // B is down again when the pad goes, so the detached pad must count as released in spite of
    // it.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    SDL_JoystickUpdate();
    SDL_JoystickDetachVirtual(index);
    EXPECT_TRUE(input.allReleased());
    input.ensureOpen(); // closes the detached one
    EXPECT_EQ(input.handle, nullptr);
    SDL_JoystickClose(pad);
}

TEST_F(ControllerInputDeviceTest, ButtonsTriggersAndSticksOfTheOpenPad) {
    const int index = attachPad();
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    ControllerInput input;
    // Without a controller nothing is down and the sticks are zero without touching the aim.
    input.aimActive = true;
    // The pad is attached, but the input object has not opened it, which is enough for it to read
    // as absent.
    EXPECT_FALSE(input.buttonDown(0));
    EXPECT_FALSE(input.fireDown(0));
    EXPECT_FALSE(input.anyInputHeld());
    EXPECT_FALSE(input.readSticks(1.0f / 60.0f, 0, true).aiming);
    EXPECT_TRUE(input.aimActive);
    input.aimActive = false;
    input.ensureOpen();
    ASSERT_TRUE(input.isAttached());
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);

    // anyInputHeld() and allReleased() are not opposites: the first looks at the buttons and the
    // right trigger, the second also at the left trigger and the sticks. A pulled left trigger or
    // a tilted stick therefore makes both false.
    struct Case {
        const char* name;
        int button; // -1: none
        int axis;   // -1: none
        Sint16 value;
        bool aDown, fireX, anyHeld, released;
    };
    // A virtual trigger reads (v + 32768) / 2: -16384 stays at the threshold, -15000 passes it.
    const Case cases[] = {
        {"nothing", -1, -1, 0, false, false, false, true},
        {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, true, false, true, false},
        {"X", SDL_CONTROLLER_BUTTON_X, -1, 0, false, true, true, false},
        {"start", SDL_CONTROLLER_BUTTON_START, -1, 0, false, false, true, false},
        {"right trigger at the threshold", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -16384, false, false, false, true},
        {"right trigger past it", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -15000, false, true, true, false},
        {"left trigger past it", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -15000, false, false, false, false},
        {"right stick", -1, SDL_CONTROLLER_AXIS_RIGHTX, 30000, false, false, false, false},
    };
    for (const Case& c : cases) {
        if (c.button >= 0) {
            SDL_JoystickSetVirtualButton(pad, c.button, SDL_PRESSED);
        }
        if (c.axis >= 0) {
            SDL_JoystickSetVirtualAxis(pad, c.axis, c.value);
        }
        SDL_GameControllerUpdate();
        EXPECT_EQ(input.buttonDown(SDL_CONTROLLER_BUTTON_A), c.aDown) << c.name;
        EXPECT_EQ(input.fireDown(SDL_CONTROLLER_BUTTON_X), c.fireX) << c.name;
        EXPECT_EQ(input.anyInputHeld(), c.anyHeld) << c.name;
        EXPECT_EQ(input.allReleased(), c.released) << c.name;
        if (c.button >= 0) {
            SDL_JoystickSetVirtualButton(pad, c.button, SDL_RELEASED);
        }
        if (c.axis >= 0) {
            const bool trigger =
                c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            SDL_JoystickSetVirtualAxis(pad, c.axis, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
        }
        SDL_GameControllerUpdate();
    }

    // The right trigger fires for any button, an unbound one included; numbers outside 0..20 are never down.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
    SDL_GameControllerUpdate();
    // The trigger is tested apart from the button number, so even a number out of range fires,
    // while buttonDown() has to turn such a number down.
    EXPECT_TRUE(input.fireDown(-1));
    EXPECT_TRUE(input.fireDown(kControllerButtonCount));
    EXPECT_TRUE(input.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    EXPECT_FALSE(input.buttonDown(-1));
    EXPECT_FALSE(input.buttonDown(kControllerButtonCount));

    // The sticks as read from the pad: left up drives forward, right left aims left.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, -32767);
    SDL_GameControllerUpdate();
    // One tick is enough for the aim to reach the left, 45 degrees from heading 0, because the
    // default aim sensitivity of 100 does not hold the turn back. The axis minimum of -32768 is
    // cut to -1, so forward is 1 and no more.
    const StickState sticks = input.readSticks(1.0f / 60.0f, 0, false);
    EXPECT_NEAR(sticks.moveForward, 1.0f, 1e-4f);
    EXPECT_TRUE(sticks.aiming);
    EXPECT_NEAR(sticks.aimX, -1.0f, 1e-4f);
    EXPECT_NEAR(sticks.aimY, 0.0f, 1e-4f);

    // A detached pad holds nothing and reads as centred.
    SDL_JoystickDetachVirtual(index);
    // The right trigger and the d-pad button were left pressed, so these results come from the pad
    // being gone and not from its last state.
    EXPECT_FALSE(input.isAttached());
    EXPECT_FALSE(input.buttonDown(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    EXPECT_FALSE(input.fireDown(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    EXPECT_FALSE(input.anyInputHeld());
    EXPECT_FALSE(input.readSticks(1.0f / 60.0f, 0, false).aiming);
    SDL_JoystickClose(pad);
}

} // namespace
} // namespace kavel
