#pragma once

// Whole numbers from positions and distances, defined for every float. A map holds at most a few
// thousand cells a side and a few hundred thousand pixels, so the clamps below change nothing on
// it; off the map they keep far bodies (up to infinity, and not-a-number) far, with room left for
// the index arithmetic that follows (a cell plus or minus a search radius fits an int).

#include <cmath>
#include <cstdint>

namespace kavel {

// Cells further than this from the origin are all equally off any map.
inline constexpr int32_t kFarCellIndex = 1 << 24;
// Pixels and navigation units further than this are all equally off any map.
inline constexpr int64_t kFarCoordinate = int64_t{1} << 40;
// Distances beyond this reach past every map.
inline constexpr int32_t kFarExtent = 1 << 30;

// The floor of value / size, clamped to ±kFarCellIndex; not-a-number gives the low end.
inline int32_t floorCellIndex(double value, double size) {
    const double cell = std::floor(value / size);
    if (!(cell > -kFarCellIndex)) {
        return -kFarCellIndex;
    }
    return cell < kFarCellIndex ? static_cast<int32_t>(cell) : kFarCellIndex;
}

// value / size truncated toward zero, clamped to ±kFarCellIndex; not-a-number gives the low end.
inline int32_t truncatedCellIndex(double value, double size) {
    const double cell = std::trunc(value / size);
    if (!(cell > -kFarCellIndex)) {
        return -kFarCellIndex;
    }
    return cell < kFarCellIndex ? static_cast<int32_t>(cell) : kFarCellIndex;
}

// A coordinate truncated toward zero, clamped to ±kFarCoordinate; not-a-number gives the low end.
inline int64_t truncatedCoordinate(double value) {
    const double whole = std::trunc(value);
    if (!(whole > static_cast<double>(-kFarCoordinate))) {
        return -kFarCoordinate;
    }
    return whole < static_cast<double>(kFarCoordinate) ? static_cast<int64_t>(whole) : kFarCoordinate;
}

// A pixel coordinate truncated toward zero, clamped to ±kFarExtent; not-a-number gives the low end.
inline int32_t truncatedPixel(double value) {
    const double whole = std::trunc(value);
    if (!(whole > -kFarExtent)) {
        return -kFarExtent;
    }
    return whole < kFarExtent ? static_cast<int32_t>(whole) : kFarExtent;
}

// A distance truncated toward zero, clamped to [0, kFarExtent]; not-a-number gives 0.
inline int32_t truncatedExtent(double value) {
    const double whole = std::trunc(value);
    if (!(whole > 0.0)) {
        return 0;
    }
    return whole < kFarExtent ? static_cast<int32_t>(whole) : kFarExtent;
}

} // namespace kavel
