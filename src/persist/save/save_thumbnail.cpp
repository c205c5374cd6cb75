/*
 * Builds a thumbnail in memory from a frame's pixels, keeping no state between calls. The window's
 * aspect decides which part of the drawable is the 4:3 view; that part is then point-sampled, one
 * source pixel per output pixel with no averaging, behind a header filled in by hand.
 */
#include "persist/save/save_thumbnail.h"

#include <algorithm>
#include <cmath>

namespace kavel {

std::vector<uint8_t> thumbnailFromDrawable(std::span<const uint8_t> rgb, int drawableWidth, int drawableHeight,
                                           int windowWidth, int windowHeight) {
    // Dividing the buffer size, rather than multiplying the dimensions, cannot overflow; the sign
    // tests come first so the divisor is never zero.
    if (drawableWidth <= 0 || drawableHeight <= 0 ||
        rgb.size() / 3 / static_cast<size_t>(drawableWidth) < static_cast<size_t>(drawableHeight)) {
        return {};
    }
    // The logical 640 x 480 view widened to the window's aspect, in single precision as drawn.
    const float aspect = static_cast<float>(std::max(windowWidth, 1)) / static_cast<float>(std::max(windowHeight, 1));
    // At most one side grows: a 1280 x 640 window has aspect 2, so the view is 960 x 480 and a
    // 1280 x 640 drawable shows 853 x 640.
    const float wide = 480.0f * aspect;
    const float tall = 640.0f / aspect;
    const float viewWidth = wide > 640.0f ? wide : 640.0f;
    const float viewHeight = tall > 480.0f ? tall : 480.0f;
    const float shownWidth = std::trunc(static_cast<float>(drawableWidth) * 640.0f / viewWidth);
    const float shownHeight = std::trunc(static_cast<float>(drawableHeight) * 480.0f / viewHeight);
    const auto clampTo = [](float value, int limit) {
        // The negated test also sends NaN to 1.
        if (!(value >= 1.0f)) {
            return 1;
        }
        return value >= static_cast<float>(limit) ? limit : static_cast<int>(value);
    };
    const int cw = clampTo(shownWidth, drawableWidth);
    const int ch = clampTo(shownHeight, drawableHeight);

    std::vector<uint8_t> out(kThumbnailFileBytes, 0);
    out[2] = 2; // uncompressed true colour
    out[12] = static_cast<uint8_t>(kThumbnailWidth & 0xff);
    out[13] = static_cast<uint8_t>(kThumbnailWidth >> 8);
    out[14] = static_cast<uint8_t>(kThumbnailHeight & 0xff);
    out[15] = static_cast<uint8_t>(kThumbnailHeight >> 8);
    // Bits per pixel. Byte 17 stays 0, which means a bottom-left origin, so rows are copied in
    // source order without flipping.
    out[16] = 24;
    uint8_t* pixel = out.data() + kThumbnailHeaderBytes;
    const size_t stride = static_cast<size_t>(drawableWidth) * 3;
    for (int r = 0; r < kThumbnailHeight; ++r) {
        // The shown part lies at the top of the drawable; rows count from the bottom.
        const size_t row = static_cast<size_t>(drawableHeight - ch) +
                           static_cast<size_t>(r) * static_cast<size_t>(ch) / kThumbnailHeight;
        const uint8_t* source = rgb.data() + row * stride;
        for (int c = 0; c < kThumbnailWidth; ++c) {
            // Rounds down, so the last column stays below cw: 223 * 853 / 224 = 849.
            const size_t column = static_cast<size_t>(c) * static_cast<size_t>(cw) / kThumbnailWidth;
            const uint8_t* from = source + column * 3;
            // TGA stores blue first.
            pixel[0] = from[2];
            pixel[1] = from[1];
            pixel[2] = from[0];
            pixel += 3;
        }
    }
    return out;
}

} // namespace kavel
