// The inventory panel with its animations, and the scrolling information page.

#include "render/gfx.h"
#include "render/hud/hud_gl.h"
#include "render/hud/hud_renderer.h"
#include "world/game_world.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kavel {

namespace {

constexpr float kPanelTextLimit = 10000.0f;
constexpr int32_t kTile = 64;
constexpr int32_t kRowStep = 40;
constexpr size_t kInformationRows = 9;
constexpr int32_t kUpArrow = 2;   // vBonus sequences, counted from 1
constexpr int32_t kDownArrow = 3;

// Blending takes nothing from the source colour and scales what is on the screen by one minus it:
// a source of 0.25 leaves 75 percent, white leaves black. The alpha test drops fragments with an
// alpha of 0.5 or less. Both users call endHudAdditive when their tiles are done.
void beginDarkening() {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
}

// Sequence numbers count from 1, so number 2 reads sequences[1], and a number outside the bank
// gives null. The icon rows skip drawing on null, while the scroll arrows hand the result straight
// on.
const GafSubframe* cursorStep(const HudBank& bank, int32_t sequenceNumber, const AnimationCursorState& cursor) {
    const std::vector<GafSequence>& sequences = bank.animation.sequences;
    if (sequenceNumber < 1 || static_cast<size_t>(sequenceNumber) > sequences.size()) {
        return nullptr;
    }
    return animationCursorSubframe(cursor, sequences[static_cast<size_t>(sequenceNumber) - 1]);
}

} // namespace

