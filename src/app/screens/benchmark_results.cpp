// The results screen of a benchmark run, on the logical 640x480 canvas centred in the window.

#include "app/screens/benchmark_results.h"

#include "app/app.h"
#include "bench/benchmark_scenes.h"
#include "render/hud/hud_shapes.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace kavel {

namespace {

constexpr int32_t kPanelFont = 4;
// A status of up to 80 characters stays whole. A longer one is cut to 76 or at an earlier blank
// and gets three dots, so it ends at 79 at most.
constexpr size_t kStatusLimit = 80;
constexpr size_t kStatusKeep = 76;
constexpr size_t kStatusEarliestCut = 56;
constexpr size_t kFolderLimit = 73;
constexpr size_t kFolderKeep = 69;

// Undoes its translation (and scale) of the model-view matrix when it goes.
struct CanvasTransform {
    // Translating before scaling keeps x and y in the units of the surrounding canvas; the scale
    // affects only what is drawn inside.
    CanvasTransform(float x, float y, float scale) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslatef(x, y, 0.0f);
        glScalef(scale, scale, 1.0f);
    }
    ~CanvasTransform() {
        // Selects the matrix again, because drawing inside the scope may have switched the mode
        // and the pop would then hit another stack.
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    // A copy would pop the matrix a second time, so copying is ruled out.
    CanvasTransform(const CanvasTransform&) = delete;
    CanvasTransform& operator=(const CanvasTransform&) = delete;
};

std::string decimal(uint64_t value) {
    return std::to_string(value);
}

std::string oneDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string sceneLabel(std::string id) {
    std::replace(id.begin(), id.end(), '-', ' ');
    return id;
}

void drawPanel(float x0, float y0, float x1, float y1) {
    fillRect(x0, y0, x1, y1, 0.045f, 0.078f, 0.068f);
    drawDoubleFrame(x0, y0, x1, y1);
}

void drawSceneRow(App& app, const BenchmarkSceneResult& scene, size_t index) {
    // Rows are 25 units apart: the first is at 213 and the seventh at 363, whose band would end at
    // 369, still inside the panel that ends at 381.
    const float y = 213.0f + 25.0f * static_cast<float>(index);
    if (index % 2 == 0) {
        fillRect(20.0f, y - 18.0f, 620.0f, y + 6.0f, 0.06f, 0.1f, 0.08f);
    }
    constexpr float kScale = 1.05f;
    // The rate comes from the mean frame time, so 16 ms shows as 62.5; a mean of 0 has no rate and
    // shows "N/A".
    const std::string fps = scene.frame.meanMs > 0.0 ? oneDecimal(1000.0 / scene.frame.meanMs) : "N/A";
    const std::string memory = scene.sampledPeakRssMib ? oneDecimal(*scene.sampledPeakRssMib) : "N/A";
    drawPanelText(app.gfx, app.hud, sceneLabel(scene.id), 26.0f, y, 250.0f, kScale, false);
    drawPanelText(app.gfx, app.hud, fps, 295.0f, y, 72.0f, kScale, false);
    drawPanelText(app.gfx, app.hud, oneDecimal(scene.world.meanMs), 385.0f, y, 100.0f, kScale, false);
    drawPanelText(app.gfx, app.hud, memory, 515.0f, y, 100.0f, kScale, false);
}

} // namespace

float drawPanelText(Gfx& gfx, HudRenderer& hud, std::string_view text, float x, float y, float width, float scale,
                    bool wrap) {
    // Quads queued so far belong to the old matrix and must be drawn before it changes. The second
    // flush draws the text while the transform still holds, since its destructor runs only on
    // return.
    gfx.flushQuads();
    const CanvasTransform transform(x, y, scale);
    // The width is given in canvas units but used inside the scaled space, so it is divided by the
    // scale: 600 at 1.5 leaves 400. The returned height is multiplied back the same way.
    const float height = hud.drawTextLines(gfx, text, 0.0f, 0.0f, kPanelFont, width / scale, wrap);
    gfx.flushQuads();
    return height * scale;
}

