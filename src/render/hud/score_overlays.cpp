// The score table of the best players, the mouse pointer, the death overlay and the demo banner.

#include "render/gfx.h"
#include "render/hud/hud_gl.h"
#include "render/hud/hud_renderer.h"
#include "render/hud/hud_shapes.h"
#include "render/hud/hud_text.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

namespace {

struct ScoreColumn {
    const char* header; // "" for none
    float x;
    float width;
    int32_t alignment;
};

constexpr ScoreColumn kScoreColumns[] = {
    {"Rank", 40, 40, 0},      {"Tower", 80, 40, kAlignCentre}, {"Level", 130, 40, kAlignCentre},
    {"Killed", 180, 30, kAlignCentre}, {"Money", 220, 70, kAlignRight}, {"Hit~", 310, 20, kAlignCentre},
    {"Ammo", 340, 55, kAlignRight},  {"", 410, 20, kAlignRight},      {"Time", 430, 20, kAlignCentre},
    {"", 450, 20, 0},         {"Name", 490, 150, 0},
};

constexpr float kScoreRowY = 110.0f;    // row #1's line
constexpr float kScoreRowStep = 18.0f;
constexpr float kScoreNoticeX = 40.0f;
constexpr float kScoreNoticeWidth = 580.0f;
// The score picture's bottom frame line: the notice ends above it.
constexpr float kScoreNoticeBottom = 470.0f;

// The notice's lines and where they stand: menu font fontNumber, the first line's y and the step
// between lines.
struct NoticeLayout {
    int32_t fontNumber = 4;
    std::string lines;
    float firstY = 0.0f;
    float step = 0.0f;
};

// The notice below the last row and above the picture's frame line, whole where it can be: in
// the table's font (menu font 4) when its lines fit there at their height, else in the smallest
// menu font (font 5, or font 4 without one), else cut to the lines there is room for, the last
// ending in "...". The lines stand as far apart as the room lets them, at most a line step, and
// the block is centred in the room.
NoticeLayout layOutNotice(const std::vector<FontGlyph>& fonts, const GafAnimation& pictures, const std::string& notice,
                          size_t rows) {
    const float lastRowY = kScoreRowY + kScoreRowStep * static_cast<float>(std::max<size_t>(rows, 1) - 1);
    const float top = lastRowY + fontInk(fonts[3], pictures).bottom; // the first canvas row free of the rows
    const float room = kScoreNoticeBottom - top;
    const int32_t numbers[] = {4, fonts.size() >= 5 ? 5 : 4};
    NoticeLayout chosen;
    for (const int32_t number : numbers) {
        const FontGlyph& font = fonts[static_cast<size_t>(number) - 1];
        const FontInk ink = fontInk(font, pictures);
        const float height = std::max(ink.height(), 1.0f);
        const size_t fit = room >= height ? 1 + static_cast<size_t>((room - height) / height) : 1;
        const std::string whole = fitTextLines(notice, kScoreNoticeX, font, pictures, kScoreNoticeWidth, SIZE_MAX);
        const size_t needed = static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n')) + 1;
        const size_t lines = std::min(needed, fit);
        chosen.fontNumber = number;
        chosen.lines = needed <= fit ? whole
                                     : fitTextLines(notice, kScoreNoticeX, font, pictures, kScoreNoticeWidth, lines);
        chosen.step = lines > 1 ? std::min(fontLineStep(font), (room - height) / static_cast<float>(lines - 1))
                                : fontLineStep(font);
        const float block = static_cast<float>(lines - 1) * chosen.step + height;
        chosen.firstY = std::floor(top + std::max(room - block, 0.0f) / 2.0f) - ink.top;
        chosen.step = std::floor(chosen.step);
        if (needed <= fit) {
            break;
        }
    }
    return chosen;
}

} // namespace