void HudRenderer::drawInventory(Gfx& gfx, const GameWorld& world, const InventoryScroll& view, int32_t W, int32_t H,
                                std::string_view keyName) {
    if (!view.open) {
        return;
    }
    const QuadBatchScope batch(gfx);
    // 64 units are taken off for the border and the rest is rounded down to whole tiles: 640 x 480
    // gives 576 x 384, with left 32 and top 48. The max with 0 keeps a tiny screen from giving a
    // negative size.
    const int32_t w = std::max(W - 64, 0) / kTile * kTile;
    const int32_t h = std::max(H - 64, 0) / kTile * kTile;
    const float left = static_cast<float>((W - w) / 2);
    const float top = static_cast<float>((H - h) / 2);
    // The third panel font is wanted; with fewer, the last one serves.
    const FontGlyph* panelFont = panelFonts.empty() ? nullptr : &panelFonts[std::min<size_t>(2, panelFonts.size() - 1)];

    if (!vInventory.animation.sequences.empty() && !vInventory.animation.sequences[0].steps.empty()) {
        // Quads queued so far go out before the blend state changes, or they would be drawn with
        // the darkening blend.
        gfx.flushQuads();
        beginDarkening();
        for (int32_t ty = 0; ty < h; ty += kTile) {
            for (int32_t tx = 0; tx < w; tx += kTile) {
                drawSequenceStep(gfx, vInventory, 1, left + static_cast<float>(tx), top + static_cast<float>(ty), 1.0f,
                                 nullptr);
            }
        }
        endHudAdditive(gfx);
    }
    if (panelFont != nullptr) {
        drawGlyphRun(gfx, "INVENTORY", left + 32.0f, top + 18.0f, *panelFont, panel, true, left + 32.0f,
                     kPanelTextLimit);
    }
    syncHeldItemAnimations(world, {});
    // The background and title are already drawn at this point; an invalid player index only
    // leaves out rows, arrows and footer, whereas advanceInventory throws for it.
    if (world.player >= world.actors.size()) {
        return;
    }

    const std::vector<InventoryLine> lines = buildInventoryLines(world.actors[world.player], language);
    const auto first = static_cast<size_t>(std::max<int64_t>(view.firstLine, 0));
    const auto rows = static_cast<size_t>(h / kRowStep);
    // Rows are limited both by the panel height, 9 for a height of 384, and by the lines left. The
    // last test catches first + r wrapping past the largest size_t.
    for (size_t r = 0; r < rows && first + r < lines.size() && first + r >= first; ++r) {
        const InventoryLine& line = lines[first + r];
        const float rowY = top + static_cast<float>(kRowStep) * static_cast<float>(r + 1);
        const float iconX = left + 32.0f;
        const float iconY = rowY + 8.0f;
        if (line.weaponSlot >= 0 && static_cast<size_t>(line.weaponSlot) < kWeaponIconCount) {
            const auto slot = static_cast<size_t>(line.weaponSlot);
            if (const GafSubframe* step = cursorStep(weaponIcons[slot], 1, weaponIconCursors[slot])) {
                drawSequenceStep(gfx, weaponIcons[slot], 1, iconX, iconY, 1.0f, step);
            }
        }
        if (line.carried != nullptr) {
            const auto animation = heldItemAnimations.find(heldItemKey(*line.carried));
            // An unknown item gives heldItemBanks.end() as well, so the single test below covers
            // both lookups, and animation is dereferenced only where it was found.
            const auto bank = animation == heldItemAnimations.end() ? heldItemBanks.end()
                                                                     : heldItemBanks.find(animation->second.bankPath);
            if (bank != heldItemBanks.end()) {
                const HeldItemAnimation& entry = animation->second;
                if (const GafSubframe* step = cursorStep(bank->second, entry.sequence, entry.cursor)) {
                    const bool additive = gafStepBlendMode(*step) == kFontAdditiveBlend;
                    if (additive) {
                        beginHudAdditive(gfx);
                    }
                    drawSequenceStep(gfx, bank->second, entry.sequence, iconX, iconY, 1.0f, step);
                    if (additive) {
                        endHudAdditive(gfx);
                    }
                }
            }
        }
        if (!inventoryFonts.empty()) {
            const float textX = left + 82.0f;
            beginHudAdditive(gfx);
            // The text starts 82 units in and may take w - 114, so it ends 32 short of the right
            // edge: for a width of 576, 82 + 462 = 544.
            drawGlyphRun(gfx, line.text, textX, rowY, inventoryFonts[0], vInventory, false, textX,
                         static_cast<float>(w - 114));
            endHudAdditive(gfx);
        }
    }

    if (first > 0) {
        drawSequenceStep(gfx, vBonus, kUpArrow, left + static_cast<float>(w) - 16.0f, top + 16.0f, 1.0f,
                         cursorStep(vBonus, kUpArrow, scrollArrowCursors[0]));
    }
    // With 20 lines and 9 rows the arrow shows while first is 10 or less.
    if (first + rows < lines.size()) {
        drawSequenceStep(gfx, vBonus, kDownArrow, left + static_cast<float>(w) - 16.0f,
                         top + static_cast<float>(h) - 16.0f, 1.0f, cursorStep(vBonus, kDownArrow, scrollArrowCursors[1]));
    }
    if (panelFont != nullptr) {
        const float footerY = top + static_cast<float>(h) + 12.0f;
        std::string footer = "UP/DOWN OR WHEEL - SCROLL     ";
        footer += keyName;
        footer += "/ESC - CLOSE";
        drawGlyphRun(gfx, footer, left + 32.0f, footerY, *panelFont, panel, true, left + 32.0f, kPanelTextLimit);
        // Two 20-digit counts, the slash and the closing zero need 42 bytes, so 48 hold the
        // largest 64-bit sizes.
        char counter[48];
        // The min gives 0/0 for an empty list, and a first line past the end shows the last
        // number.
        std::snprintf(counter, sizeof counter, "%zu/%zu", std::min(first + 1, lines.size()), lines.size());
        const float counterX = left + static_cast<float>(w) - 55.0f;
        drawGlyphRun(gfx, counter, counterX, footerY, *panelFont, panel, true, counterX, kPanelTextLimit);
    }
}

