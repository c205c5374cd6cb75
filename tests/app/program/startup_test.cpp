// Start-up steps run in-process over an App the test owns: the data check, the store failure and
// the controller mappings, headless (the dummy video driver).

#include "app/app.h"
#include "app/program/application.h"
#include "sample_world/sample_world_dir.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

using sample_levels::sampleWorldDir;
using sample_levels::sampleWorldTree;

// Puts the folder in both the setup and its options, because tests that call startSession directly
// skip prepareSession, which otherwise fills in setup.dataDir.
SessionSetup setupOn(const std::string& dataDir) {
    SessionSetup setup;
    setup.dataDir = dataDir;
    setup.options.dataDir = dataDir;
    return setup;
}

struct Startup : ::testing::Test {
    // The final 1 replaces a driver already chosen in the environment. This must happen before SDL
    // starts video, since SDL reads the variable at that point; gtest runs SetUp before each test
    // body.
    void SetUp() override { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
};

TEST_F(Startup, DataCheckCopiesTheSwitchesAndCountsTheLevels) {
    SessionSetup setup = setupOn(sampleWorldTree().string());
    setup.options.checkData = true;
    setup.options.debug = true;
    auto app = std::make_unique<App>();
    ::testing::internal::CaptureStdout();
    // The optional holds an exit code when the start is over. Comparing it with 0 below also fails
    // for nullopt, so a start that wanted to go on into the game would not pass.
    const std::optional<int> code = startSession(*app, setup);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Only the end of the output is compared, so other lines may come first. The leading newline
    // makes the verified line start on a line of its own.
    EXPECT_TRUE(printed.ends_with("\nGame data verified for Underground\\T1U1.3DG: " + sampleWorldTree().string() +
                                  "\nVerified 1 level(s).\n"))
        << printed;
    EXPECT_EQ(code, 0);
    // A data check still carries the debug switch and the slides result into both the App and its
    // menu, yet opens no window.
    EXPECT_TRUE(app->debug);
    EXPECT_TRUE(app->menu.debugEnabled);
    EXPECT_TRUE(app->slidesAvailable);
    EXPECT_TRUE(app->menu.slidesAvailable);
    EXPECT_EQ(app->window, nullptr);
}

TEST_F(Startup, DamagedImportFailsTheDataCheck) {
    // mkdtemp overwrites the X characters in place and returns a pointer into the same buffer, so
    // the pattern must be a writable string that is still alive when the path is built.
    std::string pattern = (fs::temp_directory_path() / "ostra-check-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // startSession looks at the folder.
    std::ofstream(folder / ".ostra-files-v1") << "not a manifest\n";
    SessionSetup setup = setupOn(folder.string());
    setup.options.checkData = true;
    auto app = std::make_unique<App>();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(startSession(*app, setup), 1);
    // rfind with position 0 can only match at the very start, which makes this a prefix test; the
    // rest of the message is left open.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("Game data: ", 0), 0u);
    fs::remove_all(folder);
}

TEST_F(Startup, UnreadableStoreIsAGameDataError) {
    // A store that can't be read ends the start the same way with and without the data check: exit
    // code 1 and one line on stderr.
    for (const bool check : {true, false}) {
        SessionSetup setup = setupOn("/nonexistent/ostra-data");
        setup.options.checkData = check;
        auto app = std::make_unique<App>();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(startSession(*app, setup), 1);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, "Game data: " + app->resources.error + "\n");
        // The comparison above would also hold for an empty error, so the text itself must be
        // shown to exist.
        EXPECT_FALSE(app->resources.error.empty());
    }
}

TEST_F(Startup, BadControllerMappingsEndTheStart) {
    SessionSetup setup = setupOn(sampleWorldTree().string());
    setup.options.controllerMap = "/nonexistent/mappings.txt";
    // The setup is built by hand, so the switch is recorded as given next to its value.
    setup.options.given.insert("--controller-map");
    auto app = std::make_unique<App>();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(startSession(*app, setup), 1);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Controller mapping failed: /nonexistent/mappings.txt: No such file or directory\n");
    EXPECT_EQ(app->window, nullptr);
    // SDL_WasInit returns the mask of running subsystems among those asked for; 0 means video is
    // not running after the failed start.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// A refused options file leaves the defaults, its stderr line and a notice for the first menu;
// a file read fine, or none, leaves no notice. Neither is changed by the start.
TEST_F(Startup, ARefusedOptionsFileLeavesANoticeForThePlayer) {
    std::string pattern = (fs::temp_directory_path() / "ostra-options-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    // Three cases: a difficulty of 9, outside 0..3, is refused; a file with a key such as
    // my.option is accepted; and no file at all. A non-null printed also marks the case as a
    // refusal in the checks below.
    const struct {
        const char* text; // null: no file
        const char* printed;
    } cases[] = {
        {"# mine\nsession.difficulty = 9\n", "options: Difficulty must be 0..3; defaults retained\n"},
        {"video.width=800\nmy.option=1\n", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const fs::path options = folder / "options.cfg";
        // The folder is shared by all cases, so the last one, which has no file, depends on this
        // removal. Removing a missing file is not an error.
        fs::remove(options);
        if (c.text != nullptr) {
            std::ofstream(options, std::ios::binary) << c.text;
        }
        SessionSetup setup = setupOn(sampleWorldTree().string());
        setup.options.optionsFile = options.string();
        auto app = std::make_unique<App>();
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(startSession(*app, setup), 1); // the dummy driver has no GL
        ::testing::internal::GetCapturedStdout();
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // The failed start writes to stderr as well, so the options line is searched for instead
        // of comparing the whole output.
        EXPECT_EQ(printed.find("options: ") != std::string::npos, c.printed != nullptr) << printed;
        if (c.printed != nullptr) {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
            EXPECT_EQ(app->options, GameOptions{});
            EXPECT_EQ(app->menuNotice, "Options file not used:\nDifficulty must be 0..3.\nUsing defaults.");
        } else {
            EXPECT_TRUE(app->menuNotice.empty());
        }
        EXPECT_EQ(app->refusedOptionsFile.refused, c.printed != nullptr);
        if (c.text != nullptr) {
            std::ifstream in(options, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
        }
        // Counts the folder's entries: one when the case wrote a file, none otherwise, so a start
        // that left a new, temporary or backup file there would fail.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), c.text != nullptr ? 1 : 0);
    }
    fs::remove_all(folder);
}

// The shell keeps SDL video from the first-run window into the session: each way out of a session
// lets go of it, so that the next session in the same process starts from scratch.
TEST_F(Startup, SessionsFollowOneAnotherInOneProcess) {
    const std::string archives = (sampleWorldDir() / "archives").string();
    // Returns what prepareSession returns: nullopt to go on, or the exit code that ends the run.
    // The missing options file keeps the result independent of any real one.
    const auto prepare = [](const std::string& data, SessionSetup& setup) {
        ::testing::internal::CaptureStderr();
        const std::optional<int> code =
            prepareSession({"ostra", "--data", data, "--play", "--options-file", "/nonexistent/options.cfg"}, false,
                           setup);
        ::testing::internal::GetCapturedStderr();
        return code;
    };
    // The second round repeats the same steps on whatever the first left behind, so state that
    // outlives a session shows up there.
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        SessionSetup failed;
        EXPECT_EQ(prepare("/nonexistent/ostra-data", failed), 1);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);

        SessionSetup setup;
        // ASSERT stops the test here on failure, because the steps below need a prepared setup and
        // running video.
        ASSERT_EQ(prepare(archives, setup), std::nullopt);
        EXPECT_EQ(setup.dataDir, archives);
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u); // held for the game window
        // None of the first-run window's events reach the game.
        SDL_PumpEvents();
        // With a null buffer SDL_PeepEvents only counts matching events and leaves them queued.
        // Pumping first brings in events still waiting at the driver.
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
        // The dummy driver has no GL: the start ends there and closes everything.
        auto app = std::make_unique<App>();
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(startSession(*app, setup), 1);
        ::testing::internal::GetCapturedStdout();
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("GL init failed: "), std::string::npos);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0u);
    }
}

// Each reading gets its own value, so a function that asks for the wrong one returns a number the
// test can tell apart.
uint64_t fixedClock(ShellClockReading reading) {
    switch (reading) {
    case ShellClockReading::ticksMs:
        return 1234;
    case ShellClockReading::counter:
        return 5678;
    case ShellClockReading::frequency:
        return 1000;
    }
    return 0;
}

TEST(ShellClock, TestsDriveTime) {
    shellClockHook = fixedClock;
    EXPECT_EQ(shellTicksMs(), 1234u);
    EXPECT_EQ(shellCounter(), 5678u);
    EXPECT_EQ(shellCounterFrequency(), 1000u);
    // The hook is global; left in place, it would freeze the clock for later tests in this
    // process. With it cleared, the frequency must come from the real clock.
    shellClockHook = nullptr;
    EXPECT_GT(shellCounterFrequency(), 0u);
}

} // namespace
} // namespace kavel
