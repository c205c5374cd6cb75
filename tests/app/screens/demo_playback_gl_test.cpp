// The original demo end to end: sessions started as the program starts them on the generated
// sample world (its CAVE/DEMO.3DR: 161 records 50 ms apart, slot 1's weapon bit at record 70, the
// end flag last), frames and ticks run one at a time on the shell's replaced clock, the player's
// input pushed as SDL events. A window on a private display, the dummy audio driver.

#include "app/screens/demo_playback.h"
#include "app/screens/demo_playback_hashes.h"
#include "app/session/frame_render.h"
#include "app/game_session.h"
#include "app/screens/scores.h"
#include "render/gl_window.h"
#include "world/tick/replay_harness.h"
#include "world/tick/replay_hashes.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// Past the start-up screens, on the main menu, with exactly one tick a frame.
struct Session : test::GameSession {
    Session(const fs::path& folder, const fs::path& data) : GameSession(folder, {}, onMainMenu(data)) {}

    static test::GameSessionSettings onMainMenu(const fs::path& data) {
        test::GameSessionSettings settings;
        settings.data = data;
        settings.passScreens = true;
        settings.oneTickAFrame = true;
        return settings;
    }

    void startDemoFromExtras() {
        choose("Extras");
        ASSERT_EQ(app->menu.page, static_cast<int>(MenuPage::Extras));
        out.clear();
        choose("Demo", 1);
    }
};

struct DemoSessions : test::SessionTest {
    // The clock starts well above 0.
    DemoSessions() : SessionTest("ostra-demo", 5 * test::kFakeClockFrequency) {}

    bool onIdleMainMenu(const App& app) {
        return app.menu.page == static_cast<int>(MenuPage::Main) && !app.menu.canRestart && !app.demoActive;
    }
};

bool playerAlive(const App& app) {
    return app.world.player < app.world.actors.size() && app.world.actors[app.world.player].alive;
}

void expectBackOnTheMainMenu(const App& app) {
    EXPECT_FALSE(app.demoActive);
    EXPECT_FALSE(app.inGame);
    EXPECT_EQ(app.menu.page, static_cast<int>(MenuPage::Main));
    EXPECT_EQ(app.pendingMenuCommand, 0);
    EXPECT_FALSE(app.inventory.open);
    EXPECT_EQ(app.screen.kind, kScreenNone);
    EXPECT_TRUE(app.previousPositions.empty());
    EXPECT_EQ(app.demo.nextIndex, 0u);
    EXPECT_FALSE(app.demo.started);
}

TEST_F(DemoSessions, AttractModeStartsTheDemoAfterThirtyIdleSecondsWithItsBlinkingBanner) {
    Session s(folder, test::sampleWorldTree());
    s.frames(2);
    App& app = *s.app;
    ASSERT_TRUE(onIdleMainMenu(app));
    const uint64_t idleFrom = app.lastInputMs;
    ASSERT_GT(idleFrom, 0u);

    s.frameAt(idleFrom + 29999);
    EXPECT_FALSE(app.demoActive);
    EXPECT_EQ(app.lastInputMs, idleFrom);

    s.out.clear();
    s.frameAt(idleFrom + 30000);
    ASSERT_TRUE(app.demoActive);
    EXPECT_NE(s.out.find("level CAVE/DEMO.3DG: "), std::string::npos) << s.out;
    EXPECT_EQ(app.lastInputMs, idleFrom + 30000);
    EXPECT_TRUE(app.inGame);
    EXPECT_EQ(app.menu.page, 0);
    EXPECT_FALSE(app.levelStart.has_value());
    EXPECT_FALSE(app.hud.blinkOn);
    EXPECT_EQ(app.hud.blinkCountdownMs, 500.0);
    // The first record placed the player before any tick.
    EXPECT_EQ(app.playerPosition.x, app.demo.records.front().x);
    EXPECT_EQ(app.playerPosition.y, app.demo.records.front().y);

    // The banner shows while the blink is off and hides while it is on.
    app.gfx.swapOnPresent = false;
    const auto draw = [&](bool blinkOn) {
        app.hud.blinkOn = blinkOn;
        render(app, 1.0f);
        glFinish();
        return test::readFrame(app.gfx.drawableWidth, app.gfx.drawableHeight).rgba;
    };
    const std::vector<uint8_t> hidden = draw(true);
    const std::vector<uint8_t> shown = draw(false);
    EXPECT_NE(hidden, shown);
    EXPECT_EQ(draw(true), hidden);
    app.hud.resetBlink();

    // 500 ms is 30 ticks of 16.666668 ms.
    s.frames(29);
    EXPECT_FALSE(app.hud.blinkOn);
    s.frames(1);
    EXPECT_TRUE(app.hud.blinkOn);
    s.frames(30);
    EXPECT_FALSE(app.hud.blinkOn);
    EXPECT_TRUE(app.demoActive);
    s.finish();
}

