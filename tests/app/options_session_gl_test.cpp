// The options page end to end: a session started as the program starts it on the generated sample
// world, frames run one at a time on the shell's replaced clock, the player's keys pushed as SDL
// events; then the real program started again on the options file that session wrote.

#include "app/app.h"
#include "app/application.h"
#include "app/command_line.h"
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kCounterFrequency = 1000000;
// 1000000 / 60 is 16666, and the added tick makes 16667, so a frame's step is a little longer than
// a sixtieth of a second, not shorter.
constexpr uint64_t kFrameCounter = kCounterFrequency / 60 + 1; // one tick per frame
// The time shared by both hooks and Session::frames(), in microseconds. It moves when a frame is
// run or the program sleeps and stands still otherwise, so real speed has no effect on the test.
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
    // Reached just for a value outside the three cases above.
    return 0;
}

void clockSleep(ShellSleepKind, double ms) {
    // Sleeping moves the clock instead of waiting. The floor of 0.01 ms adds 10 ticks even for a
    // sleep of 0, so a loop that sleeps until a moment has come gets there.
    fakeCounter += static_cast<uint64_t>(std::max(ms, 0.01) * static_cast<double>(kCounterFrequency) / 1000.0);
}

fs::path binaryDir() {
    const char* binary = std::getenv("KAVEL_BINARY_DIR");
    return fs::path(binary != nullptr ? binary : ".");
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One run of the program inside the test: the constructor starts it, frames() and key() drive it,
// and finish() shuts it down. finish() destroys the App, so nothing that reaches into app may be
// called afterwards.
struct Session {
    SessionSetup setup;
    std::unique_ptr<App> app;
    MainLoopState loop;
    bool running = true;

    explicit Session(const std::vector<std::string>& args) {
        const ParsedCommandLine parsed = parseGameCommandLine(args, GameCommandLine{});
        EXPECT_EQ(parsed.action, CommandLineAction::run) << parsed.text;
        setup.options = parsed.options;
        setup.dataDir = (binaryDir() / "sample-world" / "tree").string();
        // Set after parsing, so the sample world replaces whatever data folder the arguments or
        // defaults gave.
        setup.options.dataDir = setup.dataDir;
        app = std::make_unique<App>();
        quietly([&] {
            // Both calls return an optional that is empty on success. These are EXPECT checks
            // because a fatal assertion cannot be used in this lambda's enclosing constructor.
            EXPECT_FALSE(startSession(*app, setup).has_value());
            EXPECT_FALSE(loadStartLevel(*app, setup).has_value());
            runScriptedOptions(*app, setup);
            chooseFirstScreen(*app, setup);
            loop = startMainLoop(setup.options);
        });
        // The pointer would pick the row under it; the player here uses the keys only.
        SDL_WarpMouseInWindow(app->window, 1, 1);
        // Pumping first brings the motion caused by the warp into the queue; flushing alone could
        // miss it and leave it for the first frame.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_MOUSEMOTION);
    }

    template <typename Step>
    static void quietly(Step step) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The captured output is dropped. Google Test allows one capture per stream at a time, so
        // a step must not call quietly() again.
        step();
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
    }

    void frames(int count) {
        // Once runFrame() reports the end, running stays false and later calls do nothing.
        for (int i = 0; i < count && running; ++i) {
            fakeCounter += kFrameCounter;
            quietly([&] { running = runFrame(*app, loop); });
        }
    }

    void key(SDL_Keycode sym) {
        // Press and release are both queued before any frame runs, and carry the scancode and
        // window ID a real key event would have.
        for (const uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = sym;
            event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
            event.key.windowID = SDL_GetWindowID(app->window);
            SDL_PushEvent(&event);
        }
        // The events just wait in the queue until frames are run, so the caller can check the menu
        // straight after key().
        frames(2);
    }

    std::string selectedRow() const {
        const std::vector<MenuItem> rows = app->menu.buildItems();
        const auto cursor = static_cast<size_t>(app->menu.cursor);
        // A negative cursor becomes a huge number in the cast, so this one comparison covers it as
        // well as an empty menu.
        return cursor < rows.size() ? rows[cursor].label : std::string();
    }

    int finish() {
        int code = 0;
        BenchmarkLaunch launch;
        // The shutdown needs the App, so it comes before the reset.
        quietly([&] { code = shutdownSession(*app, setup, launch); });
        app.reset();
        return code;
    }
};

