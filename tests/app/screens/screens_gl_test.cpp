// The screens with a window on the sample world: pictures read back from the frame, the screen
// chains, the intro with its sound, and the level change. Time is the shell's replaced clock.

#include "app/program/application.h"
#include "app/session/frame_render.h"
#include "app/session/level_transition.h"
#include "app/screens/screens.h"
#include "audio/audio_category.h"
#include "content/tga.h"
#include "content/property_readers.h"
#include "writers/tga_writer.h"

#include "app/app_window.h"
#include "support/wait_until.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// The time the app sees, in milliseconds. The fixture's tests move it by hand, so a limit can be
// tested to the millisecond, and SetUp puts it back to 1000 so that one test's advances do not
// reach the next. Real time still passes for the audio device, which matters to the test of the
// intro's sound.
uint64_t fakeMs = 1000;

// The readings describe one and the same instant: at fakeMs = 1000 the counter is 1000000 at a
// frequency of 1000000 a second, which is again 1000 ms. Code that measures by ticks and code that
// measures by counter therefore agree.
uint64_t fakeClock(ShellClockReading reading) {
    switch (reading) {
    case ShellClockReading::ticksMs:
        return fakeMs;
    case ShellClockReading::counter:
        return fakeMs * 1000;
    case ShellClockReading::frequency:
        return 1000000;
    }
    // The switch has no default, so control gets here just for a reading that is none of the three
    // named values.
    return 0;
}

// Joins a window, the replaced clock and a temporary folder of the test's own. The window is not
// opened in SetUp: each test calls openApp with the size it needs, and by then the clock is
// already replaced.
struct ScreensOnScreen : test::AppWindow {
    fs::path folder;
    // Counts the stores made in this test, so that each useDataFolder call gets a new directory
    // (data1, data2 and so on). Files of an earlier call then cannot turn up in a later store that
    // is meant to lack them.
    int dataFolders = 0;

