#pragma once

// A whole game session in process, started as the program starts it: the command line parsed,
// start-up, the start level, the scripted options, the first screen and the main loop, all with
// their output captured. Frames then run one at a time on the fake shell clock and the player's
// keys go in as SDL events. A window on the test's display, the dummy audio driver.

#include "app/app.h"
#include "app/program/application.h"
#include "app/program/command_line.h"
#include "app/fake_shell_clock.h"
#include "app/program/main_loop.h"
#include "app/session/save_game.h"
#include "sample_world/sample_world_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavel::test {

inline constexpr uint64_t kSessionFrameUs = kFakeClockFrequency / 60 + 1; // one tick per frame

// The loop's waits pass on the fake clock; even a wait of nothing moves it a little, so that a
// loop waiting for time to pass always gets there.
inline void sessionSleep(ShellSleepKind, double ms) {
    fakeNow += static_cast<uint64_t>(std::max(ms, 0.01) * static_cast<double>(kFakeClockFrequency) / 1000.0);
}

inline void installSessionClock(uint64_t start) {
    installFakeShellClock(start);
    shellSleepHook = sessionSleep;
}

inline std::filesystem::path binaryDir() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return std::filesystem::path(binary != nullptr ? binary : ".");
}

using sample_levels::sampleWorldTree;

// The program's command line with the user files in `folder` and no music, then `extra`.
inline std::vector<std::string> sessionArgs(const std::filesystem::path& folder,
                                            const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"ostra",
                                  "--options-file",
                                  (folder / "options.cfg").string(),
                                  "--save-file",
                                  (folder / "slot1.kvs").string(),
                                  "--no-music"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

struct GameSessionSettings {
    std::filesystem::path data = sampleWorldTree();
    std::filesystem::path scoreFile; // empty: the one start-up chooses
    bool passScreens = false;        // the start-up screens passed before the test's first step
    bool oneTickAFrame = false;      // no frame cap, so no pacing wait moves the clock
};

struct GameSession {
    SessionSetup setup;
    std::unique_ptr<App> app;
    MainLoopState loop;
    std::string out; // standard output so far
    bool running = true;

    explicit GameSession(const std::vector<std::string>& args, const GameSessionSettings& settings = {}) {
        const ParsedCommandLine parsed = parseGameCommandLine(args, GameCommandLine{});
        EXPECT_EQ(parsed.action, CommandLineAction::run) << parsed.text;
        setup.options = parsed.options;
        setup.dataDir = settings.data.string();
        setup.options.dataDir = setup.dataDir;
        app = std::make_unique<App>();
        capture([&] {
            EXPECT_FALSE(startSession(*app, setup).has_value());
            if (!settings.scoreFile.empty()) {
                app->scoreFilePath = settings.scoreFile.string();
            }
            EXPECT_FALSE(loadStartLevel(*app, setup).has_value());
            runScriptedOptions(*app, setup);
            chooseFirstScreen(*app, setup);
            loop = startMainLoop(setup.options);
        });
        if (settings.oneTickAFrame) {
            app->options.frameCap = 0;
        }
        // The display's pointer starts over the window's middle, where it would pick a row; the
        // player here uses the keys only.
        if (app->window != nullptr) {
            SDL_WarpMouseInWindow(app->window, 1, 1);
            SDL_PumpEvents();
            SDL_FlushEvent(SDL_MOUSEMOTION);
        }
        if (settings.passScreens) {
            passScreens();
        }
    }

    GameSession(const std::filesystem::path& folder, const std::vector<std::string>& extra,
                const GameSessionSettings& settings = {})
        : GameSession(sessionArgs(folder, extra), settings) {}

    template <typename Step> void capture(Step step) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        step();
        out += ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
    }

    uint64_t nowMs() const { return fakeNow / 1000; }

    void frames(int count) {
        for (int i = 0; i < count && running; ++i) {
            fakeNow += kSessionFrameUs;
            capture([&] { running = runFrame(*app, loop); });
        }
    }

    // One frame whose clock reads `ms` milliseconds.
    void frameAt(uint64_t ms) {
        ASSERT_GT(ms * 1000, fakeNow);
        fakeNow = ms * 1000;
        capture([&] { running = runFrame(*app, loop); });
    }

    // Frames until the screen's kind changes from `kind`, at most `limit`.
    void framesWhile(int kind, int limit) {
        for (int i = 0; i < limit && running && app->screen.kind == kind; ++i) {
            frames(1);
        }
    }

    void push(SDL_Event event) {
        event.key.windowID = SDL_GetWindowID(app->window);
        SDL_PushEvent(&event);
    }

    // A key pressed and released, for the next frame to take in.
    void pushKey(SDL_Keycode sym, bool repeat = false) {
        for (const uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.repeat = repeat ? 1 : 0;
            event.key.keysym.sym = sym;
            event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            push(event);
        }
    }

    // A key pressed and released, then the frames that take it in.
    void key(SDL_Keycode sym) {
        pushKey(sym);
        frames(2);
    }

    // Moves the cursor down to the row labelled `label` and activates it; the command runs in the
    // first frame after.
    void choose(const std::string& label, int framesAfter = 2) {
        for (int i = 0; i < 12; ++i) {
            if (selectedRow() == label) {
                pushKey(SDLK_RETURN);
                frames(framesAfter);
                return;
            }
            key(SDLK_DOWN);
        }
        ADD_FAILURE() << "no row " << label;
    }

    // A plain start tells the story and plays the intro over the main menu, a new game types its
    // briefing: a key passes each screen.
    void passScreens() {
        for (int i = 0; i < 4 && running && app->screen.kind != 0; ++i) {
            key(SDLK_ESCAPE);
        }
    }

    // Frames until the save tasks are done (their results taken by the loop's poll).
    void waitForSaves() {
        waitUntil([this] { return !running || (!saveTaskPending(*app) && !catalogTaskPending(*app)); },
                  [this] {
                      frames(1);
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  });
    }

    void settle() {
        waitForSaves();
        frames(2);
    }

    std::string firstRow() const {
        const std::vector<MenuItem> rows = app->menu.buildItems();
        return rows.empty() ? std::string() : rows.front().label;
    }

    std::string selectedRow() const {
        const std::vector<MenuItem> rows = app->menu.buildItems();
        const auto cursor = static_cast<size_t>(app->menu.cursor);
        return cursor < rows.size() ? rows[cursor].label : std::string();
    }

    // Shuts the session down as the program does; returns its exit code.
    int finish() {
        int code = 0;
        BenchmarkLaunch launch;
        capture([&] { code = shutdownSession(*app, setup, launch); });
        app.reset();
        return code;
    }
};

// A test's user files in a fresh folder under the working one, the dummy audio driver, and the
// shell on the fake clock from `clockStart`; the clock and the folder go at the end.
struct SessionTest : ::testing::Test {
    std::filesystem::path folder;
    std::string prefix;
    uint64_t clockStart;

    explicit SessionTest(std::string folderPrefix, uint64_t start = kFakeClockFrequency)
        : prefix(std::move(folderPrefix)), clockStart(start) {}

    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string pattern = (std::filesystem::current_path() / (prefix + "-XXXXXX")).string();
        folder = ::mkdtemp(pattern.data());
        installSessionClock(clockStart);
    }
    void TearDown() override {
        removeFakeShellClock();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace kavel::test
