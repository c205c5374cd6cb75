// The drawing primitives every HUD screen uses: bank pictures, glyph runs, aligned text, world
// messages, scissor scopes and plain quads.

#include "render/canvas.h"
#include "render/gfx.h"
#include "render/hud/hud_gl.h"
#include "render/hud/hud_renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace kavel {

// Draws the left part of a bank picture, widthFraction of its width, from the bank's atlas or from
// a texture of its own. Both are made on demand here, so a GL context must exist by the first
// draw.
void HudRenderer::drawBankImage(Gfx& gfx, HudBank& bank, uint32_t picture, float x, float y, float widthFraction) {
    const std::vector<GafImage>& images = bank.animation.images;
    if (picture >= images.size()) {
        return;
    }
    // Also refuses NaN.
    if (!(widthFraction > 0.0f)) {
        return;
    }
    const float fraction = std::min(widthFraction, 1.0f);
    const GafImage& image = images[picture];
    const float width = static_cast<float>(image.width);
    // Whole texels only, and cut rather than squeezed: a 33 wide picture at 0.5 shows its left 16
    // texels, with u running to 16/33.
    const float w = std::floor(width * fraction);
    const auto h = static_cast<float>(image.height);
    // Turning away a zero width here also keeps the division by width below valid.
    if (w <= 0.0f || h <= 0.0f) {
        return;
    }
    // The place list differs in length before the first draw or when the number of pictures has
    // changed. packAtlas sizes the list before anything can fail, so a failed packing is not
    // repeated at every draw.
    if (bank.atlasPlaces.size() != images.size()) {
        bank.packAtlas(gfx);
    }
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = w / width;
    float v1 = 1.0f;
    uint32_t texture = 0;
    if (const HudAtlasPlace& place = bank.atlasPlaces[picture]; place.packed) {
        const auto atlasW = static_cast<float>(bank.atlasWidth);
        const auto atlasH = static_cast<float>(bank.atlasHeight);
        texture = bank.atlasTexture;
        // The place is the picture's own corner, inside its border: at x 1 in an atlas 256 wide, a
        // 16 wide picture spans u from 1/256 to 17/256.
        u0 = static_cast<float>(place.x) / atlasW;
        v0 = static_cast<float>(place.y) / atlasH;
        u1 = (static_cast<float>(place.x) + w) / atlasW;
        v1 = (static_cast<float>(place.y) + h) / atlasH;
    } else {
        // Grown only when too short, which keeps the names of textures already made.
        if (bank.textures.size() < images.size()) {
            bank.textures.resize(images.size(), 0);
        }
        uint32_t& own = bank.textures[picture];
        if (own == 0) {
            own = gfx.createImageTexture(image, false);
            if (own == 0) {
                return; // tried again at the next draw
            }
        }
        texture = own;
    }
    // Corners go round from the top left: top right, bottom right, bottom left. The quad may only
    // be gathered at this point if a batch is open.
    gfx.addQuad(texture, {{{x, y, u0, v0}, {x + w, y, u1, v0}, {x + w, y + h, u1, v1}, {x, y + h, u0, v1}}});
}

