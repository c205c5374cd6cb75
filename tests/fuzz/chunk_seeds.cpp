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
}

kavel::fuzzseeds::Registration reg("chunk", writeSeeds);

} // namespace