std::string benchmarkResultsStatusText(const BenchmarkReport& report) {
    // An error outranks the reason for a nonstandard run, and the plain message appears only when
    // both are empty.
    std::string text = !report.error.empty()               ? report.error
                       : !report.nonstandardReason.empty() ? report.nonstandardReason
                                                           : "FIXED-STEP THROUGHPUT / HTML + JSON REPORTS SAVED";
    if (text.size() <= kStatusLimit) {
        return text;
    }
    text.resize(kStatusKeep);
    const size_t blank = text.rfind(' ');
    // Cuts at a word only if that keeps at least 56 characters. In a text of 100 with its last
    // blank before the cut at 70, 70 characters and the dots remain; with that blank at 40 the
    // text is cut hard at 76.
    if (blank != std::string::npos && blank >= kStatusEarliestCut) {
        text.resize(blank);
    }
    return text + "...";
}

std::string benchmarkResultsFolderText(const std::filesystem::path& runFolder) {
    std::filesystem::path folder = runFolder;
    if (!folder.has_filename() && folder.has_parent_path()) {
        folder = folder.parent_path(); // a trailing separator
    }
    const std::string line = folder.parent_path().filename().string() + "/" + folder.filename().string();
    // The end of the path is kept, since it holds the run's own folder name: a line of 80
    // characters becomes three dots and its last 69, 72 in all.
    if (line.size() >= kFolderLimit) {
        return "..." + line.substr(line.size() - kFolderKeep);
    }
    return line;
}

void drawBenchmarkResults(App& app, const BenchmarkReport& report, const std::filesystem::path& runFolder,
                          bool embedded, const std::string& label) {
    benchmarkStatusText.clear();
    // Stays paused after the drawing, so a caller that returns to the game must set the pause
    // again, as showLastBenchmarkResults does.
    app.audio.engine.setPaused(true);

    Gfx& gfx = app.gfx;
    gfx.begin2D(640, 480);
    gfx.clear(0.035f, 0.06f, 0.055f);
    const auto [viewWidth, viewHeight] = gfx.logicalViewSize();
    {
        // Shifts the fixed 640 x 480 layout to the middle: a logical view 860 wide moves it right
        // by 110. The enclosing block ends before present, so the shift is already undone there.
        const CanvasTransform centred((viewWidth - 640.0f) / 2.0f, (viewHeight - 480.0f) / 2.0f, 1.0f);
        HudRenderer& hud = app.hud;

        drawPanelText(gfx, hud, "OSTRA / BENCHMARK RESULTS", 20.0f, 33.0f, 600.0f, 1.3f, false);

        drawPanel(12.0f, 61.0f, 628.0f, 143.0f);
        const std::optional<uint32_t> score = benchmarkScore(report);
        drawPanelText(gfx, hud, score ? decimal(*score) + " POINTS" : "UNSCORED RUN", 26.0f, 94.0f, 350.0f, 1.5f,
                      false);
        const std::string settings = std::string(report.settingsPreset == "default" ? "DEFAULT" : "USER") + " / " +
                                     std::to_string(report.drawableWidth) + " X " +
                                     std::to_string(report.drawableHeight);
        drawPanelText(gfx, hud, settings, 400.0f, 87.0f, 210.0f, 1.0f, false);
        drawPanelText(gfx, hud, decimal(report.scenes.size()) + " / 7 SCENES", 400.0f, 113.0f, 210.0f, 1.0f, false);
        // A finished run can still lack a score, so completeness is tested first and the score
        // only chooses between the two finished texts.
        const char* completion = !report.complete ? "INCOMPLETE"
                                 : score          ? "COMPLETE / 1000 POINTS = 60 STEPS/S"
                                                  : "COMPLETE / CUSTOM OR UNSCORED";
        drawPanelText(gfx, hud, completion, 26.0f, 124.0f, 565.0f, 1.0f, false);

        drawPanel(12.0f, 155.0f, 628.0f, 381.0f);
        fillRect(20.0f, 163.0f, 620.0f, 190.0f, 0.12f, 0.17f, 0.12f);
        drawPanelText(gfx, hud, "SCENE", 26.0f, 182.0f, 250.0f, 1.0f, false);
        drawPanelText(gfx, hud, "FPS", 295.0f, 182.0f, 72.0f, 1.0f, false);
        drawPanelText(gfx, hud, "WORLD MS", 385.0f, 182.0f, 100.0f, 1.0f, false);
        drawPanelText(gfx, hud, "RAM MIB", 515.0f, 182.0f, 100.0f, 1.0f, false);
        for (size_t i = 0; i < report.scenes.size(); ++i) {
            drawSceneRow(app, report.scenes[i], i);
        }

        drawPanelText(gfx, hud, benchmarkResultsStatusText(report), 20.0f, 405.0f, 600.0f, 1.0f, false);
        drawPanelText(gfx, hud, benchmarkResultsFolderText(runFolder), 20.0f, 430.0f, 600.0f, 1.0f, false);

        fillRect(12.0f, 447.0f, 628.0f, 477.0f, 0.12f, 0.17f, 0.12f);
        drawPanelText(gfx, hud, "ENTER / ESC / A / B: " + (embedded ? label : std::string("EXIT")), 22.0f, 468.0f,
                      590.0f, 1.0f, false);
    }
    gfx.present();
}

