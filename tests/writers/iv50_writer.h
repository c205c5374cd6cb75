#pragma once

// Writer of flat-colour Indeo Video 5 intra frames: every 8 x 8 luma block and every 4 x 4 chroma
// block carries only its DC value, so a picture is drawn in 16 x 16-pixel cells (luma in 8 x 8).

#include <cstdint>
#include <vector>

namespace kavel {

struct Iv50Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    // One luma value per 8 x 8 block, 2 * cellsAcross blocks a row, 2 * cellsDown rows.
    std::vector<uint8_t> luma;
    // One blue-difference (Cb) and one red-difference (Cr) value per 16 x 16 cell, row by row.
    std::vector<uint8_t> blue;
    std::vector<uint8_t> red;

    uint32_t cellsAcross() const { return (width + 15) / 16; }
    uint32_t cellsDown() const { return (height + 15) / 16; }
};

struct Iv50Options {
    uint8_t frameType = 0;   // 0 intra; other values make the first byte other than 0x1F
    bool yv12Flag = false;   // the GOP flag of a picture layout the decoder refuses
};

// A frame of one colour.
Iv50Frame flatIv50Frame(uint32_t width, uint32_t height, uint8_t y, uint8_t u, uint8_t v);

// Fills the 16 x 16 cells whose pixel rectangle [x0, x1) x [y0, y1) covers with one colour.
void fillIv50Cells(Iv50Frame& frame, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t y, uint8_t u,
                   uint8_t v);

std::vector<uint8_t> writeIv50IntraFrame(const Iv50Frame& frame, const Iv50Options& options = {});

// The planes a decoder gives for the frame: Y of width x height, U and V of
// ceil(width / 4) x ceil(height / 4), each packed row by row.
struct Iv50Planes {
    std::vector<uint8_t> y;
    std::vector<uint8_t> u;
    std::vector<uint8_t> v;
};
Iv50Planes iv50ExpectedPlanes(const Iv50Frame& frame);

} // namespace kavel
