// Chunk trees and every stream-table decoder on every node of them.
// sample-world: .gaf .fnt .3dg

#include "content/chunk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void decodeAll(const kavel::ChunkNode& node) {
    std::vector<kavel::ByteVector> streams;
    if (node.decodeStreams(streams) && streams.size() != kavel::kStreamCount) {
        std::abort();
    }
    streams.clear();
    (void)node.decodeStreams(streams, 0x5);
    std::array<kavel::ByteVector, 4> fixed;
    (void)kavel::decodeFontStreams(node, fixed);
    (void)kavel::decodeSampleBankStreams(node, fixed);
    (void)kavel::decodeTerrainNameStreams(node, fixed);
    (void)kavel::decodeLevelMapStreams(node, streams);
    // The tree is at most kChunkMaxDepth deep, so this recursion is bounded.
    for (const kavel::ChunkNode& child : node.children) {
        decodeAll(child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavel::ByteVector buffer(data, data + size);
    kavel::ChunkNode root;
    if (kavel::parseChunkFile(buffer, root)) {
        decodeAll(root);
        (void)kavel::findChunk(root, "DATA");
    }
    // A stream table straight from the input, as a leaf's data.
    kavel::ChunkNode leaf;
    leaf.data = std::move(buffer);
    decodeAll(leaf);
    return 0;
}