void HudRenderer::advanceInventory(double ms, const GameWorld& world, const InventoryScroll& view) {
    syncHeldItemAnimations(world, {});
    if (world.player >= world.actors.size()) {
        throw std::out_of_range("invalid vector subscript");
    }
    const std::vector<InventoryLine> lines = buildInventoryLines(world.actors[world.player], language);
    const auto first = static_cast<size_t>(std::max<int64_t>(view.firstLine, 0));
    // Lines from the first visible one to the end of the list are visited, those below the panel
    // too; lines scrolled off above are not.
    for (size_t i = first; i < lines.size(); ++i) {
        const InventoryLine& line = lines[i];
        if (line.weaponSlot >= 0 && static_cast<size_t>(line.weaponSlot) < kWeaponIconCount) {
            const auto slot = static_cast<size_t>(line.weaponSlot);
            if (!weaponIcons[slot].animation.sequences.empty()) {
                advanceAnimationCursor(weaponIconCursors[slot], weaponIcons[slot].animation.sequences[0], ms, false,
                                       {});
            }
        }
        if (line.carried != nullptr) {
            const auto animation = heldItemAnimations.find(heldItemKey(*line.carried));
            if (animation != heldItemAnimations.end()) {
                HeldItemAnimation& entry = animation->second;
                const auto bank = heldItemBanks.find(entry.bankPath);
                if (bank == heldItemBanks.end()) {
                    // A known item whose bank is absent throws here, although drawInventory just
                    // leaves its picture out.
                    throw std::out_of_range("invalid map<K, T> key");
                }
                const std::vector<GafSequence>& sequences = bank->second.animation.sequences;
                if (entry.sequence >= 1 && static_cast<size_t>(entry.sequence) <= sequences.size()) {
                    advanceAnimationCursor(entry.cursor, sequences[static_cast<size_t>(entry.sequence) - 1], ms, false,
                                           {});
                }
            }
        }
    }
    const std::vector<GafSequence>& arrows = vBonus.animation.sequences;
    // Arrow sequences 2 and 3 sit at indexes 1 and 2, hence the size checks of 2 and 3. A cursor
    // moves only while there are lines to scroll to on its side.
    if (first != 0 && arrows.size() >= 2) {
        advanceAnimationCursor(scrollArrowCursors[0], arrows[1], ms, false, {});
    }
    if (first + kInformationRows < lines.size() && arrows.size() >= 3) {
        advanceAnimationCursor(scrollArrowCursors[1], arrows[2], ms, false, {});
    }
}

void HudRenderer::drawInformationPage(Gfx& gfx, const std::vector<InfoRow>& lines, int32_t firstLine) {
    const QuadBatchScope batch(gfx);
    if (!vInventory.animation.sequences.empty()) {
        gfx.flushQuads();
        beginDarkening();
        // The grid is 6 rows by 9 columns from (32, 48), the same tile positions drawInventory
        // reaches on a 640 x 480 screen.
        for (int32_t r = 0; r <= 320; r += kTile) {
            for (int32_t c = 32; c <= 544; c += kTile) {
                drawSequenceStep(gfx, vInventory, 1, static_cast<float>(c), static_cast<float>(r + 48), 1.0f, nullptr);
            }
        }
        endHudAdditive(gfx);
        setHudColour(gfx, kHudWhite);
    }
    const int64_t count = static_cast<int64_t>(lines.size());
    for (int64_t k = 0; k < static_cast<int64_t>(kInformationRows) && firstLine + k < count; ++k) {
        const int64_t index = firstLine + k;
        if (index < 0) {
            continue;
        }
        const InfoRow& row = lines[static_cast<size_t>(index)];
        const auto y = static_cast<float>(88 + kRowStep * k);
        if (row.weaponSlot >= 0 && static_cast<size_t>(row.weaponSlot) < kWeaponIconCount) {
            // No cursor step is passed, unlike in drawInventory, so this page uses none of the
            // icon cursors.
            drawSequenceStep(gfx, weaponIcons[static_cast<size_t>(row.weaponSlot)], 1, 64.0f, y + 8.0f, 1.0f, nullptr);
        }
        if (!inventoryFonts.empty()) {
            beginHudAdditive(gfx);
            drawGlyphRun(gfx, row.text, 114.0f, y, inventoryFonts[0], vInventory, false, 114.0f, 462.0f);
            endHudAdditive(gfx);
        }
    }
    if (firstLine != 0) {
        drawSequenceStep(gfx, vBonus, kUpArrow, 592.0f, 64.0f, 1.0f, nullptr);
    }
    // Both sides are 64-bit, so a large firstLine cannot overflow; with 20 lines the arrow shows
    // up to firstLine 10.
    if (static_cast<int64_t>(firstLine) + static_cast<int64_t>(kInformationRows) < count) {
        drawSequenceStep(gfx, vBonus, kDownArrow, 592.0f, 416.0f, 1.0f, nullptr);
    }
    if (!panelFonts.empty()) {
        drawGlyphRun(gfx, "UP/DOWN OR WHEEL - SCROLL    ESC/SPACE/RETURN - CLOSE", 64.0f, 444.0f,
                     panelFonts[std::min<size_t>(2, panelFonts.size() - 1)], panel, true, 64.0f, kPanelTextLimit);
    }
}

} // namespace kavel
