#pragma once

// The two lookup tables of the SMAA pass, computed once per process in the layout its shaders read.
//
// Area table (RG8, 160 x 560, row 0 first as uploaded): for an edge whose ends lie d1 pixels before
// and d2 pixels after the current pixel (0..16 each) and whose end crossings have codes e1 and e2,
// the cell (e1 * 20 + d1, e2 * 20 + d2) holds the coverage that moves across the edge: red on the
// current pixel's side, green on the other side. Crossing codes: 0 none, 1 a perpendicular edge on
// the current pixel's side, 2 on the other side, 3 both. Other cells stay 0.
//
// Search table (R8, 64 x 16): row 0 decodes one bilinear fetch of two edge flags weighted 3:1
// (near pixel : far pixel) into how many of the two pixels continue the edge (0, 1 or 2, stored as
// count * 255 / 2). Other rows stay 0.

#include <cstdint>
#include <vector>

namespace kavel {

inline constexpr int kSmaaAreaWidth = 160;
inline constexpr int kSmaaAreaHeight = 560;
inline constexpr int kSmaaSearchWidth = 64;
inline constexpr int kSmaaSearchHeight = 16;
inline constexpr int kSmaaMaxDistance = 16; // eight searches of two pixels each way
inline constexpr int kSmaaAreaBlock = 20;

struct SmaaCoverage {
    float ownSide = 0.0f;
    float otherSide = 0.0f;
};

// Coverage of the current pixel's column by the revectorised edge line.
SmaaCoverage smaaAreaCoverage(int e1, int e2, int d1, int d2);

const std::vector<uint8_t>& smaaAreaTable();   // 160 * 560 * 2 bytes
const std::vector<uint8_t>& smaaSearchTable(); // 64 * 16 bytes

} // namespace kavel
