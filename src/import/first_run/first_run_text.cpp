// The texts of the first-run window: the bitmap font, wrapping, fitting and the figures.
#include "import/first_run/first_run_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace kavel {

namespace {

using GlyphRows = std::array<uint8_t, 7>;

// Rows run from top to bottom, with bit 4 as the leftmost of five columns; drawBitmapText relies
// on that order.
constexpr GlyphRows kQuestionMark = {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04};

constexpr GlyphRows kLetters[26] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}, // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, // M
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, // X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, // Z
};

constexpr GlyphRows kDigits[10] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, // 9
};

struct Symbol {
    char byte;
    GlyphRows rows;
};

constexpr Symbol kSymbols[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'%', {0x19, 0x19, 0x02, 0x04, 0x08, 0x13, 0x13}},  {'\'', {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},  {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x06, 0x06, 0x04}},  {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06}},  {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},
    {':', {0x00, 0x06, 0x06, 0x00, 0x06, 0x06, 0x00}},  {'>', {0x10, 0x08, 0x04, 0x02, 0x04, 0x08, 0x10}},
    {'\\', {0x10, 0x08, 0x08, 0x04, 0x02, 0x02, 0x01}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
};

} // namespace

// Letters are folded to capitals. Bytes from 0x80 up match nothing, so a two-byte UTF-8 character
// shows as two question marks.
std::array<uint8_t, 7> firstRunGlyph(unsigned char byte) {
    if (byte >= 'a' && byte <= 'z') {
        byte = static_cast<unsigned char>(byte - 'a' + 'A');
    }
    if (byte >= 'A' && byte <= 'Z') {
        return kLetters[byte - 'A'];
    }
    if (byte >= '0' && byte <= '9') {
        return kDigits[byte - '0'];
    }
    for (const Symbol& symbol : kSymbols) {
        if (static_cast<unsigned char>(symbol.byte) == byte) {
            return symbol.rows;
        }
    }
    return kQuestionMark;
}

// Draws in the renderer's current colour, which the caller sets beforehand. x and y are the top
// left corner of the first glyph, and scale is the side of one square.
void drawBitmapText(SDL_Renderer* renderer, const std::string& text, int x, int y, int scale) {
    // One batch per text: a frame holds some thousand glyph squares.
    std::vector<SDL_Rect> squares;
    squares.reserve(text.size() * 16);
    for (char c : text) {
        const GlyphRows rows = firstRunGlyph(static_cast<unsigned char>(c));
        for (int r = 0; r < 7; ++r) {
            for (int column = 0; column < 5; ++column) {
                // The shift binds tighter than the mask, so column 0 tests bit 4 and column 4
                // tests bit 0.
                if ((rows[static_cast<size_t>(r)] >> (4 - column) & 1) != 0) {
                    squares.push_back({x + column * scale, y + r * scale, scale, scale});
                }
            }
        }
        // Five columns and a blank one: at scale 2 each character takes 12 pixels.
        x += 6 * scale;
    }
    if (!squares.empty()) {
        SDL_RenderFillRects(renderer, squares.data(), static_cast<int>(squares.size()));
    }
}

// Cuts lines off the front of its own copy of text until that is empty or maxLines is reached;
// what is left then is dropped. With maxChars 10, COPY GAME FILES becomes COPY GAME and FILES. A
// maxChars of 0 gives no lines, as the loop could not advance.
std::vector<std::string> wrapFirstRunText(std::string text, size_t maxChars, size_t maxLines) {
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < maxLines && maxChars > 0) {
        size_t end = text.size();
        size_t rest = end;
        if (text.size() > maxChars) {
            // The search includes the character just past the limit, so a word ending exactly
            // there stays whole: GAME FILES at 4 gives GAME.
            const size_t blank = text.find_last_of(' ', maxChars);
            // A blank at position 0 would give an empty line, so such text, like a single overlong
            // word, is cut at maxChars.
            end = blank != std::string::npos && blank >= 1 ? blank : maxChars;
            rest = end;
        }
        lines.push_back(text.substr(0, end));
        text.erase(0, rest);
        text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    }
    return lines;
}

void drawWrappedText(SDL_Renderer* renderer, const std::string& text, int x, int y, size_t maxChars, size_t maxLines) {
    for (const std::string& line : wrapFirstRunText(text, maxChars, maxLines)) {
        drawBitmapText(renderer, line, x, y, 2);
        // Glyphs are 14 pixels high at scale 2, so a step of 26 leaves 12 between lines.
        y += 26;
    }
}

std::string fitWithEllipsis(const std::string& text, size_t max) {
    if (text.size() <= max) {
        return text;
    }
    if (max < 3) {
        return text.substr(0, max);
    }
    // Both ends survive: a max of 10 leaves 3 characters in front of the dots and 4 behind, the
    // odd one going to the tail.
    const size_t head = (max - 3) / 2;
    const size_t tail = max - 3 - head;
    return text.substr(0, head) + "..." + text.substr(text.size() - tail);
}

// A clock behind the start counts as zero. 3725000 ms gives 01:02:05, and the hours grow past two
// digits instead of wrapping.
std::string elapsedTimeText(uint64_t startMs, uint64_t nowMs) {
    const uint64_t ms = nowMs > startMs ? nowMs - startMs : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60));
    return text;
}

std::string progressPercentText(uint64_t done, uint64_t total) {
    if (total == 0) {
        return "...";
    }
    const double f = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    // The fraction is cut, not rounded, so 999 of 1000 shows 99%.
    return std::to_string(static_cast<int>(f * 100.0)) + "%";
}

std::bitset<kFirstRunSegments> progressSegments(uint64_t done, uint64_t total, uint64_t bandOffset, uint64_t nowMs) {
    std::bitset<kFirstRunSegments> lit;
    if (total != 0) {
        const double f = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
        const int count = static_cast<int>(f * kFirstRunSegments);
        for (int i = 0; i < count; ++i) {
            lit.set(static_cast<size_t>(i));
        }
        return lit;
    }
    // With no total a band of up to six segments runs along the bar, moving one step each 70 ms
    // and starting over after 66 steps. A count of 10 lights segments 4 to 9, and a count of 3
    // lights 0 to 2.
    const uint64_t count = (bandOffset + nowMs / 70) % 66;
    // Starting at 0 for small counts avoids an unsigned wrap, and the upper bound keeps set from
    // throwing at the bar's end.
    for (uint64_t i = count >= 6 ? count - 6 : 0; i < count && i < kFirstRunSegments; ++i) {
        lit.set(static_cast<size_t>(i));
    }
    return lit;
}

} // namespace kavel
