// The results screen drawn into a real window and read back: its colours at fixed places, and each
// text compared with the same text drawn alone at the same place; the waiting loop with real SDL
// events pushed from a second thread; and the benchmark page's last-results command.

#include "app/app_window.h"
#include "app/screens/benchmark_results.h"
#include "app/menus/menu_actions.h"
#include "app/model/game_menu.h"
#include "bench/report_fixture.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace kavel {
namespace {

using bench_fixture::cancelledReport;
using bench_fixture::completeReport;
using bench_fixture::customReport;

// Renders reports into a 640 by 480 window and judges them by the pixels in the back buffer. The
// fixture's draw() returns a Frame that owns its pixels, and showsText depends on that, because it
// paints its reference picture into the same buffer it is checking against. The waiting tests
// block inside showBenchmarkResults or runMenuAction on the test's own thread while an EventFeeder
// pushes input from another. Each feeder lives in an inner scope, so its thread is joined before
// the outcome is checked.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Only the last two parts reach the screen: the folder line is expected to read
// benchmark-results/20261214-183000.
const std::filesystem::path kRunFolder = "/home/player/benchmark-results/20261214-183000";

using Rgb = std::array<uint8_t, 3>;
// What clear(1, 0, 1) reads back as. showsText compares with it exactly, so even a faint edge
// pixel of a glyph counts as text.
constexpr Rgb kBlank{255, 0, 255};

struct Frame {
    std::vector<uint8_t> pixels; // RGB, GL's bottom-up rows

    Rgb at(int x, int y) const { // canvas coordinates, y downwards
        // Canvas row y is GL row 479 - y. The pixel at (4, 4) starts at byte (475 * 640 + 4) * 3 =
        // 912012. Nothing checks the range, so x must stay within 0..639 and y within 0..479.
        const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + static_cast<size_t>(x)) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

Frame readFrame() {
    glFinish();
    Frame frame;
    frame.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    // Rows must follow each other without padding, because Frame::at computes offsets from the
    // width alone. A row of 640 pixels has 1920 bytes and would fit the default alignment of 4
    // too, but other widths would not.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.pixels.data());
    return frame;
}

Rgb rgb(float r, float g, float b) {
    // Adding 0.5 rounds to the nearest step where the cast alone would cut: 0.035 * 255 = 8.925
    // becomes 9. Inputs must lie in 0..1 to fit a byte.
    auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
    return {byte(r), byte(g), byte(b)};
}

bool near(Rgb a, Rgb b) { // within rounding
    for (size_t i = 0; i < 3; ++i) {
        // Each channel is judged on its own: 9 matches 7 to 11, and one channel at 12 fails the
        // whole colour.
        if (std::abs(int(a[i]) - int(b[i])) > 2) {
            return false;
        }
    }
    return true;
}

struct ResultsScreen : test::AppWindow {
    void SetUp() override { openApp(kWidth, kHeight, true); }

    Frame draw(const BenchmarkReport& report, bool embedded, const std::string& label) {
        drawBenchmarkResults(*app, report, kRunFolder, embedded, label);
        return readFrame();
    }

    // The screen's own colours under its texts: background, panels, bands.
    static bool isBackground(Rgb colour) {
        // The gold of the panel frames is not in this list, so frame lines count as foreground. A
        // text whose box touched one would be reported as different.
        for (const Rgb plain : {rgb(0.035f, 0.06f, 0.055f), rgb(0.045f, 0.078f, 0.068f), rgb(0.12f, 0.17f, 0.12f),
                                rgb(0.06f, 0.1f, 0.08f)}) {
            if (near(colour, plain)) {
                return true;
            }
        }
        return false;
    }

