#include "writers/iv50_writer.h"

#include <array>
#include <cstddef>
#include <stdexcept>

namespace kavel {
namespace {

// Fixed fields go least-significant bit first; codewords most-significant bit first. Bytes fill
// from bit 0.
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bits = 0;

    void bit(uint32_t b) {
        if (bits % 8 == 0) {
            bytes.push_back(0);
        }
        if (b & 1u) {
            bytes.back() = static_cast<uint8_t>(bytes.back() | (1u << (bits % 8)));
        }
        ++bits;
    }
    void field(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bit(value >> i);
        }
    }
    void code(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bit(value >> i);
        }
    }
    void align() { bits = bytes.size() * 8; }
    void append(const BitWriter& other) {
        align();
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        bits = bytes.size() * 8;
    }
};

// The default block codebook: row i holds 2^suffix[i] symbols, coded as i one-bits, a zero
// (except in the last row) and the suffix.
constexpr std::array<int, 9> kBlockRowSuffixBits{3, 4, 4, 5, 5, 5, 6, 5, 5};
constexpr uint32_t kEscapeSymbol = 11;
constexpr uint32_t kEndOfBlockSymbol = 4;

void blockSymbol(BitWriter& w, uint32_t symbol) {
    uint32_t first = 0;
    for (size_t row = 0; row < kBlockRowSuffixBits.size(); ++row) {
        const uint32_t count = 1u << kBlockRowSuffixBits[row];
        if (symbol < first + count) {
            for (size_t i = 0; i < row; ++i) {
                w.bit(1);
            }
            if (row + 1 != kBlockRowSuffixBits.size()) {
                w.bit(0);
            }
            w.code(symbol - first, kBlockRowSuffixBits[row]);
            return;
        }
        first += count;
    }
    throw std::logic_error("IV50 block symbol out of range");
}

// A DC value as escape, run 1, then the value's unsigned form in two 6-bit halves.
void blockDc(BitWriter& w, int dc) {
    const uint32_t u = dc > 0 ? static_cast<uint32_t>(2 * dc - 1) : static_cast<uint32_t>(-2 * dc);
    blockSymbol(w, kEscapeSymbol);
    blockSymbol(w, 0);
    blockSymbol(w, u & 63u);
    blockSymbol(w, u >> 6);
    blockSymbol(w, kEndOfBlockSymbol);
}

// One band of one tile. values: the flat value of each block in the band's macroblock order
// (for luma four blocks a macroblock: top-left, top-right, bottom-left, bottom-right).
void writeBand(BitWriter& out, const std::vector<uint8_t>& values, int blocksPerMacroblock) {
    out.field(0, 8); // band flags
    out.bit(0);      // no checksum
    out.field(0, 5); // global quantiser
    out.align();

    BitWriter info;
    BitWriter blocks;
    int running = 0; // the DC carried from block to block
    for (size_t mb = 0; mb * static_cast<size_t>(blocksPerMacroblock) < values.size(); ++mb) {
        uint32_t pattern = 0;
        for (int b = 0; b < blocksPerMacroblock; ++b) {
            const int dc = 2 * (static_cast<int>(values[mb * static_cast<size_t>(blocksPerMacroblock) +
                                                        static_cast<size_t>(b)]) -
                                128);
            if (dc != running) {
                pattern |= 1u << b;
                blockDc(blocks, dc - running);
                running = dc;
            }
        }
        info.bit(0); // macroblock not empty
        info.field(pattern, blocksPerMacroblock);
    }
    BitWriter body;
    body.append(info);
    body.append(blocks);
    body.align();

    // The tile size counts from the tile's first bit to its end, its own header included.
    size_t size = 2 + body.bytes.size();
    out.bit(0); // tile not empty
    out.bit(1); // size present
    if (size < 255) {
        out.field(static_cast<uint32_t>(size), 8);
    } else {
        size = 5 + body.bytes.size();
        out.field(255, 8);
        out.field(static_cast<uint32_t>(size), 24);
    }
    out.append(body);
}

} // namespace

