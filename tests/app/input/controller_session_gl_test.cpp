// A virtual pad plays a whole session as the program starts it on the generated sample world: the
// main menu, a new game and its briefing, driving, firing and the crosshair. Frames run one at a
// time on the shell's replaced clock, in a window on a private display, with the dummy audio driver.

#include "app/input/aim_assist.h"
#include "app/session/frame_render.h"
#include "app/game_session.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr float kPi = 3.14159265358979323846f;

struct PadSession : test::SessionTest {
    std::unique_ptr<test::GameSession> session;
    App* app = nullptr;
    SDL_Joystick* pad = nullptr;

    PadSession() : SessionTest("ostra-pad") {}

    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SessionTest::SetUp();

        // The pad is there before start-up, which opens it.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr);
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);

        session = std::make_unique<test::GameSession>(folder, std::vector<std::string>{"--menu", "main"});
        app = session->app.get();
        ASSERT_NE(app->window, nullptr);
        // The pointer stays out of the way: the pad alone plays.
        app->mouseAimActive = false;
    }

    void TearDown() override {
        if (session && session->app) {
            session->finish();
        }
        SessionTest::TearDown();
    }

    void frames(int count) { session->frames(count); }
    void button(int which, bool down) { SDL_JoystickSetVirtualButton(pad, which, down ? SDL_PRESSED : SDL_RELEASED); }
    void axis(int which, Sint16 value) { SDL_JoystickSetVirtualAxis(pad, which, value); }
    // A button pressed and released, then the frames that take it in.
    void press(int which) {
        button(which, true);
        frames(2);
        button(which, false);
        frames(2);
    }
    std::string currentRow() const { return session->selectedRow(); }
};

// The sum of the colour differences between two pictures over a square of the drawable.
uint64_t difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int height, int cx, int cy,
                    int half) {
    uint64_t sum = 0;
    for (int y = std::max(cy - half, 0); y < std::min(cy + half, height); ++y) {
        for (int x = std::max(cx - half, 0); x < std::min(cx + half, width); ++x) {
            for (int c = 0; c < 3; ++c) {
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 +
                                  static_cast<size_t>(c);
                sum += static_cast<uint64_t>(std::abs(int{a[at]} - int{b[at]}));
            }
        }
    }
    return sum;
}

std::vector<uint8_t> drawFrame(App& app) {
    render(app, 0.0f);
    std::vector<uint8_t> pixels(static_cast<size_t>(app.gfx.drawableWidth) *
                                static_cast<size_t>(app.gfx.drawableHeight) * 4);
    glReadPixels(0, 0, app.gfx.drawableWidth, app.gfx.drawableHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(PadSession, MenuNewGameBriefingDrivingFiringAndCrosshair) {
    frames(2);
    ASSERT_EQ(app->menu.page, static_cast<int>(MenuPage::Main));
    ASSERT_TRUE(app->controller.isAttached());
    ASSERT_FALSE(app->controllerHeld);

    // The D-pad walks the main menu; A starts the game.
    const int first = app->menu.cursor;
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(app->menu.cursor, first + 1);
    press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    ASSERT_EQ(currentRow(), "Start New Game");
    button(SDL_CONTROLLER_BUTTON_A, true);
    frames(2);
    ASSERT_TRUE(app->inGame);
    ASSERT_EQ(app->menu.page, 0);

    // The briefing: the A that started the game does not skip it, a fresh press does.
    ASSERT_EQ(app->screen.kind, kScreenBriefing);
    frames(10);
    EXPECT_EQ(app->screen.kind, kScreenBriefing);
    button(SDL_CONTROLLER_BUTTON_A, false);
    frames(2);
    EXPECT_EQ(app->screen.kind, kScreenBriefing);
    press(SDL_CONTROLLER_BUTTON_A);
    ASSERT_EQ(app->screen.kind, kScreenNone);
    frames(30);
    ASSERT_TRUE(app->sceneReady);
    ASSERT_FALSE(app->paused);

    // The left stick up drives the player along its heading.
    GameWorld& world = app->world;
    const ContentPosition from = world.playerPosition();
    const int heading = ((world.playerActor().direction % 24) + 24) % 24;
    axis(SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
    frames(60);
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    frames(2);
    const ContentPosition to = world.playerPosition();
    const float angle = 3.0f * kPi / 4.0f - static_cast<float>(heading) * kPi / 12.0f;
    // A level pixel row is half a column's width on the ground: a heading's step has half its height.
    const float dx = to.x - from.x;
    const float dy = 2.0f * (to.y - from.y);
    const float along = dx * std::cos(angle) + dy * std::sin(angle);
    const float across = -dx * std::sin(angle) + dy * std::cos(angle);
    EXPECT_GT(along, 20.0f) << "moved by " << dx << ", " << dy;
    EXPECT_LT(std::fabs(across), along * 0.05f) << "moved by " << dx << ", " << dy;

    // The right trigger fires.
    const uint64_t shots = world.shotsFired;
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
    frames(30);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    frames(2);
    EXPECT_GT(world.shotsFired, shots);

    // The right stick puts the crosshair 120 logical pixels from the view centre along it.
    axis(SDL_CONTROLLER_AXIS_RIGHTX, SDL_JOYSTICK_AXIS_MAX);
    frames(3);
    axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    frames(2);
    ASSERT_NEAR(app->lastStickAim.x, 1.0f, 1e-4f);
    const auto [viewWidth, viewHeight] = app->gfx.logicalViewSize();
    Vec2 at;
    ASSERT_TRUE(crosshairPosition(*app, at));
    EXPECT_NEAR(at.x, viewWidth / 2.0f + 120.0f, 1e-3f);
    EXPECT_NEAR(at.y, viewHeight / 2.0f, 1e-3f);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

    // Drawn there: the same frame with and without it differs around that point only.
    app->gfx.swapOnPresent = false;
    app->paused = true; // nothing moves between the two pictures
    drawFrame(*app);
    const std::vector<uint8_t> with = drawFrame(*app);
    app->options.crosshair = false;
    const std::vector<uint8_t> without = drawFrame(*app);
    const int width = app->gfx.drawableWidth;
    const int height = app->gfx.drawableHeight;
    const float scale = static_cast<float>(width) / viewWidth;
    const auto column = [&](float x) { return static_cast<int>(x * scale); };
    const auto row = [&](float y) { return height - 1 - static_cast<int>(y * scale); };
    EXPECT_GT(difference(with, without, width, height, column(at.x), row(at.y), 24), 0u);
    EXPECT_EQ(difference(with, without, width, height, column(viewWidth / 2.0f - 120.0f), row(at.y), 24), 0u);
}

} // namespace
} // namespace kavel
