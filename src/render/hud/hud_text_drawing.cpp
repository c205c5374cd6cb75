// Text on top of the glyph runs: menu text lines with their colour and overlay passes, the HUD's
// font texts, the text-entry caret and the world's messages.

#include "render/gfx.h"
#include "render/hud/hud_gl.h"
#include "render/hud/hud_renderer.h"
#include "render/hud/hud_shapes.h"
#include "world/game_world.h"

#include <GL/gl.h>

#include <algorithm>

namespace kavel {

namespace {

constexpr float kCaretLimit = 356.0f;

} // namespace

float HudRenderer::drawTextLines(Gfx& gfx, std::string_view text, float x, float y, int32_t fontNumber,
                                 float maxWidth, bool wrap) {
    // Font numbers count from 1, so number 2 reads menuFonts[1]; one outside the list draws
    // nothing and reports a height of 0.
    if (fontNumber < 1 || static_cast<size_t>(fontNumber) > menuFonts.size()) {
        return 0.0f;
    }
    const FontGlyph& font = menuFonts[static_cast<size_t>(fontNumber) - 1];
    const std::vector<std::string> lines = layoutTextLines(text, x, font, vMenu.animation, maxWidth, wrap);
    const uint32_t textColour = font.hasColours() ? font.textColour() : kHudWhite;
    const uint32_t overlay = font.hasColours() ? font.overlayColour() : 0;
    const bool additive = font.blendMode() == kFontAdditiveBlend;
    const float step = fontLineStep(font);
    for (size_t i = 0; i < lines.size(); ++i) {
        const float lineY = y + static_cast<float>(i) * step;
        // Set again for each line, since the overlay pass below leaves its own colour behind.
        setHudColour(textColour);
        if (additive) {
            beginHudAdditive();
        }
        drawGlyphRun(gfx, lines[i], x, lineY, font, vMenu, false, x, maxWidth);
        endHudAdditive();
        // A second, additive pass draws the same run at the same place in the overlay colour; a
        // colour of 0, which a font without colours gets too, skips it.
        if (overlay != 0) {
            setHudColour(overlay);
            beginFlatColour();
            beginHudAdditive();
            drawGlyphRun(gfx, lines[i], x, lineY, font, vMenu, false, x, maxWidth);
            endFlatColour();
            endHudAdditive();
        }
    }
    setHudColour(kHudWhite);
    return static_cast<float>(lines.size()) * step;
}

void HudRenderer::drawHudText(Gfx& gfx, std::string_view text, float x, float y, size_t fontIndex,
                              bool inventoryStyle, float maxWidth) {
    const std::vector<FontGlyph>& fonts = inventoryStyle ? inventoryFonts : panelFonts;
    if (fonts.empty()) {
        return;
    }
    // An index past the end picks the last font: index 5 with three fonts reads entry 2. The
    // emptiness check above keeps size() - 1 from wrapping round.
    const FontGlyph& font = fonts[std::min(fontIndex, fonts.size() - 1)];
    drawFontText(gfx, text, x, y, inventoryStyle ? vInventory : panel, font, inventoryStyle, !inventoryStyle,
                 maxWidth);
}

void HudRenderer::drawTextCaret(std::string_view text, float x, float y) {
    if (menuFonts.size() < 2) {
        return;
    }
    const float width = textWidth(menuFonts[1], vMenu, text);
    // The caret stands 2 units after the text, at most 356 from x: a width of 100 puts it at x +
    // 102, a width of 400 at x + 356.
    const float caretX = std::min(x + kCaretLimit, x + width + 2.0f);
    glDisable(GL_TEXTURE_2D);
    glColor4ub(255, 220, 80, 255);
    drawPlainQuad(caretX, y - 23.0f, caretX + 2.0f, y + 2.0f);
    glEnable(GL_TEXTURE_2D);
    setHudColour(kHudWhite);
}

void HudRenderer::drawMessages(Gfx& gfx, const GameWorld& world, float viewX, float viewY) {
    const QuadBatchScope batch(gfx);
    const HudFrame frame = hudLayoutFrame(gfx);
    for (const SavePrompt& prompt : world.messages.savePrompts) {
        // A prompt whose elapsed time equals its duration is already over. Saving prompts go
        // first, so the messages below are issued after them.
        if (prompt.visible && !prompt.blinkHidden && prompt.message.durationMs > prompt.message.elapsedMs) {
            drawWorldMessage(gfx, prompt.message, viewX, viewY, frame);
        }
    }
    for (const WorldMessage& message : world.messages.entries) {
        drawWorldMessage(gfx, message, viewX, viewY, frame);
    }
}

} // namespace kavel
