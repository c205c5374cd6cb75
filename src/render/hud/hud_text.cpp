/*
 * Turns raw text bytes into lines with known widths and places, and works out the rectangle the
 * HUD is laid out in, without any drawing. A byte first passes through classifyFontChar, and its
 * class and code give the pen's advance. layoutTextLines sums the advances to wrap,
 * measureTextLine finds a line's right edge, fitTextLines combines both to break long words and
 * limit the line count, and placeTextOnScreen shifts the fitted result inside the margins. The
 * text's canvas x is handed down from the placing to the advances because tab stops are counted
 * from canvas x 0.
 */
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

// Where a word too long for a line may break: after a slash, or before the first of a run of
// dots, dashes or underscores, as paths are broken in print, so that a suffix such as ".rejected"
// opens its line and no line ends on a dot.
size_t nextWordBreak(std::string_view word, size_t from) {
    constexpr std::string_view kBreakBefore = ".-_";
    // The scan starts one past from, so the result is greater than from whenever from lies inside
    // the word, and the loop in fitTextLines comes to an end. In "saves/old.rejected" calls from
    // 0, 6 and 9 return 6, 9 and 18.
    for (size_t i = from + 1; i < word.size(); ++i) {
        if (word[i - 1] == '/' || (kBreakBefore.find(word[i]) != std::string_view::npos &&
                                   kBreakBefore.find(word[i - 1]) == std::string_view::npos)) {
            return i;
        }
    }
    return word.size();
}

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
    // Bytes below 0xE0 have returned, so the index stays within 0 to 31. Byte 0xE9 reads entry 9
    // and becomes 0x82, while 0xE3 finds 0 and stays 0xE3.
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
    // Code 65 reads characters[64]. The image index comes from the font and is checked on its own
    // against the pictures. A result of 0 makes fontGlyphAdvance use the fixed advance, so a
    // missing glyph still moves the pen.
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
    // A cell of 0 would make the step 0, which cannot divide, and a float that is not finite or is
    // too large has no int64_t value, so these cases leave before the cast and the remainder.
    if (cell < 1 || !std::isfinite(whole) || std::fabs(whole) > 9.0e15f) {
        return whole;
    }
    const auto t = static_cast<int64_t>(whole);
    const int64_t step = 8 * cell;
    // With a cell advance of 10 the step is 80: a position of 85.7 becomes 85, whose remainder 5
    // leads to 85 + 75 = 160, and a pen exactly on 80 also goes to 160.
    return static_cast<float>(t + (step - t % step));
}

float fontLineStep(const FontGlyph& font) {
    const float gap = font.proportional() ? static_cast<float>(font.extraLineSpacing()) : 0.0f;
    return gap + static_cast<float>(font.lineHeight());
}

FontInk fontInk(const FontGlyph& font, const GafAnimation& pictures) {
    FontInk ink;
    bool any = false;
    const auto take = [&](uint32_t image, int32_t y) {
        if (image >= pictures.images.size()) {
            return;
        }
        const auto top = static_cast<float>(y);
        const float bottom = top + static_cast<float>(pictures.images[image].height);
        // The first valid picture replaces the initial zeros instead of being compared with them,
        // so tops of 3 and 5 give 3, not 0.
        ink.top = any ? std::min(ink.top, top) : top;
        ink.bottom = any ? std::max(ink.bottom, bottom) : bottom;
        any = true;
    };
    for (const FontCharacter& c : font.characters) {
        take(c.image, c.y);
        if (c.image < pictures.images.size()) {
            take(c.secondImage, c.secondY);
        }
    }
    return ink;
}

