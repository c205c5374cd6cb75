// The two menu pages in the port's own flat two-panel style: the benchmark page and the debug
// commander with its level and surprise lists.

#include "app/model/game_menu.h"
#include "render/gfx.h"
#include "render/hud/hud_renderer.h"
#include "render/hud/hud_shapes.h"
#include "render/hud/hud_text.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

namespace kavel {

namespace {

// Components run from 0 to 1 and there is no alpha; fill hands them to fillRect one by one.
struct Colour {
    float r, g, b;
};

constexpr Colour kPanelFill{0.045f, 0.078f, 0.068f};
// Marks the selected row of the pane that has the focus; kDimHighlight marks the selection in the
// other pane.
constexpr Colour kBrightHighlight{0.22f, 0.25f, 0.1f};
constexpr Colour kDimHighlight{0.11f, 0.15f, 0.1f};
constexpr Colour kAccent{0.85f, 0.62f, 0.13f};
constexpr Colour kFooter{0.12f, 0.17f, 0.12f};
constexpr Colour kTrack{0.13f, 0.19f, 0.15f};
constexpr Colour kThumb{0.72f, 0.52f, 0.15f};
// Font numbers count from 1, so this is menuFonts[3], the entry whose line step drawDebugCommander
// reads for its two-line status. Change both together.
constexpr int32_t kScreenFont = 4;

void fill(float x0, float y0, float x1, float y1, Colour c) {
    fillRect(x0, y0, x1, y1, c.r, c.g, c.b);
}

void drawScreenBackground(Gfx& gfx) {
    gfx.clear(0.035f, 0.06f, 0.055f);
}

// Both panels are 304 wide and 338 high with a gap of 8 between them. Each fill comes before its
// frame, or it would paint over the frame's inner lines.
void drawPanels() {
    fill(12.0f, 72.0f, 316.0f, 410.0f, kPanelFill);
    drawDoubleFrame(12.0f, 72.0f, 316.0f, 410.0f);
    fill(324.0f, 72.0f, 628.0f, 410.0f, kPanelFill);
    drawDoubleFrame(324.0f, 72.0f, 628.0f, 410.0f);
}

// Highlight of a left-panel row at y, with or without the accent bar.
void drawRowHighlight(float y, Colour c, bool accent) {
    // y is the row's text line, not its top edge. The band is 26 high, from 19 above the line to 7
    // below it.
    fill(20.0f, y - 19.0f, 308.0f, y + 7.0f, c);
    if (accent) {
        fill(20.0f, y - 19.0f, 23.0f, y + 7.0f, kAccent);
    }
}

// Text in the screens' font at (x, y), scaled by `scale`, `width` in scaled units.
void drawScaled(HudRenderer& hud, Gfx& gfx, std::string_view text, float x, float y, float scale, float width,
                       bool wrap = false) {
    glPushMatrix();
    // Translating before scaling keeps x and y in screen units. The width is measured before
    // scaling, so callers divide by the scale: 265 / 1.15 is about 230.4, which covers 265 on the
    // screen again.
    glTranslatef(x, y, 0.0f);
    glScalef(scale, scale, 1.0f);
    hud.drawTextLines(gfx, text, 0.0f, 0.0f, kScreenFont, width, wrap);
    glPopMatrix();
}

} // namespace

// Draws the rows at the heights the model gives and picks the right panel's text from the cursor
// alone. Coordinates are fixed for a 640x480 area.
void HudRenderer::drawBenchmarkMenu(Gfx& gfx, GameMenu& model) {
    drawScreenBackground(gfx);
    drawScaled(*this, gfx, "OSTRA / BENCHMARK", 20.0f, 33.0f, 1.3f, 600.0f / 1.3f);
    drawPanels();
    drawScaled(*this, gfx, "RUN CONFIGURATION", 26.0f, 94.0f, 1.15f, 275.0f / 1.15f);

    const std::vector<MenuItem> items = model.buildItems();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto index = static_cast<int>(i);
        const auto y = static_cast<float>(model.itemY(index));
        // The highlight has to go down before the label and the arrow, which are drawn on top of
        // it.
        if (index == model.cursor) {
            drawRowHighlight(y, kBrightHighlight, true);
        }
        drawScaled(*this, gfx, items[i].label, 26.0f, y, 1.15f, 265.0f / 1.15f);
        drawScaled(*this, gfx, ">", 292.0f, y, 1.15f, 15.0f / 1.15f);
    }