    // True when the screen shows exactly `text` where drawPanelText puts it: the pixels that differ
    // from the local background are the same as those of the text drawn alone on a plain canvas.
    ::testing::AssertionResult showsText(const Frame& screen, const std::string& text, float x, float y, float width,
                                         float scale) {
        // From here the window no longer shows the screen under test. The caller's Frame was read
        // earlier, so several texts can be checked against one drawing.
        app->gfx.begin2D(640, 480);
        app->gfx.clear(1.0f, 0.0f, 1.0f); // a colour no glyph has
        drawPanelText(app->gfx, app->hud, text, x, y, width, scale, false);
        const Frame alone = readFrame();
        // An inside-out box: the first text pixel sets all four sides, and right stays -1 if no
        // pixel is found.
        int left = kWidth, top = kHeight, right = -1, bottom = -1;
        for (int py = 0; py < kHeight; ++py) {
            for (int px = 0; px < kWidth; ++px) {
                if (alone.at(px, py) != kBlank) {
                    left = std::min(left, px);
                    right = std::max(right, px);
                    top = std::min(top, py);
                    bottom = std::max(bottom, py);
                }
            }
        }
        // Without this check a text that draws nothing would pass: the box would stay inside out,
        // the comparison loops would not run and there would be no mismatches.
        if (right < 0) {
            return ::testing::AssertionFailure() << "'" << text << "' draws nothing";
        }
        // One pixel of margin, kept inside the canvas, so that stray pixels touching the text from
        // outside count as well. Texts further away play no part.
        left = std::max(left - 1, 0);
        top = std::max(top - 1, 0);
        right = std::min(right + 1, kWidth - 1);
        bottom = std::min(bottom + 1, kHeight - 1);
        int mismatches = 0;
        for (int py = top; py <= bottom; ++py) {
            for (int px = left; px <= right; ++px) {
                const bool inText = alone.at(px, py) != kBlank;
                const bool onScreen = !isBackground(screen.at(px, py));
                // Shapes are compared, not colours: a pixel counts when just one of the two
                // pictures has text there. The text may have any tint on the screen, but a shift,
                // another letter or another size shows up, and a single pixel is enough to fail.
                mismatches += inText != onScreen ? 1 : 0;
            }
        }
        if (mismatches != 0) {
            return ::testing::AssertionFailure() << "'" << text << "': " << mismatches << " pixels differ";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ResultsScreen, ColoursOfTheBackgroundPanelsAndBands) {
    const Frame screen = draw(completeReport(), false, kResultsLabelMainMenu);
    EXPECT_TRUE(near(screen.at(4, 4), rgb(0.035f, 0.06f, 0.055f)));
    EXPECT_TRUE(near(screen.at(620, 100), rgb(0.045f, 0.078f, 0.068f))); // summary panel
    EXPECT_TRUE(near(screen.at(620, 370), rgb(0.045f, 0.078f, 0.068f))); // table panel
    EXPECT_TRUE(near(screen.at(612, 170), rgb(0.12f, 0.17f, 0.12f)));    // header band
    EXPECT_TRUE(near(screen.at(612, 200), rgb(0.06f, 0.1f, 0.08f)));     // band of row 0
    EXPECT_TRUE(near(screen.at(620, 452), rgb(0.12f, 0.17f, 0.12f)));    // prompt band
    // The double frame: lines on the panel's edge and 3 inside it (a line on a pixel boundary
    // may fall on either side).
    const Rgb frameColour = rgb(0.48f, 0.42f, 0.2f);
    EXPECT_TRUE(near(screen.at(11, 100), frameColour) || near(screen.at(12, 100), frameColour));
    EXPECT_TRUE(near(screen.at(14, 100), frameColour) || near(screen.at(15, 100), frameColour));
}

TEST_F(ResultsScreen, ACompleteScoredRun) {
    const Frame screen = draw(completeReport(), false, kResultsLabelMainMenu);
    EXPECT_TRUE(showsText(screen, "OSTRA / BENCHMARK RESULTS", 20, 33, 600, 1.3f));
    EXPECT_TRUE(showsText(screen, "1000 POINTS", 26, 94, 350, 1.5f));
    EXPECT_TRUE(showsText(screen, "DEFAULT / 640 X 480", 400, 87, 210, 1));
    EXPECT_TRUE(showsText(screen, "7 / 7 SCENES", 400, 113, 210, 1));
    EXPECT_TRUE(showsText(screen, "COMPLETE / 1000 POINTS = 60 STEPS/S", 26, 124, 565, 1));
    EXPECT_TRUE(showsText(screen, "SCENE", 26, 182, 250, 1));
    EXPECT_TRUE(showsText(screen, "RAM MIB", 515, 182, 100, 1));
    // Table texts sit at y = 213 + 25 * row: this is row 2 at 263, and burner crossfire is row 6
    // at 363.
    EXPECT_TRUE(showsText(screen, "underground crowd", 26, 263, 250, 1.05f));
    EXPECT_TRUE(showsText(screen, "60.0", 295, 263, 72, 1.05f));
    EXPECT_TRUE(showsText(screen, "2.1", 385, 263, 100, 1.05f)); // world 16.67 / 8
    EXPECT_TRUE(showsText(screen, "N/A", 515, 263, 100, 1.05f));
    EXPECT_TRUE(showsText(screen, "burner crossfire", 26, 363, 250, 1.05f));
    EXPECT_TRUE(showsText(screen, "FIXED-STEP THROUGHPUT / HTML + JSON REPORTS SAVED", 20, 405, 600, 1));
    EXPECT_TRUE(showsText(screen, "benchmark-results/20261214-183000", 20, 430, 600, 1));
    // The label passed in is for the main menu, yet the prompt says EXIT: with embedded false the
    // label is not used. The next test passes the same label with embedded true and gets MAIN
    // MENU.
    EXPECT_TRUE(showsText(screen, "ENTER / ESC / A / B: EXIT", 22, 468, 590, 1));
    // The score stands at this very place, so this also shows that showsText can fail.
    EXPECT_FALSE(showsText(screen, "UNSCORED RUN", 26, 94, 350, 1.5f));
}

TEST_F(ResultsScreen, ACancelledRunEmbedded) {
    BenchmarkReport report = cancelledReport();
    report.scenes.push_back(bench_fixture::sceneOf(1, 0.0)); // a scene without frame time
    const Frame screen = draw(report, true, kResultsLabelMainMenu);
    EXPECT_TRUE(showsText(screen, "UNSCORED RUN", 26, 94, 350, 1.5f));
    EXPECT_TRUE(showsText(screen, "INCOMPLETE", 26, 124, 565, 1));
    EXPECT_TRUE(showsText(screen, "2 / 7 SCENES", 400, 113, 210, 1));
    // Row 1 is the scene pushed above. The rate is 1000 divided by the frame time in ms, which has
    // no value at 0, so the column must say N/A.
    EXPECT_TRUE(showsText(screen, "N/A", 295, 238, 72, 1.05f));
    EXPECT_TRUE(showsText(screen, "Cancelled", 20, 405, 600, 1));
    EXPECT_TRUE(showsText(screen, "ENTER / ESC / A / B: MAIN MENU", 22, 468, 590, 1));
    // No row 2: neither its band nor its texts.
    EXPECT_TRUE(near(screen.at(30, 258), rgb(0.045f, 0.078f, 0.068f)));
    // Row 2 would have its texts at y = 213 + 2 * 25 = 263, so 258 lies just above that, where
    // band or letters would show.
    EXPECT_TRUE(near(screen.at(100, 258), rgb(0.045f, 0.078f, 0.068f)));
}

TEST_F(ResultsScreen, ACustomRun) {
    const Frame screen = draw(customReport(), false, kResultsLabelMainMenu);
    EXPECT_TRUE(showsText(screen, "UNSCORED RUN", 26, 94, 350, 1.5f));
    EXPECT_TRUE(showsText(screen, "USER / 640 X 480", 400, 87, 210, 1));
    EXPECT_TRUE(showsText(screen, "COMPLETE / CUSTOM OR UNSCORED", 26, 124, 565, 1));
    EXPECT_TRUE(showsText(screen, "custom sample count; test or unavailable audio backend", 20, 405, 600, 1));
    EXPECT_TRUE(showsText(screen, "201.5", 515, 213, 100, 1.05f));
    // 190.476 rounded to one decimal.
    EXPECT_TRUE(showsText(screen, "190.5", 295, 213, 72, 1.05f)); // 1000 / 5.25
}

TEST(ResultsTexts, StatusLineIsCutAtAWordAndFolderLineKeepsItsEnd) {
    BenchmarkReport report;
    EXPECT_EQ(benchmarkResultsStatusText(report), "FIXED-STEP THROUGHPUT / HTML + JSON REPORTS SAVED");
    // The fields are filled from weakest to strongest and never cleared: the reason replaces the
    // plain line, and the error set next replaces the reason.
    report.nonstandardReason = "audio unavailable";
    EXPECT_EQ(benchmarkResultsStatusText(report), "audio unavailable");
    report.error = std::string(80, 'e');
    EXPECT_EQ(benchmarkResultsStatusText(report), std::string(80, 'e'));

    // 100 characters, the last blank within the first 76 at 70: cut there.
    report.error = std::string(70, 'a') + " " + std::string(29, 'b');
    // The blank at index 70 is dropped with the word after it, so the dots follow the last a
    // directly.
    EXPECT_EQ(benchmarkResultsStatusText(report), std::string(70, 'a') + "...");
    // The last blank before 56: the first 76 kept whole.
    report.error = std::string(50, 'a') + " " + std::string(49, 'b');
    // 50 + 1 + 25 = 76 characters before the dots: cutting at the early blank would lose too much,
    // so the long word is split instead.
    EXPECT_EQ(benchmarkResultsStatusText(report), std::string(50, 'a') + " " + std::string(25, 'b') + "...");
    // A blank exactly at 56 still cuts.
    report.error = std::string(56, 'a') + " " + std::string(43, 'b');
    EXPECT_EQ(benchmarkResultsStatusText(report), std::string(56, 'a') + "...");

    EXPECT_EQ(benchmarkResultsFolderText("/x/benchmark-results/20261214-183000"), "benchmark-results/20261214-183000");
    EXPECT_EQ(benchmarkResultsFolderText("/x/benchmark-results/20261214-183000/"),
              "benchmark-results/20261214-183000");
    const std::string longName(80, 'n');
    const std::string line = "out/" + longName;
    // The line has 4 + 80 = 84 characters and the limit is 72, so three dots and the last 69
    // remain.
    EXPECT_EQ(benchmarkResultsFolderText("/tmp/out/" + longName), "..." + line.substr(line.size() - 69));
    const std::string seventyTwo = "o/" + std::string(70, 'r');
    // 2 + 70 = 72 characters, exactly the limit, stay whole.
    EXPECT_EQ(benchmarkResultsFolderText("/" + seventyTwo), seventyTwo);
    const std::string seventyThree = "o/" + std::string(71, 'r');
    // One character too many costs four, because the dots need room: 73 - 4 = 69, and 69 + 3 = 72.
    EXPECT_EQ(benchmarkResultsFolderText("/" + seventyThree), "..." + seventyThree.substr(4));
}

// Pushes its events from a second thread every 100 ms until it goes, so that the screen, which
// discards key presses pending when it starts waiting, gets them however long drawing takes.
struct EventFeeder {
    // Atomic because the destructor sets it on one thread while the loop reads it on another.
    std::atomic<bool> done{false};
    std::thread thread;

    explicit EventFeeder(std::vector<SDL_Event> events) {
        thread = std::thread([this, events] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // A copy for each push: SDL_PushEvent takes a pointer to a non-const event, and
                // the captured list is const inside the lambda.
                for (SDL_Event event : events) {
                    SDL_PushEvent(&event);
                }
            }
        });
    }
    // The thread may finish its sleep and push one more round before the join returns, so events
    // can be left in SDL's queue afterwards. Destroying the thread without joining it would end
    // the test program.
    ~EventFeeder() {
        done = true;
        thread.join();
    }
};

SDL_Event keyDown(SDL_Keycode key, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

SDL_Event buttonDown(uint8_t button) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.button = button;
    return event;
}

SDL_Event quitEvent() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

TEST_F(ResultsScreen, WaitingEndsOnItsKeysAndButtonsAndReportsAClosedWindow) {
    const BenchmarkReport report = completeReport();
    struct Case {
        std::vector<SDL_Event> events;
        bool closed;
    };
    // In the last case a wrong key, a repeated Return and an unused button come before the quit.
    // If any of them ended the wait, closed would be false.
    const std::vector<Case> cases = {
        {{keyDown(SDLK_RETURN)}, false},
        {{keyDown(SDLK_ESCAPE)}, false},
        {{buttonDown(SDL_CONTROLLER_BUTTON_A)}, false},
        {{buttonDown(SDL_CONTROLLER_BUTTON_B)}, false},
        {{buttonDown(SDL_CONTROLLER_BUTTON_START)}, false},
        {{keyDown(SDLK_SPACE), keyDown(SDLK_RETURN, true), buttonDown(SDL_CONTROLLER_BUTTON_X), quitEvent()}, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        drawBenchmarkResults(*app, report, kRunFolder, false, kResultsLabelMainMenu);
        // A key still held from the run is no answer.
        SDL_Event held = keyDown(SDLK_RETURN);
        // Queued before the wait begins, so it must be thrown away. In the last case, keeping it
        // would end the wait with closed false.
        SDL_PushEvent(&held);
        bool closed = false;
        {
            EventFeeder feeder(cases[i].events);
            closed = showBenchmarkResults(*app, report, kRunFolder, false, kResultsLabelMainMenu);
        }
        EXPECT_EQ(closed, cases[i].closed) << i;
        // Removes what the feeder pushed after the wait had ended, so that the next case starts
        // with an empty queue.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

TEST_F(ResultsScreen, AResizedWindowIsDrawnAgainCentred) {
    const BenchmarkReport report = completeReport();
    drawBenchmarkResults(*app, report, kRunFolder, false, kResultsLabelMainMenu);
    SDL_SetWindowSize(app->window, 800, 480);
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.windowID = SDL_GetWindowID(app->window);
    // Pushed by hand so that the test does not depend on when the window system reports the new
    // size. It is already pending when the wait starts and must not be discarded with the old key
    // presses.
    SDL_PushEvent(&resized);
    {
        EventFeeder feeder({keyDown(SDLK_RETURN)});
        EXPECT_FALSE(showBenchmarkResults(*app, report, kRunFolder, false, kResultsLabelMainMenu));
    }
    EXPECT_EQ(app->gfx.windowWidth, 800);
    EXPECT_EQ(app->gfx.windowHeight, 480);
}

TEST_F(ResultsScreen, TheLastResultsCommandShowsTheLatestReportForTheBenchmarkMenu) {
    app->latestBenchmarkReport = LoadedBenchmarkReport{cancelledReport(), kRunFolder};
    app->paused = false;
    // Both the app and the mixer start unpaused, so the check after the command shows that the
    // pause made for the screen was taken back.
    app->audio.engine.setPaused(false);
    app->pendingMenuCommand = kMenuCommandLastResults;
    {
        // The screen is up (and the mixer paused) while it waits.
        EventFeeder feeder({keyDown(SDLK_RETURN)});
        runMenuAction(*app);
    }
    EXPECT_EQ(app->quitRequested, 0);
    EXPECT_FALSE(app->audio.engine.mixer.paused);
    const Frame screen = readFrame();
    EXPECT_TRUE(showsText(screen, "ENTER / ESC / A / B: BENCHMARK MENU", 22, 468, 590, 1));

    // Only the app's flag is set; the mixer is still running from the first half. It must end up
    // paused, so its state after the screen follows app->paused.
    app->paused = true;
    app->pendingMenuCommand = kMenuCommandLastResults;
    {
        EventFeeder feeder({quitEvent()});
        runMenuAction(*app);
    }
    EXPECT_EQ(app->quitRequested, 1);
    EXPECT_TRUE(app->audio.engine.mixer.paused);

    // Without a stored report the command does nothing.
    app->latestBenchmarkReport.reset();
    app->quitRequested = 0;
    app->pendingMenuCommand = kMenuCommandLastResults;
    // No feeder runs here: if the screen opened after all, no pushed key would end its wait.
    runMenuAction(*app);
    EXPECT_EQ(app->quitRequested, 0);
}

} // namespace
} // namespace kavel
