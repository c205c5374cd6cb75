// The texts beside the menus, rebuilt every frame, and the rows of the information screen.

#include "app/menus/menu_panels.h"

#include "app/app.h"
#include "app/input/key_names.h"
#include "app/session/level_load.h"
#include "app/model/menu_names.h"
#include "app/session/save_game.h"
#include "app/program/user_files.h"
#include "bench/benchmark_report.h"
#include "bench/report_reader.h"
#include "persist/control_action.h"
#include "persist/save/save_catalog.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace kavel {

namespace {

// Builds the text blocks shown beside the menu rows from the options, the retry checkpoint and the
// latest benchmark report. updateMenuPanels drives the work and writes the results into app.menu,
// while the text builders take their values as arguments and change no state. The retry session is
// refreshed before the restart text is built, because both use app.levelStart. Clock, energy and
// shield are floating-point values, so they are brought into range before they become integers.
constexpr std::array<const char*, 3> kFilteringNames = {"NEAREST", "BILINEAR", "TRILINEAR"};
// The formatted part of the restart description keeps this many characters at most.
constexpr size_t kRestartDetailsLimit = 191;

// Seconds of a clock in milliseconds; never above 0 (or NaN) gives 0, past the range the largest
// count. A plain conversion is undefined there.
uint64_t clockSeconds(double clockMs) {
    // Written as a negated comparison because every ordered comparison with NaN is false; a plain
    // clockMs <= 0.0 would let NaN through to the cast.
    if (!(clockMs > 0.0)) {
        return 0;
    }
    const double seconds = clockMs / 1000.0;
    constexpr double kLimit = 18446744073709551616.0; // 2^64
    if (seconds >= kLimit) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(seconds);
}

// Cuts toward zero, so 99.9 gives 99 and -0.5 gives 0. NaN gives 0 and values outside the int
// range stop at its ends, since casting them directly is undefined.
int truncatedInt(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // As a float this constant rounds up to 2147483648, so the test must be >=: that value itself
    // no longer fits an int, while the next lower float, 2147483520, does.
    if (value >= 2147483647.0f) {
        return std::numeric_limits<int>::max();
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

void updateBenchmarkPanels(App& app) {
    GameMenu& menu = app.menu;
    if (menu.page != static_cast<int>(MenuPage::Benchmark)) {
        // Being on any other page arms the next read. While the page stays open the flag keeps the
        // folder from being read again on each frame.
        app.latestBenchmarkReportLoaded = false;
        return;
    }
    if (!app.latestBenchmarkReportLoaded) {
        // Once each time the page opens: a run finished meanwhile shows up on the next visit.
        app.latestBenchmarkReport =
            loadLatestBenchmarkReport(std::filesystem::path(executableDirectory()) / "benchmark-results");
        app.latestBenchmarkReportLoaded = true;
    }
    menu.lastResultsAvailable = app.latestBenchmarkReport.has_value();
    // Cleared first, so the text of an earlier report does not remain when none was found.
    menu.lastResultsText.clear();
    if (app.latestBenchmarkReport) {
        const BenchmarkReport& report = app.latestBenchmarkReport->report;
        menu.lastResultsText = report.startedUtc + "\n" + (report.complete ? "COMPLETE" : "INCOMPLETE");
    }
    menu.benchmarkSettingsText = benchmarkSettingsPanelText(app.options);
}

} // namespace

const char* filteringName(int filtering) {
    // The clamp keeps the index inside the array for any setting: -1 gives NEAREST and 7 gives
    // TRILINEAR.
    return kFilteringNames[static_cast<size_t>(std::clamp(filtering, 0, 2))];
}

std::string controlsPanelText(const GameOptions& options, bool debug) {
    std::string text;
    // One index picks the name, the key and the button, so options.keys and options.buttons must
    // follow the same action order.
    for (size_t index = 0; index < kControlActionCount; ++index) {
        text += actionDisplayName(static_cast<int>(index));
        text += ": ";
        text += keyDisplayName(options.keys[index]);
        text += " / ";
        text += controllerButtonName(options.buttons[index]);
        text += '\n';
    }
    text += "Mouse: aim / ";
    text += mouseButtonName(options.mouseFire);
    text += " fire / ";
    text += mouseButtonName(options.mouseThrust);
    text += " forward\nPad: LS move / RS aim / RT fire\nWheel: weapon; arrows: movement aliases\nEsc or Start/B: menu";
    if (debug) {
        text += "; F2: debug";
    }
    return text;
}

std::string restartPanelText(const std::string& levelName, double clockMs, float energy, float shield,
                             int difficulty) {
    const uint64_t t = clockSeconds(clockMs);
    char details[kRestartDetailsLimit + 1];
    // A clock of 3725000 ms is 3725 seconds and prints as 1:2:5, without leading zeros. snprintf
    // cuts the text at the buffer's end, and the level name is joined afterwards so its length
    // does not count.
    std::snprintf(details, sizeof details, "   (%" PRIu64 ":%" PRIu64 ":%" PRIu64 ")\nEnergy : %d\nShield : %d\nDifficulty : %s ...\n",
                  t / 3600, (t / 60) % 60, t % 60, truncatedInt(energy), truncatedInt(shield),
                  difficultyName(difficulty));
    return levelName + details;
}

std::string benchmarkSettingsPanelText(const GameOptions& options) {
    return std::to_string(options.width) + " X " + std::to_string(options.height) + "\n" +
           filteringName(options.spriteFiltering) + " FILTERING\nSAVED VIDEO EFFECTS";
}

void updateMenuPanels(App& app) {
    GameMenu& menu = app.menu;
    updateBenchmarkPanels(app);
    refreshSaveCatalog(app, false);
    // Limited to the main menu outside a game; elsewhere canRestart keeps the value set by other
    // code, such as endGame.
    if (menu.page == static_cast<int>(MenuPage::Main) && !app.inGame) {
        refreshRetrySession(app);
        // The profile must match as well, so a retry session belonging to another save profile is
        // not offered.
        menu.canRestart = app.levelStart.has_value() && app.levelStartProfile == app.options.activeSaveProfile();
    }
    menu.controlsText = controlsPanelText(app.options, app.debug);
    menu.newGameText = std::string("Tower 1, level 1\nDifficulty : ") + difficultyName(app.options.difficulty);

    menu.restartText.clear();
    if (app.levelStart) {
        const WorldCheckpoint& checkpoint = app.levelStart->world;
        // Guards the actor lookup below: with an index outside the list the restart text simply
        // stays empty.
        if (checkpoint.playerIndex < checkpoint.actors.size()) {
            const ActorState& player = checkpoint.actors[checkpoint.playerIndex];
            menu.restartText = restartPanelText(sessionLevelName(app), checkpoint.clockMs, player.energy,
                                                player.shield, checkpoint.difficultyLevel);
        }
    }
}

void addInfoRow(App& app, const std::string& label, const std::string& value, int tag) {
    app.scrollLines.push_back({label + " : " + value, tag});
}

} // namespace kavel
