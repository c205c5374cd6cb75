// A HUD bank's pictures packed into one texture, so that a run of its glyphs or icons needs neither
// a texture change nor a draw of its own.

#include "render/gfx.h"
#include "render/gl_state.h"
#include "render/hud/hud_renderer.h"

#include <algorithm>
#include <cstring>

namespace kavel {

namespace {

// A packed picture takes its size plus a border texel on each side.
constexpr uint32_t kBorder = 1;

bool packable(const GafImage& image) {
    return image.width >= 1 && image.height >= 1 && image.width <= kHudAtlasMaxPicture &&
           image.height <= kHudAtlasMaxPicture &&
           image.pixels.size() == static_cast<size_t>(image.width) * image.height;
}

// Copies a picture's RGBA rows to (x, y) of the atlas and repeats its edge texels around it, as a
// texture of its own would clamp them.
void blitWithBorder(std::vector<uint8_t>& atlas, uint32_t atlasWidth, const std::vector<uint8_t>& rgba,
                    uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    auto texel = [&](uint32_t ax, uint32_t ay) { return atlas.data() + (static_cast<size_t>(ay) * atlasWidth + ax) * 4; };
    for (uint32_t row = 0; row < height + 2 * kBorder; ++row) {
        const uint32_t sourceRow = std::min(row > 0 ? row - kBorder : 0u, height - 1);
        const uint8_t* source = rgba.data() + static_cast<size_t>(sourceRow) * width * 4;
        uint8_t* line = texel(x - kBorder, y - kBorder + row);
        std::memcpy(line, source, 4);
        std::memcpy(line + 4, source, static_cast<size_t>(width) * 4);
        std::memcpy(line + (static_cast<size_t>(width) + 1) * 4, source + (static_cast<size_t>(width) - 1) * 4, 4);
    }
}

} // namespace

void HudBank::packAtlas(Gfx& gfx) {
    if (atlasTexture != 0) {
        gfx.destroyTexture(atlasTexture);
        atlasTexture = 0;
    }
    const std::vector<GafImage>& images = animation.images;
    atlasPlaces.assign(images.size(), HudAtlasPlace{});
    atlasWidth = 0;
    atlasHeight = 0;

    std::vector<uint32_t> order;
    uint64_t area = 0;
    uint32_t widest = 0;
    for (uint32_t i = 0; i < images.size(); ++i) {
        if (packable(images[i])) {
            order.push_back(i);
            area += static_cast<uint64_t>(images[i].width + 2 * kBorder) * (images[i].height + 2 * kBorder);
            widest = std::max(widest, images[i].width + 2 * kBorder);
        }
    }
    if (order.empty()) {
        return;
    }
    const GLint limit = maxTextureSize();
    const uint32_t side = std::min(kHudAtlasMaxSide, static_cast<uint32_t>(std::max(limit, 0)));
    if (side < widest) {
        return;
    }
    // Rows of pictures, tallest first, in a texture about as wide as it will be high.
    std::stable_sort(order.begin(), order.end(),
                     [&images](uint32_t a, uint32_t b) { return images[a].height > images[b].height; });
    uint32_t width = 64;
    while (width < side && static_cast<uint64_t>(width) * width < area) {
        width *= 2;
    }
    width = std::clamp(std::max(width, widest), 1u, side);
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t rowHeight = 0;
    for (const uint32_t i : order) {
        const uint32_t w = images[i].width + 2 * kBorder;
        const uint32_t h = images[i].height + 2 * kBorder;
        if (x + w > width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        if (y + h > side) {
            continue; // full: this picture keeps a texture of its own
        }
        atlasPlaces[i] = HudAtlasPlace{x + kBorder, y + kBorder, true};
        x += w;
        rowHeight = std::max(rowHeight, h);
    }
    const uint32_t height = y + rowHeight;

    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    std::vector<uint8_t> rgba;
    for (const uint32_t i : order) {
        HudAtlasPlace& place = atlasPlaces[i];
        if (!place.packed) {
            continue;
        }
        if (!convertGafImageToRgba(images[i], rgba)) {
            place.packed = false;
            continue;
        }
        blitWithBorder(pixels, width, rgba, images[i].width, images[i].height, place.x, place.y);
    }
    atlasTexture = gfx.createTexture(pixels.data(), static_cast<int32_t>(width), static_cast<int32_t>(height), false);
    if (atlasTexture == 0) {
        std::fill(atlasPlaces.begin(), atlasPlaces.end(), HudAtlasPlace{});
        return;
    }
    atlasWidth = width;
    atlasHeight = height;
}

} // namespace kavel
