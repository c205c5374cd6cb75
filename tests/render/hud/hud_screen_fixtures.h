#pragma once

// A HUD whose text can be read back from the frame: every glyph of the test font is a flat block
// whose colour and height name its character, so a drawn string reads back exactly. Banks hold
// those glyph pictures first and their own pictures after them.

#include "hud_fixtures.h"

#include "persist/atomic_file.h"
#include "render/gl_window.h"
#include "world/game_world.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavel::test {

// Glyph k has colour k / 8 and height k % 8 + 1; 3 pixels wide, one cell of 4.
inline constexpr std::string_view kReadableCharset = "0123456789-:$/#%ABCDEFGHIJKLMNOPQRSTUVWXYZ.()";
inline constexpr int kCell = 4;

// text as the test font reads it back: upper case, and a dot for what it has no glyph for.
inline std::string readableText(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c != ' ' && kReadableCharset.find(c) == std::string_view::npos) {
            c = '.';
        }
    }
    return text;
}

// The longest reason the system gives for a file error: the widest line a notice must hold.
inline std::string longestSystemErrorText() {
    std::string longest;
    for (int code = 1; code < 256; ++code) {
        const std::string reason = systemErrorText(code);
        if (reason.size() > longest.size() && !reason.starts_with("Unknown error")) {
            longest = reason;
        }
    }
    return longest;
}
inline constexpr uint16_t kGlyphColours[] = {kRed, kGreen, kBlue, kYellow, kCyan, kWhite555};
// The 8-bit colours of kGlyphColours.
inline constexpr uint8_t kGlyphRgb[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255},
                                            {255, 255, 255}};
inline constexpr uint32_t kGlyphPictures = 48;

inline void addGlyphPictures(GafAnimation& animation) {
    for (uint32_t k = 0; k < kGlyphPictures; ++k) {
        animation.images.push_back(flatImage(3, k % 8 + 1, kGlyphColours[k / 8]));
    }
}

inline FontGlyph readableFont() {
    FontGlyph font = makeFont(false, kCell, 10);
    for (size_t k = 0; k < kReadableCharset.size(); ++k) {
        setFontCharacter(font, static_cast<uint8_t>(kReadableCharset[k]), static_cast<uint32_t>(k));
    }
    return font;
}

// A bank of the glyph pictures followed by `extra` pictures; returns the bank.
inline HudBank glyphBank(const std::vector<GafImage>& extra = {}) {
    GafAnimation animation;
    addGlyphPictures(animation);
    for (const GafImage& image : extra) {
        animation.images.push_back(image);
    }
    return bankOf(std::move(animation));
}

// `count` sequences, every one empty except those given: sequence number (from 1) and picture steps.
struct SequenceSpec {
    int32_t number;
    std::vector<uint32_t> pictures;
};
inline void setSequences(HudBank& bank, size_t count, const std::vector<SequenceSpec>& wantedSequences) {
    bank.animation.sequences.assign(count, GafSequence{});
    for (const SequenceSpec& wanted : wantedSequences) {
        GafSequence& sequence = bank.animation.sequences[static_cast<size_t>(wanted.number) - 1];
        for (const uint32_t picture : wanted.pictures) {
            sequence.steps.push_back(gafStep(picture, 1));
        }
        sequence.flags = kGafSequenceLoop;
        sequence.loopTarget = 1;
    }
}

inline int glyphColourIndex(const Frame& frame, int x, int y) {
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) {
        return -1;
    }
    for (int c = 0; c < 6; ++c) {
        if (frame.at(x, y, 0) == kGlyphRgb[c][0] && frame.at(x, y, 1) == kGlyphRgb[c][1] &&
            frame.at(x, y, 2) == kGlyphRgb[c][2]) {
            return c;
        }
    }
    return -1;
}

// The text of `cells` glyph cells from (x, y), trailing blanks dropped; a cell whose top pixel has
// no glyph colour reads as a blank.
inline std::string readText(const Frame& frame, int x, int y, int cells = 40) {
    std::string text;
    for (int i = 0; i < cells; ++i) {
        const int column = x + i * kCell + 1;
        if (column >= frame.width) {
            break;
        }
        const int colour = glyphColourIndex(frame, column, y);
        if (colour < 0) {
            text.push_back(' ');
            continue;
        }
        int height = 1;
        while (height < 8 && glyphColourIndex(frame, column, y + height) == colour) {
            ++height;
        }
        const size_t k = static_cast<size_t>(colour) * 8 + static_cast<size_t>(height - 1);
        text.push_back(k < kReadableCharset.size() ? kReadableCharset[k] : '?');
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Every font list holds `fonts` readable fonts over glyph banks; the other banks are empty.
inline void giveReadableFonts(HudRenderer& hud, size_t fonts = 4) {
    const FontGlyph font = readableFont();
    hud.panel = glyphBank();
    hud.vInventory = glyphBank();
    hud.vMenu = glyphBank();
    hud.vBonus = glyphBank();
    hud.panelFonts.assign(fonts, font);
    hud.inventoryFonts.assign(fonts, font);
    hud.menuFonts.assign(fonts, font);
    hud.notificationFonts.assign(fonts, font);
}

// A world of `count` actors with content objects, actor 0 the player at (x, y), on a grid of
// 64 x 32 pixel cells.
struct HudWorld {
    SceneContent content;
    GameWorld world;

    explicit HudWorld(size_t count = 1, float x = 500.0f, float y = 400.0f, int32_t columns = 40, int32_t rows = 60) {
        content.objects.resize(count);
        world.content = &content;
        world.actors.resize(count);
        world.player = 0;
        world.cells.width = columns;
        world.cells.height = rows;
        world.cells.cellHeads.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), kNoIndex);
        for (ActorState& actor : world.actors) {
            actor.alive = true;
        }
        place(0, x, y);
    }
    ActorState& player() { return world.actors[0]; }
    // Moves the object and lists its actor in its cell.
    void place(size_t index, float x, float y) {
        content.objects[index].position = {x, y};
        const auto column = static_cast<uint64_t>(x / 64.0f);
        const auto row = static_cast<uint64_t>(y / 32.0f);
        world.cells.moveActor(index, column * static_cast<uint64_t>(world.cells.height) + row, std::nullopt);
    }
};

} // namespace kavel::test