    void SetUp() override {
        fakeMs = 1000;
        shellClockHook = fakeClock;
        // The process id and the test's name keep test programs that run side by side out of each
        // other's files. The folder is still emptied first, since a process id can come round
        // again after a run that left its files behind.
        folder = fs::temp_directory_path() /
                 ("kavel_screens_gl_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The base goes first, while the clock hook and the folder are still there for whatever it
        // shuts down. Taking either away before that would change time or files under a running
        // app.
        test::AppWindow::TearDown();
        shellClockHook = nullptr;
        // With an error code remove_all does not throw on a file system error, so a folder that
        // cannot be deleted does not fail a test that has passed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The App's store on a folder holding only the given loose files (and the tree's marker).
    void useDataFolder(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
        const fs::path root = folder / ("data" + std::to_string(++dataFolders));
        fs::create_directories(root / "UNDERGROUND");
        std::ofstream(root / "UNDERGROUND" / "T1U1.3DG") << "marker";
        for (const auto& [name, bytes] : files) {
            // A name may hold folders, as SLIDES/SLIDE-007.TGA does. An ofstream does not create
            // them and would fail without a word, leaving the store short of the file.
            fs::create_directories((root / name).parent_path());
            // The stream is a temporary, so it is flushed and closed at the end of this statement.
            // The bytes are on disk before the store is opened below.
            std::ofstream(root / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        // A failed ASSERT returns from this helper but not from the test that called it: the test
        // is marked as failed and still runs on with the store as it is.
        ASSERT_TRUE(app->resources.open(root.string())) << app->resources.error;
    }

    // Reads through the app's current store, so the expected picture comes from the same data the
    // screen draws from. After useDataFolder it would look in the new folder.
    RgbaImage resourcePicture(const std::string& name) {
        std::vector<uint8_t> bytes;
        RgbaImage image;
        EXPECT_TRUE(app->resources.read(name, bytes)) << name;
        EXPECT_TRUE(decodeTga(bytes, image)) << name;
        return image;
    }

    // Draws one frame and reads it back at the drawable's size; glFinish makes sure the drawing is
    // complete before the pixels are read. Drawing can also move a screen on: the credits end
    // inside this call, so a test must check app->screen again afterwards.
    test::Frame drawn() {
        render(*app, 1.0f);
        glFinish();
        return test::readFrame(app->gfx.drawableWidth, app->gfx.drawableHeight);
    }

    // Pixels of the picture scaled by `scale` from the window's (x0, y0) that differ by more than
    // `tolerance` in a colour channel.
    static int mismatches(const test::Frame& frame, const RgbaImage& picture, int x0, int y0, int scale,
                          int tolerance = 0) {
        int bad = 0;
        for (uint32_t y = 0; y < picture.height; ++y) {
            for (uint32_t x = 0; x < picture.width; ++x) {
                // Samples the middle of the block a picture pixel covers, away from its edges.
                // With scale 2 and x0 320, picture column 3 covers window columns 326 and 327, and
                // 320 + 6 + 1 = 327 is read.
                const int wx = x0 + static_cast<int>(x) * scale + scale / 2;
                const int wy = y0 + static_cast<int>(y) * scale + scale / 2;
                for (int c = 0; c < 3; ++c) {
                    // Pixels are four bytes each, row after row. The channel loop stops at 3, so
                    // alpha is not compared.
                    const int want = picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 4 + static_cast<size_t>(c)];
                    if (std::abs(frame.at(wx, wy, c) - want) > tolerance) {
                        ++bad;
                        // One channel is enough to count the pixel, so the result is a number of
                        // pixels and not of channels.
                        break;
                    }
                }
            }
        }
        return bad;
    }

    static bool black(const test::Frame& frame, int x, int y) {
        return frame.at(x, y, 0) == 0 && frame.at(x, y, 1) == 0 && frame.at(x, y, 2) == 0;
    }
};

TEST_F(ScreensOnScreen, SlidesShowTexelForTexelCentredOnBlackAndChangeEvery4000Ms) {
    openApp(1280, 960);
    ASSERT_TRUE(openExtrasScreen(*app, kMenuCommandSlideShow));
    EXPECT_EQ(app->screen.kind, kScreenSlideShow);
    EXPECT_EQ(app->slideIndex, 1);
    EXPECT_TRUE(app->returnToExtras);
    const test::Frame first = drawn();
    // At two window pixels a texel a 640 x 480 slide fills the 1280 x 960 window, which is why the
    // comparison starts at the corner (0, 0).
    EXPECT_EQ(mismatches(first, resourcePicture("slides/slide-001.tga"), 0, 0, 2), 0);

    // 3999 ms and then 1 ms more pin the change to exactly 4000 ms: a limit one millisecond
    // shorter would fail the first check, a longer one the second.
    fakeMs += 3999;
    runScreenTimers(*app);
    EXPECT_EQ(app->slideIndex, 1);
    fakeMs += 1;
    runScreenTimers(*app);
    EXPECT_EQ(app->slideIndex, 2);
    // The next change is kept in time since the show opened, not in clock time. The clock reads
    // 5000 here, yet the deadline is 4000 + 4000 = 8000.
    EXPECT_DOUBLE_EQ(app->nextSlideMs, 8000.0);
    EXPECT_EQ(mismatches(drawn(), resourcePicture("slides/slide-002.tga"), 0, 0, 2), 0);

    // The small slide in the middle of a black window.
    app->slideIndex = 5;
    // showNextSlide goes on from slideIndex, so the 5 set by hand makes it load slide 6 without
    // waiting through the slides between.
    ASSERT_TRUE(showNextSlide(*app));
    ASSERT_EQ(app->pictureWidth, 320);
    const test::Frame small = drawn();
    // 320 x 240 doubled is 640 x 480, and centring that in 1280 x 960 leaves (1280 - 640) / 2 =
    // 320 at the left and (960 - 480) / 2 = 240 at the top.
    EXPECT_EQ(mismatches(small, resourcePicture("slides/slide-006.tga"), 320, 240, 2), 0);
    // The slide covers columns 320 to 959 and rows 240 to 719. The last four points lie one pixel
    // outside each side, so a slide that is shifted or too large by a single pixel shows up; the
    // first two are opposite corners of the window.
    for (const auto& [x, y] : {std::pair{0, 0}, {1279, 959}, {319, 480}, {960, 480}, {640, 239}, {640, 720}}) {
        EXPECT_TRUE(black(small, x, y)) << x << "," << y;
    }
    // After the last slide present the show starts over.
    fakeMs += 4000;
    runScreenTimers(*app);
    EXPECT_EQ(app->slideIndex, 1);
}

TEST_F(ScreensOnScreen, ALoneSlideRepeatsAndMissingPicturesKeepTheMenu) {
    openApp(640, 480);
    RgbaImage seven;
    seven.width = 64;
    seven.height = 48;
    // A flat picture is enough, as this test draws no frame and compares no pixels. It needs a
    // file that decodes, under a number that is not the first.
    seven.pixels.assign(64 * 48 * 4, 200);
    useDataFolder({{"SLIDES/SLIDE-007.TGA", writeTga(seven)}});
    app->menu.open(app->paused, true);
    app->menu.page = 9;

    ASSERT_TRUE(openExtrasScreen(*app, kMenuCommandSlideShow));
    // The show opens on the first slide it can load, so the absent numbers before 7 are passed
    // over instead of ending it.
    EXPECT_EQ(app->slideIndex, 7);
    // From slide 7 the search for a next one finds nothing and comes round to 7 again. The second
    // round shows that this repeats and that the show does not close after one wrap.
    for (int round = 0; round < 2; ++round) {
        fakeMs += 4000;
        runScreenTimers(*app);
        EXPECT_EQ(app->screen.kind, kScreenSlideShow);
        EXPECT_EQ(app->slideIndex, 7);
    }
    leaveScreen(*app);
    EXPECT_EQ(app->menu.page, 9);

    struct Case {
        int command;
        const char* status;
    };
    const Case cases[] = {
        {kMenuCommandScores, "Original score background is missing."},
        {kMenuCommandCredits, "Original credits resources are missing."},
    };
    for (const Case& c : cases) {
        // Cleared before each command, so that a message left by the one before cannot pass for
        // this one's.
        app->menu.status.clear();
        EXPECT_FALSE(openExtrasScreen(*app, c.command));
        EXPECT_EQ(app->menu.status, c.status);
        EXPECT_EQ(app->screen.kind, kScreenNone);
        // A refused command must leave no return flag behind, or a later screen opened from
        // elsewhere would lead back to the Extras page.
        EXPECT_FALSE(app->returnToExtras);
    }
    // The new store has no slides at all, unlike the one above with its lone slide 7, so now the
    // slideshow itself is refused.
    useDataFolder({});
    EXPECT_FALSE(openExtrasScreen(*app, kMenuCommandSlideShow));
    EXPECT_EQ(app->menu.status, "Original slideshow resources are missing.");
    EXPECT_EQ(app->screen.kind, kScreenNone);

    // Without a GAME OVER picture the death sequence leads to the main menu at once.
    app->menu.close(app->paused);
    // Set by hand, so that the check for false below proves that leaving the death screen ended
    // the game.
    app->inGame = true;
    enterScreen(*app, kScreenDeath, std::string());
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenNone);
    EXPECT_EQ(app->menu.page, 1);
    EXPECT_EQ(app->menu.status, "");
    EXPECT_FALSE(app->inGame);
    EXPECT_TRUE(app->scoreRecorded);
}

TEST_F(ScreensOnScreen, ScreenChains) {
    openApp(640, 480);
    // The chain records a score on its way to the table. The path keeps that write inside the
    // test's own folder.
    app->scoreFilePath = (folder / "kv.sco").string();

    // Death, GAME OVER with its voice, the scores, then the main menu.
    app->inGame = true;
    enterScreen(*app, kScreenDeath, std::string());
    EXPECT_EQ(app->screen.kind, kScreenDeath);
    EXPECT_FALSE(app->audio.engine.mixer.musicHeld);
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenGameOver);
    EXPECT_TRUE(app->audio.engine.mixer.musicHeld);
    EXPECT_EQ(app->pictureWidth, 640);
    // GAME OVER still belongs to the game. inGame turns false and the score is recorded on the
    // step to the scores, 5000 ms later.
    EXPECT_TRUE(app->inGame);
    fakeMs += 4999;
    runScreenTimers(*app);
    EXPECT_EQ(app->screen.kind, kScreenGameOver);
    fakeMs += 1;
    runScreenTimers(*app);
    EXPECT_EQ(app->screen.kind, kScreenScores);
    // Leaving the scores acts on this flag: the menu then opens at page 1, while a screen opened
    // from Extras goes back to page 9.
    EXPECT_TRUE(app->returnToMainMenu);
    EXPECT_FALSE(app->returnToExtras);
    EXPECT_FALSE(app->inGame);
    EXPECT_TRUE(app->scoreRecorded);
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenNone);
    EXPECT_EQ(app->menu.page, 1);
    EXPECT_FALSE(app->audio.engine.mixer.musicHeld);

