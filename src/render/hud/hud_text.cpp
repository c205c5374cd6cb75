#include "render/hud/hud_text.h"

#include "render/canvas.h"
#include "render/gfx.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

constexpr uint8_t kTab = 9;
constexpr uint8_t kLineBreak = 10;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kTilde = 126;
constexpr uint8_t kPercent = 37;

// Code page 437 codes of the Latin-1 bytes 0xE0..0xFF; 0 keeps the byte.
constexpr std::array<uint8_t, 32> kAccentCodes{
    0x85, 0xA0, 0x83, 0,    0x84, 0,    0,    0x87, // E0..E7
    0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B, // E8..EF
    0,    0,    0x95, 0xA2, 0x93, 0,    0x94, 0,    // F0..F7
    0,    0x97, 0xA3, 0x96, 0x81, 0,    0,    0,    // F8..FF
};

bool endsWord(uint8_t byte) {
    return byte == kSpace || byte == kTab || byte == kLineBreak || byte == kCarriageReturn;
}

// The advance of one classified byte at the absolute pen position.
float charAdvance(const FontGlyph& font, const GafAnimation& pictures, FontChar c, float position) {
    switch (c.kind) {
    case FontCharClass::Tab:
        return fontTabStop(font, position) - position;
    case FontCharClass::Space:
        return static_cast<float>(font.fixedAdvance());
    case FontCharClass::Glyph:
        return fontGlyphAdvance(font, fontGlyphWidth(font, pictures, c.code));
    default:
        return 0.0f;
    }
}

} // namespace

uint8_t accentedFontCode(uint8_t byte) {
    if (byte < 0xE0) {
        return byte;
    }
    const uint8_t code = kAccentCodes[byte - 0xE0];
    return code != 0 ? code : byte;
}

FontChar classifyFontChar(uint8_t byte) {
    const uint8_t c = accentedFontCode(byte);
    switch (c) {
    case kTab:
        return {FontCharClass::Tab, c};
    case kLineBreak:
        return {FontCharClass::LineBreak, c};
    case kCarriageReturn:
        return {FontCharClass::Ignored, c};
    case kSpace:
        return {FontCharClass::Space, c};
    case kTilde:
        return {FontCharClass::Glyph, kPercent};
    default:
        break;
    }
    if (c < kSpace) {
        return {FontCharClass::Stop, c};
    }
    return {FontCharClass::Glyph, c};
}

float fontGlyphWidth(const FontGlyph& font, const GafAnimation& pictures, uint32_t code) {
    if (code == 0 || code - 1 >= font.characters.size()) {
        return 0.0f;
    }
    const uint32_t image = font.characters[code - 1].image;
    if (image >= pictures.images.size()) {
        return 0.0f;
    }
    return static_cast<float>(pictures.images[image].width);
}

float fontGlyphAdvance(const FontGlyph& font, float width) {
    if (font.proportional() && width != 0.0f) {
        return width + static_cast<float>(font.characterGap());
    }
    return static_cast<float>(font.fixedAdvance());
}

float fontTabStop(const FontGlyph& font, float position) {
    const int64_t cell = font.fixedAdvance();
    const float whole = std::trunc(position);
    if (cell < 1 || !std::isfinite(whole) || std::fabs(whole) > 9.0e15f) {
        return whole;
    }
    const auto t = static_cast<int64_t>(whole);
    const int64_t step = 8 * cell;
    return static_cast<float>(t + (step - t % step));
}

float fontLineStep(const FontGlyph& font) {
    const float gap = font.proportional() ? static_cast<float>(font.extraLineSpacing()) : 0.0f;
    return gap + static_cast<float>(font.lineHeight());
}

std::vector<std::string> layoutTextLines(std::string_view text, float x, const FontGlyph& font,
                                         const GafAnimation& pictures, float maxWidth, bool wrap) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (classifyFontChar(static_cast<uint8_t>(text[i])).kind == FontCharClass::Stop) {
            text = text.substr(0, i);
            break;
        }
    }
    std::vector<std::string> lines(1);
    float used = 0.0f;
    size_t i = 0;
    while (i < text.size()) {
        const auto first = static_cast<uint8_t>(text[i]);
        const FontChar c = classifyFontChar(first);
        if (c.kind == FontCharClass::LineBreak) {
            lines.emplace_back();
            used = 0.0f;
            ++i;
            continue;
        }
        if (c.kind == FontCharClass::Ignored) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (first != kSpace && first != kTab) {
            while (end < text.size() && !endsWord(static_cast<uint8_t>(text[end]))) {
                ++end;
            }
        }
        const std::string_view word = text.substr(i, end - i);
        float wordWidth = 0.0f;
        for (const char byte : word) {
            wordWidth += charAdvance(font, pictures, classifyFontChar(static_cast<uint8_t>(byte)), x + used + wordWidth);
        }
        if (wrap && used > 0.0f && first != kSpace && used + wordWidth > maxWidth) {
            lines.emplace_back();
            used = 0.0f;
        }
        for (const char byte : word) {
            const FontChar wc = classifyFontChar(static_cast<uint8_t>(byte));
            float advance = charAdvance(font, pictures, wc, x + used);
            if (wrap && used > 0.0f && used + advance > maxWidth) {
                lines.emplace_back();
                used = 0.0f;
                if (wc.kind == FontCharClass::Space) {
                    continue;
                }
                // A tab measures from where it now stands.
                advance = charAdvance(font, pictures, wc, x);
            }
            lines.back().push_back(byte);
            used += advance;
        }
        i = end;
    }
    return lines;
}

HudFrame hudLayoutFrame(int32_t windowWidth, int32_t windowHeight, int32_t hudAspect) {
    const CanvasSize canvas = canvasSize(windowWidth, windowHeight);
    return hudCanvasFrame(canvas.width, canvas.height, hudAspect);
}

HudFrame hudCanvasFrame(float canvasWidth, float canvasHeight, int32_t hudAspect) {
    const CanvasSize canvas{canvasWidth, canvasHeight};
    HudFrame frame;
    frame.width = canvas.width;
    frame.height = canvas.height;
    if (hudAspect < 1 || hudAspect >= static_cast<int32_t>(kHudAspects.size())) {
        return frame;
    }
    const float ratio = kHudAspects[static_cast<size_t>(hudAspect)].ratio;
    const float targetWidth = std::max(kCanvasBaseWidth, kCanvasBaseHeight * ratio);
    const float targetHeight = std::max(kCanvasBaseHeight, kCanvasBaseWidth / ratio);
    frame.scale = std::min(canvas.width / targetWidth, canvas.height / targetHeight);
    frame.x = (canvas.width - frame.scale * targetWidth) / 2.0f;
    frame.y = (canvas.height - frame.scale * targetHeight) / 2.0f;
    frame.width = targetWidth;
    frame.height = targetHeight;
    return frame;
}

HudFrame hudLayoutFrame(const Gfx& gfx) {
    return hudLayoutFrame(gfx.windowWidth, gfx.windowHeight, gfx.hudAspect);
}

} // namespace kavel