    // The cursor values are tied to the order of the rows from buildItems: 2 shows the saved
    // results, 0 the preset, and any other value the user's own settings. Reordering the rows
    // means changing these tests too.
    if (model.cursor == 2) {
        drawScaled(*this, gfx, "LAST SAVED RESULTS", 340.0f, 94.0f, 1.15f, 270.0f / 1.15f);
        drawScaled(*this, gfx, "Open the most recent saved benchmark report.", 340.0f, 128.0f, 1.15f, 264.0f / 1.15f,
                   true);
        drawScaled(*this, gfx, model.lastResultsText, 340.0f, 218.0f, 1.05f, 264.0f / 1.05f, true);
        drawScaled(*this, gfx, "VIEW ONLY / NO NEW RUN", 340.0f, 350.0f, 1.0f, 264.0f);
    } else {
        const bool preset = model.cursor == 0;
        drawScaled(*this, gfx, preset ? "DEFAULT PRESET" : "YOUR VIDEO SETTINGS", 340.0f, 94.0f, 1.15f,
                   270.0f / 1.15f);
        drawScaled(*this, gfx,
                   preset ? "The fixed reference preset for comparing systems."
                          : "Use the video settings saved in Options.",
                   340.0f, 128.0f, 1.15f, 264.0f / 1.15f, true);
        // Both branches are made views so that the conditional does not build a std::string copy.
        // The second looks into the model's own text, which outlives the call.
        drawScaled(*this, gfx,
                   preset ? std::string_view("640 X 480\nNEAREST FILTERING\nORIGINAL EFFECTS PRESET")
                          : std::string_view(model.benchmarkSettingsText),
                   340.0f, 218.0f, 1.05f, 264.0f / 1.05f, true);
        drawScaled(*this, gfx, "VSYNC OFF / UNCAPPED\n7 SCENES / 1200 STEPS EACH", 340.0f, 331.0f, 1.0f, 265.0f,
                   true);
    }

    drawScaled(*this, gfx, "SAVES AND SETTINGS UNCHANGED / HTML + JSON REPORTS", 20.0f, 431.0f, 1.0f, 600.0f);
    fill(12.0f, 447.0f, 628.0f, 477.0f, kFooter);
    drawScaled(*this, gfx, "UP / DOWN: SELECT", 22.0f, 468.0f, 1.0f, 210.0f);
    drawScaled(*this, gfx, "ENTER / A: RUN", 250.0f, 468.0f, 1.0f, 185.0f);
    drawScaled(*this, gfx, "ESC / B: BACK", 458.0f, 468.0f, 1.0f, 155.0f);
}