TEST_F(DemoSessions, IdleCountRestartsOffTheMainMenuAndFreezesWhileASaveIsWritten) {
    Session s(folder, test::sampleWorldTree());
    s.frames(2);
    App& app = *s.app;
    ASSERT_TRUE(onIdleMainMenu(app));

    // Off the main menu (Extras) nothing counts, however long it stays there.
    s.frameAt(app.lastInputMs + 20000);
    s.choose("Extras");
    ASSERT_EQ(app.menu.page, static_cast<int>(MenuPage::Extras));
    EXPECT_EQ(app.lastInputMs, 0u);
    s.frameAt(s.nowMs() + 60000);
    EXPECT_FALSE(app.demoActive);
    EXPECT_EQ(app.lastInputMs, 0u);

    s.key(SDLK_ESCAPE);
    ASSERT_TRUE(onIdleMainMenu(app));
    const uint64_t back = app.lastInputMs;
    ASSERT_GT(back, 0u);
    s.frameAt(back + 29999);
    EXPECT_FALSE(app.demoActive);

    // A save still being written freezes the count; once written (its result not yet taken) the
    // count goes on.
    std::promise<SaveResult> save;
    app.saveFuture = save.get_future();
    s.frameAt(back + 45000);
    EXPECT_FALSE(app.demoActive);
    EXPECT_EQ(app.lastInputMs, back);
    save.set_value(SaveResult{true, true, {}, {}});
    s.frameAt(back + 46000);
    EXPECT_TRUE(app.demoActive);
    EXPECT_FALSE(saveTaskPending(app));

    // The main menu offering a restart never starts it.
    s.pushKey(SDLK_SPACE);
    s.frames(1);
    ASSERT_FALSE(app.demoActive);
    app.menu.canRestart = true;
    s.frames(1);
    EXPECT_EQ(app.lastInputMs, 0u);
    s.frameAt(s.nowMs() + 60000);
    EXPECT_FALSE(app.demoActive);
    s.finish();
}

TEST_F(DemoSessions, AMissingRecordingShowsOnTheExtrasRowAndAttractModeRetriesSilently) {
    const fs::path data = folder / "data";
    fs::copy(test::sampleWorldTree(), data, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(data / "CAVE" / "DEMO.3DR"));
    Session s(folder, data);
    s.frames(2);
    App& app = *s.app;
    ASSERT_TRUE(onIdleMainMenu(app));

    s.startDemoFromExtras();
    EXPECT_FALSE(app.demoActive);
    EXPECT_EQ(app.menu.page, static_cast<int>(MenuPage::Extras));
    EXPECT_EQ(app.menu.status, "Could not play original demo: Original CAVE/DEMO.3DR is missing");
    EXPECT_EQ(s.out.find("level CAVE/DEMO.3DG"), std::string::npos);

    s.key(SDLK_ESCAPE);
    ASSERT_TRUE(onIdleMainMenu(app));
    const uint64_t idleFrom = app.lastInputMs;
    app.loadError.clear();
    s.frameAt(idleFrom + 30000);
    EXPECT_FALSE(app.demoActive);
    EXPECT_EQ(app.loadError, kDemoMissingText);
    EXPECT_TRUE(app.menu.status.empty());
    EXPECT_EQ(app.menu.page, static_cast<int>(MenuPage::Main));

    app.loadError.clear();
    s.frameAt(idleFrom + 59999);
    EXPECT_TRUE(app.loadError.empty());
    s.frameAt(idleFrom + 60000);
    EXPECT_EQ(app.loadError, kDemoMissingText);
    s.finish();
}

