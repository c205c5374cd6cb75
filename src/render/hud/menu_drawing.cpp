// The menu pages drawn over the menu picture: title, entries with the scrolling selected label,
// volume bar, help, description and status, and the menu's pointer, sweep strip and exit show.

#include "app/model/game_menu.h"
#include "render/canvas.h"
#include "render/gfx.h"
#include "render/hud/hud_gl.h"
#include "render/hud/hud_renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

namespace {

// These count from 0 and index the sequence lists directly; drawSequenceStep counts from 1, hence
// the + 1 at its calls.
constexpr int32_t kBackgroundSequence = 3; // of `menu`, counted from 0
constexpr int32_t kSparkSequence = 5;      // of `vMenu`
constexpr int32_t kSweepSequence = 0;      // of `vMenu`
constexpr int32_t kPointerSequence = 7;    // of `menu`
constexpr int32_t kArrowUpSequence = 1;    // of `vBonus`
constexpr int32_t kArrowDownSequence = 2;

constexpr float kListLeft = 293.0f;
constexpr float kListRight = 606.0f;
constexpr float kListTop = 40.0f;
constexpr float kListBottom = 320.0f;
constexpr float kListWidth = kListRight - kListLeft; // 313
constexpr float kPageWidth = 360.0f;
// The status line starts at x 270; the description of the selected entry at x 400 shares its rows
// on most pages and is clipped at 475. A notice fitted to the column between them, ending a few
// units short for glyphs wider than their advance, never runs into the description.
constexpr float kStatusX = 270.0f;
constexpr float kDescriptionX = 400.0f;
// 400 - 270 - 10 leaves 120 units.
constexpr float kNoticeWidth = kDescriptionX - kStatusX - 10.0f;
constexpr float kLowestStatusY = 385.0f;
constexpr float kDescriptionBottom = 475.0f;
constexpr float kHelpY = 435.0f; // the help lines of the controls and confirmation pages

constexpr double kMarqueeHoldMs = 1000.0;
// 40 units a second.
constexpr double kMarqueeUnitsPerMs = 0.04;

constexpr int32_t kVolumeBars = 20;
// 15.8 units: twenty bars starting at x 282 end at 598, where the closing bracket stands.
constexpr float kVolumeBarPitch = 316.0f / 20.0f;

// The pages whose entries are clipped to the list rectangle and whose selected label scrolls when
// it is too wide.
bool isListPage(int page) {
    return page == static_cast<int>(MenuPage::Controls) || page == static_cast<int>(MenuPage::SavedSessions);
}

// These two confirmations get their own title and entry positions, and neither the warning about
// unsaved progress nor the help lines.
bool asksExitOrEnd(const GameMenu& model) {
    return model.page == static_cast<int>(MenuPage::Confirm) &&
           (model.pendingCommand == kMenuCommandExit || model.pendingCommand == kMenuCommandEndGame);
}

// The scroll offset of a label `overflow` units too wide, `elapsedMs` after its selection: hold,
// scroll left to its end, hold, scroll back, repeat.
float marqueeOffset(double overflow, double elapsedMs) {
    if (overflow <= 0.0) {
        return 0.0f;
    }
    // An overflow of 40 units takes 1000 ms each way, so a cycle lasts 4000 ms: the offset is 20
    // at 1500 ms, 40 from 2000 to 3000 ms, and 20 again at 3500 ms.
    const double travel = overflow / kMarqueeUnitsPerMs;
    const double phase = std::fmod(std::max(elapsedMs, 0.0), (travel + kMarqueeHoldMs) * 2.0);
    if (phase < kMarqueeHoldMs) {
        return 0.0f;
    }
    const double p = phase - kMarqueeHoldMs;
    if (p < travel) {
        return static_cast<float>(p * kMarqueeUnitsPerMs);
    }
    if (p - travel < kMarqueeHoldMs) {
        return static_cast<float>(overflow);
    }
    // The lower bound keeps rounding at the end of the way back from giving a negative offset.
    return static_cast<float>(std::max(overflow - (p - travel - kMarqueeHoldMs) * kMarqueeUnitsPerMs, 0.0));
}

} // namespace

