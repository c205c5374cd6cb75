#include "fuzz/seeds.h"
#include "writers/chunk_writer.h"

#include <string>

namespace {

kavel::ByteVector bytesOf(const std::string& text) {
    return kavel::ByteVector(text.begin(), text.end());
}

kavel::ChunkNode node(const char* tag, kavel::ByteVector data, std::vector<kavel::ChunkNode> children = {}) {
    kavel::ChunkNode n;
    n.tag = tag;
    n.data = std::move(data);
    n.children = std::move(children);
    return n;
}

void writeSeeds(kavel::fuzzseeds::Sink& s) {
    using kavel::StreamSpec;
    std::vector<StreamSpec> streams{{bytesOf("frame frame frame frame pixels"), kavel::kStreamLzss},
                                    {bytesOf("stored"), kavel::kStreamStored},
                                    {{}, kavel::kStreamLzss},
                                    {kavel::ByteVector(300, 7), kavel::kStreamLzss}};
    kavel::ByteVector table = kavel::writeStreamTable(streams);

    s.add("empty_leaf.bin", kavel::writeChunkFile(node("HEAD", {})));
    s.add("stream_table.bin", table);
    s.add("gob.bin", kavel::writeChunkFile(
                         node("GOB_", {}, {node("HEAD", bytesOf("head")), node("ANM_", {}, {node("DATA", table)})})));
    s.add("map.bin", kavel::writeChunkFile(node("MAP_", {}, {node("BLK_", table), node("NAM_", bytesOf("names"))})));
    std::vector<StreamSpec> bank{{kavel::ByteVector(40, 1), kavel::kStreamStored}, {{}, kavel::kStreamLzss}};
    s.add("sample_bank.bin", kavel::writeChunkFile(node("SMP_", kavel::writeStreamTable(bank))));

    // The limits. Nesting: the deepest legal tree and one level more.
    auto nested = [](size_t depth) {
        kavel::ChunkNode n = node("DATA", bytesOf("x"));
        for (size_t i = 1; i < depth; ++i) {
            n = node("GOB_", {}, {std::move(n)});
        }
        return kavel::writeChunkFile(n);
    };
    s.add("deepest.bin", nested(kavel::kChunkMaxDepth));
    s.add("too_deep.bin", nested(kavel::kChunkMaxDepth + 1));
    // Children: as many empty headers as the content holds, and a count one above that.
    kavel::ByteVector full = kavel::writeChunkFile(node("GOB_", {}, {node("A___", {}), node("B___", {}), node("C___", {})}));
    s.add("children_fill_content.bin", full);
    full[12] = 4;
    s.add("children_one_too_many.bin", full);
    // Stream tables: one byte short of the 96-byte table, the table with every stream empty, and
    // the largest unpacked size behind a tiny packed stream and behind a stored one.
    kavel::ByteVector shortTable(kavel::kStreamTableBytes - 1, 0);
    s.add("table_one_byte_short.bin", kavel::writeChunkFile(node("DATA", shortTable)));
    s.add("table_all_empty.bin", kavel::writeChunkFile(node("DATA", kavel::ByteVector(kavel::kStreamTableBytes, 0))));
    for (const uint32_t method : {kavel::kStreamLzss, kavel::kStreamStored}) {
        std::vector<StreamSpec> huge{{bytesOf("abcd"), method}};
        kavel::ByteVector hugeTable = kavel::writeStreamTable(huge);
        // Record 0: method, 8 bytes, packed size, unpacked size.
        for (size_t i = 16; i < 20; ++i) {
            hugeTable[i] = 0xFF;
        }
        s.add(method == kavel::kStreamLzss ? "largest_unpacked_lzss.bin" : "largest_unpacked_stored.bin",
              kavel::writeChunkFile(node("DATA", hugeTable)));
    }
}

kavel::fuzzseeds::Registration reg("chunk", writeSeeds);

} // namespace
