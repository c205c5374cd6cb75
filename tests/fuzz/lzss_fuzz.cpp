// LZSS: the first 4 bytes give the unpacked size (capped), the rest is the packed input.
// The fast decoder must agree with a step-by-step ring decoder.

#include "content/lzss.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxUnpacked = 1u << 20;

// Follows the format one byte at a time and stops quietly where the input ends, returning what it
// has so far. The fast decoder must return the same partial output.
std::vector<uint8_t> referenceDecode(const uint8_t* input, size_t length, size_t unpacked) {
    // Matches may point at ring positions not yet written, and those read as spaces.
    std::vector<uint8_t> ring(kavel::kLzssRingSize, ' ');
    std::vector<uint8_t> out;
    size_t r = kavel::kLzssRingStart;
    size_t in = 0;
    unsigned flags = 0;
    int bits = 0;
    while (out.size() < unpacked) {
        if (bits == 0) {
            if (in >= length) {
                break;
            }
            // One flag byte serves eight items, lowest bit first: 1 is a literal, 0 a two-byte
            // match.
            flags = input[in++];
            bits = 8;
        }
        bool literal = flags & 1u;
        flags >>= 1;
        --bits;
        if (literal) {
            if (in >= length) {
                break;
            }
            out.push_back(input[in]);
            ring[r] = input[in++];
            r = (r + 1) % kavel::kLzssRingSize;
            continue;
        }
        if (length - in < 2) {
            break;
        }
        // Twelve bits of position and four of length: FF FF gives 255 + 15 * 256 = 4095 and 15 + 3
        // = 18.
        size_t position = input[in] + (input[in + 1] >> 4) * 256u;
        size_t matchLength = (input[in + 1] & 0xFu) + 3;
        in += 2;
        for (size_t k = 0; k < matchLength && out.size() < unpacked; ++k) {
            // Each byte enters the ring before the next is read, so a match can repeat bytes it
            // has just produced.
            uint8_t b = ring[(position + k) % kavel::kLzssRingSize];
            out.push_back(b);
            ring[r] = b;
            r = (r + 1) % kavel::kLzssRingSize;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    // The remainder keeps the size within 0 to kMaxUnpacked: 0xFFFFFFFF becomes 1044480.
    size_t unpacked = (static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8) |
                       (static_cast<size_t>(data[2]) << 16) | (static_cast<size_t>(data[3]) << 24)) %
                      (kMaxUnpacked + 1);
    std::vector<uint8_t> out = kavel::decodeLzss(data + 4, size - 4, unpacked);
    if (out.size() > unpacked || out != referenceDecode(data + 4, size - 4, unpacked)) {
        std::abort();
    }
    return 0;
}
