// The menu's commands and panels on a real session: an App started on the generated sample world
// in a window on a private display, the dummy audio driver, levels loaded as the game loads them.

#include "app/app.h"
#include "app/program/application.h"
#include "app/session/level_load.h"
#include "app/menus/menu_actions.h"
#include "app/menus/menu_panels.h"
#include "app/session/save_game.h"
#include "sample_world/sample_world_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Puts menu command numbers into pendingMenuCommand, lets runMenuAction carry them out and reads
// the outcome from the App: menu page and status text, world state and session flags. Every test
// gets its own started session with the first level loaded and its own folder for options and
// saves. Saves run as background tasks and no main loop runs here, so the fixture has to poll them
// itself, both before files are checked and before the session is shut down.
constexpr const char* kFirstLevel = "UNDERGROUND/T1U1.3DG";

struct MenuSession : ::testing::Test {
    fs::path folder;
    SessionSetup setup;
    std::unique_ptr<App> app;

    // The audio driver is chosen before startSession, which runs with it. The options and save
    // paths point into the new folder, so one test's files never reach another. The flags are set
    // after the start and before the level load, so the load already sees them.
    void SetUp() override {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string pattern = (fs::current_path() / "ostra-menu-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer.
        folder = ::mkdtemp(pattern.data());
        setup.dataDir = sample_levels::sampleWorldTree().string();
        setup.options.dataDir = setup.dataDir;
        setup.options.optionsFile = (folder / "options.cfg").string();
        setup.options.saveFile = (folder / "slot1.kvs").string();
        setup.options.noMusic = true;
        app = std::make_unique<App>();
        ::testing::internal::CaptureStderr();
        // An empty result means the session is up; a value here stops the test before a level is
        // loaded.
        const std::optional<int> code = startSession(*app, setup);
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(code.has_value());
        app->inGame = false;
        app->retryEnabled = true;
        ASSERT_TRUE(load(kFirstLevel)) << app->loadError;
    }

    // GoogleTest calls this even when an assertion in SetUp fails, hence the test for app. The
    // order matters: pending saves finish while the App and the folder still exist, then the
    // session shuts down, the App goes, and the folder is removed last.
    void TearDown() override {
        if (app) {
            waitForSaves();
            BenchmarkLaunch launch;
            ::testing::internal::CaptureStdout();
            shutdownSession(*app, setup, launch);
            ::testing::internal::GetCapturedStdout();
            app.reset();
        }
        // With an error code the removal reports failure without throwing, so leftovers do not
        // fail a test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Returns the loader's result instead of asserting, so the caller can print loadError with its
    // own assertion.
    bool load(const std::string& level) {
        ::testing::internal::CaptureStdout();
        const bool loaded = loadLevelData(*app, level, nullptr, false, false, false, -1, nullptr, false);
        ::testing::internal::GetCapturedStdout();
        return loaded;
    }

    // Runs the pending command as the loop does, its printed lines swallowed.
    bool run(int command) {
        // Overwrites any command still waiting. A handled or refused command is back to 0
        // afterwards, while one held up by a running save stays in place.
        app->pendingMenuCommand = command;
        ::testing::internal::CaptureStdout();
        const bool result = runMenuAction(*app);
        ::testing::internal::GetCapturedStdout();
        return result;
    }

    void waitForSaves() {
        // The second callback does the main loop's share, taking finished results and refreshing
        // the catalog, and the short sleep leaves time for the background work.
        test::waitUntil([this] { return !saveTaskPending(*app) && !catalogTaskPending(*app); },
                        [this] {
                            ::testing::internal::CaptureStdout();
                            pollSaveTasks(*app, true);
                            refreshSaveCatalog(*app, false);
                            ::testing::internal::GetCapturedStdout();
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        });
    }

    // Page and cursor are set after open, so that they replace whatever open chose.
    void openMenu(MenuPage page, int cursor = 0) {
        app->menu.open(app->paused, false);
        app->menu.page = static_cast<int>(page);
        app->menu.cursor = cursor;
    }
};

TEST_F(MenuSession, NewGameLoadsTheFirstLevelAtTheChosenDifficulty) {
    app->options.difficulty = 2;
    // Set to true beforehand, so the false expected below proves that a new game clears it.
    app->scoreRecorded = true;
    openMenu(MenuPage::Main);
    EXPECT_TRUE(run(kMenuCommandNewGame));
    EXPECT_EQ(app->menu.page, 0);
    EXPECT_EQ(app->pendingMenuCommand, 0);
    EXPECT_TRUE(app->inGame);
    EXPECT_TRUE(app->fireLatched);
    EXPECT_FALSE(app->scoreRecorded);
    EXPECT_EQ(app->world.difficulty.level, 2);
    EXPECT_TRUE(app->levelStart.has_value());
    // The retry session goes to disk in the background.
    EXPECT_TRUE(saveTaskPending(*app));
    // The directory scan below is only meaningful once the background write has finished.
    waitForSaves();
    bool written = false;
    // The search goes into subfolders and looks at the extension alone, so the test does not
    // depend on the name or place of the retry file.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        written = written || (entry.is_regular_file() && entry.path().extension() == ".kvs");
    }
    EXPECT_TRUE(written);
}

TEST_F(MenuSession, FailedLoadsLeaveTheMenuWithAReason) {
    app->debug = true;
    // Only the source of further loads is emptied; the level loaded in SetUp stays in the App.
    app->resources = ResourceStore{}; // nothing can be read any more
    for (const int command : {kMenuCommandRestartLevel, kMenuCommandNewGame}) {
        openMenu(MenuPage::Main);
        EXPECT_FALSE(run(command));
        EXPECT_EQ(app->menu.status, "Could not load level. Try again.");
        app->menu.close(app->paused);
    }
    openMenu(MenuPage::LevelSelect, 3);
    EXPECT_FALSE(run(kMenuCommandLoadListedLevel));
    EXPECT_FALSE(app->loadError.empty());
    // A listed level adds the loader's own reason to the status, where restart and new game show a
    // fixed sentence.
    EXPECT_EQ(app->menu.status, "Could not load level: " + app->loadError);
}

TEST_F(MenuSession, ListedLevelKeepsTheDebugSwitches) {
    // The switches are moved to known values before the load, and the level change must carry them
    // over to the new world.
    app->debug = true;
    app->world.setEnemyAIEnabled(false);
    app->world.godMode = true;
    openMenu(MenuPage::LevelSelect, 1); // CAVE/T1C1
    EXPECT_TRUE(run(kMenuCommandLoadListedLevel));
    EXPECT_EQ(app->content.levelPath.rfind("CAVE/T1C1", 0), 0u) << app->content.levelPath;
    EXPECT_FALSE(app->world.enemyAIEnabled);
    EXPECT_TRUE(app->world.godMode);
    EXPECT_TRUE(app->inGame);
    EXPECT_EQ(app->menu.page, 0);
}

TEST_F(MenuSession, DebugCommands) {
    app->debug = true;
    openMenu(MenuPage::Debug);
    // Compared with its own inverse, so the test does not depend on the switch's starting value.
    const bool enemyAI = app->world.enemyAIEnabled;
    run(kMenuCommandToggleEnemyAI);
    EXPECT_EQ(app->world.enemyAIEnabled, !enemyAI);
    run(kMenuCommandToggleGodMode);
    EXPECT_TRUE(app->world.godMode);
    run(kMenuCommandToggleOnScreenInfo);
    // The setting is kept in three places, the App, the menu and the HUD, and one toggle must
    // change them together.
    EXPECT_FALSE(app->onScreenInfo);
    EXPECT_FALSE(app->menu.onScreenInfo);
    EXPECT_FALSE(app->hud.showInfo);
    run(kMenuCommandFillAmmo);
    EXPECT_EQ(app->menu.status, "All ammunition filled.");

    // A reference into the world's actor, so each command's effect on the money shows here without
    // another lookup.
    ActorState& player = app->world.playerActor();
    const int64_t money = player.money;
    run(kMenuCommandAddMoney);
    run(kMenuCommandAddMoney);
    EXPECT_EQ(player.money, money + 2000000);
    EXPECT_EQ(app->menu.status, "Added 1,000,000 money.");
    // Adding 1,000,000 to this balance would pass the largest int64_t by exactly 1. The command
    // must then add nothing at all, rather than fill the balance up to the limit.
    player.money = std::numeric_limits<int64_t>::max() - 999999;
    run(kMenuCommandAddMoney);
    EXPECT_EQ(player.money, std::numeric_limits<int64_t>::max() - 999999);
    EXPECT_EQ(app->menu.status, "Balance limit: no money added.");

    // A surprise resumes play; without a living player it cannot start.
    openMenu(MenuPage::SurpriseTest, 3);
    app->menu.page = static_cast<int>(MenuPage::SurpriseTest);
    app->paused = true;
    run(kMenuCommandTestSurprise);
    EXPECT_EQ(app->menu.page, 0);
    EXPECT_FALSE(app->paused);
    EXPECT_TRUE(app->fireLatched);
    openMenu(MenuPage::SurpriseTest, 3);
    // With the player dead the command is refused, and the menu stays on its page to show the
    // reason.
    player.alive = 0;
    run(kMenuCommandTestSurprise);
    EXPECT_EQ(app->menu.status, "Restart the level to test a Surprise.");
    EXPECT_EQ(app->menu.page, static_cast<int>(MenuPage::SurpriseTest));
}

TEST_F(MenuSession, DebugCommandsNeedTheDebugSwitch) {
    // Debug is not switched on in this test. Each refused command is still used up, so it does not
    // come back on the next frame, and it leaves the status empty.
    for (const int command : {9, 10, 11, 12, 13, 14, 15, 16, 17, 29}) {
        openMenu(MenuPage::Debug);
        const bool enemyAI = app->world.enemyAIEnabled;
        const int64_t money = app->world.playerActor().money;
        EXPECT_FALSE(run(command)) << command;
        EXPECT_EQ(app->pendingMenuCommand, 0);
        EXPECT_EQ(app->world.enemyAIEnabled, enemyAI);
        EXPECT_FALSE(app->world.godMode);
        EXPECT_TRUE(app->onScreenInfo);
        EXPECT_EQ(app->world.playerActor().money, money);
        EXPECT_TRUE(app->menu.status.empty()) << command;
    }
}

TEST_F(MenuSession, EndGameOffersTheRestart) {
    // SetUp left this false, so it is raised for the command to have a game to end.
    app->inGame = true;
    openMenu(MenuPage::Confirm);
    run(kMenuCommandEndGame);
    EXPECT_EQ(app->menu.page, static_cast<int>(MenuPage::Main));
    EXPECT_TRUE(app->paused);
    EXPECT_FALSE(app->inGame);
    EXPECT_TRUE(app->menu.canRestart);
    EXPECT_EQ(app->menu.buildItems().front().label, "Restart Level");
    // The restart reloads the level from its start.
    app->menu.cursor = 0;
    // Activating the first row only opens the question. The second activation, with the cursor on
    // row 1, returns the command that run then carries out.
    app->pendingMenuCommand = app->menu.activate(app->paused);
    EXPECT_EQ(app->menu.title(), "Restart this level?");
    app->menu.cursor = 1;
    EXPECT_TRUE(run(app->menu.activate(app->paused)));
    EXPECT_TRUE(app->inGame);
    EXPECT_EQ(app->menu.page, 0);
}

TEST_F(MenuSession, SavedSessionCommands) {
    openMenu(MenuPage::SavedSessions);
    // Here -1 stands for no selection, which must end in a message and not in a load.
    app->menu.selectedSession = -1;
    EXPECT_FALSE(run(kMenuCommandLoadSession));
    EXPECT_EQ(app->menu.status, "Could not load save: Select a saved session.");

    // "Load game" with nothing saved ends in the scan's verdict.
    app->menu.close(app->paused);
    openMenu(MenuPage::Main, 1);
    run(kMenuCommandLoadGame);
    EXPECT_EQ(app->menu.page, static_cast<int>(MenuPage::SavedSessions));
    waitForSaves();
    // catalogLoading is the menu's own flag, separate from the task state, so it gets a second
    // wait with updateMenuPanels as the repeated step.
    test::waitUntil([this] { return !app->menu.catalogLoading; },
                    [this] {
                        updateMenuPanels(*app);
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    });
    EXPECT_FALSE(app->menu.catalogLoading);
    EXPECT_EQ(app->menu.status, "No saved session.");
}

TEST_F(MenuSession, CommandsWaitForThePendingSave) {
    app->debug = true;
    // Starts a background save. Nothing may poll it before the first runMenuAction below, or the
    // command could run at once.
    storeRetrySession(*app);
    ASSERT_TRUE(saveTaskPending(*app));
    const bool godMode = app->world.godMode;
    app->pendingMenuCommand = kMenuCommandToggleGodMode;
    EXPECT_FALSE(runMenuAction(*app));
    EXPECT_EQ(app->pendingMenuCommand, kMenuCommandToggleGodMode);
    EXPECT_EQ(app->world.godMode, godMode);
    waitForSaves();
    // The command is not set again: this call runs the one kept from the refused attempt.
    runMenuAction(*app);
    EXPECT_EQ(app->pendingMenuCommand, 0);
    EXPECT_EQ(app->world.godMode, !godMode);
}

TEST_F(MenuSession, ExitAndBenchmarkEndTheLoop) {
    openMenu(MenuPage::Confirm);
    run(kMenuCommandExit);
    EXPECT_TRUE(app->exitSequenceActive);
    // The loop must go on while the exit show plays, so no quit is requested yet.
    EXPECT_EQ(app->quitRequested, 0);

    // Without the explosion classes there is no show: the game quits at once.
    app->exitSequenceActive = false;
    // Empty content takes away the classes the show needs.
    app->content = SceneContent{};
    run(kMenuCommandExit);
    EXPECT_FALSE(app->exitSequenceActive);
    EXPECT_EQ(app->quitRequested, 1);

    for (const int command : {kMenuCommandBenchmarkDefault, kMenuCommandBenchmarkUserSettings}) {
        // Both flags are cleared on each pass, so the second command cannot pass on the first
        // one's result.
        app->quitRequested = 0;
        app->benchmarkRequested = false;
        run(command);
        EXPECT_EQ(app->quitRequested, 1);
        EXPECT_TRUE(app->benchmarkRequested);
        EXPECT_EQ(app->benchmarkDefaultSettings, command == kMenuCommandBenchmarkDefault);
    }
}

TEST_F(MenuSession, PanelsOfTheMainMenu) {
    app->inGame = false;
    openMenu(MenuPage::Main);
    updateMenuPanels(*app);
    EXPECT_EQ(app->menu.newGameText, "Tower 1, level 1\nDifficulty : Normal");
    EXPECT_EQ(app->menu.controlsText.rfind("Forward: W / D-pad Up", 0), 0u);

    // The level-start checkpoint names its play time after the level's name.
    ASSERT_TRUE(app->levelStart.has_value());
    // 3,725,000 ms are 3725 s, which is 1 hour, 2 minutes and 5 seconds, written without leading
    // zeros.
    app->levelStart.edit().world.clockMs = 3725000.0;
    updateMenuPanels(*app);
    const std::string name = sessionLevelName(*app);
    EXPECT_EQ(app->menu.restartText.rfind(name + "   (1:2:5)\nEnergy : ", 0), 0u) << app->menu.restartText;
    app->levelStart.edit().world.clockMs = -1.0;
    updateMenuPanels(*app);
    EXPECT_EQ(app->menu.restartText.rfind(name + "   (0:0:0)\n", 0), 0u);
    // An index equal to the actor count is one past the end, so there is no player to describe and
    // the text must become empty.
    app->levelStart.edit().world.playerIndex = app->levelStart->world.actors.size();
    updateMenuPanels(*app);
    EXPECT_TRUE(app->menu.restartText.empty());

    app->menu.page = static_cast<int>(MenuPage::Benchmark);
    updateMenuPanels(*app);
    EXPECT_EQ(app->menu.benchmarkSettingsText, "1280 X 960\nNEAREST FILTERING\nSAVED VIDEO EFFECTS");
    EXPECT_FALSE(app->menu.lastResultsAvailable);
    EXPECT_EQ(app->menu.buildItems().size(), 2u);
}

} // namespace
} // namespace kavel
