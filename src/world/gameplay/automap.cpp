/*
 * Turns a speed into a number to display, places nearby objects as markers on a coarse grid around
 * the player, and paints a level's tile layers into one scaled RGBA picture. A marker passes the
 * visibility and distance tests first and only then gets its category, through the caller's cache
 * if one is given. The picture maps each cell to a rectangle of destination pixels and fills it
 * using the fixed-point sampler that scaleSampleIndex also uses. No state is kept between calls
 * except in that cache.
 */
#include "world/gameplay/automap.h"

#include "content/property_readers.h"
#include "world/math/whole_numbers.h"
#include "world/content_readings/classification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kavel {

// Counts in hundredths and keeps the last three digits with the sign, so 12.5 becomes 1250 and
// reads 250, and -12.5 reads -250. The finite test must come first, since converting a NaN to an
// integer is undefined.
int32_t speedometerReading(float speed) {
    if (!std::isfinite(speed)) {
        return 0;
    }
    const float value = speed >= 1000.0f ? 999.0f : speed <= -1000.0f ? -999.0f : speed;
    const int64_t hundredths = static_cast<int64_t>(static_cast<double>(value) * 100.0);
    return static_cast<int32_t>(hundredths % 1000);
}

// An item is shown only if one of its type properties has key as its first word; other items get
// the default, invalid result. Type words not named here fall through to kMarkerOther, so a new
// kind of object appears on the map unless it is added to the hidden list.
AutomapCategory automapCategory(const ContentObject& object) {
    const std::string word = objectTypeWord(object);
    if (word == "lift") {
        return {kMarkerLift, true};
    }
    if (word == "item") {
        for (const TextNode& node : textNodesOrEmpty(object.properties)) {
            if (!node.words.empty() && namesEqualIgnoringCase(node.name, "type") &&
                namesEqualIgnoringCase(node.words.front(), "key")) {
                return {kMarkerKey, true};
            }
        }
        return {};
    }
    if (word.empty() || word == "ammo" || word == "fx" || word == "gate" || word == "thing") {
        return {};
    }
    return {kMarkerOther, true};
}

AutomapCategory cachedAutomapCategory(AutomapCategoryCache& cache, const ContentObject& object) {
    if (cache.filled && cache.properties == object.properties && cache.path == object.body.path) {
        return cache.result;
    }
    // Cleared before the key changes, so that if automapCategory throws, the new key is not left
    // paired with the old result.
    cache.filled = false;
    cache.properties = object.properties;
    cache.path = object.body.path;
    cache.result = automapCategory(object);
    cache.filled = true;
    return cache.result;
}

AutomapMarker automapMarker(const ContentObject& object, bool alive, bool isPlayer, ContentPosition player,
                            int32_t baseY, AutomapCategoryCache* cache) {
    AutomapMarker marker;
    if (!alive || object.flags.invisible.value_or(false)) {
        return marker;
    }
    const float dx = object.position.x - player.x;
    const float dy = object.position.y - player.y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        return marker;
    }
    // Squared in double because the square of a large finite float can overflow float. The limit
    // is 960 * 960, and height plays no part.
    const double distanceSquared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    if (distanceSquared >= 921600.0) {
        return marker;
    }
    AutomapCategory category;
    // The player's own marker bypasses the cache and leaves its contents untouched.
    if (isPlayer) {
        category = {kMarkerPlayer, true};
    } else {
        category = cache != nullptr ? cachedAutomapCategory(*cache, object) : automapCategory(object);
    }
    if (!category.valid) {
        return marker;
    }
    // Truncation toward zero: an object 31 pixels to the left shares the player's column.
    marker.x = 72 + truncatedCellIndex(dx, 32.0);
    // With offsets under 960, the division gives -29..29, so y stays within baseY - 88..baseY - 30
    // and x within 43..101.
    marker.y = baseY - 59 + truncatedCellIndex(dy, 32.0);
    marker.category = category.category;
    marker.valid = true;
    return marker;
}

namespace {

// The 16.16 step of scaleSampleIndex for n source samples over m destination ones, so that a row
// or a cell pays the division once rather than once per pixel.
int64_t scaleSampleStep(int32_t n, int32_t m) {
    const double span = (static_cast<double>(n) - static_cast<double>(0.0001f)) * 65536.0;
    return static_cast<int64_t>(span) / (static_cast<int64_t>(m) - 1);
}

int32_t scaledSample(int32_t i, int32_t n, int64_t step) {
    const int32_t r = static_cast<int32_t>((static_cast<int64_t>(i) * step) >> 16);
    if (r > n - 1) {
        return n - 1;
    }
    return r < 0 ? 0 : r;
}

} // namespace

int32_t scaleSampleIndex(int32_t i, int32_t n, int32_t m) {
    if (m <= 1) {
        return 0;
    }
    return scaledSample(i, n, scaleSampleStep(n, m));
}