// Walks the bytes with a pen position, drawing a glyph and moving on by its advance. Control bytes
// move the pen or end the run, and maxWidth is measured from lineStartX, not from x.
void HudRenderer::drawGlyphRun(Gfx& gfx, std::string_view text, float x, float y, const FontGlyph& font,
                               HudBank& pictures, bool upperCase, float lineStartX, float maxWidth) {
    const std::vector<GafImage>& images = pictures.animation.images;
    float px = x;
    float py = y;
    for (const char byte : text) {
        auto raw = static_cast<uint8_t>(byte);
        // Only the ASCII letters a to z are raised; other bytes go to the classifier as they are.
        if (upperCase && raw >= 'a' && raw <= 'z') {
            raw = static_cast<uint8_t>(raw - 32);
        }
        const FontChar c = classifyFontChar(raw);
        switch (c.kind) {
        case FontCharClass::Tab:
            // The continue belongs to the byte loop, so control characters skip the glyph code and
            // its width check.
            px = fontTabStop(font, px);
            continue;
        case FontCharClass::LineBreak:
            px = lineStartX;
            py += fontLineStep(font);
            continue;
        case FontCharClass::Ignored:
            continue;
        case FontCharClass::Space:
            // A space is not held against maxWidth; only the next glyph is.
            px += static_cast<float>(font.fixedAdvance());
            continue;
        case FontCharClass::Stop:
            return;
        case FontCharClass::Glyph:
            break;
        }
        // Codes count from 1. Testing for that first keeps the unsigned subtraction from wrapping
        // at code 0.
        const FontCharacter* entry =
            c.code >= 1 && c.code - 1u < font.characters.size() ? &font.characters[c.code - 1u] : nullptr;
        const float w = fontGlyphWidth(font, pictures.animation, c.code);
        const float advance = fontGlyphAdvance(font, w);
        // The wider of glyph and advance must fit: with the line starting at 10, the pen at 100, a
        // width of 12 and an advance of 10, 90 + 12 exceeds a limit of 100. This ends the whole
        // run, including text after a later line break.
        if ((px - lineStartX) + std::max(w, advance) > maxWidth) {
            return;
        }
        // A character without an entry or a valid picture draws nothing but still moves the pen.
        if (entry != nullptr && entry->image < images.size()) {
            drawBankImage(gfx, pictures, entry->image, px + static_cast<float>(entry->x),
                          py + static_cast<float>(entry->y), 1.0f);
            // The second picture is optional, and an index beyond the bank means there is none. It
            // is drawn after the first and so lies over it.
            if (entry->secondImage < images.size()) {
                drawBankImage(gfx, pictures, entry->secondImage, px + static_cast<float>(entry->secondX),
                              py + static_cast<float>(entry->secondY), 1.0f);
            }
        }
        px += advance;
    }
}

// Adds up advances as one line. Tabs and line breaks get no special treatment here, unlike in
// drawGlyphRun, so the result suits plain single-line text.
float HudRenderer::textWidth(const FontGlyph& font, const HudBank& pictures, std::string_view text) {
    float width = 0.0f;
    for (const char byte : text) {
        const auto c = static_cast<uint8_t>(byte);
        if (c == ' ') {
            width += static_cast<float>(font.fixedAdvance());
        } else {
            width += fontGlyphAdvance(font, fontGlyphWidth(font, pictures.animation, c));
        }
    }
    return width;
}

// Places one line in a box using the widths of vMenu's pictures, the same bank it is drawn from.
// The colour is left at white afterwards, not at what the caller had set.
void HudRenderer::drawAlignedText(Gfx& gfx, const FontGlyph& font, std::string_view text, float x, float y,
                                  float boxWidth, int32_t alignment, uint32_t colour) {
    // A box of 200 and a text of 120 leave 80: centring moves x by 40, right alignment by 80. Text
    // wider than the box makes this negative and shifts x left.
    const float spare = boxWidth - textWidth(font, vMenu, text);
    if (alignment == kAlignCentre) {
        x += spare / 2.0f;
    } else if (alignment == kAlignRight) {
        x += spare;
    }
    setHudColour(gfx, colour);
    beginHudAdditive(gfx);
    // The width limit is what remains between x and the right edge of the base canvas.
    drawGlyphRun(gfx, text, x, y, font, vMenu, false, x, kCanvasBaseWidth - x);
    endHudAdditive(gfx);
    setHudColour(gfx, kHudWhite);
}