// One playback started from the Extras row, a tick a frame, to its end.
struct Playback {
    std::vector<std::pair<float, float>> positions; // after every tick
    std::vector<uint64_t> hashes; // every demo_hashes::kEvery ticks, the last at the end
    int placedTicks = 0; // ticks on which no record fell due: the player stands on the record
    int movedTicks = 0;  // due ticks with thrust: the player moved off it
    int weaponAfter70 = -1;
};

Playback playToTheEnd(Session& s) {
    Playback result;
    App& app = *s.app;
    s.startDemoFromExtras();
    EXPECT_TRUE(app.demoActive);
    EXPECT_NE(s.out.find("level CAVE/DEMO.3DG: "), std::string::npos) << s.out;
    // The sample world's recording: 161 records 50 ms apart, slot 1's weapon bit at record 70, the
    // end flag last.
    EXPECT_EQ(app.demo.records.size(), 161u);
    for (size_t i = 0; i < app.demo.records.size(); ++i) {
        EXPECT_EQ(app.demo.records[i].time, 50 * i);
        EXPECT_EQ(demoWeaponSlot(app.demo.records[i].flags), i == 70 ? 1 : -1) << i;
        EXPECT_EQ((app.demo.records[i].flags & kDemoFlagEnd) != 0, i == 160) << i;
    }
    if (!app.demoActive || app.world.player >= app.world.actors.size()) {
        return result;
    }
    EXPECT_GE(app.world.actors[app.world.player].weapons.size(), 2u);
    for (int frame = 0; frame < 700 && app.demoActive; ++frame) {
        const uint64_t before = app.demo.nextIndex;
        const double clock = app.world.clockMs;
        s.frames(1);
        if (!app.demoActive) {
            break;
        }
        EXPECT_GT(app.world.clockMs, clock); // exactly one world step a frame
        const DemoRecord& record = app.demo.current;
        const ContentPosition at = app.world.playerPosition();
        const ActorState& player = app.world.actors[app.world.player];
        result.positions.emplace_back(at.x, at.y);
        EXPECT_EQ(app.playerPosition.x, at.x);
        EXPECT_EQ(app.playerPosition.y, at.y);
        if (app.demo.nextIndex == before) {
            EXPECT_EQ(at.x, record.x) << "tick " << frame;
            EXPECT_EQ(at.y, record.y) << "tick " << frame;
            EXPECT_EQ(static_cast<uint32_t>(player.direction % 24), record.direction) << "tick " << frame;
            ++result.placedTicks;
        } else if ((record.flags & kDemoFlagForward) != 0 && (at.x != record.x || at.y != record.y)) {
            ++result.movedTicks;
        }
        if (before <= 70 && app.demo.nextIndex > 70) {
            result.weaponAfter70 = static_cast<int>(player.currentWeapon);
        }
        if (result.positions.size() % demo_hashes::kEvery == 0) {
            result.hashes.push_back(replay::worldHash(app.world));
        }
    }
    result.hashes.push_back(replay::worldHash(app.world));
    return result;
}

