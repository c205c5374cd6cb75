#pragma once

// The tagged chunk tree that the original binary files share, and its stream tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

inline constexpr size_t kChunkHeaderBytes = 16;
inline constexpr size_t kStreamTableBytes = 96;
inline constexpr size_t kStreamRecordBytes = 24;
inline constexpr size_t kStreamCount = 4;
inline constexpr uint32_t kStreamStored = 0;
inline constexpr uint32_t kStreamLzss = 0x100;
// Deeper trees fail to parse: the original files nest a few levels.
inline constexpr size_t kChunkMaxDepth = 64;

using ByteVector = std::vector<uint8_t>;

struct ChunkNode {
    std::string tag; // exactly 4 bytes
    uint32_t word = 0;
    ByteVector data;
    std::vector<ChunkNode> children;

    // GAF variant: decodes the streams whose mask bit is set; appends four vectors to out.
    bool decodeStreams(std::vector<ByteVector>& out, unsigned mask = 0xF) const;
};

// True when the whole buffer is one well-formed chunk tree.
bool parseChunkFile(const ByteVector& buffer, ChunkNode& out);
// Parses one chunk at pos; on success pos stands after it.
bool parseChunk(const uint8_t* buffer, size_t length, size_t& pos, ChunkNode& out);
// First direct child whose tag equals name, or null.
const ChunkNode* findChunk(const ChunkNode& node, const char* name);

// The other variants of the stream-table decoder (font, sample bank, terrain names, level map).
bool decodeFontStreams(const ChunkNode& node, std::array<ByteVector, 4>& out);
bool decodeSampleBankStreams(const ChunkNode& node, std::array<ByteVector, 4>& out);
bool decodeTerrainNameStreams(const ChunkNode& node, std::array<ByteVector, 4>& out);
// Level map variant: one entry per non-empty stream, always LZSS, length not checked.
bool decodeLevelMapStreams(const ChunkNode& node, std::vector<ByteVector>& out);

} // namespace kavel