RgbaImage buildAutomapRaster(const Level& level, int32_t width, int32_t height) {
    RgbaImage image;
    if (width < 1 || width > 4096 || height < 1 || height > 4096 || level.width <= 0 || level.height <= 0 ||
        level.cellWidth <= 0 || level.cellHeight <= 0) {
        return image;
    }
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);

    const int64_t cw = level.cellWidth;
    const int64_t ch = level.cellHeight;
    const int64_t w1 = width - 1;
    const int64_t h1 = height - 1;
    // The last source pixel lands on the last destination pixel. The minimum of 1 avoids dividing
    // by zero when the level is a single pixel high.
    const int64_t spanY = std::max<int64_t>(1, level.height * ch - 1);
    const int64_t spanX = std::max<int64_t>(1, level.width * cw - 1);
    const size_t cellCount = static_cast<size_t>(level.width) * static_cast<size_t>(level.height);
    std::vector<int32_t> sourceColumns;

    for (const std::vector<uint32_t>& layer : level.layers) {
        int64_t previousRowEnd = -1;
        for (int64_t i = 0; i < level.height; ++i) {
            // Starting no later than one past the previous end closes the gaps that enlarging
            // would leave. With two cells of 2 pixels drawn 10 high, the first covers 0..3 and the
            // second starts at 4 instead of 6. When shrinking, neighbours may share a row and the
            // later cell draws over it.
            const int64_t yStart = std::min(i * ch * h1 / spanY, previousRowEnd + 1);
            const int64_t yEnd = ((i + 1) * ch - 1) * h1 / spanY;
            previousRowEnd = yEnd;
            int64_t previousColumnEnd = -1;
            for (int64_t k = 0; k < level.width; ++k) {
                const int64_t xEnd = ((k + 1) * cw - 1) * w1 / spanX;
                const int64_t xStart = std::min(k * cw * w1 / spanX, previousColumnEnd + 1);
                // Updated before any skip below, so an empty cell keeps its own space and the next
                // tile does not stretch over it.
                previousColumnEnd = xEnd;
                const size_t cell = static_cast<size_t>(k + i * level.width);
                if (cell >= cellCount || cell >= layer.size()) {
                    continue;
                }
                const uint32_t value = layer[cell];
                // Cell values are one-based tile numbers, with 0 meaning no tile.
                if (value == 0 || value > level.tiles.size()) {
                    continue;
                }
                const LevelTile& tile = level.tiles[value - 1];
                if (tile.width <= 0 || tile.height <= 0 ||
                    tile.pixels.size() != static_cast<size_t>(tile.width) * static_cast<size_t>(tile.height)) {
                    continue;
                }
                const int32_t rows = static_cast<int32_t>(yEnd - yStart + 1);
                const int32_t columns = static_cast<int32_t>(xEnd - xStart + 1);
                const int64_t rowStep = rows > 1 ? scaleSampleStep(tile.height, rows) : 0;
                const int64_t columnStep = columns > 1 ? scaleSampleStep(tile.width, columns) : 0;
                // The column mapping is the same for every row of the cell, so it is worked out
                // once; the vector is reused between cells.
                sourceColumns.resize(static_cast<size_t>(std::max(columns, 0)));
                for (int32_t x = 0; x < columns; ++x) {
                    sourceColumns[static_cast<size_t>(x)] = columns > 1 ? scaledSample(x, tile.width, columnStep) : 0;
                }
                for (int64_t y = yStart; y <= yEnd; ++y) {
                    const int32_t row =
                        rows > 1 ? scaledSample(static_cast<int32_t>(y - yStart), tile.height, rowStep) : 0;
                    const uint16_t* source =
                        tile.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(tile.width);
                    uint8_t* out =
                        image.pixels.data() + (static_cast<size_t>(y) * image.width + static_cast<size_t>(xStart)) * 4;
                    for (int32_t x = 0; x < columns; ++x, out += 4) {
                        const uint16_t pixel = source[sourceColumns[static_cast<size_t>(x)]];
                        // Key-coloured pixels leave whatever earlier layers drew here.
                        if (pixel == tile.keyColor) {
                            continue;
                        }
                        out[0] = static_cast<uint8_t>(kFiveBitTo8[(pixel >> 10) & 31]);
                        out[1] = static_cast<uint8_t>(kFiveBitTo8[(pixel >> 5) & 31]);
                        out[2] = static_cast<uint8_t>(kFiveBitTo8[pixel & 31]);
                        out[3] = 255;
                    }
                }
            }
        }
    }

    // Runs once, after all layers, or the green lift would build up. Any pixel that ends up black
    // turns transparent, even one drawn by a tile, so black in a later layer cuts through the
    // colours beneath. Other pixels gain 8 in green, capped at 255: (0, 0, 8) becomes (0, 8, 8).
    for (size_t p = 0; p < image.pixels.size(); p += 4) {
        uint8_t* pixel = &image.pixels[p];
        if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) {
            pixel[3] = 0;
        } else {
            pixel[1] = static_cast<uint8_t>(std::min(pixel[1] + 8, 255));
        }
    }
    return image;
}

} // namespace kavel