// Each from a fresh start: a load carries the actor pool's generations over from the world it
// replaces, so only the same world under the menu gives the same hash.
TEST_F(DemoSessions, PlaybackFollowsTheRecordingToItsEndTheSameWayTwice) {
    Playback first;
    {
        Session s(folder, test::sampleWorldTree());
        s.frames(2);
        App& app = *s.app;
        first = playToTheEnd(s);
        expectBackOnTheMainMenu(app);
        EXPECT_EQ(s.firstRow(), "Start New Game");
        // 160 records 50 ms apart: the end flag falls due at 8000 ms, on tick 480, which ends the
        // demo instead of stepping the world.
        EXPECT_EQ(first.positions.size(), 479u);
        EXPECT_GT(first.placedTicks, 300);
        EXPECT_GT(first.movedTicks, 100);
        EXPECT_EQ(first.weaponAfter70, 1);
        EXPECT_FALSE(saveTaskPending(app)); // no retry session stored for the demo
        EXPECT_FALSE(fs::exists(folder / "saves"));
        s.finish();
    }
    Session s(folder, test::sampleWorldTree());
    s.frames(2);
    const Playback second = playToTheEnd(s);
    EXPECT_EQ(second.positions, first.positions);
    EXPECT_EQ(second.hashes, first.hashes);
    const std::string changed = replay::stored::playedDifferently(
        "The demo", first.hashes, demo_hashes::kDemo, demo_hashes::kEvery, "tests/app/screens/demo_playback_hashes.h");
    EXPECT_TRUE(changed.empty()) << changed;
    std::printf("demo playback: %zu ticks, world hash %016llx and %016llx\n", first.positions.size(),
                static_cast<unsigned long long>(first.hashes.back()),
                static_cast<unsigned long long>(second.hashes.back()));
    std::printf("stored hashes kDemo: %s\n", replay::stored::hashList(first.hashes).c_str());
    s.finish();
}

TEST_F(DemoSessions, InputOrDeathEndsTheDemoAtOnce) {
    Session s(folder, test::sampleWorldTree());
    s.frames(2);
    App& app = *s.app;
    s.startDemoFromExtras();
    ASSERT_TRUE(app.demoActive);
    s.frames(5);

    // Repeats of a key held since the menu go on playing; a new press ends it, with no world step.
    s.pushKey(SDLK_RETURN, true);
    s.frames(1);
    ASSERT_TRUE(app.demoActive);
    double clock = app.world.clockMs;
    s.pushKey(SDLK_a);
    s.frames(1);
    EXPECT_EQ(app.world.clockMs, clock);
    expectBackOnTheMainMenu(app);

    s.startDemoFromExtras();
    ASSERT_TRUE(app.demoActive);
    s.frames(3);
    clock = app.world.clockMs;
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.state = SDL_PRESSED;
    click.button.x = 1;
    click.button.y = 1;
    s.push(click);
    s.frames(1);
    EXPECT_EQ(app.world.clockMs, clock);
    expectBackOnTheMainMenu(app);

    // Death: no death screen, no score.
    s.startDemoFromExtras();
    ASSERT_TRUE(app.demoActive);
    s.frames(3);
    app.world.actors[app.world.player].alive = 0;
    recordScore(app);
    EXPECT_FALSE(app.scoreRecorded);
    s.frames(1);
    expectBackOnTheMainMenu(app);
    s.frames(3);
    EXPECT_EQ(app.screen.kind, kScreenNone);
    EXPECT_FALSE(app.scoreRecorded);
    EXPECT_FALSE(playerAlive(app));
    s.finish();
}

TEST_F(DemoSessions, TheRetrySessionOfAnEarlierGameIsOfferedAgainAfterTheDemo) {
    {
        Session s(folder, test::sampleWorldTree());
        s.frames(2);
        s.choose("Start New Game");
        ASSERT_TRUE(s.app->inGame);
        s.settle();
        s.finish();
    }
    Session s(folder, test::sampleWorldTree());
    s.frames(3);
    App& app = *s.app;
    ASSERT_EQ(s.firstRow(), "Restart Level");
    const std::string retryPath = app.retrySessionPath;
    ASSERT_FALSE(retryPath.empty());
    const auto written = fs::last_write_time(retryPath);

    s.startDemoFromExtras();
    ASSERT_TRUE(app.demoActive);
    EXPECT_TRUE(app.retrySessionPath.empty());
    s.frames(30);
    EXPECT_FALSE(saveTaskPending(app));
    EXPECT_EQ(fs::last_write_time(retryPath), written);

    s.key(SDLK_ESCAPE);
    expectBackOnTheMainMenu(app);
    EXPECT_TRUE(app.menu.canRestart);
    EXPECT_EQ(s.firstRow(), "Restart Level");
    EXPECT_EQ(app.retrySessionPath, retryPath);
    s.finish();
}

} // namespace
} // namespace kavel
