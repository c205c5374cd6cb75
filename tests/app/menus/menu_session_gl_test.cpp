// The menus end to end: whole sessions started as the program starts them on the generated sample
// world, frames run one at a time on the shell's replaced clock, the player's keys pushed as SDL
// events. A window on a private display, the dummy audio driver.

#include "app/game_session.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

namespace kavel {
namespace {

using Session = test::GameSession;

struct MenuSessions : test::SessionTest {
    MenuSessions() : SessionTest("ostra-menus") {}
};

TEST_F(MenuSessions, MenuMainStartsOnTheMainMenu) {
    Session session(folder, {"--menu", "main"});
    session.frames(2);
    EXPECT_EQ(session.app->menu.page, static_cast<int>(MenuPage::Main));
    EXPECT_FALSE(session.app->inGame);
    EXPECT_EQ(session.firstRow(), "Start New Game");
    EXPECT_EQ(session.finish(), 0);
}

TEST_F(MenuSessions, NewGameEndGameRestartAndExit) {
    {
        Session session(folder, {});
        session.frames(2);
        session.passScreens();
        App& app = *session.app;
        ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Main));
        ASSERT_EQ(session.firstRow(), "Start New Game");

        session.out.clear();
        session.key(SDLK_RETURN);
        EXPECT_NE(session.out.find("level UNDERGROUND/T1U1.3DG: "), std::string::npos) << session.out;
        EXPECT_EQ(app.menu.page, 0);
        EXPECT_TRUE(app.inGame);
        session.settle();
        session.passScreens();

        session.key(SDLK_ESCAPE);
        EXPECT_EQ(app.menu.page, static_cast<int>(MenuPage::InGame));
        EXPECT_EQ(app.menu.title(), "Game menu");
        EXPECT_TRUE(app.paused);

        for (int i = 0; i < 5; ++i) {
            session.key(SDLK_DOWN);
        }
        session.key(SDLK_RETURN); // "End game"
        EXPECT_EQ(app.menu.title(), "End this Game ?");
        session.key(SDLK_RETURN); // "Yes"
        EXPECT_EQ(app.menu.page, static_cast<int>(MenuPage::Main));
        EXPECT_FALSE(app.inGame);
        EXPECT_EQ(session.firstRow(), "Restart Level");

        session.key(SDLK_RETURN);
        EXPECT_EQ(app.menu.title(), "Restart this level?");
        session.out.clear();
        session.key(SDLK_DOWN);
        session.key(SDLK_RETURN); // "Confirm"
        EXPECT_NE(session.out.find("level UNDERGROUND/T1U1.3DG: "), std::string::npos) << session.out;
        EXPECT_EQ(app.menu.page, 0);
        EXPECT_TRUE(app.inGame);
        session.settle();
        EXPECT_EQ(session.finish(), 0);
    }
    {
        // The retry session was kept beside the saves: a new start offers the restart again.
        Session session(folder, {});
        session.frames(3);
        session.passScreens();
        EXPECT_EQ(session.app->menu.page, static_cast<int>(MenuPage::Main));
        EXPECT_EQ(session.firstRow(), "Restart Level");

        // "Exit" (the last row), then "Yes, bye.": the show runs until a key ends the session.
        session.key(SDLK_UP);
        session.key(SDLK_RETURN);
        EXPECT_EQ(session.app->menu.title(), "Exit Now ?");
        session.key(SDLK_RETURN);
        EXPECT_TRUE(session.app->exitSequenceActive);
        EXPECT_TRUE(session.running);
        session.frames(10);
        EXPECT_TRUE(session.running);
        session.key(SDLK_SPACE);
        EXPECT_FALSE(session.running);
        session.out.clear();
        EXPECT_EQ(session.finish(), 0);
        EXPECT_EQ(session.out, "\nbye\n");
    }
}

} // namespace
} // namespace kavel
