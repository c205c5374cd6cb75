// The presentation screens' text, the vignette, the surprise indicator and full-screen surprise
// effects, and the arrow over the player.

#include "render/gfx.h"
#include "render/hud/hud_gl.h"
#include "render/hud/hud_renderer.h"
#include "render/hud/hud_shapes.h"
#include "world/math/directions.h"
#include "world/game_world.h"
#include "world/interactions/surprises.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kavel {

namespace {

// Start and width add up to 640, so a terminal line may run to the right edge.
constexpr float kTerminalX = 100.0f;
constexpr float kTerminalWidth = 540.0f;
constexpr float kBriefingTab = 64.0f;
constexpr float kBriefingLineStep = 25.0f;
// Half the size of the lit window in the dark, and also the size at which its quarter picture is
// drawn: 376 by 309 in all.
constexpr float kDarkHalfWidth = 188.0f;
constexpr float kDarkHalfHeight = 154.5f;
constexpr int32_t kSurpriseNoLight = 5;
// Steps in a full turn, so one direction is 15 degrees.
constexpr uint32_t kDirections = 24;

// The texture of a bank's picture, made (untracked) when missing; 0 when it cannot be.
uint32_t bankTexture(Gfx& gfx, HudBank& bank, uint32_t picture) {
    const std::vector<GafImage>& images = bank.animation.images;
    if (picture >= images.size()) {
        return 0;
    }
    // The list grows to the number of pictures on first use, with 0 meaning not made yet.
    if (bank.textures.size() < images.size()) {
        bank.textures.resize(images.size(), 0);
    }
    // The reference is taken after the resize, which may move the elements. Writing through it
    // stores the texture for later calls; a result of 0 is tried again next time.
    uint32_t& texture = bank.textures[picture];
    if (texture == 0) {
        texture = gfx.createImageTexture(images[picture], false);
    }
    return texture;
}

// Multiplies what lies below by one minus the picture's colour, where the picture is opaque.
void beginDarkening() {
    // White in the picture turns the screen black and black leaves it as it is. The state stays
    // set after the return, and the callers close it with endHudAdditive.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
}

} // namespace

