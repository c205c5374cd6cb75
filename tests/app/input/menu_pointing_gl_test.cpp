// What a player sees and points at on the generated sample world: a session started as the program
// starts it in a real 640x480 window, the player's pointer and keys pushed as SDL events, frames
// read back. Every row of every menu page lights up when selected, stays inside the menu picture's
// panel and is picked by a pointer at the centre of its visible text; the name caret stands on the
// text line; a lift refused for lack of money says so on the status line under the HUD.

#include "app/game_session.h"
#include "app/menus/options_page.h"
#include "app/input/options_input.h"
#include "app/session/frame_render.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kavel {
namespace {

using test::GameSession;

// The panel of the sample menu picture that the page texts sit on.
constexpr int kPanelLeft = 250;
constexpr int kPanelTop = 30;
constexpr int kPanelRight = 638;
constexpr int kPanelBottom = 477;

struct Box {
    int left = 0;
    int top = 0;
    int right = -1; // inclusive
    int bottom = -1;
    bool empty() const { return right < left; }
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // rows from the top

    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    }
};

// One frame drawn without time passing (the light strip and the spark stay out of it), read
// from the back buffer with the rows turned top down.
Frame drawn(App& app) {
    app.hud.sparkShown = false;
    app.hud.sweepRow = -100;
    const bool swap = app.gfx.swapOnPresent;
    app.gfx.swapOnPresent = false;
    render(app, 1.0f);
    app.gfx.swapOnPresent = swap;
    Frame frame;
    frame.width = app.gfx.drawableWidth;
    frame.height = app.gfx.drawableHeight;
    std::vector<uint8_t> bottomUp(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4);
    glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    frame.rgba.resize(bottomUp.size());
    const size_t row = static_cast<size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y) {
        std::copy_n(&bottomUp[static_cast<size_t>(frame.height - 1 - y) * row], row,
                    &frame.rgba[static_cast<size_t>(y) * row]);
    }
    return frame;
}

// Where two frames differ, within the given rows and columns.
Box difference(const Frame& a, const Frame& b, Box within = {0, 0, 1 << 20, 1 << 20}) {
    Box box{a.width, a.height, -1, -1};
    for (int y = std::max(within.top, 0); y <= std::min(within.bottom, a.height - 1); ++y) {
        for (int x = std::max(within.left, 0); x <= std::min(within.right, a.width - 1); ++x) {
            const uint8_t* p = a.at(x, y);
            const uint8_t* q = b.at(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// The session's window is the menu's own 640x480 frame: window, canvas and frame units agree.
struct PointingSession : test::SessionTest {
    PointingSession() : SessionTest("ostra-pointing") {}

    std::unique_ptr<GameSession> start(const std::vector<std::string>& extra) {
        std::ofstream(folder / "options.cfg") << "video.width=640\nvideo.height=480\n";
        auto session = std::make_unique<GameSession>(folder, extra);
        session->frames(2);
        EXPECT_EQ(session->app->gfx.drawableWidth, 640);
        EXPECT_EQ(session->app->gfx.drawableHeight, 480);
        return session;
    }

    static void pointAt(GameSession& session, int x, int y, bool click) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = x;
        motion.motion.y = y;
        motion.motion.windowID = SDL_GetWindowID(session.app->window);
        SDL_PushEvent(&motion);
        if (click) {
            for (const uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event button{};
                button.type = type;
                button.button.button = SDL_BUTTON_LEFT;
                button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                button.button.clicks = 1;
                button.button.x = x;
                button.button.y = y;
                button.button.windowID = motion.motion.windowID;
                SDL_PushEvent(&button);
            }
        }
        session.frames(1);
    }

    // Every row of the open page: its text lights up when selected, lies inside the panel, and the
    // pointer at the centre of that text selects it.
    static void checkPage(GameSession& session, const std::string& page) {
        App& app = *session.app;
        const std::vector<MenuItem> items = app.menu.buildItems();
        const std::vector<int> visible = app.menu.visibleItemIndices();
        ASSERT_FALSE(visible.empty()) << page;
        const int restore = app.menu.cursor;
        for (const int row : visible) {
            const std::string& label = items[static_cast<size_t>(row)].label;
            if (label.empty() || label == "Reading saved sessions...") {
                continue;
            }
            SCOPED_TRACE(page + ", row " + std::to_string(row) + " \"" + label + "\"");
            // Compared with the cursor on the farthest row (some pages keep a cursor on a row), in
            // the row's band: the description and the side panels change with the cursor too.
            const int far = std::abs(row - visible.front()) > std::abs(row - visible.back()) ? visible.front()
                                                                                              : visible.back();
            app.menu.cursor = far;
            const Frame plain = drawn(app);
            app.menu.cursor = row;
            const int y = app.menu.itemY(row);
            const Box text = difference(plain, drawn(app), {kPanelLeft - 20, y - 40, 639, y + 12});
            ASSERT_FALSE(text.empty()) << "the selected row looks like the others";
            EXPECT_GT(text.left, kPanelLeft);
            EXPECT_GT(text.top, kPanelTop);
            EXPECT_LT(text.right, kPanelRight);
            EXPECT_LT(text.bottom, kPanelBottom);
            app.menu.cursor = far;
            pointAt(session, text.centreX(), text.centreY(), false);
            EXPECT_EQ(app.menu.cursor, row) << "pointer at " << text.centreX() << ", " << text.centreY();
            app.menu.cursor = -1;
        }
        app.menu.cursor = restore;
    }
};

TEST_F(PointingSession, EveryMenuPageLightsAndPicksTheRowUnderThePointer) {
    auto session = start({"--menu", "main"});
    App& app = *session->app;
    ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Main));
    checkPage(*session, "main");

    session->choose("Extras");
    ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Extras));
    checkPage(*session, "Extras");
    session->key(SDLK_ESCAPE);

    session->choose("Load game");
    session->settle();
    ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::SavedSessions));
    checkPage(*session, "saved sessions");
    session->key(SDLK_ESCAPE);

    session->choose("Options");
    ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Options));
    for (int id = 0; id < kOptionsPageCount; ++id) {
        app.optionsPageId = id;
        app.menu.cursor = 0;
        buildOptionsMenu(app);
        checkPage(*session, "options page " + std::to_string(id));
        // The keyboard page shows its rows ten at a time.
        if (app.menu.buildItems().size() > 10) {
            app.menu.cursor = 10;
            checkPage(*session, "options page " + std::to_string(id) + ", second group");
        }
    }
    EXPECT_EQ(session->finish(), 0);
}