    // The story with its voice, the intro, then back to what lies below.
    app->menu.close(app->paused);
    startStory(*app);
    EXPECT_EQ(app->screen.kind, kScreenStory);
    EXPECT_NE(app->screenPictureTexture, 0u);
    EXPECT_NE(app->screenVoice, 0u);
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenIntro);
    EXPECT_TRUE(app->intro.available);
    EXPECT_TRUE(app->audio.engine.mixer.musicHeld);
    leaveScreen(*app);
    EXPECT_EQ(app->screen.kind, kScreenNone);
    // Leaving clears the attempt along with the frames. A flag that stayed set would keep the next
    // start from loading the movie again, and the second story below leads to the intro once more.
    EXPECT_FALSE(app->intro.triedOnce);
    EXPECT_TRUE(app->intro.video.frames.empty());
    EXPECT_FALSE(app->audio.engine.mixer.musicHeld);
    // Page 0 means that no menu is open. The menu was closed before the story began, and leaving
    // the chain must not open one.
    EXPECT_EQ(app->menu.page, 0);

    // The story leaves by itself after 30 s.
    startStory(*app);
    fakeMs += 30000;
    runScreenTimers(*app);
    EXPECT_EQ(app->screen.kind, kScreenIntro);
    leaveScreen(*app);

    // The credits rise until they have passed the top, then the Extras page comes back.
    app->menu.open(app->paused, true);
    app->menu.page = 9;
    ASSERT_TRUE(openExtrasScreen(*app, kMenuCommandCredits));
    EXPECT_EQ(app->screen.kind, kScreenCredits);
    drawn();
    EXPECT_EQ(app->screen.kind, kScreenCredits);
    // Puts the elapsed time straight to 28 x 2479 = 69412 ms instead of moving the clock. No timer
    // call follows: the end of the credits is noticed while drawing, so drawn() itself closes the
    // screen.
    app->screen.elapsedMs = 28.0 * (479.0 + 2000.0);
    drawn();
    EXPECT_EQ(app->screen.kind, kScreenNone);
    EXPECT_EQ(app->menu.page, 9);
}