// Draws a message either at a world position seen through the camera or at a place in the HUD
// frame. It works by changing the renderer's quad offset and scale, which are put back before it
// returns.
void HudRenderer::drawWorldMessage(Gfx& gfx, const WorldMessage& message, float cameraX, float cameraY,
                                   const HudFrame& frame) {
    std::vector<FontGlyph>& fonts = message.spot ? panelFonts : notificationFonts;
    HudBank& pictures = message.spot ? panel : vBonus;
    // Font numbers count from 1. This return comes before any renderer state is changed, so there
    // is nothing to undo.
    if (message.font < 1 || static_cast<size_t>(message.font) > fonts.size()) {
        return;
    }
    float x = message.x;
    // Drift is the distance moved per 14 ms: after 28 ms a drift of -1 has raised the text by 2.
    float y = static_cast<float>(message.elapsedMs / 14.0) * message.drift + message.y;
    const float offsetX = gfx.quadOffsetX;
    const float offsetY = gfx.quadOffsetY;
    const float scale = gfx.quadScale;
    if (message.worldSpace) {
        x -= cameraX;
        y -= cameraY;
    } else {
        // Placed in the HUD frame on the CPU, so that messages share one batch.
        gfx.quadOffsetX = offsetX + scale * frame.x;
        // The frame is nested in the transform already set: an outer offset of 10 and scale of 2
        // with a frame.y of 5 give 20, and a frame scale of 1.5 becomes 3.
        gfx.quadOffsetY = offsetY + scale * frame.y;
        gfx.quadScale = scale * frame.scale;
        if (message.spot) {
            if (message.kind == 7) {
                // Kind 7 keeps its distance from the right edge of a widened frame; other spot
                // messages stay at the left.
                x += frame.width - kCanvasBaseWidth;
            }
        } else {
            // Other messages are centred, so 200 units of extra width move them by 100. Kind 0
            // follows the bottom edge, while the rest are centred vertically too.
            x += (frame.width - kCanvasBaseWidth) / 2.0f;
            y += message.kind == 0 ? frame.height - kCanvasBaseHeight : (frame.height - kCanvasBaseHeight) / 2.0f;
        }
    }
    setHudColour(gfx, static_cast<uint32_t>(message.colour));
    std::string_view shown = message.text;
    if (message.typewriter) {
        // One more byte appears every 50 ms, so 120 ms shows 2.
        const double revealed = std::trunc(message.elapsedMs / 50.0);
        // The negation catches NaN as well as negative times. The upper bound is tested as a
        // double, so the cast to size_t happens only for values within the text.
        if (!(revealed >= 0.0)) {
            shown = {};
        } else if (revealed < static_cast<double>(shown.size())) {
            shown = shown.substr(0, static_cast<size_t>(revealed));
        }
    }
    const FontGlyph& font = fonts[static_cast<size_t>(message.font) - 1];
    if (message.kind == kMessageSavingZone && message.worldSpace) {
        // A terminal's line ("Cannot save: " and a reason of any length) is read whole on the
        // screen: wrapped and kept inside its edges, as the menus' statuses are.
        const auto [width, height] = gfx.logicalViewSize();
        const PlacedText placed = placeTextOnScreen(shown, x, y, font, pictures.animation, width, height);
        drawFontText(gfx, placed.text, placed.x, placed.y, pictures, font, font.blendMode() == kFontAdditiveBlend,
                     false, 10000.0f);
    } else {
        // The large width serves as no practical limit; the message is not wrapped here.
        drawFontText(gfx, shown, x, y, pictures, font, font.blendMode() == kFontAdditiveBlend, false, 10000.0f);
    }
    // The transform is shared by everything drawn through addQuad, so leaving it changed would
    // displace whatever is drawn next.
    gfx.quadOffsetX = offsetX;
    gfx.quadOffsetY = offsetY;
    gfx.quadScale = scale;
    setHudColour(gfx, kHudWhite);
}

// Draws a run whose lines return to x, wrapped in additive blending when asked for.
void HudRenderer::drawFontText(Gfx& gfx, std::string_view text, float x, float y, HudBank& bank,
                               const FontGlyph& font, bool additive, bool upperCase, float maxWidth) {
    if (additive) {
        beginHudAdditive(gfx);
    }
    drawGlyphRun(gfx, text, x, y, font, bank, upperCase, x, maxWidth);
    if (additive) {
        endHudAdditive(gfx);
    }
}