// The terminal draws its typed rows and returns. The other kinds share one pen that walks through
// the text piece by piece, moved by tabs and line breaks.
void HudRenderer::drawScreen(Gfx& gfx, const PresentationScreen& screen) {
    if (screen.kind == kScreenNone || screen.kind == kScreenIntro) {
        return;
    }
    if (screen.kind == kScreenTerminal) {
        if (panelFonts.size() < 3) {
            return;
        }
        const FontGlyph& font = panelFonts[2];
        for (size_t i = 0; i < kTypedLineCount; ++i) {
            const TypedLine& row = screen.lines[i];
            const float y = 100.0f + 20.0f * static_cast<float>(i);
            std::string_view text;
            if (row.active) {
                text = screen.textLine(i);
                // The typed count may exceed the line, so it is cut to the length: 50 shown of 12
                // characters gives 12. An inactive row keeps an empty text, which puts its caret
                // at kTerminalX.
                text = text.substr(0, static_cast<size_t>(std::min<uint64_t>(row.shown, text.size())));
            }
            // Set for each row, because a caret in the row before leaves the colour green.
            setHudColour(kHudWhite);
            drawFontText(gfx, text, kTerminalX, y, panel, font, font.blendMode() == kFontAdditiveBlend, false,
                         kTerminalWidth);
            if (row.caretShown) {
                // The caret is a 4 by 4 block standing on the line, right behind the typed part.
                // Texturing is off meanwhile so that the quad comes out in plain green.
                const float caretX = kTerminalX + textWidth(font, panel, text);
                glDisable(GL_TEXTURE_2D);
                glColor4ub(0, 255, 0, 255);
                drawPlainQuad(caretX, y - 4.0f, caretX + 4.0f, y);
                glEnable(GL_TEXTURE_2D);
            }
        }
        setHudColour(kHudWhite);
        return;
    }

    const bool briefing = screen.kind == kScreenBriefing;
    if (briefing && !vInventory.animation.sequences.empty() && !vInventory.animation.sequences[0].steps.empty()) {
        const GafSubframe& step = vInventory.animation.sequences[0].steps.front();
        if (step.image < vInventory.animation.images.size()) {
            const GafImage& image = vInventory.animation.images[step.image];
            beginDarkening();
            // Nine by seven copies at a pitch of 64 have their origins from 32 to 544 across and
            // from 16 to 400 down, before the offsets of the step and the image are added.
            for (int32_t j = 0; j < 7; ++j) {
                for (int32_t i = 0; i < 9; ++i) {
                    drawBankImage(gfx, vInventory, step.image,
                                  static_cast<float>(32 + 64 * i + step.x + image.xOffset),
                                  static_cast<float>(16 + 64 * j + step.y + image.yOffset), 1.0f);
                }
            }
            endHudAdditive();
        }
    }

    // The briefing takes the third notification font, the other kinds the fourth. Without that
    // font no text is drawn, but the colour is still reset at the end.
    const size_t fontIndex = briefing ? 2 : 3;
    if (fontIndex < notificationFonts.size()) {
        const FontGlyph& font = notificationFonts[fontIndex];
        const uint32_t textColour = font.hasColours() ? font.textColour() : kHudWhite;
        // A zero overlay means no second pass, which is the case for a font without its own
        // colours.
        const uint32_t overlay = font.hasColours() ? font.overlayColour() : 0;
        const bool additive = font.blendMode() == kFontAdditiveBlend;
        float originX = 128.0f;
        float y = static_cast<float>(font.topOffset()) + 100.0f;
        if (briefing) {
            originX = 64.0f;
            y = 80.0f;
        } else if (screen.kind == kScreenLevelText) {
            originX = 70.0f;
        } else if (screen.kind == kScreenEndingText) {
            originX = 140.0f;
        }
        std::string_view text = screen.text;
        if (briefing) {
            // The briefing is revealed up to the cursor, cut to the text's length. Tabs and line
            // breaks count as characters here too.
            text = text.substr(0, static_cast<size_t>(std::min<uint64_t>(screen.cursor, text.size())));
        }
        const float tab = briefing ? kBriefingTab : 8.0f * static_cast<float>(font.fixedAdvance());
        const float lineStep = briefing ? kBriefingLineStep : fontLineStep(font);
        float x = originX;
        size_t start = 0;
        // start may equal the length, as with an empty text or one ending in a line break. The
        // piece is then empty and the loop leaves at the test below, before start could pass the
        // end and make substr throw.
        while (start <= text.size()) {
            size_t end = start;
            while (end < text.size() && text[end] != '\n' && text[end] != '\t') {
                ++end;
            }
            const std::string_view piece = text.substr(start, end - start);
            if (!piece.empty()) {
                setHudColour(textColour);
                drawFontText(gfx, piece, x, y, vBonus, font, additive, false, 640.0f - x);
                // The second pass adds the same glyphs at the same place in the flat overlay
                // colour. It changes the current colour, so the text colour is set again for each
                // piece.
                if (overlay != 0) {
                    setHudColour(overlay);
                    beginFlatColour();
                    beginHudAdditive();
                    drawGlyphRun(gfx, piece, x, y, font, vBonus, false, x, 640.0f - x);
                    endFlatColour();
                    endHudAdditive();
                }
                x += textWidth(font, vBonus, piece);
            }
            if (end >= text.size()) {
                break;
            }
            if (text[end] == '\t') {
                // A font without a cell advance keeps the pen where it is.
                if (tab > 0.0f) {
                    // Moves to the next stop strictly to the right. Stops are counted from x = 0,
                    // not from the origin: with a tab of 64, x = 70 goes to 128, and so does x =
                    // 64.
                    x = (std::floor(x / tab) + 1.0f) * tab;
                }
            } else {
                x = originX;
                y += lineStep;
            }
            start = end + 1;
        }
    }
    setHudColour(kHudWhite);
}

