#include "content/lzss.h"

#include <algorithm>
#include <cstring>

namespace kavel {

namespace {

constexpr size_t kRingMask = kLzssRingSize - 1;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
// A flag byte and eight matches: the most input one group can use.
constexpr size_t kGroupMaxInput = 1 + 8 * 2;
// Eight matches of the longest length: the most output one group can make.
constexpr size_t kGroupMaxOutput = 8 * kMaxMatch;
// Every match spends two input bytes for at most 18 output bytes.
constexpr size_t kMaxExpansion = kMaxMatch / 2;

// The ring always holds the last 4096 output bytes, with output byte j at (0xFEE + j) mod 4096,
// and spaces where nothing was written yet. So the output itself serves as the ring: a match at
// ring position p reads the byte `distance` bytes back, distance in 1..4096, and a source before
// the start of the output reads the initial spaces.
inline size_t matchDistance(size_t written, size_t ringPos) {
    size_t r = (kLzssRingStart + written) & kRingMask;
    return ((r - ringPos - 1) & kRingMask) + 1;
}

// Copies a match of `length` bytes to out[written..]; the caller guarantees the room.
inline void copyMatch(uint8_t* out, size_t written, size_t distance, size_t length) {
    uint8_t* dst = out + written;
    size_t k = 0;
    if (distance > written) {
        // Source starts in the initial spaces.
        size_t spaces = std::min(length, distance - written);
        std::memset(dst, ' ', spaces);
        k = spaces;
    }
    const uint8_t* src = dst - distance;
    for (; k < length; ++k) {
        dst[k] = src[k];
    }
}

} // namespace

std::vector<uint8_t> decodeLzss(const uint8_t* input, size_t length, size_t unpackedSize) {
    // Sizes in files are not trusted: never reserve more than the input can make.
    size_t limit = std::min(unpackedSize, kLzssMaxOutput);
    if (length < limit / kMaxExpansion + 1) {
        limit = std::min(limit, length * kMaxExpansion);
    }
    std::vector<uint8_t> output(limit);
    if (limit == 0) {
        return output;
    }
    uint8_t* out = output.data();
    size_t written = 0;
    size_t in = 0;

    // Fast path: whole groups while a group can neither run out of input nor overfill the output.
    while (length - in >= kGroupMaxInput && limit - written >= kGroupMaxOutput) {
        unsigned flags = input[in++];
        for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
            if (flags & 1u) {
                out[written++] = input[in++];
                continue;
            }
            size_t b0 = input[in];
            size_t b1 = input[in + 1];
            in += 2;
            size_t ringPos = b0 | ((b1 & 0xF0u) << 4);
            size_t matchLength = (b1 & 0x0Fu) + kMinMatch;
            size_t distance = matchDistance(written, ringPos);
            if (distance >= kMaxMatch && distance <= written) {
                // No overlap within 18 bytes: a fixed-size copy, trimmed by advancing only `matchLength`.
                std::memcpy(out + written, out + written - distance, kMaxMatch);
            } else {
                copyMatch(out, written, distance, matchLength);
            }
            written += matchLength;
        }
    }

    // Tail: every item checked against the input left and the output room.
    unsigned flags = 0;
    while (written < limit) {
        flags >>= 1;
        if ((flags & 0x100u) == 0) {
            if (in >= length) {
                break;
            }
            flags = input[in++] | 0xFF00u;
        }
        if (flags & 1u) {
            if (in >= length) {
                break;
            }
            out[written++] = input[in++];
            continue;
        }
        if (length - in < 2) {
            break;
        }
        size_t b0 = input[in];
        size_t b1 = input[in + 1];
        in += 2;
        size_t ringPos = b0 | ((b1 & 0xF0u) << 4);
        size_t matchLength = std::min((b1 & 0x0Fu) + kMinMatch, limit - written);
        copyMatch(out, written, matchDistance(written, ringPos), matchLength);
        written += matchLength;
    }
    output.resize(written);
    return output;
}

} // namespace kavel