TEST_F(ScreensOnScreen, IntroFramesFollowTheScreenClockWithoutSound) {
    // The false opens the app without sound. No voice can then give the movie its time, and the
    // screen's own clock has to pick the frames and the end.
    openApp(1280, 960, false);
    ASSERT_TRUE(openExtrasScreen(*app, kMenuCommandIntro));
    ASSERT_EQ(app->screen.kind, kScreenIntro);
    EXPECT_EQ(app->screenVoice, 0u);
    const double length = introDurationMs(app->intro.video);
    ASSERT_DOUBLE_EQ(length, 3000.0);

    // The movie shows 15 frames a second, so 1000 ms leads to frame index 15. The same index is
    // decoded again below to get the expected picture.
    fakeMs += 1000;
    runScreenTimers(*app);
    test::Frame frame = drawn();
    EXPECT_EQ(app->introFrameIndex, 15);
    RgbaImage expected;
    std::string error;
    ASSERT_TRUE(app->intro.video.decodeFrame(15, expected, error)) << error;
    // 320 x 240 fills the 640 x 480 canvas: four window pixels a movie pixel.
    EXPECT_EQ(mismatches(frame, expected, 0, 0, 4, 2), 0);

    // The same frame index decodes nothing: the scratch picture stays as it is.
    app->intro.frame.width = 7;
    // 1050 ms x 15 / 1000 = 15.75, which is still frame 15. The false width of 7 would be
    // overwritten by a decode, so finding it again proves there was none.
    fakeMs += 50;
    runScreenTimers(*app);
    drawn();
    EXPECT_EQ(app->introFrameIndex, 15);
    EXPECT_EQ(app->intro.frame.width, 7u);
    // 1070 ms x 15 / 1000 = 16.05, just past the next frame's start, so now a decode must happen
    // and bring back the true width of 320.
    fakeMs += 20;
    runScreenTimers(*app);
    drawn();
    EXPECT_EQ(app->introFrameIndex, 16);
    EXPECT_EQ(app->intro.frame.width, 320u);

    // Without sound the screen's own time ends it.
    fakeMs += 1929;
    runScreenTimers(*app);
    EXPECT_EQ(app->screen.kind, kScreenIntro);
    fakeMs += 1;
    runScreenTimers(*app);
    EXPECT_EQ(app->screen.kind, kScreenNone);
    EXPECT_EQ(app->introFrameTexture, 0u);
    EXPECT_EQ(app->introFrameIndex, -1);
}

