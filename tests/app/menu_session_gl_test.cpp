// The menus end to end: whole sessions started as the program starts them on the generated sample
// world, frames run one at a time on the shell's replaced clock, the player's keys pushed as SDL
// events. A window on a private display, the dummy audio driver.

#include "app/app.h"
#include "app/application.h"
#include "app/command_line.h"
#include "app/main_loop.h"
#include "app/save_game.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kCounterFrequency = 1000000;
constexpr uint64_t kFrameCounter = kCounterFrequency / 60 + 1; // one tick per frame
uint64_t fakeCounter = 0;

uint64_t fakeClock(ShellClockReading reading) {
    switch (reading) {
    case ShellClockReading::ticksMs:
        return fakeCounter / 1000;
    case ShellClockReading::counter:
        return fakeCounter;
    case ShellClockReading::frequency:
        return kCounterFrequency;
    }
    return 0;
}

// The loop's waits pass on the test's clock instead.
void clockSleep(ShellSleepKind, double ms) {
    fakeCounter += static_cast<uint64_t>(std::max(ms, 0.01) * static_cast<double>(kCounterFrequency) / 1000.0);
}

fs::path sampleTree() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return fs::path(binary != nullptr ? binary : ".") / "sample-world" / "tree";
}

// One session from start-up to "bye", in the folder of the test's user files.
struct Session {
    SessionSetup setup;
    std::unique_ptr<App> app;
    MainLoopState loop;
    std::string out; // standard output so far
    bool running = true;

    Session(const fs::path& folder, const std::vector<std::string>& extra) {
        std::vector<std::string> args{"ostra", "--options-file", (folder / "options.cfg").string(), "--save-file",
                                      (folder / "slot1.kvs").string(), "--no-music"};
        args.insert(args.end(), extra.begin(), extra.end());
        const ParsedCommandLine parsed = parseGameCommandLine(args, GameCommandLine{});
        EXPECT_EQ(parsed.action, CommandLineAction::run) << parsed.text;
        setup.options = parsed.options;
        setup.dataDir = sampleTree().string();
        setup.options.dataDir = setup.dataDir;
        app = std::make_unique<App>();
        capture([&] {
            EXPECT_FALSE(startSession(*app, setup).has_value());
            EXPECT_FALSE(loadStartLevel(*app, setup).has_value());
            runScriptedOptions(*app, setup);
            chooseFirstScreen(*app, setup);
            loop = startMainLoop(setup.options);
        });
        // The display's pointer starts over the window's middle, where it would pick a row; the
        // player here uses the keys only.
        if (app->window != nullptr) {
            SDL_WarpMouseInWindow(app->window, 1, 1);
            SDL_PumpEvents();
            SDL_FlushEvent(SDL_MOUSEMOTION);
        }
    }

    template <typename Step>
    void capture(Step step) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        step();
        out += ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
    }

    void frames(int count) {
        for (int i = 0; i < count && running; ++i) {
            fakeCounter += kFrameCounter;
            capture([&] { running = runFrame(*app, loop); });
        }
    }

    // A key pressed and released, then the frames that take it in.
    void key(SDL_Keycode sym) {
        for (const uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = sym;
            event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            event.key.windowID = SDL_GetWindowID(app->window);
            SDL_PushEvent(&event);
        }
        frames(2);
    }

    // A plain start tells the story and plays the intro over the main menu, a new game types its
    // briefing: a key passes each screen.
    void passScreens() {
        for (int i = 0; i < 4 && running && app->screen.kind != 0; ++i) {
            key(SDLK_ESCAPE);
        }
    }

    // Frames until the save tasks are done (their results taken by the loop's poll).
    void settle() {
        for (int i = 0; i < 400 && running && (saveTaskPending(*app) || catalogTaskPending(*app)); ++i) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        frames(2);
    }

    std::string firstRow() const {
        const std::vector<MenuItem> rows = app->menu.buildItems();
        return rows.empty() ? std::string() : rows.front().label;
    }

    int finish() {
        int code = 0;
        BenchmarkLaunch launch;
        capture([&] { code = shutdownSession(*app, setup, launch); });
        app.reset();
        return code;
    }
};

struct MenuSessions : ::testing::Test {
    fs::path folder;

    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string pattern = (fs::current_path() / "ostra-menus-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        shellClockHook = fakeClock;
        shellSleepHook = clockSleep;
        fakeCounter = kCounterFrequency;
    }
    void TearDown() override {
        shellClockHook = nullptr;
        shellSleepHook = nullptr;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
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
