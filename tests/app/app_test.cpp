// The App record: a fresh record's state, the heap deleter with and without a window, and the
// score table's read for each visit and once-per-game entry.

#include "app/app.h"
#include "app/screens/scores.h"

#include "persist/score_table.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

TEST(App, FreshRecord) {
    const auto app = std::make_unique<App>();
    for (const bool on : {app->onScreenInfo, app->debugInfoPrint, app->inGame, app->windowFocused,
                          app->catalogRefreshWanted}) {
        EXPECT_TRUE(on);
    }
    for (const bool off :
         {app->debug, app->helpPanelVisible, app->profiling, app->demoActive, app->returnToExtras, app->scoresLoaded,
          app->scoreRecorded, app->scoresJustStored, app->slidesAvailable, app->benchmarkDefaultSettings,
          app->benchmarkRequested, app->latestBenchmarkReportLoaded, app->deathSequenceStarted, app->returnToMainMenu,
          app->retryEnabled, app->slotIsDefault, app->restartRequested, app->paused, app->pausedFrameValid,
          app->menuPointerMode, app->exitSequenceActive, app->fireLatched, app->controllerHeld, app->loadingActive,
          app->renderFailed, app->sceneReady, app->mouseAimActive, app->intro.triedOnce, app->intro.available,
          app->windowPlacement.valid, app->latestBenchmarkReport.has_value()}) {
        EXPECT_FALSE(off);
    }
    EXPECT_EQ(app->pictureWidth, 640);
    EXPECT_EQ(app->pictureHeight, 480);
    EXPECT_EQ(app->nextSlideMs, 4000.0);
    for (const int64_t none : {int64_t{app->levelEndFlashStep}, int64_t{app->optionsRepeatRow},
                               int64_t{app->loadingDrawnStep}, int64_t{app->debugStep},
                               int64_t{app->pendingPlayerDirection}, app->aimAssistTarget, app->aimAssistLock,
                               app->introFrameIndex}) {
        EXPECT_EQ(none, -1);
    }
    EXPECT_EQ(app->scores, ScoreTable{});
    EXPECT_EQ(app->scores.size(), 20u);
    EXPECT_EQ(app->fpsOverlayText, "FPS --  FRAME -- MS");
    EXPECT_EQ(app->fpsText, "FPS --");
    EXPECT_EQ(app->rssText, "RSS N/A");
    EXPECT_EQ(app->voiceLanguage, "ENGLISH");
    EXPECT_EQ(app->foregroundWidth, 1);
    EXPECT_EQ(app->foregroundHeight, 1);
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(app->audio.engine.device, 0u);
    EXPECT_EQ(app->options, GameOptions{});
    EXPECT_EQ(app->controller.moveSensitivity, 100);
    EXPECT_EQ(app->controller.aimSensitivity, 100);
    EXPECT_EQ(app->controller.deadZonePercent, 22);
    EXPECT_EQ(app->quitRequested, 0);
}

TEST(App, HeapDeleterWithoutWindowFreesOnlyMemory) {
    destroyHeapApp(nullptr);
    // No SDL, no context: a GL call here would crash.
    App* app = new App();
    app->foregroundTexture = 7;
    app->pictureTexture = 8;
    destroyHeapApp(app);
}

TEST(App, HeapDeleterWithWindowButNoCurrentContextDestroysTheWindow) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    App* app = new App();
    app->window = SDL_CreateWindow("deleter", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(app->window, nullptr) << SDL_GetError();
    const uint32_t id = SDL_GetWindowID(app->window);
    ASSERT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    // Names the deleter must leave alone without the context.
    app->foregroundTexture = 7;
    destroyHeapApp(app);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    SDL_Quit();
}

struct ScoreFolder : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ostra-scores-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

ScoreTable tableNamed(const std::string& name) {
    ScoreTable table = makeDefaultScoreTable(1);
    table[0].name = name;
    return table;
}

// Each visit of the score screen reads the file again, so that it shows what other copies of the
// game stored; the visit right after a store shows the table that store wrote, and its notice.
TEST_F(ScoreFolder, ScoresAreReadForEachVisitButTheOneAfterAStore) {
    const std::string path = (folder / "kv.sco").string();
    std::string error;
    ASSERT_TRUE(writeScoreFile(path, tableNamed("First"), error)) << error;
    App app;
    app.scoreFilePath = path;
    loadScores(app);
    EXPECT_TRUE(app.scoresLoaded);
    EXPECT_EQ(app.scores[0].name, "First");

    ASSERT_TRUE(writeScoreFile(path, tableNamed("Second"), error)) << error;
    loadScores(app);
    EXPECT_EQ(app.scores[0].name, "Second");

    // A game ends while the file holds a table another copy stored since the last visit: the entry
    // goes into that table, and the next visit shows it as written, without reading again.
    ASSERT_TRUE(writeScoreFile(path, tableNamed("Third"), error)) << error;
    app.content.levelId = "9.12";
    app.options.playerName = "Winner";
    app.world.actors.resize(1);
    app.world.player = 0;
    app.scoreNotice = "stale";
    recordScore(app);
    EXPECT_EQ(app.scores[0].name, "Winner");
    EXPECT_EQ(app.scores[1].name, "Third");
    EXPECT_EQ(app.scoreNotice, "");
    ASSERT_TRUE(writeScoreFile(path, tableNamed("Fourth"), error)) << error;
    loadScores(app);
    EXPECT_EQ(app.scores[0].name, "Winner");
    loadScores(app);
    EXPECT_EQ(app.scores[0].name, "Fourth");
}

TEST_F(ScoreFolder, ScoreIsRecordedOncePerGameAndNeverOutOfGame) {
    const auto makeApp = [&](const std::string& name) {
        auto app = std::make_unique<App>();
        app->scoreFilePath = (folder / name / "kv.sco").string();
        app->content.levelId = "9.12"; // above every generated row
        app->options.playerName = "Winner";
        app->world.actors.resize(1);
        app->world.player = 0;
        app->world.actors[0].moneyEarned = 50000000;
        app->world.killCount = 5000;
        app->world.clockMs = 3600000.0 * 20;
        return app;
    };

    auto played = makeApp("game");
    recordScore(*played);
    EXPECT_TRUE(played->scoreRecorded);
    EXPECT_EQ(played->scores[0].name, "Winner");
    EXPECT_EQ(played->scores[0].tower, 9u);
    EXPECT_EQ(played->scores[0].level, 12u);
    ScoreTable stored;
    std::string error;
    ASSERT_TRUE(readScoreFile(played->scoreFilePath, stored, error)) << error;
    EXPECT_EQ(stored, played->scores);

    // A second call in the same game enters nothing more.
    played->options.playerName = "Again";
    recordScore(*played);
    EXPECT_TRUE(std::none_of(played->scores.begin(), played->scores.end(),
                             [](const ScoreEntry& e) { return e.name == "Again"; }));

    for (const bool demo : {true, false}) {
        auto idle = makeApp(demo ? "demo" : "menu");
        idle->demoActive = demo;
        idle->inGame = demo;
        recordScore(*idle);
        EXPECT_FALSE(idle->scoreRecorded);
        EXPECT_FALSE(fs::exists(idle->scoreFilePath));
    }

    // A world without a player has nothing to enter.
    auto empty = makeApp("empty");
    empty->world.actors.clear();
    recordScore(*empty);
    EXPECT_TRUE(empty->scoreRecorded);
    EXPECT_FALSE(fs::exists(empty->scoreFilePath));
}

} // namespace
} // namespace kavel
