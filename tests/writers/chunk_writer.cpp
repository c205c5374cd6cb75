/*
 * Writes tagged chunk trees and stream tables, and compresses data with LZSS. encodeLzss walks the
 * input once and asks MatchFinder for the longest earlier copy at each step, emitting either a
 * two-byte reference or a literal. writeStreamTable uses it for streams marked as compressed,
 * while writeChunk nests chunks recursively and fills in their sizes afterwards. The encoder must
 * register every position it passes, in rising order, because the finder's chains depend on it.
 */
#include "writers/chunk_writer.h"

#include "content/lzss.h"

#include <algorithm>
#include <array>

namespace kavel {

namespace {

constexpr size_t kMinMatch = 3;
// A reference stores length minus 3 in four bits, so lengths 3 to 18 map to 0 to 15.
constexpr size_t kMaxMatch = 18;
constexpr size_t kWindow = kLzssRingSize;
constexpr size_t kWindowMask = kWindow - 1;
constexpr size_t kHashBits = 15;
constexpr size_t kHashSize = size_t{1} << kHashBits;
// Candidates tried per position: enough for a near-longest match, bounded so 16 MiB takes seconds.
constexpr int kMaxChainSteps = 48;
constexpr size_t kNone = SIZE_MAX;

void putU32(ByteVector& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void padTo4(ByteVector& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// The encoder works on the decoder's history: 4096 spaces (the initial ring) then the input.
struct MatchFinder {
    // Held by reference: the history must outlive the finder and stay unchanged while it is in
    // use.
    const ByteVector& text;
    std::vector<size_t> head = std::vector<size_t>(kHashSize, kNone);
    // Links each position to the previous one with the same hash. Slots are reused every 4096
    // positions, which is enough because older positions are out of reach.
    std::array<size_t, kWindow> prev{};

    explicit MatchFinder(const ByteVector& history) : text(history) {}

    size_t hashAt(size_t pos) const {
        // Reads three bytes, so callers first make sure that pos + 3 does not pass the end.
        uint32_t v = static_cast<uint32_t>(text[pos]) | (static_cast<uint32_t>(text[pos + 1]) << 8) |
                     (static_cast<uint32_t>(text[pos + 2]) << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }

    void insert(size_t pos) {
        if (pos + kMinMatch > text.size()) {
            return;
        }
        size_t h = hashAt(pos);
        prev[pos & kWindowMask] = head[h];
        head[h] = pos;
    }

    // Longest match for text[pos..] among the last 4096 positions, overlapping allowed.
    void find(size_t pos, size_t& bestLength, size_t& bestSource) const {
        bestLength = 0;
        size_t maxLength = std::min(kMaxMatch, text.size() - pos);
        // Near the end fewer than three bytes remain and no reference is possible. bestSource is
        // then left as it was, so it has meaning only when bestLength is not zero.
        if (maxLength < kMinMatch) {
            return;
        }
        // Requires pos to be at least 4096, or the subtraction would wrap. The encoder starts at
        // exactly that position.
        size_t lowest = pos - kWindow;
        size_t candidate = head[hashAt(pos)];
        // Chains run from newest to oldest, so the walk can stop at the first candidate outside
        // the window.
        for (int step = 0; step < kMaxChainSteps && candidate != kNone && candidate >= lowest && candidate < pos;
             ++step) {
            size_t length = 0;
            while (length < maxLength && text[candidate + length] == text[pos + length]) {
                ++length;
            }
            // Only a strictly longer match replaces the best one, so the nearest source wins among
            // equals.
            if (length > bestLength) {
                bestLength = length;
                bestSource = candidate;
                if (length == maxLength) {
                    break;
                }
            }
            candidate = prev[candidate & kWindowMask];
        }
    }
};

void writeChunk(const ChunkNode& node, ByteVector& out) {
    std::string tag = node.tag;
    tag.resize(4, ' ');
    out.insert(out.end(), tag.begin(), tag.end());
    size_t sizeAt = out.size();
    putU32(out, 0);
    putU32(out, node.word);
    putU32(out, static_cast<uint32_t>(node.children.size()));
    size_t contentStart = out.size();
    // A node with children writes only those; its own data is left out.
    if (node.children.empty()) {
        out.insert(out.end(), node.data.begin(), node.data.end());
    } else {
        for (const ChunkNode& child : node.children) {
            writeChunk(child, out);
        }
    }
    // Counts the content without this node's 16-byte header. Two leaves of 5 and 3 bytes give
    // their parent 21 + 19 = 40.
    uint32_t size = static_cast<uint32_t>(out.size() - contentStart);
    for (int i = 0; i < 4; ++i) {
        out[sizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
    }
}

} // namespace

ByteVector encodeLzss(std::span<const uint8_t> input) {
    ByteVector history(kWindow, ' ');
    history.insert(history.end(), input.begin(), input.end());
    MatchFinder finder(history);
    // Only the spaces just before the input can start a match (the window is 4096 bytes).
    for (size_t pos = 0; pos < kWindow; ++pos) {
        finder.insert(pos);
    }

    ByteVector out;
    out.reserve(input.size() + input.size() / 8 + 16);
    size_t flagAt = 0;
    // Starting at 8 forces a flag byte before the first item, while empty input produces no output
    // at all.
    int items = 8;
    size_t pos = kWindow;
    while (pos < history.size()) {
        if (items == 8) {
            flagAt = out.size();
            out.push_back(0);
            items = 0;
        }
        size_t length = 0;
        size_t source = 0;
        finder.find(pos, length, source);
        if (length >= kMinMatch) {
            // Output byte j sits at ring position (0xFEE + j) mod 4096; history index = j + 4096.
            size_t ringPos = (kLzssRingStart + source) & kWindowMask;
            out.push_back(static_cast<uint8_t>(ringPos & 0xFF));
            // The high four bits of the ring position share this byte with the length. Position
            // 0xFEE with length 18 becomes EE FF.
            out.push_back(static_cast<uint8_t>(((ringPos >> 8) << 4) | (length - kMinMatch)));
        } else {
            length = 1;
            // A set bit marks a literal and a clear bit a reference, with the first item in the
            // lowest bit.
            out[flagAt] = static_cast<uint8_t>(out[flagAt] | (1u << items));
            out.push_back(history[pos]);
        }
        // Positions inside a match are registered too, so later matches can start in the middle of
        // it.
        for (size_t k = 0; k < length; ++k) {
            finder.insert(pos + k);
        }
        pos += length;
        ++items;
    }
    return out;
}

ByteVector writeChunkFile(const ChunkNode& root) {
    ByteVector out;
    writeChunk(root, out);
    return out;
}

ByteVector writeStreamTable(std::span<const StreamSpec> streams) {
    // A table has four records; streams past the fourth have no place in it.
    size_t count = std::min(streams.size(), kStreamCount);
    ByteVector table;
    ByteVector body;
    // Unused records are still written, as stored streams with zero sizes, which keeps the table's
    // length fixed.
    for (size_t i = 0; i < kStreamCount; ++i) {
        uint32_t method = kStreamStored;
        uint32_t packedSize = 0;
        uint32_t unpackedSize = 0;
        if (i < count) {
            const StreamSpec& stream = streams[i];
            method = stream.method;
            if (!stream.bytes.empty()) {
                ByteVector stored = method == kStreamLzss ? encodeLzss(stream.bytes) : stream.bytes;
                // Taken before padding. A stream's place in the body follows from the earlier
                // packed sizes rounded up to 4: sizes 5 and 3 start at 0 and 8.
                packedSize = static_cast<uint32_t>(stored.size());
                unpackedSize = static_cast<uint32_t>(stream.bytes.size());
                body.insert(body.end(), stored.begin(), stored.end());
                padTo4(body);
            }
        }
        putU32(table, method);
        putU32(table, 0);
        putU32(table, 0);
        putU32(table, packedSize);
        putU32(table, unpackedSize);
        putU32(table, 0);
    }
    table.insert(table.end(), body.begin(), body.end());
    return table;
}

ChunkNode chunkLeaf(const char* tag, ByteVector data, uint32_t word) {
    ChunkNode node;
    node.tag = tag;
    node.word = word;
    node.data = std::move(data);
    return node;
}

ChunkNode chunkParent(const char* tag, std::vector<ChunkNode> children) {
    ChunkNode node;
    node.tag = tag;
    node.children = std::move(children);
    return node;
}

} // namespace kavel
