/*
 * Decides how a frame's sprites and raised tiles are interleaved, and answers two smaller
 * questions about points in a level. buildDrawOrder collects the visible sprites and the candidate
 * tiles as sortable items, sorts them by depth, and then walks the result while recording which
 * cells sprites have touched, dropping tiles over untouched cells. findOccludingForegroundTile
 * looks up the raised tile over one point, and interpolatePosition blends two positions unless
 * they lie too far apart. They keep no state between calls.
 */
#include "render/scene/draw_order.h"

#include "content/level.h"

#include <algorithm>
#include <cmath>

namespace kavel {
namespace {

constexpr int32_t kMaxRaisedHeight = 4;
constexpr float kJumpDistance = 64.0f;

// Sorted by row, then sortClass, then key. Tiles use sortClass 0 and so come before the sprites of
// their row.
struct OrderItem {
    int64_t row = 0;
    int32_t sortClass = 0;
    int32_t key = 0;
    DrawOrderEntry entry;
};

// The height of a 1-based tile number, or nothing past the tables.
bool tileHeight(const Level& level, uint32_t number, int32_t& height) {
    // Both tables are checked because they may differ in length; height is left untouched on
    // failure.
    if (number == 0 || number > level.tiles.size() || number > level.tileInfoWords.size()) {
        return false;
    }
    height = level.tileInfoWords[number - 1];
    return true;
}

int64_t floorDiv(float value, int32_t size) {
    return static_cast<int64_t>(std::floor(value / static_cast<float>(size)));
}

// Used with - 1 for the last cell a span touches, so an end exactly on a cell edge does not reach
// the next cell: with size 32, 64 gives 2 - 1 = 1.
int64_t ceilDiv(float value, int32_t size) {
    return static_cast<int64_t>(std::ceil(value / static_cast<float>(size)));
}

// Plain division would round negative keys towards zero and put -1 in row 0. Here -1 and -128 give
// -1, and -129 gives -2. Adding 1 before negating keeps the lowest int32_t from overflowing.
int32_t floorDiv128(int32_t key) {
    return key >= 0 ? key / 128 : -((-(key + 1)) / 128) - 1;
}

} // namespace

std::vector<DrawOrderEntry> buildDrawOrder(const Level& level, const std::vector<SceneSprite>& sprites, float left,
                                           float top, float right, float bottom) {
    std::vector<DrawOrderEntry> out;
    // The negated comparisons also reject NaN edges.
    if (level.width <= 0 || level.height <= 0 || !(left < right) || !(top < bottom)) {
        return out;
    }
    const int64_t columns = level.width;
    const int64_t rows = level.height;
    // Clamping keeps the cell indices inside the map; a rectangle lying wholly outside it falls on
    // the border cells.
    const int64_t firstColumn = std::clamp<int64_t>(floorDiv(left, kTileWidth), 0, columns - 1);
    const int64_t lastColumn = std::clamp<int64_t>(ceilDiv(right, kTileWidth) - 1, 0, columns - 1);
    const int64_t firstRow = std::clamp<int64_t>(floorDiv(top, kTileHeight), 0, rows - 1);
    const int64_t lastRow = std::clamp<int64_t>(ceilDiv(bottom, kTileHeight) - 1, 0, rows - 1);
    std::vector<uint8_t> covered(static_cast<size_t>(columns * rows), 0);

    std::vector<OrderItem> items;
    items.reserve(sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SceneSprite& sprite = sprites[i];
        // Overlap is strict, so a sprite that only touches the rectangle is left out, as are those
        // without area or with NaN edges.
        if (!(left < sprite.right && sprite.left < right && top < sprite.bottom && sprite.top < bottom) ||
            !(sprite.right - sprite.left > 0.0f) || !(sprite.bottom - sprite.top > 0.0f)) {
            continue;
        }
        const int32_t c = sprite.key & 3;
        OrderItem item;
        // In-ground sprites go one row before the first, ahead of everything else. Others are held
        // within the visible rows plus the slack of 5, which is more than the 4 rows a tile can be
        // moved down, so a deep sprite still sorts after the tiles.
        item.row = c == 3 ? firstRow - 1
                          : std::clamp<int64_t>(floorDiv128(sprite.key), firstRow, lastRow + kDrawOrderRowSlack);
        // Within a row this puts shadows first, then terrain animation, then ordinary sprites.
        // Keys 640 and 641 both lie in row 5, but 641 has class 1 and is drawn first.
        item.sortClass = c == 1 ? 1 : c == 2 ? 2 : 3;
        item.key = sprite.key;
        item.entry.isSprite = true;
        item.entry.sprite = i;
        items.push_back(item);
    }

    const size_t layerCount = level.layers.size();
    // One pass per height. In a cell, lower tiles are passed over and a taller one ends the
    // search, so a low tile in a layer above a taller one is not added: with height 3 in layer 2
    // and 1 in layer 3, only the first is. With the heights swapped, both are.
    for (int32_t h = kMaxRaisedHeight; h >= 0; --h) {
        for (int64_t row = firstRow; row <= lastRow; ++row) {
            for (int64_t column = firstColumn; column <= lastColumn; ++column) {
                for (size_t layer = 2; layer < layerCount; ++layer) {
                    const uint32_t number =
                        level.cellValue(layer, static_cast<int32_t>(column), static_cast<int32_t>(row));
                    int32_t height = 0;
                    if (!tileHeight(level, number, height)) {
                        // An empty cell or a number past the tables ends the search, so higher
                        // layers there are not looked at.
                        break;
                    }
                    if (height == kNotForegroundTile || (height >= 0 && height < h)) {
                        continue;
                    }
                    if (height != h) {
                        break;
                    }
                    OrderItem item;
                    // A tile of height 2 in row 3 sorts into row 5: after the sprites of row 4,
                    // before those of row 5.
                    item.row = row + h;
                    item.sortClass = 0;
                    // Among tiles sharing a row, the taller ones, which stand further up the map,
                    // come first.
                    item.key = -h;
                    item.entry.tile = {static_cast<int32_t>(column), static_cast<int32_t>(row),
                                       static_cast<int32_t>(layer), static_cast<int32_t>(number - 1)};
                    items.push_back(item);
                }
            }
        }
    }

    // Stability matters for equal keys: sprites keep the order of the input list, and tiles of one
    // cell stay from lower to higher layer.
    std::stable_sort(items.begin(), items.end(), [](const OrderItem& a, const OrderItem& b) {
        if (a.row != b.row) {
            return a.row < b.row;
        }
        if (a.sortClass != b.sortClass) {
            return a.sortClass < b.sortClass;
        }
        return a.key < b.key;
    });

    out.reserve(items.size());
    for (const OrderItem& item : items) {
        // Has to follow the sorted order, because a tile may see only the cells of sprites drawn
        // before it. Coverage is by bounding box, so a cell counts even where the picture is
        // transparent.
        if (item.entry.isSprite) {
            const SceneSprite& sprite = sprites[item.entry.sprite];
            const int64_t c0 = std::max(floorDiv(sprite.left, kTileWidth), firstColumn);
            const int64_t c1 = std::min(ceilDiv(sprite.right, kTileWidth) - 1, lastColumn);
            const int64_t r0 = std::max(floorDiv(sprite.top, kTileHeight), firstRow);
            const int64_t r1 = std::min(ceilDiv(sprite.bottom, kTileHeight) - 1, lastRow);
            for (int64_t r = r0; r <= r1; ++r) {
                for (int64_t c = c0; c <= c1; ++c) {
                    covered[static_cast<size_t>(r * columns + c)] = 1;
                }
            }
            out.push_back(item.entry);
        } else if (covered[static_cast<size_t>(int64_t{item.entry.tile.row} * columns + item.entry.tile.column)] != 0) {
            out.push_back(item.entry);
        }
    }
    return out;
}

std::pair<bool, uint64_t> findOccludingForegroundTile(const Level& level, float x, float y,
                                                      const std::vector<uint32_t>& tileFlags) {
    const int32_t w = level.cellWidth;
    const int32_t h = level.cellHeight;
    // Runs before the conversions below, which are undefined for values an int32_t cannot hold.
    // Points on the right or bottom edge of the level are already outside.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0.0f || y < 0.0f || w < 1 || h < 1 || level.width <= 0 ||
        level.height <= 0 ||
        !(x < static_cast<float>(int64_t{level.width} * w)) || !(y < static_cast<float>(int64_t{level.height} * h))) {
        return {false, 0};
    }
    const int32_t column = static_cast<int32_t>(x / static_cast<float>(w));
    const int32_t row = static_cast<int32_t>(y / static_cast<float>(h));
    // Either of the two lowest layers counts as base ground.
    const bool base = level.cellValue(0, column, row) != 0 || level.cellValue(1, column, row) != 0;
    for (size_t layer = 2; layer < level.layers.size(); ++layer) {
        const uint32_t number = level.cellValue(layer, column, row);
        int32_t height = 0;
        if (!tileHeight(level, number, height) || height <= 1) {
            // Goes on to the next layer, whereas buildDrawOrder stops at an empty one.
            continue;
        }
        const size_t index = number - 1;
        // A tile past the end of tileFlags is treated as having no flag, so the default empty list
        // lets raised tiles count everywhere.
        if (base && index < tileFlags.size() && (tileFlags[index] & 1U) != 0) {
            continue;
        }
        return {true, index};
    }
    return {false, 0};
}

std::pair<float, float> interpolatePosition(std::pair<float, float> previous, std::pair<float, float> current,
                                            float t) {
    const float dx = current.first - previous.first;
    const float dy = current.second - previous.second;
    // A move from (0, 0) to (30, 40) is 50 long and gives (15, 20) at t 0.5; one to (60, 80) is
    // 100 long and gives the end point at once. Exactly 64 is still blended.
    if (previous != current && std::hypot(dx, dy) > kJumpDistance) {
        return current;
    }
    if (!std::isnan(t)) {
        t = std::clamp(t, 0.0f, 1.0f);
    }
    return {previous.first + dx * t, previous.second + dy * t};
}

} // namespace kavel