void HudRenderer::drawPanelFrame(Gfx& gfx) {
    const auto [W, H] = gfx.logicalViewSize();
    // The frame is laid along the edges of the logical view, so it drops the current transform and
    // puts it back at the end.
    glPushMatrix();
    glLoadIdentity();
    setHudColour(kHudWhite);
    beginDarkening();
    // Top, left, right, bottom.
    for (const int32_t number : {7, 9, 10, 8}) {
        const std::vector<GafSequence>& sequences = vPanel.animation.sequences;
        // Sequence numbers count from 1, hence the minus one. A missing or empty sequence leaves
        // out that side and the others are still drawn.
        if (static_cast<size_t>(number) > sequences.size() || sequences[static_cast<size_t>(number) - 1].steps.empty()) {
            continue;
        }
        const GafSubframe& step = sequences[static_cast<size_t>(number) - 1].steps.front();
        if (step.image >= vPanel.animation.images.size()) {
            continue;
        }
        const GafImage& image = vPanel.animation.images[step.image];
        const auto pw = static_cast<float>(image.width);
        const auto ph = static_cast<float>(image.height);
        // Also keeps the divisions below from dividing by zero.
        if (pw <= 0.0f || ph <= 0.0f) {
            continue;
        }
        // The top and bottom pictures are stretched to the view's width, the side ones to its
        // height; the other dimension stays as it is. Offsets are scaled along: a picture 64 wide
        // in a view of 640 gets a factor of 10.
        const bool across = number == 7 || number == 8;
        const float sx = across ? W / pw : 1.0f;
        const float sy = across ? 1.0f : H / ph;
        float left = static_cast<float>(image.xOffset + step.x) * sx;
        float top = static_cast<float>(step.y + image.yOffset) * sy;
        // The right and bottom pictures are placed from the last column or row. With W = 640, a
        // right picture 8 wide with an offset of -7 runs from 632 to 640.
        if (number == 10) {
            left += W - 1.0f;
        }
        if (number == 8) {
            top += H - 1.0f;
        }
        const uint32_t texture = bankTexture(gfx, vPanel, step.image);
        if (texture == 0) {
            continue;
        }
        const float r = left + pw * sx;
        const float b = top + ph * sy;
        gfx.beginQuads(texture, false, &image);
        gfx.emitQuad(left, top, 0.0f, 0.0f, r, top, 1.0f, 0.0f, r, b, 1.0f, 1.0f, left, b, 0.0f, 1.0f);
        gfx.endQuads();
    }
    endHudAdditive();
    glPopMatrix();
}

