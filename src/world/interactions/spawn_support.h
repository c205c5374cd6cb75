#pragma once

// Small lookups shared by the spawning, effect, CREATE and generator rules.

#include "content/level.h"
#include "content/property_readers.h"
#include "world/infrastructure/cell_grids.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace kavel {

// Whether the list has a "type" block whose first word is `word` (given in lower case).
inline bool hasTypeBlock(const TextNodeList& list, std::string_view word) {
    return findTypeNode(list, word) != nullptr;
}

// Whether (x, y) lies inside the level on open water (a cell whose edge mask is the water bit alone).
inline bool isWaterAt(const Level& level, float x, float y) {
    if (!(x >= 0.0f) || !(y >= 0.0f) || level.width <= 0 || level.height <= 0 ||
        x >= static_cast<float>(level.width) * 64.0f || y >= static_cast<float>(level.height) * 32.0f) {
        return false;
    }
    const auto column = static_cast<size_t>(x / 64.0f);
    const auto row = static_cast<size_t>(y / 32.0f);
    const size_t at = row * static_cast<size_t>(level.width) + column;
    return at < level.cellEdgeMasks.size() && level.cellEdgeMasks[at] == kEdgeMaskWater;
}

// The actor grid's cell of a world point, or kNoIndex outside the grid.
inline uint64_t gridCellOf(const ActorCellGrid& grid, float x, float y) {
    if (!(x >= 0.0f) || !(y >= 0.0f) || !std::isfinite(x) || !std::isfinite(y)) {
        return kNoIndex;
    }
    const double column = std::floor(static_cast<double>(x) / 64.0);
    const double row = std::floor(static_cast<double>(y) / 32.0);
    if (column >= grid.width || row >= grid.height) {
        return kNoIndex;
    }
    return static_cast<uint64_t>(grid.height) * static_cast<uint64_t>(column) + static_cast<uint64_t>(row);
}

// Two coordinates count as the same place when they compare equal or either is NaN.
inline bool samePlaceCoordinate(float a, float b) {
    return a == b || std::isnan(a) || std::isnan(b);
}

} // namespace kavel