TEST_F(PointingSession, ClicksActivateTheRowTheyShowAndTheGameMenu) {
    auto session = start({"--menu", "main"});
    App& app = *session->app;
    session->choose("Extras");
    ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Extras));
    // "Benchmark" clicked where its text shows opens the benchmark page, not the row below.
    const std::vector<MenuItem> items = app.menu.buildItems();
    const auto benchmark = std::find_if(items.begin(), items.end(), [](const MenuItem& i) { return i.label == "Benchmark"; });
    ASSERT_NE(benchmark, items.end());
    const int row = static_cast<int>(benchmark - items.begin());
    app.menu.cursor = -1;
    const Frame plain = drawn(app);
    app.menu.cursor = row;
    const int y = app.menu.itemY(row);
    const Box text = difference(plain, drawn(app), {kPanelLeft - 20, y - 40, 639, y + 12});
    ASSERT_FALSE(text.empty());
    pointAt(*session, text.centreX(), text.centreY(), true);
    session->frames(1);
    EXPECT_EQ(app.menu.page, static_cast<int>(MenuPage::Benchmark));
    EXPECT_EQ(session->finish(), 0);

    auto game = start({"--play"});
    game->key(SDLK_ESCAPE);
    ASSERT_EQ(game->app->menu.page, static_cast<int>(MenuPage::InGame));
    checkPage(*game, "game menu");
    EXPECT_EQ(game->finish(), 0);
}

TEST_F(PointingSession, NameCaretStandsOnTheTypedLine) {
    auto session = start({"--menu", "main"});
    App& app = *session->app;
    session->choose("Options");
    session->choose("Session");
    ASSERT_EQ(app.optionsPageId, kOptionsSession);
    app.menu.cursor = 0;
    const Frame before = drawn(app);
    session->key(SDLK_RETURN);
    ASSERT_EQ(app.optionsEditMode, kOptionsEditName);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.windowID = SDL_GetWindowID(app.window);
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "Wyvern");
    SDL_PushEvent(&typed);
    session->frames(1);
    ASSERT_EQ(app.nameEntryText.substr(app.nameEntryText.size() - 6), "Wyvern");

    // The caret blinks from the last edit: drawn in the first 500 ms.
    const Frame frame = drawn(app);
    Box caret{640, 480, -1, -1};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.at(x, y);
            if (p[0] == 255 && p[1] == 220 && p[2] == 80) {
                caret = {std::min(caret.left, x), std::min(caret.top, y), std::max(caret.right, x),
                         std::max(caret.bottom, y)};
            }
        }
    }
    ASSERT_FALSE(caret.empty());
    // The typed name: what changed left of the caret, around its height.
    const Box line = difference(before, frame, {0, caret.top - 30, caret.left - 1, caret.bottom + 30});
    ASSERT_FALSE(line.empty());
    EXPECT_LE(caret.top, line.top);
    EXPECT_GE(caret.bottom + 2, line.bottom);
    EXPECT_LT(line.bottom - line.top, caret.bottom - caret.top);
    EXPECT_EQ(session->finish(), 0);
}

TEST_F(PointingSession, LiftRefusedForMoneyShowsOnTheStatusLine) {
    // On T1U1's lift with no money: the lift comes, then refuses the ride.
    auto session = start({"--play", "--player", "2201", "1100", "--money", "0"});
    App& app = *session->app;
    for (int i = 0; i < 900 && app.world.statusText.empty(); ++i) {
        session->frames(1);
    }
    ASSERT_EQ(app.world.statusText, "Insufficient credits for Lift");
    const Frame shown = drawn(app);
    app.world.statusText.clear();
    const Box line = difference(drawn(app), shown);
    ASSERT_FALSE(line.empty());
    // The status line's baseline is 20 units above the bottom, from x 16, clear of the counters.
    EXPECT_GE(line.left, 14);
    EXPECT_GT(line.right, 150);
    EXPECT_GE(line.top, 480 - 32);
    EXPECT_LE(line.bottom, 480 - 17);
    EXPECT_EQ(session->finish(), 0);
}

} // namespace
} // namespace kavel