// Fits for the fourth font, the one the status line is drawn with, starting at that line's x.
// Without that font the text comes back unchanged.
std::string HudRenderer::fitMenuText(std::string_view text, float width, size_t maxLines) const {
    if (menuFonts.size() < 4) {
        return std::string(text);
    }
    return fitTextLines(text, kStatusX, menuFonts[3], vMenu.animation, width, maxLines);
}

// Whole lines only: 90 units at a line step of 18 hold 5. A bottom above the top gives 0, and an
// unknown line step gives SIZE_MAX, meaning no limit.
size_t HudRenderer::menuLinesBetween(float top, float bottom) const {
    const float step = menuFonts.size() >= 4 ? fontLineStep(menuFonts[3]) : 0.0f;
    return step > 0.0f ? static_cast<size_t>(std::max(bottom - top, 0.0f) / step) : SIZE_MAX;
}

// Measures against the status place of a long options list: 120 units wide, between y 385 and 475.
std::string HudRenderer::fitMenuNotice(std::string_view text) const {
    return fitMenuText(text, kNoticeWidth, menuLinesBetween(kLowestStatusY, kDescriptionBottom));
}

// Remembers one result, so an unchanged status is not fitted again on each frame. The reference is
// to the cached string, and the next call with other arguments overwrites it.
const std::string& HudRenderer::fittedMenuText(const std::string& text, float width, size_t maxLines) {
    FittedMenuText& cache = fittedStatus;
    if (cache.text != text || cache.width != width || cache.maxLines != maxLines) {
        cache.fitted = fitMenuText(text, width, maxLines);
        cache.text = text;
        cache.width = width;
        cache.maxLines = maxLines;
    }
    return cache.fitted;
}

// Font numbers count from 1. An unknown number measures 0, which the marquee takes as a label that
// fits.
float HudRenderer::measureMenuText(std::string_view text, int32_t fontNumber) const {
    if (fontNumber < 1 || static_cast<size_t>(fontNumber) > menuFonts.size()) {
        return 0.0f;
    }
    return measureTextLine(text, kListLeft, menuFonts[static_cast<size_t>(fontNumber) - 1], vMenu.animation);
}