std::vector<std::string> layoutTextLines(std::string_view text, float x, const FontGlyph& font,
                                         const GafAnimation& pictures, float maxWidth, bool wrap) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (classifyFontChar(static_cast<uint8_t>(text[i])).kind == FontCharClass::Stop) {
            text = text.substr(0, i);
            break;
        }
    }
    // Starting with one line means that empty text still yields one empty line.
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
        // A carriage return leaves no byte in the line but still ends a word, so a wrap may fall
        // where it stood.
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
        // A word that passes the limit moves down whole: with maxWidth 100, 60 used plus 50 is
        // over, while 60 plus 40 still fits. Nothing moves when the line is empty, which would
        // only leave a blank line, and a space is left to the loop below, which drops it.
        if (wrap && used > 0.0f && first != kSpace && used + wordWidth > maxWidth) {
            lines.emplace_back();
            used = 0.0f;
        }
        for (const char byte : word) {
            const FontChar wc = classifyFontChar(static_cast<uint8_t>(byte));
            float advance = charAdvance(font, pictures, wc, x + used);
            // This cuts a word too wide for a line of its own between two characters. The used > 0
            // test lets at least one character onto each line, so a character wider than maxWidth
            // cannot open line after line.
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

float measureTextLine(std::string_view text, float x, const FontGlyph& font, const GafAnimation& pictures) {
    const auto cell = static_cast<float>(font.fixedAdvance());
    float pen = 0.0f;
    float right = 0.0f;
    for (const char byte : text) {
        const FontChar c = classifyFontChar(static_cast<uint8_t>(byte));
        switch (c.kind) {
        case FontCharClass::LineBreak:
        case FontCharClass::Stop:
            return right;
        case FontCharClass::Ignored:
            continue;
        case FontCharClass::Space:
            pen += cell;
            right = std::max(right, pen);
            continue;
        case FontCharClass::Tab:
            // A tab moves the pen but not the right edge, so a tab at the end adds no width,
            // whereas a trailing space does.
            pen = fontTabStop(font, pen + x) - x;
            continue;
        case FontCharClass::Glyph:
            break;
        }
        const float w = fontGlyphWidth(font, pictures, c.code);
        const float advance = fontGlyphAdvance(font, w);
        // A picture may be wider than its advance in a fixed-width font: width 12 with advance 10
        // reaches 12 past the pen, though the pen moves only 10.
        right = std::max(right, pen + std::max(w, advance));
        pen += advance;
    }
    return right;
}

std::string fitTextLines(std::string_view text, float x, const FontGlyph& font, const GafAnimation& pictures,
                         float width, size_t maxLines) {
    const auto measure = [&](std::string_view part) { return measureTextLine(part, x, font, pictures); };
    // A word too long for a line (a file name) is broken where it reads well when it can be; the
    // layout cuts what is still too long between characters.
    std::string broken;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.find_first_of(" \n", i), text.size());
        const std::string_view word = text.substr(i, end - i);
        if (measure(word) <= width) {
            broken += word;
        } else {
            std::string piece;
            size_t from = 0;
            while (from < word.size()) {
                const size_t cut = nextWordBreak(word, from);
                const std::string_view part = word.substr(from, cut - from);
                // Parts gather in piece while they fit: with a width of 100, parts of 60, 30 and
                // 40 give lines of 90 and 40. The check for an empty piece keeps a part that is
                // too wide by itself from putting out an empty line first.
                if (!piece.empty() && measure(piece + std::string(part)) > width) {
                    broken += piece + '\n';
                    piece.clear();
                }
                piece += part;
                from = cut;
            }
            broken += piece;
        }
        if (end < text.size()) {
            broken.push_back(text[end]);
        }
        i = end + 1;
    }
    std::vector<std::string> lines = layoutTextLines(broken, x, font, pictures, width, true);
    const size_t room = std::max<size_t>(1, maxLines);
    if (lines.size() > room) {
        lines.resize(room);
        std::string& last = lines.back();
        // Bytes go from the end until the dots fit as well; where the width is too small even for
        // the dots, they stand alone.
        while (!last.empty() && measure(last + "...") > width) {
            last.pop_back();
        }
        last += "...";
    }
    std::string fitted;
    for (std::string& line : lines) {
        // A space before a wrapped word stays on the line it ends.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        if (!fitted.empty()) {
            fitted.push_back('\n');
        }
        fitted += line;
    }
    return fitted;
}

PlacedText placeTextOnScreen(std::string_view text, float x, float y, const FontGlyph& font,
                             const GafAnimation& pictures, float screenWidth, float screenHeight) {
    const float m = kScreenTextMargin;
    const float inside = std::max(screenWidth - 2.0f * m, 1.0f);
    // inside is at least 1, and the lower bound of the next line is capped by it, so both clamps
    // get a low bound no greater than the high one, which std::clamp requires.
    const float left = std::clamp(x, m, m + inside);
    // On a 640 wide screen with x at 500, the 132 units of room give way to the minimum of 320; a
    // widest line of 300 then moves the text to x 332.
    const float width = std::clamp(screenWidth - m - left, std::min(kScreenTextMinWidth, inside), inside);
    const float step = fontLineStep(font);
    const size_t lineRoom = step > 0.0f ? static_cast<size_t>(std::max(screenHeight - 2.0f * m, step) / step) : 1;
    PlacedText placed;
    placed.text = fitTextLines(text, left, font, pictures, width, lineRoom);
    float widest = 0.0f;
    size_t lines = 0;
    // The <= makes empty text count as one line, and setting from to end + 1 ends the loop after
    // the last line.
    for (size_t from = 0; from <= placed.text.size(); ++lines) {
        const size_t end = std::min(placed.text.find('\n', from), placed.text.size());
        widest = std::max(widest, measureTextLine(std::string_view(placed.text).substr(from, end - from), left, font,
                                                  pictures));
        from = end + 1;
    }
    placed.x = std::max(std::min(x, screenWidth - m - widest), m);
    const float height = static_cast<float>(lines) * step;
    placed.y = std::max(std::min(y, screenHeight - m - height), m + step);
    return placed;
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
    // Entry 0 has ratio 0, which would divide by zero below, so it leaves here with offset 0,
    // scale 1 and the canvas size.
    if (hudAspect < 1 || hudAspect >= static_cast<int32_t>(kHudAspects.size())) {
        return frame;
    }
    const float ratio = kHudAspects[static_cast<size_t>(hudAspect)].ratio;
    // The target takes the ratio without going below the base in either direction. With a 640 x
    // 480 base, 1:1 gives 640 x 640; on a 1280 x 960 canvas the scale is then min(2, 1.5) = 1.5, x
    // is 160 and y is 0.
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