// Shows the icon and the remaining time near the given corner, for a living player only.
void HudRenderer::drawSurpriseIndicator(Gfx& gfx, const GameWorld& world, float right, float bottom) {
    if (world.player >= world.actors.size() || !world.actors[world.player].alive) {
        return;
    }
    const QuadBatchScope batch(gfx);
    const SurpriseState& state = world.surprise;
    int32_t sequence = 0;
    // Types 2 to 10 use sequences 1 to 9, and types 11 to 19 the sequence of their own number. Any
    // other type leaves before the countdown as well.
    if (state.type >= 2 && state.type <= 10) {
        sequence = state.type - 1;
    } else if (state.type >= 11 && state.type <= 19) {
        sequence = state.type;
    } else {
        return;
    }
    const std::vector<GafSequence>& sequences = surprise.animation.sequences;
    if (static_cast<size_t>(sequence) <= sequences.size()) {
        const GafSequence& icon = sequences[static_cast<size_t>(sequence) - 1];
        // The time is 0 while the delay is 500 and the duration untouched. A delay of 200 gives
        // 300, and with the delay over and 1000 ms used up it is 1500.
        const double duration = kSurpriseKinds[static_cast<size_t>(state.type)].durationMs;
        // The time since the pick-up, so the icon follows the surprise, not the frame count.
        const double since = 500.0 - static_cast<double>(state.startDelayMs) + duration -
                             static_cast<double>(state.remainingMs);
        // The cursor starts afresh on each call and is run forward by the whole time, so no
        // animation state has to be kept between frames. A time that is not finite or is below 0
        // counts as 0.
        AnimationCursorState iconCursor;
        startAnimationCursor(iconCursor, icon, {});
        advanceAnimationCursor(iconCursor, icon, std::isfinite(since) ? std::max(0.0, since) : 0.0, false, {});
        if (const GafSubframe* step = animationCursorSubframe(iconCursor, icon)) {
            drawSequenceStep(gfx, surprise, sequence, right - 80.0f, bottom - 54.0f, 1.0f, step);
        }
    }
    if (state.started && !panelFonts.empty()) {
        const float left = std::trunc(state.remainingMs);
        // Capped below the int32 limit before the cast; zero, negative or NaN gives 0. For example
        // 61999 ms is 61 seconds and reads "1:01", and the cap itself reads "33333:20", which fits
        // the buffer.
        const int32_t s = left > 0.0f ? static_cast<int32_t>(std::min(left, 2.0e9f)) / 1000 : 0;
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
        drawGlyphRun(gfx, text, right - 100.0f, bottom - 30.0f, panelFonts[std::min<size_t>(2, panelFonts.size() - 1)],
                     panel, true, right - 100.0f, 10000.0f);
    }
}