// Works from back to front: picture, spark, title, entries, then the texts below them. The blend
// state is changed for single draws and put back to source alpha after each, so the text that
// follows relies on it. The renderer's marquee fields are updated on the way, which makes drawing
// the place where a new selection is noticed.
void HudRenderer::drawMenu(Gfx& gfx, GameMenu& model, bool backgroundOnly) {
    const int page = model.page;
    if (page == static_cast<int>(MenuPage::Closed)) {
        return;
    }
    // This relies on the order of the enum: a page inserted between these two values would go to
    // the debug drawing as well.
    if (page >= static_cast<int>(MenuPage::Debug) && page <= static_cast<int>(MenuPage::SurpriseTest)) {
        drawDebugCommander(gfx, model);
        return;
    }
    if (page == static_cast<int>(MenuPage::Benchmark)) {
        drawBenchmarkMenu(gfx, model);
        return;
    }

    // Without blending the picture replaces what the frame held, so nothing of the previous
    // content mixes in.
    glDisable(GL_BLEND);
    drawSequenceStep(gfx, menu, kBackgroundSequence + 1, 0.0f, 0.0f, 1.0f, nullptr);
    glEnable(GL_BLEND);

    if (sparkShown) {
        // The flag is used up here, so each time it is raised the spark shows in one drawn frame,
        // even when only the background is wanted.
        sparkShown = false;
        // Adds the spark's colours to the picture; its black parts change nothing.
        glBlendFunc(GL_ONE, GL_ONE);
        setHudColour(kHudWhite);
        drawSequenceStep(gfx, vMenu, kSparkSequence + 1, 0.0f, 0.0f, 1.0f, nullptr);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (backgroundOnly) {
        return;
    }

    const std::vector<MenuItem> items = model.buildItems();
    const int count = static_cast<int>(items.size());
    const bool options = page == static_cast<int>(MenuPage::Options);
    std::string title = model.title();
    if (options && count > 10) {
        // Pages of ten rows: with 23 entries and row 10 the first visible, the title ends in "2 /
        // 3".
        title += "  " + std::to_string(model.firstVisibleRow() / 10 + 1) + " / " + std::to_string((count + 9) / 10);
    }

    const bool exitOrEnd = asksExitOrEnd(model);
    if (exitOrEnd) {
        drawTextLines(gfx, title, 10.0f, 120.0f, 2, kPageWidth, false);
    } else if (page == static_cast<int>(MenuPage::SavedSessions) || title == "Extras") {
        drawTextLines(gfx, title, 10.0f, 120.0f, 1, kPageWidth, false);
    } else {
        drawTextLines(gfx, title, 270.0f, 50.0f, 4, kPageWidth, false);
    }

    const bool list = isListPage(page);
    ScissorScope scissor;
    const int selected = model.cursor;
    if (list) {
        scissor = pushScissor(gfx, static_cast<int32_t>(kListLeft), static_cast<int32_t>(kListTop),
                              static_cast<int32_t>(kListRight), static_cast<int32_t>(kListBottom));
        // The entry at lastItemIndex is not tracked. Moving there forgets the label, so coming
        // back starts with the hold again.
        if (selected >= 0 && selected < model.lastItemIndex() && selected < count) {
            const std::string& label = items[static_cast<size_t>(selected)].label;
            // The text is compared as well as the index, because the list can change under a
            // cursor that stays put.
            if (selected != marqueeItem || label != marqueeText) {
                marqueeItem = selected;
                marqueeText = label;
                marqueeStartMs = marqueeClockMs;
            }
        } else {
            marqueeItem = -1;
            marqueeText.clear();
        }
    } else {
        marqueeItem = -1;
        marqueeText.clear();
    }
    const float available = list ? kListWidth : kPageWidth;
    const float entryX = exitOrEnd ? 300.0f : list ? kListLeft : 270.0f;

    for (const int index : model.visibleItemIndices()) {
        // The indices come from a separate call on the model, so they are checked against the
        // items built above.
        if (index < 0 || index >= count) {
            continue;
        }
        const std::string& label = items[static_cast<size_t>(index)].label;
        const bool chosen = index == selected;
        const int32_t font = list ? (chosen ? 4 : 3) : (chosen ? 2 : 1);
        float width = available;
        float x = entryX;
        if (list && chosen) {
            const float measured = measureMenuText(label, 4);
            // The line gets its full measured width plus one spare unit and is cut by the scissor
            // instead. A label 353 units wide overflows the 313 of the list by 40, so its x moves
            // between 293 and 253.
            width = std::max(available, measured + 1.0f);
            const double overflow = std::max(static_cast<double>(measured) - available, 0.0);
            // A clock behind the start counts as no time passed, instead of a negative or wrapped
            // difference.
            const double since = marqueeClockMs >= marqueeStartMs ? static_cast<double>(marqueeClockMs - marqueeStartMs)
                                                                  : 0.0;
            x -= marqueeOffset(overflow, since);
        }
        drawTextLines(gfx, label, x, static_cast<float>(model.itemY(index)), font, width, false);
    }
    // Must end here: the scroll arrows at x 621 and the help at y 435 lie outside the list
    // rectangle and would be cut away.
    scissor.release();

    // A negative slider value means there is no volume to show.
    if (options && model.sliderValue >= 0.0f) {
        const long percent = std::clamp(std::lroundf(model.sliderValue * 100.0f), 0L, 100L);
        drawTextLines(gfx, "Volume : " + std::to_string(percent) + "%", 270.0f, 130.0f, 1, kPageWidth, false);
        drawTextLines(gfx, "[", 270.0f, 185.0f, 2, kPageWidth, false);
        // One bar stands for 5 percent, rounded down: at 47 percent 47 / 5 = 9, so bars 0 to 8 use
        // font 2 and the other eleven font 1. Below 5 percent none is lit.
        for (int32_t i = 0; i < kVolumeBars; ++i) {
            drawTextLines(gfx, "|", 282.0f + static_cast<float>(i) * kVolumeBarPitch, 185.0f, i < percent / 5 ? 2 : 1,
                          kVolumeBarPitch, false);
        }
        drawTextLines(gfx, "]", 598.0f, 185.0f, 2, kPageWidth, false);
    }

    if (page == static_cast<int>(MenuPage::SavedSessions)) {
        const int first = model.firstVisibleRow();
        if (first > 0) {
            drawSequenceStep(gfx, vBonus, kArrowUpSequence + 1, 621.0f, 60.0f, 1.0f, nullptr);
        }
        // The window is compared with lastItemIndex, so the entry at that index alone does not
        // bring up the down arrow.
        if (first + kMenuListWindowRows < model.lastItemIndex()) {
            drawSequenceStep(gfx, vBonus, kArrowDownSequence + 1, 621.0f, 280.0f, 1.0f, nullptr);
        }
    }

    const bool confirm = page == static_cast<int>(MenuPage::Confirm);
    if (confirm && !exitOrEnd) {
        drawTextLines(gfx, "Unsaved progress will be lost.", 270.0f, 250.0f, 4, kPageWidth, false);
    }
    // Kept for the status line further down, which has to stop above the help.
    const bool helpShown = page == static_cast<int>(MenuPage::Controls) || (confirm && !exitOrEnd);
    if (page == static_cast<int>(MenuPage::Controls)) {
        drawTextLines(gfx, "Up/Down or wheel: select\nEsc: back", 270.0f, kHelpY, 4, kPageWidth, false);
    } else if (confirm && !exitOrEnd) {
        drawTextLines(gfx, "Arrows: select   Enter: choose\nMouse: point and click   Esc: back", 270.0f, kHelpY, 4,
                      kPageWidth, false);
    }

    bool described = false;

    if (menuFonts.size() >= 4) {
        // A long options list pushes the description's band down from 360 to 400.
        const double top = options && count > 8 ? 400.0 : 360.0;
        // A clip plane keeps the points where its equation is not negative: y - top >= 0 here and
        // 475 - y >= 0 in the next, which leaves a horizontal band. OpenGL applies the current
        // modelview matrix when the plane is set, so the limits are in menu units.
        const GLdouble above[4] = {0.0, 1.0, 0.0, -top};
        const GLdouble below[4] = {0.0, -1.0, 0.0, 475.0};
        glClipPlane(GL_CLIP_PLANE0, above);
        glClipPlane(GL_CLIP_PLANE1, below);
        glEnable(GL_CLIP_PLANE0);
        glEnable(GL_CLIP_PLANE1);
        const FontGlyph& font = menuFonts[3];
        // The first line is placed one line height, less the extra spacing, below the top of the
        // band: with 18 and 2, at 376 for a top of 360.
        const auto y = static_cast<float>(top) + static_cast<float>(font.lineHeight()) -
                       static_cast<float>(font.extraLineSpacing());
        const std::string description = model.itemDescription();
        // Decides the width of the status line below: 120 units beside a description, 360 without
        // one.
        described = !description.empty();
        drawTextLines(gfx, description, kDescriptionX, y, 4, 235.0f, true);
        // Left on, the planes would cut a status line starting at y 335, above the band.
        glDisable(GL_CLIP_PLANE0);
        glDisable(GL_CLIP_PLANE1);
    }

    if (menuFonts.size() >= 5) {
        drawTextLines(gfx, "Apr 10 2000 17:52:06", 4.0f, 465.0f, 5, 636.0f, false);
    }

    if (!model.status.empty() && menuFonts.size() >= 4) {
        float y = 365.0f;
        if (page == static_cast<int>(MenuPage::SavedSessions)) {
            y = 335.0f;
        } else if (options) {
            // 385 is also kLowestStatusY, from which fitMenuNotice counts its lines, so the two
            // have to change together.
            y = count > 8 ? 385.0f : 335.0f;
        }
        // Whole, in the column left of the description when one shares its rows, and above the
        // help lines where a page has them.
        const float width = described ? kNoticeWidth : kPageWidth;
        // With help shown and a line step of 18 the text may run from 365 to 417, which is 2
        // lines; without help it may run to 475, which is 6.
        const float bottom = helpShown ? kHelpY - fontLineStep(menuFonts[3]) : kDescriptionBottom;
        // The text has already been fitted to the narrower width, so the page width passed here is
        // no tighter limit.
        drawTextLines(gfx, fittedMenuText(model.status, width, menuLinesBetween(y, bottom)), kStatusX, y, 4,
                      kPageWidth, false);
    }
}

void HudRenderer::drawMenuPointer(Gfx& gfx, float x, float y) {
    const std::vector<GafSequence>& sequences = menu.animation.sequences;
    // Index 7 needs at least eight sequences; a bank with fewer shows no pointer.
    if (sequences.size() <= static_cast<size_t>(kPointerSequence)) {
        return;
    }
    const GafSubframe* step = animationCursorSubframe(menuPointerCursor, sequences[kPointerSequence]);
    if (step == nullptr) {
        return;
    }
    setHudColour(kHudWhite);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawSequenceStep(gfx, menu, kPointerSequence + 1, x, y, 1.0f, step);
}

void HudRenderer::drawMenuSweep(Gfx& gfx) {
    const std::vector<GafSequence>& sequences = vMenu.animation.sequences;
    if (sequences.empty() || sequences[kSweepSequence].steps.empty()) {
        return;
    }
    const GafSubframe& step = sequences[kSweepSequence].steps.front();
    // The width is a divisor below, so an empty picture has to leave here.
    if (step.image >= vMenu.animation.images.size() || vMenu.animation.images[step.image].width == 0) {
        return;
    }
    const float pictureWidth = static_cast<float>(vMenu.animation.images[step.image].width);
    const float canvasWidth = canvasSize(gfx.windowWidth, gfx.windowHeight).width;
    glPushMatrix();
    // With a canvas 160 units wider than the base, the strip starts at x -80. The scale is set
    // after the shift, so it stretches the picture but not the shift; height is untouched.
    glTranslatef(-(canvasWidth - kCanvasBaseWidth) / 2.0f, static_cast<float>(sweepRow), 0.0f);
    glScalef(canvasWidth / pictureWidth, 1.0f, 1.0f);
    glBlendFunc(GL_ONE, GL_ONE);
    setHudColour(kHudWhite);
    drawSequenceStep(gfx, vMenu, kSweepSequence + 1, 0.0f, 0.0f, 1.0f, &step);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPopMatrix();
}

// Draws the show that MenuExitEffect::advance plays: the menu picture first, then the explosions
// in the order they were spawned, later ones over earlier ones. It also removes the finished ones,
// which advance only skips.
void HudRenderer::drawMenuExit(Gfx& gfx) {
    glDisable(GL_BLEND);
    drawSequenceStep(gfx, menu, kBackgroundSequence + 1, 0.0f, 0.0f, 1.0f, nullptr);
    glEnable(GL_BLEND);

    for (const MenuExplosion& explosion : menuExit.explosions) {
        // The kind indexes two-element arrays, so other values must not get past this point.
        if (explosion.kind != 0 && explosion.kind != 1) {
            continue;
        }
        HudBank& bank = explosionBanks[static_cast<size_t>(explosion.kind)];
        const int32_t number = explosionRefs[static_cast<size_t>(explosion.kind)].sequence;
        if (number < 1 || static_cast<size_t>(number) > bank.animation.sequences.size()) {
            continue;
        }
        const GafSubframe* step =
            animationCursorSubframe(explosion.cursor, bank.animation.sequences[static_cast<size_t>(number) - 1]);
        if (step == nullptr || step->image >= bank.animation.images.size()) {
            continue;
        }
        const GafImage& image = bank.animation.images[step->image];
        // The list is grown before a reference into it is taken, since resizing could move the
        // elements.
        if (bank.textures.size() < bank.animation.images.size()) {
            bank.textures.resize(bank.animation.images.size(), 0);
        }
        uint32_t& texture = bank.textures[step->image];
        if (texture == 0) {
            texture = gfx.createImageTexture(image, true);
            // The slot stays 0, so this explosion is left out of the frame and the creation is
            // tried again at the next.
            if (texture == 0) {
                continue;
            }
        }

        const uint32_t mode = gafStepBlendMode(*step);
        // Modes 7 and 9 blend like 6 and 8 but drop the pixels whose alpha is not above one half.
        if (mode == 7 || mode == 9) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.5f);
        }
        if (mode == 8 || mode == 9) {
            // Darkens: the frame is multiplied by one minus the source colour, so white turns it
            // black and black leaves it alone.
            glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        } else if (mode == 6 || mode == 7) {
            glBlendFunc(GL_ONE, GL_ONE);
        } else if (mode == 0) {
            glBlendFunc(GL_ONE, GL_ZERO);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        // One field serves two purposes and the effect flags choose: as a percentage 150 scales by
        // 1.5, while for a tint its low 24 bits are the colour.
        const double percent = static_cast<double>(step->effectValue) / 100.0;
        const double sx = (step->effects & (kGafEffectScaleX | kGafEffectScaleBoth)) != 0 ? percent : 1.0;
        const double sy = (step->effects & (kGafEffectScaleY | kGafEffectScaleBoth)) != 0 ? percent : 1.0;
        setHudColour((step->effects & kGafEffectTint) != 0 ? step->effectValue & 0xFFFFFF : kHudWhite);

        // Step and image offsets are truncated separately: 3 and 3 at 50 percent give 1 + 1 = 2,
        // where scaling their sum would give 3.
        const auto left = static_cast<float>(explosion.x + static_cast<int64_t>(std::trunc(step->x * sx)) +
                                             static_cast<int64_t>(std::trunc(image.xOffset * sx)));
        const auto top = static_cast<float>(explosion.y + static_cast<int64_t>(std::trunc(step->y * sy)) +
                                            static_cast<int64_t>(std::trunc(image.yOffset * sy)));
        const auto width = static_cast<float>(std::trunc(image.width * sx));
        const auto height = static_cast<float>(std::trunc(image.height * sy));
        // Mirroring swaps the texture coordinates and leaves the rectangle in place: with f at 1
        // the left edge samples u 1 and the right edge u 0.
        const float f = (step->flags & kGafStepMirrorX) != 0 ? 1.0f : 0.0f;
        const float g = (step->flags & kGafStepMirrorY) != 0 ? 1.0f : 0.0f;
        const bool filtered = mode == 1 || mode == 3 || mode == 5;
        gfx.beginQuads(texture, filtered, &image);
        gfx.emitQuad(left, top, f, g, left + width, top, 1.0f - f, g, left + width, top + height, 1.0f - f, 1.0f - g,
                     left, top + height, f, 1.0f - g);
        gfx.endQuads();
        // Tint and alpha test are undone for each explosion, so the next one does not inherit
        // them.
        setHudColour(kHudWhite);
        glDisable(GL_ALPHA_TEST);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Removal waits until the loop is over, because erasing inside it would invalidate the
    // iteration.
    std::erase_if(menuExit.explosions,
                  [](const MenuExplosion& explosion) { return (explosion.cursor.flags & kCursorFinished) != 0; });
}

} // namespace kavel
