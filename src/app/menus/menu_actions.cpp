// The menu's commands against the rest of the program: levels, saved sessions, the debug
// commands, the exit show and the benchmark request.

#include "app/menus/menu_actions.h"

#include "app/app.h"
#include "app/screens/benchmark_results.h"
#include "app/screens/demo_playback.h"
#include "app/session/level_load.h"
#include "app/menus/options_page.h"
#include "app/session/save_game.h"
#include "app/screens/screens.h"

#include <string>

namespace kavel {

namespace {

// Turns the one command number the menu leaves in the App into calls on the session, the world and
// the screens. runMenuAction takes the number, clears it and branches; the helpers above it carry
// out the longer cases and put the reason for a failure into app.menu.status. A true result means
// that a level, a saved session or the demo was started, so toggles, pages and quit requests
// return false even when they succeed. The two start-up functions set up the menu directly, and
// openGameMenuAtStart can leave a command behind for the next runMenuAction.
constexpr const char* kNewGameLevel = "UNDERGROUND/T1U1.3DG";
constexpr const char* kLoadFailed = "Could not load level. Try again.";

// Takes the difficulty from the options. The retry session is stored only after the load
// succeeded, so a failed load does not reach that step.
bool startNewGame(App& app) {
    if (!loadLevelData(app, kNewGameLevel, nullptr, false, false, true, app.options.difficulty, nullptr, false)) {
        app.menu.status = kLoadFailed;
        return false;
    }
    app.scoreRecorded = false;
    storeRetrySession(app);
    app.inGame = true;
    // The latch holds until buildLiveWorldInput finds fire released, so a press still held from
    // the menu can be told from a new one.
    app.fireLatched = true;
    return true;
}

bool restartFromMenu(App& app) {
    if (!restartLevel(app)) {
        app.menu.status = kLoadFailed;
        return false;
    }
    app.inGame = true;
    app.fireLatched = true;
    return true;
}

void endGame(App& app) {
    // Closing and then opening with true swaps the game menu for the main menu;
    // openGameMenuAtStart passes false for the game menu.
    app.menu.close(app.paused);
    app.menu.open(app.paused, true);
    app.inGame = false;
    // levelStart is left in place here, so the level just ended can still be offered for a
    // restart.
    app.menu.canRestart = app.levelStart.has_value();
    app.audio.engine.stopAllVoices(0);
}

bool loadListedLevel(App& app) {
    const int index = app.menu.cursor;
    const std::vector<std::string>& paths = debugLevelPaths();
    // The cursor row is used directly as the index into the paths: with 12 levels, rows 0 to 11
    // pass and row 12 is refused.
    if (index < 0 || static_cast<size_t>(index) >= paths.size()) {
        // A stale reason from an earlier load would mislead.
        app.loadError = "No such level in the list.";
        app.menu.status = "Could not load level: " + app.loadError;
        return false;
    }
    // Debug settings carry into the next level.
    const bool enemyAI = app.world.enemyAIEnabled;
    // Both settings are read before the load and written back after it, so whatever the load does
    // to the world cannot lose them.
    const bool godMode = app.world.godMode;
    if (!loadLevelData(app, paths[static_cast<size_t>(index)], nullptr, false, false, true, -1, nullptr, false)) {
        app.menu.status = "Could not load level: " + app.loadError;
        return false;
    }
    app.inGame = true;
    app.fireLatched = true;
    app.world.setEnemyAIEnabled(enemyAI);
    app.world.godMode = godMode;
    return true;
}

// The cursor row is the number handed to forceSurprise. A refusal leaves the menu open so that the
// status text can be read; success returns to play.
void testSurprise(App& app) {
    if (!app.world.forceSurprise(app.menu.cursor)) {
        app.menu.status = "Restart the level to test a Surprise.";
        return;
    }
    app.menu.close(app.paused);
    app.paused = false;
    app.fireLatched = true;
}

// Both failures share the exit below: a bad selection writes its own reason into loadError, and a
// failed loadSaveGame falls through to the same status line.
bool loadSession(App& app) {
    const int selected = app.menu.selectedSession;
    if (selected < 0 || static_cast<size_t>(selected) >= app.catalogEntries.size()) {
        app.loadError = "Select a saved session.";
    } else if (loadSaveGame(app, app.catalogEntries[static_cast<size_t>(selected)].path.string())) {
        return true;
    }
    app.menu.status = "Could not load save: " + app.loadError;
    return false;
}

// The inventory list and the automap give way to a menu opened at start-up.
void clearOverlaysForMenu(App& app) {
    // The call is a toggle, so without this test it would open an inventory that was closed.
    if (app.inventory.open) {
        app.inventory.toggle(app.paused);
    }
    app.world.automapOpen = false;
}

} // namespace

void enterMainMenuAtStart(App& app) {
    // The level just loaded is no retry session of its own: only the profile's stored one counts.
    app.levelStart.reset();
    app.levelStartPath.clear();
    app.levelStartProfile.clear();
    // Runs after the three resets, so a value in levelStart afterwards can only come from this
    // refresh.
    refreshRetrySession(app);
    app.menu.canRestart = app.levelStart.has_value();
    clearOverlaysForMenu(app);
    app.inGame = false;
    app.menu.open(app.paused, true);
}

void openGameMenuAtStart(App& app, const std::string& which) {
    clearOverlaysForMenu(app);
    app.inGame = true;
    app.menu.open(app.paused, false);
    // Rows of the game menu: "Restart level" 2, "Controls" 4.
    int rows = 0;
    if (which == "controls") {
        rows = 4;
    } else if (which == "confirm") {
        rows = 2;
    } else {
        // Any other word, such as "game", leaves the menu open with no row activated.
        return;
    }
    app.menu.moveCursor(rows);
    // The row's command is only stored; it runs at the next runMenuAction.
    app.pendingMenuCommand = app.menu.activate(app.paused);
}

bool runMenuAction(App& app) {
    // A save task still reads the state it copied and holds the save folder: no level may load.
    if (saveTaskPending(app)) {
        return false;
    }
    const int c = app.pendingMenuCommand;
    if (c == kMenuCommandNone) {
        return false;
    }
    // Cleared before the command runs, so one that fails is not tried again on each frame. A debug
    // command refused below is dropped for the same reason.
    app.pendingMenuCommand = kMenuCommandNone;
    if (!app.debug && isDebugMenuCommand(c)) {
        return false;
    }
    GameMenu& menu = app.menu;
    switch (c) {
    case kMenuCommandLoadGame:
        refreshSaveCatalog(app, true);
        menu.openSavedSessions();
        // An empty list proves nothing while the catalog is still loading, so the message waits
        // for the scan.
        if (!menu.catalogLoading && app.catalogEntries.empty()) {
            menu.status = "No saved session.";
        }
        return false;
    case kMenuCommandRestartLevel:
        return restartFromMenu(app);
    case kMenuCommandNewGame:
        return startNewGame(app);
    case kMenuCommandExit:
        // The exit show runs only if its explosion banks load; otherwise the program is asked to
        // quit at once.
        app.exitSequenceActive = app.hud.loadExplosionBanks(app.content);
        if (!app.exitSequenceActive) {
            app.quitRequested = 1;
        }
        return false;
    case kMenuCommandEndGame:
        endGame(app);
        return false;
    case kMenuCommandLoadListedLevel:
        return loadListedLevel(app);
    case kMenuCommandToggleEnemyAI:
        app.world.setEnemyAIEnabled(!app.world.enemyAIEnabled);
        return false;
    case kMenuCommandToggleGodMode:
        app.world.godMode = !app.world.godMode;
        return false;
    case kMenuCommandFillAmmo:
        app.world.fillAllAmmo();
        menu.status = "All ammunition filled.";
        return false;
    case kMenuCommandAddMoney:
        menu.status = app.world.addMillionMoney() ? "Added 1,000,000 money." : "Balance limit: no money added.";
        return false;
    case kMenuCommandTestSurprise:
        testSurprise(app);
        return false;
    case kMenuCommandLoadSession:
        return loadSession(app);
    case kMenuCommandBenchmarkDefault:
    case kMenuCommandBenchmarkUserSettings:
        // The benchmark does not run here: the choice of settings and the request are left in the
        // App, and the quit request goes with them.
        app.benchmarkDefaultSettings = c == kMenuCommandBenchmarkDefault;
        app.benchmarkRequested = true;
        app.quitRequested = 1;
        return false;
    case kMenuCommandScores:
    case kMenuCommandCredits:
    case kMenuCommandIntro:
    case kMenuCommandSlideShow:
    case kMenuCommandControlsHelp:
        openExtrasScreen(app, c);
        return false;
    case kMenuCommandDemo:
        if (!startOriginalDemo(app)) {
            menu.status = kDemoStartFailedPrefix + app.loadError;
            return false;
        }
        return true;
    case kMenuCommandLastResults:
        showLastBenchmarkResults(app);
        return false;
    case kMenuCommandToggleOnScreenInfo:
        app.onScreenInfo = !app.onScreenInfo;
        // The App's flag is the master and the menu and HUD hold copies, so all three must change
        // together.
        menu.onScreenInfo = app.onScreenInfo;
        app.hud.showInfo = app.onScreenInfo;
        return false;
    case kMenuCommandOptions:
        openOptionsMenu(app);
        return false;
    default:
        // Resume and the rows that open a submenu are the menu's own: nothing runs here.
        return false;
    }
}

} // namespace kavel
