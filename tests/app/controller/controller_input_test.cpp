// The controller input object over SDL's virtual game controllers: opening, hot-plugging, and
// the release query with its radial dead zone.
#include "app/controller/controller_input.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>

namespace kavel {
namespace {

TEST(ControllerInputTest, RadialDeadZone) {
    struct Case {
        int x, y;
        float deadZone;
        float ex, ey;
    };
    const float half = (1.0f - 0.22f) / (1.0f - 0.22f); // full deflection maps to 1
    const Case cases[] = {
        {0, 0, 0.22f, 0, 0},
        {7000, 0, 0.22f, 0, 0},             // inside: 0.2136
        {0, -7208, 0.22f, 0, 0},            // on the edge counts as inside
        {32767, 0, 0.22f, half, 0},
        {-32768, 0, 0.22f, -1, 0},          // -32768 is limited to -1
        {0, 32767, 0.0f, 0, 1},
        {16384, 0, 0.0f, 16384.0f / 32767.0f, 0},
        {32767, 32767, 0.22f, 0.70710678f, 0.70710678f}, // beyond full deflection keeps its direction
        {32767, 0, 2.0f, 1, 0},             // clamped to 0.95: full deflection is still outside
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

int attachPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    return SDL_JoystickAttachVirtualEx(&desc);
}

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
        changed = input.handleDeviceEvent(event) || changed;
    }
    return changed;
}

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
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    ControllerInput input;
    input.ensureOpen();
    ASSERT_NE(input.handle, nullptr);

    struct Case {
        const char* name;
        int button;  // -1: none
        int axis;    // -1: none
        Sint16 value;
        bool released;
    };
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
        SDL_JoystickUpdate();
        EXPECT_EQ(input.allReleased(), c.released) << c.name;
        if (c.button >= 0) {
            SDL_JoystickSetVirtualButton(pad, c.button, SDL_RELEASED);
        }
        if (c.axis >= 0) {
            const bool trigger = c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            SDL_JoystickSetVirtualAxis(pad, c.axis, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
        }
        SDL_JoystickUpdate();
        EXPECT_TRUE(input.allReleased()) << c.name;
    }

    // A wider dead zone takes the stick in; a detached controller holds nothing.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -9000);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    SDL_JoystickUpdate();
    input.deadZonePercent = 30;
    EXPECT_FALSE(input.allReleased());
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_RELEASED);
    SDL_JoystickUpdate();
    EXPECT_TRUE(input.allReleased());
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    SDL_JoystickUpdate();
    SDL_JoystickDetachVirtual(index);
    EXPECT_TRUE(input.allReleased());
    input.ensureOpen(); // closes the detached one
    EXPECT_EQ(input.handle, nullptr);
    SDL_JoystickClose(pad);
}

} // namespace
} // namespace kavel