TEST_F(ScreensOnScreen, IntroSoundIsAStreamedMovieClipThatEndsTheScreen) {
    openApp(640, 480);
    ASSERT_TRUE(openExtrasScreen(*app, kMenuCommandIntro));
    ASSERT_NE(app->screenVoice, 0u);
    std::optional<AudioVoice> voice;
    // The audio thread mixes from this list while the test runs, so the voice is looked up and
    // copied under the device lock and examined after it is released. An ASSERT between lock and
    // unlock would return with the device still locked.
    SDL_LockAudioDevice(app->audio.engine.device);
    for (const AudioVoice& v : app->audio.engine.mixer.voices) {
        if (v.active && v.handle == app->screenVoice) {
            voice = v;
        }
    }
    SDL_UnlockAudioDevice(app->audio.engine.device);
    ASSERT_TRUE(voice.has_value());
    EXPECT_EQ(voice->category, static_cast<int32_t>(AudioCategory::Movie));
    EXPECT_EQ(voice->priority, 255);
    ASSERT_NE(voice->clip, nullptr);
    // A streamed clip is told by these two together: it has a stream to draw its samples from, and
    // its own sample buffer stays empty.
    EXPECT_NE(voice->clip->stream, nullptr);
    EXPECT_TRUE(voice->clip->pcm.empty());
    // The copy goes before the screen runs to its end, so the test itself holds nothing of the
    // voice while the app stops and releases it.
    voice.reset();

    // The test's clock stands still: only the voice's position can end the screen.
    const auto started = std::chrono::steady_clock::now();
    // Measured on the real steady clock, since fakeMs does not move here. The limit turns a sound
    // that never finishes into a failed check instead of a test that hangs.
    while (app->screen.kind == kScreenIntro && std::chrono::steady_clock::now() - started < test::kWaitLimit) {
        runScreenTimers(*app);
        drawn();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(app->screen.kind, kScreenNone);
    // A screen that closed at once would also end as kScreenNone. The lower bound shows that it
    // stayed for most of the 3000 ms movie, with 500 ms left for the device's timing.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    EXPECT_EQ(app->screenVoice, 0u);
    EXPECT_EQ(app->menu.page, 9);
}

// The index of the first object of the class.
uint64_t objectOfClass(const App& app, const std::string& className) {
    for (size_t i = 0; i < app.content.objects.size(); ++i) {
        const uint32_t classIndex = app.content.objects[i].classIndex;
        // The index is checked against the class list first, so an object whose class is not in
        // the list is passed over and not used to read beyond its end.
        if (classIndex < app.content.classes.size() && app.content.classes[classIndex].name == className) {
            return i;
        }
    }
    // Marks the test as failed but does not stop it; the caller goes on with object 0.
    ADD_FAILURE() << "no " << className;
    return 0;
}

// The speed override stands for the player's motion. It survives the change when three things hold
// together: the player has energy, the lift is in a sequence, and its Destination is either absent
// or has two values. Each losing row breaks exactly one of them. Money and the switches carry over
// in each case.
TEST_F(ScreensOnScreen, LevelChangeCarriesMoneyAndSwitchesAndTheLiftRuleDecidesTheMotion) {
    openApp(640, 480);
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> destination; // none: no "Destination" statement
        float energy;
        bool animated;
        bool kept;
    };
    const Case cases[] = {
        {"no destination", std::nullopt, 100.0f, true, true},
        {"two values", std::vector<std::string>{"3", "4"}, 100.0f, true, true},
        {"one value", std::vector<std::string>{"3"}, 100.0f, true, false},
        {"dead player", std::nullopt, 0.0f, true, false},
        {"not animated", std::nullopt, 100.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Each round starts from a fresh load, because the one before ended in the next level with
        // its own objects, properties and money.
        ASSERT_TRUE(loadLevelData(*app, "UNDERGROUND/T1U1.3DG", nullptr, false, false, false, -1, nullptr, false));
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        const uint64_t lift = objectOfClass(*app, "Lift");
        ContentObject& object = app->content.objects[lift];
        // Edits a new list and hands it to the object through a shared pointer, so the list the
        // object had before is not changed in place.
        auto properties = std::make_shared<TextNodeList>(textNodesOrEmpty(object.properties));
        for (TextNode& node : *properties) {
            // Compared by address, so the statement goes into the very node that findTypeNode
            // picks, even if another node has the same name.
            if (&node == findTypeNode(*properties, "lift") && c.destination) {
                TextNode destination;
                destination.kind = TextNode::kAssignment;
                destination.name = "Destination";
                destination.values = *c.destination;
                node.children.push_back(destination);
            }
        }
        object.properties = properties;
        app->world.actors[lift].liftState.sequence = c.animated ? 3 : 0;
        // With the gate at 0 the lift's own sequence alone makes the difference between the
        // animated rows and the last one.
        app->world.actors[lift].gateState.sequence = 0;
        ActorState& player = app->world.playerActor();
        player.money = 1000;
        player.energy = c.energy;
        app->world.playerSpeedOverride = PlayerSpeedOverride{12.0f, 90, 12.0f, false};
        app->world.setEnemyAIEnabled(false);
        app->world.godMode = true;
        // The 300 is the price of the change: 1000 - 300 leaves the 700 checked below. The path is
        // in lower case with a backslash on purpose, since levelStartPath must come out as
        // UNDERGROUND/T2U1.3DG.
        app->world.pendingTransition = LevelTransition{lift, "underground\\t2u1.3dg", 300};

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const bool changed = runLevelTransition(*app, *app->world.pendingTransition);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(changed) << app->loadError;
        EXPECT_EQ(toUpperPath(app->content.levelPath), "UNDERGROUND/T2U1.3DG");
        EXPECT_EQ(app->world.playerActor().money, 700);
        EXPECT_EQ(app->world.playerSpeedOverride.has_value(), c.kept);
        EXPECT_FALSE(app->world.enemyAIEnabled);
        EXPECT_TRUE(app->world.godMode);
        EXPECT_FALSE(app->world.pendingTransition.has_value());
        EXPECT_EQ(app->levelStartPath, "UNDERGROUND/T2U1.3DG");
        ASSERT_TRUE(app->levelStart.has_value());
        EXPECT_EQ(app->screen.kind, kScreenBriefing);
        // The retry session's write ends before the next load.
        if (app->saveFuture.valid()) {
            app->saveFuture.wait();
            // get() rethrows whatever the task threw and leaves the future without a state, so the
            // next round begins with no save pending.
            app->saveFuture.get();
        }
    }
}

TEST_F(ScreensOnScreen, FailedLevelChangeAndMissingEndingKeepTheLevelPlaying) {
    openApp(640, 480);
    const std::string before = app->content.levelPath;
    app->world.pendingTransition = LevelTransition{0, "UNDERGROUND/NOPE.3DG", 10};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(runLevelTransition(*app, *app->world.pendingTransition));
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(app->loadError.empty());
    // The status shows the loader's own reason after a fixed opening, so the player sees the same
    // text that loadError keeps.
    EXPECT_EQ(app->world.statusText, "Cannot change level: " + app->loadError);
    EXPECT_EQ(app->content.levelPath, before);
    // The request is dropped on failure too. Left in place, it would be taken up again by a later
    // frame and fail anew.
    EXPECT_FALSE(app->world.pendingTransition.has_value());

    // The ending without its texts.
    useDataFolder({});
    // A path of "*" asks for the ending and not for a level. The store has just been emptied, so
    // the ending's texts cannot be found and the game has to go on.
    app->world.pendingTransition = LevelTransition{0, "*", 0};
    EXPECT_FALSE(runLevelTransition(*app, *app->world.pendingTransition));
    EXPECT_EQ(app->world.statusText, "Cannot change level: Original ending resources are missing or invalid.");
    EXPECT_TRUE(app->inGame);
    EXPECT_EQ(app->screen.kind, kScreenNone);
}

} // namespace
} // namespace kavel