// Limits drawing to a rectangle given in base canvas coordinates, with the base area centred in
// the window, and returns the previous scissor state. The caller has to hand that state back
// through the returned scope.
ScissorScope HudRenderer::pushScissor(Gfx& gfx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Quads gathered so far belong to the old scissor state; drawn later, they would be clipped by
    // the new box.
    gfx.flushQuads();
    ScissorScope scope;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    scope.x = box[0];
    scope.y = box[1];
    scope.width = box[2];
    scope.height = box[3];
    scope.wasEnabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    scope.armed = true;

    const CanvasSize canvas = canvasSize(gfx.windowWidth, gfx.windowHeight);
    const double W = canvas.width;
    const double H = canvas.height;
    // m is the margin left of the centred base area. b is the height of that area's top edge
    // measured from the bottom of the canvas, because GL counts window rows upwards.
    const double m = (W - kCanvasBaseWidth) / 2.0;
    const double b = H - (H - kCanvasBaseHeight) / 2.0;
    const double vx = viewport[0];
    const double vy = viewport[1];
    const double vw = viewport[2];
    const double vh = viewport[3];
    // Truncated to whole pixels, but a value within rounding noise of a whole pixel is that pixel:
    // the canvas width of a 1280x720 window is not exact, and the centred area must still start at
    // pixel 160, not 159. Kept inside GL's integer range whatever rectangle is asked for.
    auto whole = [](double v) {
        const double nearest = std::round(v);
        const double pixels = std::fabs(v - nearest) < 1.0e-4 ? nearest : std::trunc(v);
        return static_cast<int64_t>(std::clamp(pixels, -1.0e9, 1.0e9));
    };
    // For a 1280x720 window the canvas is about 853.33 wide and m about 106.67, so x 0 lands on
    // 106.67 * 1280 / 853.33 = 160 and x 640 on 1120.
    int64_t left = whole(vx + whole((x0 + m) * vw / W));
    int64_t right = whole(vx + whole((x1 + m) * vw / W));
    // Subtracting from b turns y over, so top is the larger number and bottom becomes the origin
    // of the GL box.
    int64_t top = whole(vy + whole((b - y0) * vh / H));
    int64_t bottom = whole(vy + whole((b - y1) * vh / H));
    // Inside an active scissor the result is the overlap of both boxes, so a nested scope can
    // narrow the visible area but not widen it.
    if (scope.wasEnabled) {
        left = std::max<int64_t>(left, box[0]);
        right = std::min<int64_t>(right, static_cast<int64_t>(box[0]) + box[2]);
        bottom = std::max<int64_t>(bottom, box[1]);
        top = std::min<int64_t>(top, static_cast<int64_t>(box[1]) + box[3]);
    }
    // Rectangles that do not overlap, or are given reversed, become size 0, which clips
    // everything; glScissor rejects negative sizes.
    const int64_t width = right - left < 1 ? 0 : right - left;
    const int64_t height = top - bottom < 1 ? 0 : top - bottom;
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(left), static_cast<GLint>(bottom), static_cast<GLsizei>(width),
              static_cast<GLsizei>(height));
    return scope;
}

// The box is put back even if the test was off, so later code that enables it finds the earlier
// box. Nothing is flushed here: quads gathered under the scope must be drawn before this call.
void ScissorScope::restore() const {
    glScissor(x, y, width, height);
    if (!wasEnabled) {
        glDisable(GL_SCISSOR_TEST);
    }
}

// Disarming makes a second release do nothing, so it cannot overwrite a scissor state set in the
// meantime.
void ScissorScope::release() {
    if (armed) {
        armed = false;
        restore();
    }
}

} // namespace kavel