// The left panel lists the actions. The right one shows the list that belongs to the selected
// action, or its help text when there is no list.
void HudRenderer::drawDebugCommander(Gfx& gfx, GameMenu& model) {
    drawScreenBackground(gfx);
    drawScaled(*this, gfx, "OSTRA / DEBUG COMMANDER", 20.0f, 33.0f, 1.3f, 515.0f / 1.3f);
    drawScaled(*this, gfx, "PAUSED", 548.0f, 33.0f, 1.15f, 78.0f / 1.15f);
    drawPanels();
    drawScaled(*this, gfx, "ACTIONS", 26.0f, 94.0f, 1.15f, 270.0f / 1.15f);

    const bool levelList = model.page == static_cast<int>(MenuPage::LevelSelect);
    const bool surpriseList = model.page == static_cast<int>(MenuPage::SurpriseTest);
    const bool listFocus = levelList || surpriseList;
    // On a list page the action row follows from the page and not from model.cursor: row 0 for the
    // levels, row 5 for the surprises. These are the two rows that get the arrow below.
    const int selectedAction = levelList ? 0 : surpriseList ? 5 : model.cursor;

    const std::vector<MenuItem> actions = model.debugCommanderItems();
    for (size_t j = 0; j < actions.size(); ++j) {
        const float y = 123.0f + 30.0f * static_cast<float>(j);
        if (static_cast<int>(j) == selectedAction) {
            // The accent bar stays while the list has the focus; just the band goes dim, so the
            // action that opened the list can still be told.
            drawRowHighlight(y, listFocus ? kDimHighlight : kBrightHighlight, true);
        }
        drawScaled(*this, gfx, actions[j].label, 26.0f, y, 1.15f, 275.0f / 1.15f);
        if (j == 0 || j == 5) {
            drawScaled(*this, gfx, ">", 292.0f, y, 1.15f, 15.0f / 1.15f);
        }
    }

    const std::vector<MenuItem> list = model.debugPaneItems();
    if (list.empty()) {
        drawScaled(*this, gfx, "INFORMATION", 340.0f, 94.0f, 1.15f, 270.0f / 1.15f);
        // The help wraps to a length not known here, so it is clipped to the inside of the right
        // panel. The clip is released before the status and the footer are drawn.
        ScissorScope scissor = pushScissor(gfx, 332, 104, 620, 403);
        drawScaled(*this, gfx, model.debugActionHelp(), 340.0f, 125.0f, 1.15f, 268.0f / 1.15f, true);
        scissor.release();
    } else {
        const int first = model.debugPaneFirstRow();
        const int selected = model.debugPaneSelection();
        const int n = static_cast<int>(list.size());
        drawScaled(*this, gfx, selectedAction == 0 ? "LEVEL SELECT" : "SURPRISES", 340.0f, 94.0f, 1.15f,
                   190.0f / 1.15f);
        // The selection counts from 0 and is shown from 1: selection 0 of 12 reads "1 / 12".
        drawScaled(*this, gfx, std::to_string(selected + 1) + " / " + std::to_string(n), 545.0f, 94.0f, 1.15f,
                   70.0f / 1.15f);
        // Both ends are clamped to the list, so a short last page or a negative first row never
        // indexes outside it. Rows are 26 apart, the height of a highlight band.
        for (int j = std::max(first, 0); j < std::min(n, first + kMenuPageRows); ++j) {
            const float y = 123.0f + 26.0f * static_cast<float>(j - first);
            if (j == selected) {
                // With the focus on the actions, the list's selection is dim and has no accent
                // bar.
                if (listFocus) {
                    fill(332.0f, y - 19.0f, 612.0f, y + 7.0f, kBrightHighlight);
                    fill(332.0f, y - 19.0f, 335.0f, y + 7.0f, kAccent);
                } else {
                    fill(332.0f, y - 19.0f, 612.0f, y + 7.0f, kDimHighlight);
                }
            }
            drawScaled(*this, gfx, list[static_cast<size_t>(j)].label, 340.0f, y, 1.15f, 265.0f / 1.15f);
        }
        fill(616.0f, 104.0f, 619.0f, 364.0f, kTrack);
        // The thumb's share of the track is 10 rows out of n, at most all of it. With n = 25, k is
        // 0.4 and the thumb is 104 high; first = 15 puts its top at 260 and its bottom at 364, the
        // track's end. Up to 10 rows the thumb fills the track, and the max keeps the divisor from
        // reaching 0. The 10 has to agree with kMenuPageRows.
        const float k = std::min(10.0f / static_cast<float>(std::max(n, 1)), 1.0f);
        const float top =
            104.0f + (260.0f - 260.0f * k) * static_cast<float>(first) / static_cast<float>(std::max(n - 10, 1));
        fill(616.0f, top, 619.0f, top + 260.0f * k, kThumb);
        const char* hint = levelList      ? "ENTER: START FRESH LEVEL"
                           : surpriseList ? "ENTER: APPLY AND RESUME"
                                          : "TAB / RIGHT: BROWSE LIST";
        drawScaled(*this, gfx, hint, 340.0f, 392.0f, 1.0f, 270.0f);
    }

    if (model.status.empty()) {
        drawScaled(*this, gfx, "LOCAL TEST CONTROLS / DISK SAVES UNCHANGED", 20.0f, 431.0f, 1.05f, 600.0f / 1.05f);
    } else {
        // Whole on up to two lines, the second where the one line stands, the first rising over
        // the panels' lower edge.
        const std::string& status = fittedMenuText(model.status, 600.0f / 1.05f, 2);
        // The size test guards menuFonts[3]. The line step is multiplied by the text's scale: a
        // step of 16 lifts the first line by 16.8 to 414.2, and the second lands on 431.
        const bool twoLines = menuFonts.size() >= 4 && status.find('\n') != std::string::npos;
        const float rise = twoLines ? fontLineStep(menuFonts[3]) * 1.05f : 0.0f;
        drawScaled(*this, gfx, status, 20.0f, 431.0f - rise, 1.05f, 600.0f / 1.05f);
    }
    fill(12.0f, 447.0f, 628.0f, 477.0f, kFooter);
    drawScaled(*this, gfx, "Tab Pane", 22.0f, 468.0f, 1.0f, 110.0f);
    drawScaled(*this, gfx, "Enter Apply", 144.0f, 468.0f, 1.0f, 130.0f);
    drawScaled(*this, gfx, "Esc Back", 290.0f, 468.0f, 1.0f, 100.0f);
    drawScaled(*this, gfx, "PgUp/PgDn Scroll", 412.0f, 468.0f, 1.0f, 200.0f);
}

} // namespace kavel