Iv50Frame flatIv50Frame(uint32_t width, uint32_t height, uint8_t y, uint8_t u, uint8_t v) {
    Iv50Frame frame;
    frame.width = width;
    frame.height = height;
    const size_t cells = static_cast<size_t>(frame.cellsAcross()) * frame.cellsDown();
    frame.luma.assign(cells * 4, y);
    frame.blue.assign(cells, u);
    frame.red.assign(cells, v);
    return frame;
}

void fillIv50Cells(Iv50Frame& frame, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t y, uint8_t u,
                   uint8_t v) {
    const uint32_t across = frame.cellsAcross();
    for (uint32_t cy = y0 / 16; cy < frame.cellsDown() && cy * 16 < y1; ++cy) {
        for (uint32_t cx = x0 / 16; cx < across && cx * 16 < x1; ++cx) {
            const size_t cell = static_cast<size_t>(cy) * across + cx;
            frame.blue[cell] = u;
            frame.red[cell] = v;
            for (uint32_t by = 0; by < 2; ++by) {
                for (uint32_t bx = 0; bx < 2; ++bx) {
                    frame.luma[(static_cast<size_t>(cy) * 2 + by) * across * 2 + cx * 2 + bx] = y;
                }
            }
        }
    }
}

std::vector<uint8_t> writeIv50IntraFrame(const Iv50Frame& frame, const Iv50Options& options) {
    BitWriter w;
    w.field(0x1F, 5);
    w.field(options.frameType, 3);
    w.field(0, 8); // frame number

    // GOP header: one luma and one chroma band, the size given explicitly.
    w.field(options.yv12Flag ? 2u : 0u, 8);
    w.field(0, 2);
    w.field(0, 1);
    w.field(15, 4);
    w.field(frame.height, 13);
    w.field(frame.width, 13);
    // Luma band: 16 x 16 macroblocks of 8 x 8 blocks; chroma band: 4 x 4 macroblocks of one block.
    for (const uint32_t small : {0u, 1u}) {
        w.bit(0);     // no half-pel
        w.bit(small); // macroblock = block
        w.bit(small); // 4 x 4 blocks
        w.bit(0);     // no extended transform
        w.field(0, 2);
    }
    w.align();
    w.field(0, 23);
    w.bit(0); // no GOP extension
    w.align();

    w.field(0, 8); // frame flags
    w.field(0, 3);
    w.align();

    // Luma blocks in macroblock order.
    const uint32_t across = frame.cellsAcross();
    std::vector<uint8_t> luma;
    luma.reserve(frame.luma.size());
    for (uint32_t cy = 0; cy < frame.cellsDown(); ++cy) {
        for (uint32_t cx = 0; cx < across; ++cx) {
            for (uint32_t b = 0; b < 4; ++b) {
                luma.push_back(frame.luma[(static_cast<size_t>(cy) * 2 + b / 2) * across * 2 + cx * 2 + b % 2]);
            }
        }
    }
    writeBand(w, luma, 4);
    writeBand(w, frame.red, 1);
    writeBand(w, frame.blue, 1);
    return std::move(w.bytes);
}

Iv50Planes iv50ExpectedPlanes(const Iv50Frame& frame) {
    Iv50Planes planes;
    const size_t across = frame.cellsAcross();
    planes.y.resize(static_cast<size_t>(frame.width) * frame.height);
    for (size_t y = 0; y < frame.height; ++y) {
        for (size_t x = 0; x < frame.width; ++x) {
            planes.y[y * frame.width + x] = frame.luma[(y / 8) * across * 2 + x / 8];
        }
    }
    const size_t cw = (frame.width + 3) / 4;
    const size_t ch = (frame.height + 3) / 4;
    planes.u.resize(cw * ch);
    planes.v.resize(cw * ch);
    for (size_t y = 0; y < ch; ++y) {
        for (size_t x = 0; x < cw; ++x) {
            planes.u[y * cw + x] = frame.blue[(y / 4) * across + x / 4];
            planes.v[y * cw + x] = frame.red[(y / 4) * across + x / 4];
        }
    }
    return planes;
}

} // namespace kavel