void HudRenderer::drawScreenFlash(float W, float H, float timerMs, float level) {
    // Written as negated comparisons so that NaN returns here too.
    if (!(timerMs > 0.0f) || !(level > 0.0f)) {
        return;
    }
    // Levels run to 255 and higher ones are cut. The grey is added to the screen, so 255 turns it
    // white and lower levels brighten it.
    const float l = std::min(level, 255.0f) / 255.0f;
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(l, l, l, 1.0f);
    drawPlainQuad(0.0f, 0.0f, W, H);
    glEnable(GL_TEXTURE_2D);
    setHudColour(kHudWhite);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void HudRenderer::drawSurpriseEffects(Gfx& gfx, const GameWorld& world, float viewX, float viewY) {
    const auto [W, H] = gfx.logicalViewSize();
    // No rule of the world starts a flash: its timer and level stay 0.
    constexpr float kFlashTimerMs = 0.0f;
    constexpr float kFlashLevel = 0.0f;
    drawScreenFlash(W, H, kFlashTimerMs, kFlashLevel);

    const SurpriseState& state = world.surprise;
    // Until the surprise has started, or without a living player, the world is left as it is.
    if (!state.started || world.player >= world.actors.size() || !world.actors[world.player].alive) {
        return;
    }
    const ContentPosition p = world.playerPosition();
    const float canvasX = p.x - viewX;
    const float canvasY = p.y - viewY;

    if (state.type == kSurpriseNoLight && !darkZone.animation.images.empty()) {
        const uint32_t texture = bankTexture(gfx, darkZone, 0);
        const Vec2 step = directionVector(world.actors[world.player].direction);
        // The offset ahead comes from the projected direction, cut to whole units: with d.x =
        // 0.0625 the product is -106.25, so cx is canvasX + 106 - 6.
        const Vec2 d = projectToView(step.x, step.y);
        // The light sits ahead of the vehicle.
        const float cx = canvasX - std::trunc(d.x * -1700.0f) - 6.0f;
        const float cy = canvasY - std::trunc(d.y * -2300.0f) - 14.0f;
        const float top = cy - kDarkHalfHeight;
        const float bottom = cy + kDarkHalfHeight;
        glDisable(GL_TEXTURE_2D);
        glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
        // Four black quads cover the view around the window: above, below, left and right. The
        // clamps stop them at the view's edge when the window reaches past it, so with cy = 100
        // the top quad has no height.
        drawPlainQuad(0.0f, 0.0f, W, std::max(top, 0.0f));
        drawPlainQuad(0.0f, std::min(bottom, H), W, H);
        drawPlainQuad(0.0f, top, std::max(cx - kDarkHalfWidth, 0.0f), bottom);
        drawPlainQuad(std::min(cx + kDarkHalfWidth, W), top, W, bottom);
        glEnable(GL_TEXTURE_2D);
        setHudColour(kHudWhite);
        // Without the texture the window stays fully lit and just the black surround is drawn.
        if (texture != 0) {
            glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
            // The picture is the window's top-left quarter, mirrored into the other three.
            gfx.beginQuads(texture, false, &darkZone.animation.images[0]);
            for (int32_t i = 0; i < 2; ++i) {
                for (int32_t j = 0; j < 2; ++j) {
                    // Column 0 runs from cx - 188 to cx with u from 0 to 1, column 1 from cx
                    // onwards with u from 1 back to 0. The picture's inner edge thus meets itself
                    // at the centre; the rows do the same with v.
                    const float x0 = cx + static_cast<float>(j - 1) * kDarkHalfWidth;
                    const float y0 = cy + static_cast<float>(i - 1) * kDarkHalfHeight;
                    const float x1 = x0 + kDarkHalfWidth;
                    const float y1 = y0 + kDarkHalfHeight;
                    const auto u0 = static_cast<float>(j);
                    const auto v0 = static_cast<float>(i);
                    gfx.emitQuad(x0, y0, u0, v0, x1, y0, 1.0f - u0, v0, x1, y1, 1.0f - u0, 1.0f - v0, x0, y1, u0,
                                 1.0f - v0);
                }
            }
            gfx.endQuads();
        }
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (state.type == kSurpriseXtc) {
        // The phase is kept within one view height: at H = 480 a phase of 500 gives 20.
        gfx.drawWaveDistortion(std::fmod(wavePhase, H));
    }
}

void HudRenderer::drawPlayerMarker(Gfx& gfx, float x, float y, int32_t direction) {
    const std::vector<GafSequence>& sequences = vBonus.animation.sequences;
    if (sequences.empty() || sequences[0].steps.empty()) {
        return;
    }
    const GafSubframe& step = sequences[0].steps.front();
    if (step.image >= vBonus.animation.images.size()) {
        return;
    }
    const GafImage& image = vBonus.animation.images[step.image];
    // Brings any direction into 0 to 23, so -5 becomes 19. The cast keeps the first remainder
    // signed; as unsigned, -1 would come out as 15 instead of 23.
    const int32_t d = static_cast<int32_t>(((direction % static_cast<int32_t>(kDirections)) + kDirections) % kDirections);
    glPushMatrix();
    glTranslatef(x, y - 32.0f, 0.0f);
    // Direction 15 gives 360 degrees and leaves the picture unturned; each further direction turns
    // it 15 degrees less. The turn is about the point 32 above (x, y), because the translation
    // comes first.
    glRotatef(static_cast<float>((39 - d) * 15), 0.0f, 0.0f, 1.0f);
    beginHudAdditive();
    // A step with the tint effect carries its colour in the low 24 bits of its value.
    setHudColour((step.effects & kGafEffectTint) != 0 ? step.effectValue & 0xFFFFFF : kHudWhite);
    drawBankImage(gfx, vBonus, step.image, static_cast<float>(step.x + image.xOffset),
                  static_cast<float>(step.y + image.yOffset), 1.0f);
    setHudColour(kHudWhite);
    endHudAdditive();
    glPopMatrix();
}

} // namespace kavel