// Waits for the player without drawing first, so the caller must have drawn the screen already.
// True means the program should quit; false means the screen was dismissed.
bool showBenchmarkResults(App& app, const BenchmarkReport& report, const std::filesystem::path& runFolder,
                          bool embedded, const std::string& label) {
    // A key held at the end of the run must not dismiss the screen.
    SDL_FlushEvent(SDL_KEYDOWN);
    SDL_FlushEvent(SDL_CONTROLLERBUTTONDOWN);
    SDL_Event event;
    while (true) {
        // A failed wait ends like a quit; going on would spin in this loop without receiving
        // events.
        if (SDL_WaitEvent(&event) == 0) {
            return true;
        }
        if (event.type == SDL_QUIT) {
            return true;
        }
        // The screen is static, so it is redrawn only when the window was uncovered or resized.
        if (event.type == SDL_WINDOWEVENT &&
            (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_RESIZED ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            int width = 0;
            int height = 0;
            if (app.window != nullptr) {
                SDL_GetWindowSize(app.window, &width, &height);
            }
            // A missing window or a zero size keeps the last good size, so the layout is never
            // computed from nothing.
            if (width > 0 && height > 0) {
                app.gfx.windowWidth = width;
                app.gfx.windowHeight = height;
            }
            drawBenchmarkResults(app, report, runFolder, embedded, label);
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
                   (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_ESCAPE)) {
            return false;
        } else if (event.type == SDL_CONTROLLERBUTTONDOWN &&
                   (event.cbutton.button == SDL_CONTROLLER_BUTTON_A || event.cbutton.button == SDL_CONTROLLER_BUTTON_B ||
                    event.cbutton.button == SDL_CONTROLLER_BUTTON_START)) {
            return false;
        }
        // Events that did not end the wait also go to the controller, including those that caused
        // a redraw, so its device handling goes on while this loop owns the queue.
        app.controller.handleDeviceEvent(event);
    }
}

void showLastBenchmarkResults(App& app) {
    if (!app.latestBenchmarkReport) {
        return;
    }
    const LoadedBenchmarkReport& latest = *app.latestBenchmarkReport;
    // Draws once before waiting, because showBenchmarkResults paints only in answer to window
    // events.
    drawBenchmarkResults(app, latest.report, latest.runFolder, true, kResultsLabelBenchmarkMenu);
    if (showBenchmarkResults(app, latest.report, latest.runFolder, true, kResultsLabelBenchmarkMenu)) {
        app.quitRequested = 1;
    }
    // Undoes the pause that the drawing forced on the sound, going back to the game's own pause
    // state.
    app.audio.engine.setPaused(app.paused);
}

} // namespace kavel
