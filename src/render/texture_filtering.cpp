/*
 * Pictures here are packed RGBA bytes, four per texel, row after row. The padding rewrites colours
 * in place and the halving returns a new picture, so a mip chain pads its base once and then feeds
 * each result back into the halving. Both check that the buffer is as long as the sides demand
 * before they read it.
 */
#include "render/texture_filtering.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavel {

void padTransparentTexels(RgbaImage& image)
{
    const size_t width = image.width;
    const size_t height = image.height;
    const size_t count = width * height;
    if (count == 0 || image.pixels.size() < count * 4)
        return;
    uint8_t* px = image.pixels.data();

    std::vector<uint32_t> queue;
    queue.reserve(count);
    std::vector<uint8_t> visited(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (px[i * 4 + 3] != 0) {
            visited[i] = 1;
            queue.push_back(static_cast<uint32_t>(i));
        }
    }
    if (queue.empty() || queue.size() == count)
        return;

    // All opaque texels start in the queue and it grows while it is read, so texels are reached in
    // order of distance and the first colour to arrive comes from a nearest source.
    for (size_t head = 0; head < queue.size(); ++head) {
        const size_t index = queue[head];
        const size_t x = index % width;
        const size_t y = index / width;
        const auto reach = [&](size_t neighbour) {
            if (visited[neighbour])
                return;
            // Marked when queued, not when read, so a texel enters the queue at most once and its
            // colour is not overwritten later.
            visited[neighbour] = 1;
            px[neighbour * 4 + 0] = px[index * 4 + 0];
            px[neighbour * 4 + 1] = px[index * 4 + 1];
            px[neighbour * 4 + 2] = px[index * 4 + 2];
            queue.push_back(static_cast<uint32_t>(neighbour));
        };
        if (x > 0)
            reach(index - 1);
        if (x + 1 < width)
            reach(index + 1);
        if (y > 0)
            reach(index - width);
        if (y + 1 < height)
            reach(index + width);
    }
}

RgbaImage downsampleHalf(const RgbaImage& image)
{
    const size_t sw = image.width;
    const size_t sh = image.height;
    RgbaImage out;
    out.width = image.width / 2 > 0 ? image.width / 2 : 1;
    out.height = image.height / 2 > 0 ? image.height / 2 : 1;
    const size_t tw = out.width;
    const size_t th = out.height;
    out.pixels.assign(tw * th * 4, 0);
    if (sw == 0 || sh == 0 || image.pixels.size() < sw * sh * 4)
        return out;

    const uint8_t* src = image.pixels.data();
    for (size_t i = 0; i < th; ++i) {
        // Integer bounds leave no gap or overlap: 5 rows into 2 give rows 0..1 and 2..4. A target
        // side never exceeds its source side, so a box holds at least one texel and n is not zero.
        const size_t y0 = i * sh / th;
        const size_t y1 = (i + 1) * sh / th;
        for (size_t j = 0; j < tw; ++j) {
            const size_t x0 = j * sw / tw;
            const size_t x1 = (j + 1) * sw / tw;
            uint64_t alpha = 0;
            uint64_t weighted[3] = {0, 0, 0};
            uint64_t plain[3] = {0, 0, 0};
            uint64_t n = 0;
            for (size_t y = y0; y < y1; ++y) {
                for (size_t x = x0; x < x1; ++x) {
                    const uint8_t* texel = src + (y * sw + x) * 4;
                    alpha += texel[3];
                    for (int c = 0; c < 3; ++c) {
                        weighted[c] += static_cast<uint64_t>(texel[c]) * texel[3];
                        plain[c] += texel[c];
                    }
                    ++n;
                }
            }
            uint8_t* target = out.pixels.data() + (i * tw + j) * 4;
            // Weighting by alpha keeps transparent neighbours from darkening edges: red 200 at
            // alpha 255 beside red 0 at alpha 0 gives 51000 / 255 = 200, with alpha (255 + 1) / 2
            // = 128. A fully transparent box uses the plain mean, which carries padded colours
            // down the chain.
            for (int c = 0; c < 3; ++c)
                target[c] = static_cast<uint8_t>(alpha != 0 ? weighted[c] / alpha : plain[c] / n);
            target[3] = static_cast<uint8_t>((alpha + n / 2) / n);
        }
    }
    return out;
}

} // namespace kavel
