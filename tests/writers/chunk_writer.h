#pragma once

// Writers of the chunk tree, LZSS and stream tables: the exact inverse of the decoders.

#include "content/chunk.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavel {

// Greedy LZSS with the decoder's ring (spaces, start 0xFEE); matches may overlap the bytes
// being written, so runs compress.
ByteVector encodeLzss(std::span<const uint8_t> input);

// Nodes of a chunk tree: a leaf with data, or a node with children.
ChunkNode chunkLeaf(const char* tag, ByteVector data, uint32_t word = 0);
ChunkNode chunkParent(const char* tag, std::vector<ChunkNode> children);

// A chunk tree as bytes: a leaf writes its data, a node with children writes them in order.
ByteVector writeChunkFile(const ChunkNode& root);

// One stream of a stream table. Empty bytes give unpacked size 0 (stored with its method and a
// zero packed size, as the sample banks expect).
struct StreamSpec {
    ByteVector bytes;
    uint32_t method = kStreamLzss; // kStreamStored or kStreamLzss; any other value is written as is
};

// The 96-byte table and the streams, each padded to a multiple of 4.
ByteVector writeStreamTable(std::span<const StreamSpec> streams);

} // namespace kavel