struct ProgramRun {
    int exitCode = -1;
    std::string err;
};

// The real program in `folder`, on this test's display, with the dummy audio driver.
ProgramRun runProgram(const fs::path& folder, const std::vector<std::string>& args) {
    std::vector<std::string> argStrings{(binaryDir() / "ostra").string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // These pointers lead into argStrings, which must be complete by now: adding to it later could
    // move the strings and leave argv dangling. execv() needs the null entry at the end.
    std::vector<char*> argv;
    for (std::string& arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const fs::path errPath = folder / "stderr.txt";
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // Mesa keeps memory to the end
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("HOME", folder.c_str(), 1);
        // The child leaves through _exit() so that it does not run the test program's own exit
        // handlers. 126 means the redirection or folder change failed, 127 that the program could
        // not be started.
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr) ||
            ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal is reported as 128 plus its number, as shells do: signal 11 gives
    // 139.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = readText(errPath);
    return run;
}

TEST(OptionsSession, ResolutionChosenOnThePageIsWrittenAndReadBackByTheProgram) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // mkdtemp() writes the final name over the X's, so it needs a string of its own that can be
    // changed.
    std::string pattern = (fs::current_path() / "ostra-options-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    const fs::path optionsFile = folder / "prefs" / "options.cfg";
    // The hooks must be in place before the session reads its first time, and are cleared after it
    // has ended.
    shellClockHook = fakeClock;
    shellSleepHook = clockSleep;
    fakeCounter = kCounterFrequency;
    {
        Session session({"ostra", "--options-file", optionsFile.string(), "--save-file",
                         (folder / "slot1.kvs").string(), "--no-music", "--menu", "main"});
        session.frames(2);
        App& app = *session.app;
        ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Main));
        // The limit keeps a missing "Options" row from looping for ever; the page check below then
        // fails.
        for (int i = 0; i < 6 && session.selectedRow() != "Options"; ++i) {
            session.key(SDLK_DOWN);
        }
        session.key(SDLK_RETURN);
        ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Options));
        EXPECT_EQ(app.menu.optionsTitle, "Options");
        session.key(SDLK_RETURN); // "Video"
        EXPECT_EQ(app.menu.optionsTitle, "Video");
        EXPECT_EQ(session.selectedRow(), "Resolution: 1280 x 960");
        session.key(SDLK_RIGHT);
        EXPECT_EQ(session.selectedRow(), "Resolution: 1280 x 1024");
        int width = 0;
        int height = 0;
        // The window is asked directly: the new size takes effect on the key press, without
        // leaving the page.
        SDL_GetWindowSize(app.window, &width, &height);
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 1024);
        EXPECT_EQ(session.finish(), 0);
    }
    shellClockHook = nullptr;
    shellSleepHook = nullptr;

    const std::string text = readText(optionsFile);
    EXPECT_NE(text.find("video.width=1280\n"), std::string::npos) << text;
    EXPECT_NE(text.find("video.height=1024\n"), std::string::npos) << text;
    // The session had to create this folder itself, and the options file must be the one entry in
    // it, with no temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(optionsFile.parent_path()), fs::directory_iterator{}), 1);

    const ProgramRun run =
        runProgram(folder, {"--data", (binaryDir() / "sample-world" / "tree").string(), "--options-file",
                            optionsFile.string(), "--save-file", (folder / "slot1.kvs").string(), "--menu", "main",
                            "--shot", "out.ppm"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("options: "), std::string::npos) << run.err;
    // The arguments give no size, so 1280 x 1024 in the picture's header must come from the
    // options file. Searching backwards from position 0 tests for a prefix.
    EXPECT_EQ(readText(folder / "out.ppm").rfind("P6\n1280 1024\n255\n", 0), 0u);

    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace
} // namespace kavel