void HudRenderer::drawScoreTable(Gfx& gfx, const ScoreTable& table, const std::string& notice) {
    if (menuFonts.size() < 4) {
        return;
    }
    const FontGlyph& font = menuFonts[3];
    glDisable(GL_BLEND);
    drawSequenceStep(gfx, score, 1, 0.0f, 0.0f, 1.0f, nullptr);
    glEnable(GL_BLEND);
    drawAlignedText(gfx, font, "THE BRAVEST RESISTANCE FIGHTERS", 0.0f, 48.0f, 640.0f, kAlignCentre, 0x80FFA0);

    auto cell = [&](const ScoreColumn& column, std::string_view text, float y) {
        float x = column.x;
        if (column.alignment == kAlignCentre) {
            x += (column.width - textWidth(font, vMenu, text)) / 2.0f;
        } else if (column.alignment == kAlignRight) {
            x += column.width - textWidth(font, vMenu, text);
        }
        beginHudAdditive();
        drawGlyphRun(gfx, text, x, y, font, vMenu, false, x, 640.0f - x);
        endHudAdditive();
    };
    glColor4ub(128, 255, 160, 255);
    for (const ScoreColumn& column : kScoreColumns) {
        cell(column, column.header, 80.0f);
    }
    for (size_t r = 0; r < table.size(); ++r) {
        const ScoreEntry& entry = table[r];
        const double q = std::floor(256.0 * static_cast<double>(r) / 19.0);
        glColor4ub(static_cast<GLubyte>(std::floor(255.0 - 127.0 * q / 256.0)),
                   static_cast<GLubyte>(std::floor(255.0 - 95.0 * q / 256.0)), 255, 255);
        const float y = kScoreRowY + kScoreRowStep * static_cast<float>(r);
        char text[16];
        std::snprintf(text, sizeof text, "#%zu", r + 1);
        cell(kScoreColumns[0], text, y);
        const uint32_t numbers[] = {entry.tower, entry.level, entry.killed, entry.money, entry.hitPercent, entry.shots};
        for (size_t c = 0; c < std::size(numbers); ++c) {
            std::snprintf(text, sizeof text, "%u", numbers[c]);
            cell(kScoreColumns[c + 1], text, y);
        }
        std::snprintf(text, sizeof text, "%02u", entry.hours);
        cell(kScoreColumns[7], text, y);
        std::snprintf(text, sizeof text, ":%02u", entry.minutes);
        cell(kScoreColumns[8], text, y);
        std::snprintf(text, sizeof text, ":%02u", entry.seconds);
        cell(kScoreColumns[9], text, y);
        cell(kScoreColumns[10], entry.name, y);
    }
    setHudColour(kHudWhite);
    if (!notice.empty()) {
        const NoticeLayout layout = layOutNotice(menuFonts, vMenu.animation, notice, table.size());
        const size_t count = static_cast<size_t>(std::count(layout.lines.begin(), layout.lines.end(), '\n')) + 1;
        size_t from = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t end = std::min(layout.lines.find('\n', from), layout.lines.size());
            drawTextLines(gfx, std::string_view(layout.lines).substr(from, end - from), kScoreNoticeX,
                          layout.firstY + static_cast<float>(i) * layout.step, layout.fontNumber, kScoreNoticeWidth,
                          false);
            from = end + 1;
        }
    }
}

void HudRenderer::drawMouseCursor(Gfx& gfx, float x, float y) {
    beginHudAdditive();
    drawSequenceStep(gfx, cursor, 1, x, y, 1.0f, nullptr);
    endHudAdditive();
}

void HudRenderer::drawFailedOverlay(Gfx& gfx) {
    const auto [W, H] = gfx.logicalViewSize();
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    drawSequenceStep(gfx, failed, 1, W / 2.0f, H / 2.0f, 1.0f, nullptr);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    drawSequenceStep(gfx, failed, 2, W / 2.0f, H / 2.0f, 1.0f, nullptr);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    glColor4f(0.3125f, 0.0f, 0.0f, 1.0f);
    drawPlainQuad(0.0f, 0.0f, W, H);
    setHudColour(kHudWhite);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void HudRenderer::drawDemoBanner(Gfx& gfx) {
    if (blinkOn) {
        return;
    }
    const auto [W, H] = gfx.logicalViewSize();
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    drawSequenceStep(gfx, coins, 1, W / 2.0f, H / 2.0f, 1.0f, nullptr);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    drawSequenceStep(gfx, coins, 2, W / 2.0f, H / 2.0f, 1.0f, nullptr);
    endHudAdditive();
}

} // namespace kavel
