/*
 * Turns PCM sounds into a GAF sample bank. Each sound becomes a padded SND_ record, the records
 * are joined into one stream, and a chunk tree holds the sample count under HEAD and the streams
 * under DATA. The tree is serialised only at the end, so tests can supply their own count or
 * records at an earlier stage.
 */
#include "writers/sample_bank_writer.h"

#include "content/sample_bank.h"
#include "writers/byte_writer.h"
#include "writers/chunk_writer.h"

#include <array>
#include <utility>

namespace kavel {

namespace {} // namespace

ByteVector writeSndRecord(const PcmData& pcm) {
    // Zero channels or fewer than 8 bits a sample make this 0, which the next line tests before
    // dividing.
    const uint32_t frameBytes = static_cast<uint32_t>(pcm.channels) * (pcm.bitsPerSample / 8u);
    const uint32_t frames = frameBytes == 0 ? 0 : static_cast<uint32_t>(pcm.bytes.size() / frameBytes);
    // Rounds up to a multiple of 4: 5 bytes are stored as 8. This padded size excludes the header,
    // while the frame count comes from the unpadded bytes.
    const uint32_t stored = static_cast<uint32_t>((pcm.bytes.size() + 3) / 4 * 4);
    ByteWriter w;
    w.text("SND_");
    w.u32(stored);
    w.u32(0);
    w.u32(kSndHeaderWord);
    w.u32(0);
    w.u32(pcm.sampleRate);
    w.u32(pcm.bitsPerSample);
    w.u32(pcm.channels);
    w.u32(frames);
    w.raw(pcm.bytes);
    w.zeros(stored - pcm.bytes.size());
    return std::move(w.bytes);
}

ChunkNode sampleCountChunk(uint32_t sampleCount) {
    ByteWriter w;
    w.u32(sampleCount);
    return chunkLeaf("SMP_", std::move(w.bytes));
}

// The per-sample records are all zeros, and the last two streams are empty and always use the
// stored method. The count is not compared with the records, so the two can be made to disagree.
ChunkNode sampleDataChunk(uint32_t sampleCount, const ByteVector& records, uint32_t method) {
    const std::array<StreamSpec, 4> streams{{
        {ByteVector(static_cast<size_t>(sampleCount) * kGafSampleRecordBytes, 0), method},
        {records, method},
        {{}, kStreamStored},
        {{}, kStreamStored},
    }};
    return chunkLeaf("SMP_", writeStreamTable(streams));
}

ChunkNode sampleBankTree(uint32_t sampleCount, const ByteVector& records, const SampleBankOptions& options) {
    std::vector<ChunkNode> head;
    std::vector<ChunkNode> data;
    // With this option HEAD holds GOB_, SMP_, ANM_ and DATA holds ANM_, SMP_, so a reader has to
    // find SMP_ by its id rather than by position.
    if (options.otherChunks) {
        head.push_back(chunkLeaf("GOB_", {1, 0, 0, 0}));
        data.push_back(chunkLeaf("ANM_", {0, 0, 0, 0, 0, 0, 0, 0}));
    }
    head.push_back(sampleCountChunk(sampleCount));
    data.push_back(sampleDataChunk(sampleCount, records, options.method));
    if (options.otherChunks) {
        head.push_back(chunkParent("ANM_", {chunkLeaf("SEQ_", {7})}));
    }
    std::vector<ChunkNode> top;
    top.push_back(chunkParent("HEAD", std::move(head)));
    if (options.otherChunks) {
        top.push_back(chunkLeaf("NOTE", {'s', 'n', 'd'}));
    }
    top.push_back(chunkParent("DATA", std::move(data)));
    return chunkParent("GAF_", std::move(top));
}

ChunkNode sampleBankTree(std::span<const PcmData> samples, const SampleBankOptions& options) {
    ByteVector records;
    for (const PcmData& pcm : samples) {
        const ByteVector record = writeSndRecord(pcm);
        records.insert(records.end(), record.begin(), record.end());
    }
    return sampleBankTree(static_cast<uint32_t>(samples.size()), records, options);
}

ByteVector writeGafSampleBank(std::span<const PcmData> samples, const SampleBankOptions& options) {
    return writeChunkFile(sampleBankTree(samples, options));
}

} // namespace kavel
